// What the attempts of the requests since a mark tell about commands that
// may have reached the BMC unseen. An attempt without an answer can still
// have been executed: a later refusal may then be the BMC answering our own
// lost request, and a failed start may have started all the same.
#pragma once
#include <cstdint>

// How the latest request ended.
enum TRequestOutcome : uint8_t {
    outcomeNone,       // no request since the mark
    outcomeAccepted,   // answered with the awaited completion code
    outcomeRefused,    // answered, but never with the awaited code
    outcomeUnanswered, // no attempt got an answer
};

class TAnswerHistory {
public:
    // Forgets everything: the requests of a new step follow.
    void Start();
    // One attempt of the current request; answered or not.
    void NoteAttempt(bool answered, uint8_t completionCode);
    // The end of a request: whether an attempt got the awaited code.
    void NoteRequestEnd(bool accepted);

    bool AnyAttemptSent() const { return attempts != 0; }
    bool AnyAttemptUnanswered() const { return unanswered; }
    // True when an attempt went unanswered before the first answer of the
    // run of equal completion codes that the latest answer belongs to.
    bool LatestAnswerFollowedLoss() const { return latestFollowedLoss; }
    TRequestOutcome LatestOutcome() const { return outcome; }
    // True when the latest request was refused with a busy code (0xC0 node
    // busy, 0xC3 time-out): the BMC said nothing about the command's matter.
    bool LatestRefusalBusy() const;
    // The completion code of the latest answer; meaningful once one came.
    uint8_t LatestCompletionCode() const { return latestCode; }

private:
    uint32_t attempts = 0;
    bool unanswered = false;
    bool answeredInRequest = false;
    bool anyAnswer = false;
    uint8_t latestCode = 0;
    bool latestFollowedLoss = false;
    TRequestOutcome outcome = outcomeNone;
};
