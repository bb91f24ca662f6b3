// The bookkeeping of attempts and answers since a mark.
#include "transport/AnswerHistory.h"

#include "base/CompletionCodes.h"

void TAnswerHistory::Start()
{
    *this = TAnswerHistory();
}

void TAnswerHistory::NoteAttempt(bool answered, uint8_t completionCode)
{
    ++attempts;
    if (!answered) {
        unanswered = true;
        return;
    }
    answeredInRequest = true;
    if (!anyAnswer || completionCode != latestCode) latestFollowedLoss = unanswered;
    anyAnswer = true;
    latestCode = completionCode;
}

void TAnswerHistory::NoteRequestEnd(bool accepted)
{
    outcome = accepted ? outcomeAccepted : answeredInRequest ? outcomeRefused : outcomeUnanswered;
    answeredInRequest = false;
}

bool TAnswerHistory::LatestRefusalBusy() const
{
    return outcome == outcomeRefused && (latestCode == ccNodeBusy || latestCode == ccProcessingTimeout);
}
