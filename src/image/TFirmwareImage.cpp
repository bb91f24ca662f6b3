// The image object's life, its file name list, its records and the collected
// error text. The validation itself is in ImageValidation.cpp.
#include "image/TFirmwareImage.h"

#include <cstdarg>
#include <new>

#include "image/ImageHeader.h"
#include "output/TMessenger.h"
#include "output/VersionTables.h"
#include "settings/TConfiguration.h"

TFirmwareImage* gFirmwareImage = nullptr;
const char* const DefaultImageFileName = "zarn_fw.bin";

[[nodiscard]] TResult CreateFirmwareImage()
{
    if (gFirmwareImage) return rcSuccess;
    gFirmwareImage = new (std::nothrow) TFirmwareImage();
    return gFirmwareImage ? rcSuccess : rcFailed;
}

[[nodiscard]] TResult DestroyFirmwareImage()
{
    delete gFirmwareImage;
    gFirmwareImage = nullptr;
    return rcSuccess;
}

TFirmwareImage::TFirmwareImage() = default;

TResult TFirmwareImage::CreateFileList()
{
    fileList.reset(new (std::nothrow) TImageFileList());
    if (!fileList) return rcOutOfMemory;
    fileList->names.assign(1, std::string());
    fileList->count = 0;
    return rcSuccess;
}

TResult TFirmwareImage::FreeFileList()
{
    fileList.reset();
    return rcSuccess;
}

void TFirmwareImage::AddFileName(const char* name)
{
    if (!fileList || !name || name[0] == '\0') return;
    std::string text(name);
    if (text.size() > MaxFileNameLength) return; // callers refuse longer names first
    if (fileList->count > 0) {
        fileList->names[fileList->count - 1] = text;
        return;
    }
    fileList->names[0] = text;
    fileList->count = 1;
}

void TFirmwareImage::SelectRecord(uint8_t index)
{
    const bool known = fileList && index < fileList->count && index < records.size();
    current = known ? &records[index] : nullptr;
}

TResult TFirmwareImage::AllocateRecords()
{
    if (!fileList) return rcInternalError;
    if (fileList->count == 0) AddFileName(DefaultImageFileName);
    records.clear();
    records.resize(fileList->count);
    opened.clear();
    opened.resize(fileList->count);
    recordCount = fileList->count;
    current = nullptr;
    return rcSuccess;
}

TValidatedImage* TFirmwareImage::ValidatedImageOf(const TImageRecord* record)
{
    for (size_t index = 0; index < validCount && index < records.size(); ++index) {
        if (&records[index] == record) return opened[index].get();
    }
    return nullptr;
}

TResult TFirmwareImage::ParseHeader(const uint8_t* header)
{
    if (!current || !header) return rcInternalError;
    DecodeImageHeader(header, crcTable, *current);
    return rcSuccess;
}

uint32_t TFirmwareImage::ComputeCrc(uint32_t crc, const uint8_t* data, size_t length) const
{
    if (!data) return crc;
    return UpdateCrc32(crc, data, length);
}

TResult TFirmwareImage::ComputeCrc32(const uint8_t* data, size_t length, uint32_t* value) const
{
    if (!data || !value) return rcFailed;
    *value = UpdateCrc32(0, data, length);
    return rcSuccess;
}

void TFirmwareImage::AddError(const char* format, ...)
{
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    const bool fits = static_cast<size_t>(length) < sizeof message &&
                      errorText.size() + static_cast<size_t>(length) <= MaxErrorTextLength;
    if (!fits) {
        if (gMessenger) gMessenger->Print(levelError, "\nError: Too many error messages!\n");
        return;
    }
    errorText.append(message, static_cast<size_t>(length));
}

void TFirmwareImage::ShowRevisions(const TDeviceRecord* device)
{
    SelectRecord(device ? device->imageIndex : 0);
    ShowRevisionTable(device, GetCurrentRecord());
}

uint8_t TFirmwareImage::GetVerifyImage() const
{
    return settings ? settings->VerifyImage() : 1;
}
