// TFirmwareImage: the image file names, one TImageRecord per file (the parsed
// 512-byte header) and the collected validation error text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/ResultCodes.h"
#include "base/VersionRecords.h"
#include "image/Crc32.h"
#include "image/TPartitionCrcs.h"
#include "image/TValidatedImage.h"
#include "platform/FileHandle.h"
#include "platform/Formats.h"

class TConfiguration;

// Where the image checks learn the BMC's board type: rcSuccess with the four
// bytes read as a little-endian number, rcBoardTypeNotSupported when the BMC
// does not know the question, any other code when it could not be asked.
// The program frame hands over the command that asks; the image layer itself
// never talks to the BMC.
struct TBoardTypeSource {
    TResult (*ask)(void* context, uint32_t* boardType) = nullptr;
    void* context = nullptr;
};

struct TImageFileList {
    std::vector<std::string> names; // slots; a name has at most 255 characters
    uint8_t count = 0;
};

class TFirmwareImage {
public:
    TFirmwareImage();

    static constexpr size_t MaxFileNameLength = 255;
    static constexpr size_t HeaderSize = 512;
    // errorText holds at most this many characters (512 with the end zero).
    static constexpr size_t MaxErrorTextLength = 511;

    [[nodiscard]] TResult CreateFileList();
    [[nodiscard]] TResult FreeFileList();
    // Empty names are ignored; a second name replaces the first.
    void AddFileName(const char* name);
    const TImageFileList* GetFileList() const { return fileList.get(); }
    // The settings record verifyImage is read from (not owned; nullptr: 1).
    void UseSettings(const TConfiguration* record) { settings = record; }
    uint8_t GetVerifyImage() const;
    // Without a source every board-type check fails as an unanswered request.
    void SetBoardTypeSource(const TBoardTypeSource& source) { boardTypeSource = source; }

    void SelectRecord(uint8_t index);
    TImageRecord* GetCurrentRecord() { return current; }
    TImageRecord* GetRecords() { return records.empty() ? nullptr : records.data(); }
    uint8_t GetValidCount() const { return validCount; }
    uint8_t GetRecordCount() const { return recordCount; }
    const char* GetErrorText() const { return errorText.c_str(); }

    // Prints the revision table for the device (absent: N/A cells) and the
    // image record its imageIndex chooses.
    void ShowRevisions(const TDeviceRecord* device);
    // Reads and validates every file of the list.
    [[nodiscard]] TResult ReadAndValidate();
    // The open image behind a validated record of this object, from which
    // every transfer of it reads; nullptr for any other record.
    TValidatedImage* ValidatedImageOf(const TImageRecord* record);
    // Fills the current record from the 512 header bytes.
    [[nodiscard]] TResult ParseHeader(const uint8_t* header);

    // Continues a CRC-32 whose final value so far is crc (0 to start).
    uint32_t ComputeCrc(uint32_t crc, const uint8_t* data, size_t length) const;
    // CRC-32 of one byte range into *value; 1 when data or value is absent.
    [[nodiscard]] TResult ComputeCrc32(const uint8_t* data, size_t length, uint32_t* value) const;
    // Appends one message to errorText, or drops it (with a warning on the
    // error stream) when errorText would grow beyond MaxErrorTextLength.
    void AddError(const char* format, ...) TARVIK_PRINTF_LIKE(2, 3);

private:
    [[nodiscard]] TResult AllocateRecords();
    [[nodiscard]] TResult ReadOneImage(const std::string& name, uint8_t* header);
    [[nodiscard]] TResult CheckImage(const uint8_t* header);
    [[nodiscard]] TResult CheckHeader(const uint8_t* header);
    [[nodiscard]] TResult CheckPartitionTable();
    bool CheckTotalSize();
    bool CheckBoardType();
    [[nodiscard]] TResult CheckPartitionCrcs();
    [[nodiscard]] TResult CheckOnePartition(TPartitionCrcs& crcs, size_t index);
    // Reads the file being validated on from the pass position up to end
    // (at most its length), folding every block into crcs.
    void ReadPartitionsThrough(TPartitionCrcs& crcs, uint64_t end);

    // The one block every partition of every image is read through.
    static constexpr size_t ReadBlockLength = 1u << 20;

    uint8_t validCount = 0;
    uint8_t recordCount = 0;
    TCrc32Table crcTable;
    const TConfiguration* settings = nullptr;
    std::unique_ptr<TImageFileList> fileList;
    std::vector<TImageRecord> records;
    TImageRecord* current = nullptr;
    std::string errorText; // at most 511 characters
    TBoardTypeSource boardTypeSource;
    TFileHandle reading;       // the file being validated
    uint64_t readPosition = 0; // where the partition pass over it stands
    bool readEnded = false;    // a read failed: the rest counts as absent
    std::unique_ptr<uint8_t[]> readBlock;
    std::vector<std::unique_ptr<TValidatedImage>> opened; // beside records
};

extern TFirmwareImage* gFirmwareImage;
[[nodiscard]] TResult CreateFirmwareImage();
[[nodiscard]] TResult DestroyFirmwareImage();

// The file name every run falls back to when none was given.
extern const char* const DefaultImageFileName;
