// The objects of the run that the update procedures work on: the settings
// record, the device with its versions, the image file and the scratchpad
// disk. The frame hands them over once it has made them; none is owned here,
// and a missing one is reported by the step that needs it.
#pragma once

class TConfiguration;
class TTargetDevices;
class TFirmwareImage;
class TScratchpadDisk;

struct TUpdateObjects {
    const TConfiguration* settings = nullptr;
    TTargetDevices* devices = nullptr;
    TFirmwareImage* image = nullptr;
    TScratchpadDisk* scratchpad = nullptr;
};
