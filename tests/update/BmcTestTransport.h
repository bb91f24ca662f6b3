// A transport that answers in-process instead of through a library: either
// from a script of answers per command or from the simulated BMC model. It
// keeps every request it was handed, so tests can check what went out.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transport/TMessagingInterfaces.h"

class TBmcModel;

struct TWireRequest {
    uint8_t netFnLun = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data;
    uint64_t atMs = 0; // virtual time when it was sent
};

struct TWireAnswer {
    bool answered = true; // false: the attempt fails in the transport
    uint8_t completionCode = 0;
    std::vector<uint8_t> data;
    // What the library says of an unanswered attempt (unknown: an old
    // library, which keeps the retries).
    TRequestFate fate = TRequestFate::unknown;
};

TWireAnswer Answer(uint8_t completionCode, std::vector<uint8_t> data = {});
TWireAnswer NoAnswer();
// No answer, and the library says the request may have reached the BMC.
TWireAnswer LostAnswer();

using TBmcBehaviour = std::function<TWireAnswer(const TWireRequest&)>;

class TBmcTestTransport : public TMessagingInterfaces {
public:
    explicit TBmcTestTransport(TBmcBehaviour behaviour);
    TResult ExecuteRequest(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, TIpmiRequest* request) override;

    const std::vector<TWireRequest>& Sent() const { return sent; }
    // How often this command went out (every attempt counts).
    size_t Count(uint8_t netFnLun, uint8_t command) const;
    // The command bytes of every request, attempts collapsed: a run of the
    // same command appears once.
    std::vector<std::string> CommandRuns() const;

private:
    TBmcBehaviour behaviour;
    std::vector<TWireRequest> sent;
};

// Answers from lists: each attempt at a command takes the next answer of
// its list, the last one repeats. Unscripted commands get 0xC1.
class TScriptedBmc {
public:
    void On(uint8_t netFnLun, uint8_t command, std::vector<TWireAnswer> answers);
    // A behaviour of its own for one command.
    void OnCall(uint8_t netFnLun, uint8_t command, TBmcBehaviour behaviour);
    TWireAnswer Respond(const TWireRequest& request);
    TBmcBehaviour Behaviour();

private:
    using TKey = std::pair<uint8_t, uint8_t>;
    std::map<TKey, std::vector<TWireAnswer>> answers;
    std::map<TKey, size_t> used;
    std::map<TKey, TBmcBehaviour> calls;
};

// Serves every request from the model.
TBmcBehaviour ModelBehaviour(TBmcModel& model);

// Passes every request on, but the answers to the first `count` calls of one
// command are lost on the way back after the BMC acted on them, as a dropped
// UDP answer is.
TBmcBehaviour LoseAnswers(TBmcBehaviour inner, uint8_t netFnLun, uint8_t command, size_t count);
// The same, with a library that says each lost one may have reached the BMC.
TBmcBehaviour LoseAnswersSayingSo(TBmcBehaviour inner, uint8_t netFnLun, uint8_t command, size_t count);

// Names of the commands of the firmware-update set, for readable checks.
std::string CommandName(uint8_t netFnLun, uint8_t command);
