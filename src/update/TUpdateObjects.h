// The objects of the run that the update procedures work on: the settings
// record, the device with its versions, the image file, the scratchpad disk
// and the command set they reach the BMC through. The frame hands them over
// once it has made them; none is owned here, and a missing one is reported
// by the step that needs it.
#pragma once

class TConfiguration;
class TTargetDevices;
class TFirmwareImage;
class TScratchpadDisk;
class TFirmwareCommands;

struct TUpdateObjects {
    const TConfiguration* settings = nullptr;
    TTargetDevices* devices = nullptr;
    TFirmwareImage* image = nullptr;
    TScratchpadDisk* scratchpad = nullptr;
    TFirmwareCommands* commands = nullptr;

    // The command set handed over; without one, a set over an empty channel,
    // whose commands find no transport and fail with their own codes.
    TFirmwareCommands& Commands() const;
};
