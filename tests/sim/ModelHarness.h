// A BMC model on a virtual clock with short helpers to send requests and to
// build images, shared by the simulator's model tests.
#pragma once
#include "BmcProtocol.h"
#include "ImageBuilder.h"
#include "ImageOptions.h"
#include "TBmcModel.h"
#include "common/Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// What one request brought back. An empty data does not mean silence, since an answer may carry a
// code alone, so look at answered first. The code is handed to the model by reference and counts
// only when answered is true.
struct TReply {
    bool answered = false;
    uint8_t code = 0;
    std::vector<uint8_t> data;
};

// The bytes the image tool writes for these options (no file is written).
inline std::vector<uint8_t> BuildFromOptions(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-o", "unused"});
    TImageLayout layout;
    bool help = false;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a vector. After a failure the caller still gets an image, possibly an empty
    // one, and the test goes on.
    EXPECT_TRUE(ParseImageOptions(arguments, layout, help, error)) << error;
    std::vector<uint8_t> image;
    EXPECT_TRUE(BuildImage(layout, image, error)) << error;
    return image;
}

inline std::vector<uint8_t> MakeImage(const std::string& fwVersion, std::vector<std::string> extra = {})
{
    extra.insert(extra.begin(), {"--fw-version", fwVersion});
    return BuildFromOptions(extra);
}

inline std::vector<uint8_t> BigEndian32Bytes(uint32_t value)
{
    // Highest byte first: 1200 is 0x4B0 and gives 00 00 04 B0.
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

class TModelHarness {
public:
    explicit TModelHarness(TBmcSettings settings = QuickSettings(), TImageFetcher* fetcher = nullptr)
        : model(clock, settings, fetcher)
    {
    }

    static TBmcSettings QuickSettings()
    {
        // Tests advance the virtual clock by these same figures as plain numbers: 2000 before
        // Phase 2, 10000 after Phase 3, 30000 after a reset. A change here has to be followed
        // there.
        TBmcSettings settings;
        settings.firmware = TFirmwareVersion{1, 0, 0};
        settings.readyTimeMs = 2000;
        settings.flashTimeMs = 10000;
        settings.resetTimeMs = 30000;
        settings.synchronousFetch = true;
        return settings;
    }

    TReply Send(uint8_t netFn, uint8_t command, const std::vector<uint8_t>& request = {})
    {
        TReply reply;
        uint8_t response[256];
        uint16_t length = sizeof response;
        // The network function sits in the upper six bits, above a LUN of 0, so 0x06 goes out as
        // 0x18. The request's length is passed as one byte, so a request may hold at most 255
        // bytes. The variable length goes in as the room in response and is read back as the
        // number of bytes to copy.
        const int32_t status = model.HandleRequest(static_cast<uint8_t>(netFn << 2), command, request.data(),
                                                   static_cast<uint8_t>(request.size()), reply.code, response, length);
        reply.answered = status == 0;
        if (reply.answered) reply.data.assign(response, response + length);
        return reply;
    }

    TReply Fw(uint8_t command, const std::vector<uint8_t>& request = {})
    {
        return Send(bmc::NetFnFirmware, command, request);
    }

    uint8_t Code(uint8_t command, const std::vector<uint8_t>& request = {})
    {
        const TReply reply = Fw(command, request);
        return reply.answered ? reply.code : 0xEE; // 0xEE: no answer at all
    }

    TReply Reset(uint32_t enterprise = 32473)
    {
        // The enterprise number goes lowest byte first in three bytes: 32473 is 0x7ED9 and gives
        // D9 7E 00.
        return Send(bmc::NetFnOem, bmc::CmdGracefulReset,
                    {static_cast<uint8_t>(enterprise), static_cast<uint8_t>(enterprise >> 8),
                     static_cast<uint8_t>(enterprise >> 16), 0x06, 0x43, 0x00});
    }

    // Sends an image as Phase 2 pieces of pieceSize bytes; the code of the
    // first refused piece, or 0.
    uint8_t SendPhaseTwoPieces(const std::vector<uint8_t>& image, size_t pieceSize)
    {
        return SendPieces(image, pieceSize, {});
    }

    // The same through Retrieve Firmware Image with data.
    uint8_t SendRetrievePieces(const std::vector<uint8_t>& image, size_t pieceSize, uint8_t taskId)
    {
        return SendPieces(image, pieceSize, {1, taskId});
    }

    std::vector<uint8_t> Version() { return Fw(bmc::CmdGetFirmwareVersion, {0}).data; }

    // Declared before model because members are built in declaration order and the model's
    // constructor is given this clock.
    TVirtualClock clock;
    TBmcModel model;

private:
    uint8_t SendPieces(const std::vector<uint8_t>& image, size_t pieceSize, const std::vector<uint8_t>& prefix)
    {
        // Rounds up, so 500 bytes in pieces of 200 make three pieces of 200, 200 and 100. An empty
        // image makes none and returns 0 without sending anything. pieceSize must not be 0, and
        // with the prefix, the four number bytes and the length byte the request must stay within
        // 255 bytes.
        const size_t count = (image.size() + pieceSize - 1) / pieceSize;
        for (size_t i = 0; i < count; ++i) {
            const size_t begin = i * pieceSize;
            const size_t length = std::min(pieceSize, image.size() - begin);
            std::vector<uint8_t> request = prefix;
            // The final piece carries LastPiece in place of its index, so three pieces go as 0, 1,
            // LastPiece and a single piece goes as LastPiece alone.
            const auto number = BigEndian32Bytes(i + 1 == count ? bmc::LastPiece : static_cast<uint32_t>(i));
            request.insert(request.end(), number.begin(), number.end());
            request.push_back(static_cast<uint8_t>(length));
            request.insert(request.end(), image.begin() + static_cast<long>(begin),
                           image.begin() + static_cast<long>(begin + length));
            // The prefix also picks the command: Phase 2 pieces have none. A piece that gets no
            // answer ends the loop too, with Code's 0xEE.
            const uint8_t code = Code(prefix.empty() ? bmc::CmdPhaseTwo : bmc::CmdRetrieveImage, request);
            if (code != 0) return code;
        }
        return 0;
    }
};

// One request of a scripted sequence: advance the virtual clock, send, and
// expect a completion code (NoAnswer: no answer at all) and maybe data.
constexpr int NoAnswer = -1;

// expected is an int so that NoAnswer, -1, cannot equal a completion code. Without data only the
// code is compared, while an empty vector in data demands an answer without data.
struct TStep {
    uint32_t advanceMs;
    uint8_t netFn;
    uint8_t command;
    std::vector<uint8_t> request;
    int expected;
    std::optional<std::vector<uint8_t>> data = std::nullopt;
};

inline void RunSteps(TModelHarness& harness, const std::vector<TStep>& steps, const std::string& label)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const TStep& step = steps[i];
        // The clock moves before the request goes out, so advanceMs is the gap since the step
        // before; 0 sends at the same virtual time.
        harness.clock.Advance(step.advanceMs);
        const TReply reply = harness.Send(step.netFn, step.command, step.request);
        const int got = reply.answered ? reply.code : NoAnswer;
        EXPECT_EQ(got, step.expected) << label << ", step " << i << " (command 0x" << std::hex << int(step.command)
                                      << ")";
        if (step.data && reply.answered) {
            EXPECT_EQ(reply.data, *step.data) << label << ", step " << i;
        }
    }
}

constexpr uint8_t F = bmc::NetFnFirmware;
constexpr uint8_t OEM = bmc::NetFnOem;
