// The in-process transport of the update tests and its two answer sources.
#include "BmcTestTransport.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "TBmcModel.h"
#include "common/Clock.h"
#include "settings/TConfiguration.h"

// Answers the update tests' requests through a replaceable function, the behaviour. ExecuteRequest
// copies each request into a TWireRequest, logs it, calls the behaviour and writes the returned
// TWireAnswer back into the request. Behaviours come from a TScriptedBmc or a TBmcModel, and the
// LoseAnswers functions wrap another behaviour to drop some of its answers. The script and the
// model are captured by address, so they must outlive every transport or wrapper that uses them.
TWireAnswer Answer(uint8_t completionCode, std::vector<uint8_t> data)
{
    TWireAnswer answer;
    answer.completionCode = completionCode;
    answer.data = std::move(data);
    return answer;
}

// Leaves the fate at its default, unknown; LostAnswer differs from this in the fate alone.
TWireAnswer NoAnswer()
{
    TWireAnswer answer;
    answer.answered = false;
    answer.completionCode = 0xFF;
    return answer;
}

TWireAnswer LostAnswer()
{
    TWireAnswer answer = NoAnswer();
    answer.fate = TRequestFate::mayHaveExecuted;
    return answer;
}

TBmcTestTransport::TBmcTestTransport(TBmcBehaviour behaviour)
    : TMessagingInterfaces(interfaceKcsDefault), behaviour(std::move(behaviour))
{
}

TResult TBmcTestTransport::ExecuteRequest(uint8_t, uint8_t netFnLun, uint8_t command, TIpmiRequest* request)
{
    TWireRequest wire;
    wire.netFnLun = netFnLun;
    wire.command = command;
    // A copy, so the log stays valid when the caller reuses or changes its request.
    wire.data.assign(request->requestData, request->requestData + request->requestLength);
    wire.atMs = PlatformClock().NowMilliseconds();
    // Logged before the behaviour runs, so attempts that get no answer count as well.
    sent.push_back(wire);
    const TWireAnswer answer = behaviour(wire);
    request->completionCode = answer.completionCode;
    const size_t length = answer.data.size() < TIpmiRequest::Capacity ? answer.data.size() : TIpmiRequest::Capacity;
    // Skipped for empty data, whose pointer may be null.
    if (length) memcpy(request->responseData, answer.data.data(), length);
    request->responseLength = static_cast<uint16_t>(answer.answered ? length : 0);
    // Written only for an unanswered attempt; after an answer the request keeps the fate it came
    // in with.
    if (!answer.answered) request->fate = answer.fate;
    return answer.answered ? attemptAnswered : attemptTransportFailed;
}

size_t TBmcTestTransport::Count(uint8_t netFnLun, uint8_t command) const
{
    size_t count = 0;
    for (const TWireRequest& request : sent)
        if (request.netFnLun == netFnLun && request.command == command) ++count;
    return count;
}

std::vector<std::string> TBmcTestTransport::CommandRuns() const
{
    std::vector<std::string> runs;
    for (const TWireRequest& request : sent) {
        const std::string name = CommandName(request.netFnLun, request.command);
        // Only neighbours collapse: PhaseTwo, PhaseTwo, GetStatus, PhaseTwo gives three entries.
        if (runs.empty() || runs.back() != name) runs.push_back(name);
    }
    return runs;
}

void TScriptedBmc::On(uint8_t netFnLun, uint8_t command, std::vector<TWireAnswer> list)
{
    answers[{netFnLun, command}] = std::move(list);
    // A new list starts at its first answer, however far the old one had been used.
    used[{netFnLun, command}] = 0;
}

void TScriptedBmc::OnCall(uint8_t netFnLun, uint8_t command, TBmcBehaviour behaviour)
{
    calls[{netFnLun, command}] = std::move(behaviour);
}

TWireAnswer TScriptedBmc::Respond(const TWireRequest& request)
{
    const TKey key{request.netFnLun, request.command};
    const auto call = calls.find(key);
    // A behaviour set with OnCall wins over a list for the same command, and the list does not
    // advance meanwhile.
    if (call != calls.end()) return call->second(request);
    const auto list = answers.find(key);
    // An empty list counts as unscripted, which also keeps size() - 1 below from wrapping around.
    if (list == answers.end() || list->second.empty()) return Answer(0xC1);
    size_t& index = used[key];
    // With two answers, calls use index 0, then 1, then 1 again for every later call.
    const TWireAnswer& answer = list->second[index < list->second.size() ? index : list->second.size() - 1];
    ++index;
    return answer;
}

TBmcBehaviour TScriptedBmc::Behaviour()
{
    // Looks the answer up at call time, so On and OnCall still take effect after the behaviour was
    // handed out.
    return [this](const TWireRequest& request) { return Respond(request); };
}

TBmcBehaviour ModelBehaviour(TBmcModel& model)
{
    return [&model](const TWireRequest& request) {
        uint8_t completionCode = 0xFF;
        uint8_t response[TIpmiRequest::Capacity] = {};
        // Tells the model how much room there is and returns the length it wrote.
        uint16_t responseLength = TIpmiRequest::Capacity;
        const int32_t status =
            model.HandleRequest(request.netFnLun, request.command, request.data.data(),
                                static_cast<uint8_t>(request.data.size()), completionCode, response, responseLength);
        if (status != 0) return NoAnswer();
        return Answer(completionCode, std::vector<uint8_t>(response, response + responseLength));
    };
}

namespace {

TBmcBehaviour LoseAnswersAs(TBmcBehaviour inner, uint8_t netFnLun, uint8_t command, size_t count, TWireAnswer lost)
{
    // Shared, because copying a std::function copies the lambda; all copies must go on with one
    // count.
    auto calls = std::make_shared<size_t>(0);
    return [=](const TWireRequest& request) {
        // The inner behaviour runs before the answer is dropped, so the BMC's state changes even
        // when the caller hears nothing.
        const TWireAnswer answer = inner(request);
        if (request.netFnLun != netFnLun || request.command != command) return answer;
        // Only matching commands get this far and are counted. With a count of 2, calls 0 and 1
        // are lost and the third gets its answer.
        return (*calls)++ < count ? lost : answer;
    };
}

} // namespace

TBmcBehaviour LoseAnswers(TBmcBehaviour inner, uint8_t netFnLun, uint8_t command, size_t count)
{
    return LoseAnswersAs(std::move(inner), netFnLun, command, count, NoAnswer());
}

TBmcBehaviour LoseAnswersSayingSo(TBmcBehaviour inner, uint8_t netFnLun, uint8_t command, size_t count)
{
    return LoseAnswersAs(std::move(inner), netFnLun, command, count, LostAnswer());
}

std::string CommandName(uint8_t netFnLun, uint8_t command)
{
    struct TName {
        uint8_t netFnLun;
        uint8_t command;
        const char* name;
    };
    static const TName Names[] = {
        {0x20, 0x10, "PhaseOne"},       {0x20, 0x11, "PhaseTwo"},        {0x20, 0x12, "GetStatus"},
        {0x20, 0x13, "GetVersion"},     {0x20, 0x15, "Cancel"},          {0x20, 0x16, "SetImageStatus"},
        {0x20, 0x17, "InitRemote"},     {0x20, 0x18, "SetRemoteConfig"}, {0x20, 0x19, "Retrieve"},
        {0x20, 0x20, "UpdateFirmware"}, {0x20, 0x21, "PhaseThree"},      {0x20, 0x22, "GetTimeout"},
        {0x20, 0x23, "SetTimeout"},     {0xB8, 0xCC, "Reset"},
    };
    for (const TName& entry : Names)
        if (entry.netFnLun == netFnLun && entry.command == command) return entry.name;
    char text[16];
    // A command outside the table shows as its two bytes in hex, such as 2C/01, so different
    // unknown commands stay apart in CommandRuns.
    snprintf(text, sizeof text, "%02X/%02X", netFnLun, command);
    return text;
}
