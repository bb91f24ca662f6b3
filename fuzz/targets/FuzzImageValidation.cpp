// Fuzz target: the image header parser and the whole validation of a file
// made of the input, behind a scripted BMC that answers the board type (the
// image's own, another, not supported, or no answer). The input may have
// the header CRC and the CRCs of partitions inside the file made right, so
// that the deeper checks are reached. A file that passes must satisfy every
// rule of the format, checked here independently.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "common/ByteOrder.h"
#include "frame/CommandChannelSetup.h"
#include "image/TFirmwareImage.h"
#include "settings/TConfiguration.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"

namespace {

const size_t HeaderSize = 512;

uint32_t BitwiseCrc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t index = 0; index < length; ++index) {
        crc ^= data[index];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

uint32_t Read32(const std::string& bytes, size_t at)
{
    return GetLittleEndian32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

void Write32(std::string& bytes, size_t at, uint32_t value)
{
    PutLittleEndian32(reinterpret_cast<uint8_t*>(&bytes[at]), value);
}

enum TBoardAnswer { boardSame, boardOther, boardNotSupported, boardSilent };

// Answers every request with the board type of the chosen kind.
class TBoardTypeBmc : public TMessagingInterfaces {
public:
    TBoardTypeBmc(TBoardAnswer answer, const std::string& header)
        : TMessagingInterfaces(0), answer(answer), header(header)
    {
    }
    TResult ExecuteRequest(uint8_t, uint8_t, uint8_t, TIpmiRequest* request) override
    {
        if (answer == boardSilent) return 1;
        request->completionCode = answer == boardNotSupported ? 0xCC : 0x00;
        for (int index = 0; index < 4; ++index) {
            request->responseData[index] = static_cast<uint8_t>(answer == boardSame ? header[24 + index] : 'Z' - index);
        }
        request->responseLength = 4;
        return 0;
    }

private:
    TBoardAnswer answer;
    std::string header;
};

// The CRCs the input asked to be made right: the header's, and those of the
// partitions that lie wholly inside the file.
void MakeCrcsRight(std::string& file, uint8_t mode)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    if (mode & 0x02) {
        const uint8_t count = static_cast<uint8_t>(file[6]);
        for (size_t index = 0; index < count && 32 + 12 * index + 12 <= HeaderSize; ++index) {
            const size_t entry = 32 + 12 * index;
            const uint64_t offset = Read32(file, entry);
            const uint64_t length = Read32(file, entry + 4);
            if (offset + length <= file.size()) Write32(file, entry + 8, BitwiseCrc32(bytes + offset, length));
        }
    }
    if (mode & 0x01) Write32(file, 0, BitwiseCrc32(bytes + 4, HeaderSize - 4));
}

// What a validated file must be, by the format's rules.
void CheckPassedImage(const std::string& file, uint8_t verify)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    FuzzRequire(file.size() >= HeaderSize, "a validated image has a header");
    FuzzRequire(Read32(file, 0) == BitwiseCrc32(bytes + 4, HeaderSize - 4), "a validated image has a right header CRC");
    FuzzRequire(file[4] == 1 && file[7] == 0 && Read32(file, 28) == 0, "version 1 and zero reserved fields");
    const uint8_t count = static_cast<uint8_t>(file[6]);
    FuzzRequire(count >= 1 && count <= 40, "1 to 40 partitions");
    for (size_t index = 0; index < count; ++index) {
        FuzzRequire(Read32(file, 32 + 12 * index + 4) != 0, "no partition of size 0");
    }
    const size_t last = 32 + 12 * (count - 1u);
    const uint64_t end = static_cast<uint64_t>(Read32(file, last)) + Read32(file, last + 4);
    FuzzRequire(end >= file.size(), "the last partition reaches the end of the file");
    const uint64_t total = Read32(file, 12);
    FuzzRequire(total == file.size() || total == (file.size() / 512 + 1) * 512, "the total size fits the file");
    if (verify != 1) return;
    for (size_t index = 0; index < count; ++index) {
        const size_t entry = 32 + 12 * index;
        const uint64_t offset = Read32(file, entry);
        const uint64_t length = Read32(file, entry + 4);
        if (offset + length > file.size()) continue; // zero fill: checked by the unit tests
        FuzzRequire(Read32(file, entry + 8) == BitwiseCrc32(bytes + offset, length), "a right partition CRC");
    }
}

} // namespace

int FuzzImageValidation(const uint8_t* data, size_t size)
{
    TFuzzInput input(data, size);
    const uint8_t mode = input.Byte();
    const uint8_t imageType = input.Byte();
    std::string file = input.Rest();
    if (file.size() >= HeaderSize) MakeCrcsRight(file, mode);

    EmptyFuzzFolder();
    const std::string path = FuzzFolder() + "/fw.bin";
    WriteFuzzFile(path, file);
    TFuzzObjects objects;
    gConfiguration->SetKeySlot(keyImageType, mode & 0x10 ? imageType : 0);
    gConfiguration->SetVerifyImage(mode & 0x20 ? 0 : 1);
    gFirmwareImage->AddFileName(path.c_str());
    gTransport = new TBoardTypeBmc(static_cast<TBoardAnswer>((mode >> 2) & 0x03), file.substr(0, 28));
    ConnectCommandChannel(0);

    const TResult result = gFirmwareImage->ReadAndValidate();
    FuzzRequire(result == rcSuccess || result == rcOutOfMemory || result == rcErrorInFile ||
                    result == rcOpenInputFileFailed,
                "validation ends with 0, 3, 4 or 52");
    FuzzRequire(strlen(gFirmwareImage->GetErrorText()) <= TFirmwareImage::MaxErrorTextLength,
                "the error text stays within its field");
    FuzzRequire(gFirmwareImage->GetValidCount() == (result == rcSuccess ? 1 : 0), "one image passed or none");
    const TImageRecord* record = gFirmwareImage->GetRecords();
    FuzzRequire(record != nullptr, "a record exists after validation");
    if (result == rcSuccess) {
        CheckPassedImage(file, gFirmwareImage->GetVerifyImage());
        FuzzRequire(record->headerRead == 1 && record->fileSize == file.size(), "the record holds the file");
    } else {
        FuzzRequire(record->headerRead == 0 && record->fileName.empty(), "a failed image leaves a cleared record");
    }
    return 0;
}
