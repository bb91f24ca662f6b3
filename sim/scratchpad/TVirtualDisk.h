// The simulated BMC's virtual USB disk as the model drives it: asked for by
// the update, gone at a reset, a cancel or a new update, and read when the
// image is flashed. A host's view of it is written under a root folder, or a
// real disk image is plugged into an emulated machine.
#pragma once
#include <cstdint>
#include <string>

class TVirtualDisk {
public:
    virtual ~TVirtualDisk() = default;

    // The update asked for the disk, sized for reservedBytes; it shows up
    // now or, with a late fault, at a later Tick.
    virtual void Request(uint64_t reservedBytes, uint64_t nowMs) = 0;
    virtual void Tick(uint64_t nowMs) = 0;
    // The disk goes away.
    virtual void Remove() = 0;
    virtual bool Requested() const = 0;
    // The folder that holds what the disk's top folder holds now; the BMC
    // flashes the image file found there.
    virtual std::string ImageFolder() = 0;
};
