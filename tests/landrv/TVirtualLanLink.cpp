// The virtual link's port: a send reaches the server at once; a receive
// takes the earliest answer due within its wait, or moves the clock past it.
#include "TVirtualLanLink.h"

#include <algorithm>
#include <cstring>

namespace {

class TVirtualPort : public TUdpPort {
public:
    explicit TVirtualPort(TVirtualLanLink& owner) : link(owner) {}

    bool Send(const uint8_t* data, size_t length) override
    {
        const TBytes datagram(data, data + length);
        if (link.refusal(datagram)) {
            link.refusedPending = true;
            return true;
        }
        TBytes reply;
        if (!link.server.HandleDatagram(data, length, reply)) return true;
        const int64_t delay = link.answerDelay(reply);
        if (delay >= 0)
            link.pending.push_back({link.clock.NowMilliseconds() + static_cast<uint64_t>(delay), std::move(reply)});
        return true;
    }

    TReceiveResult Receive(uint8_t* buffer, size_t capacity, size_t& length, uint32_t timeoutMs) override
    {
        if (link.refusedPending) {
            link.refusedPending = false;
            return TReceiveResult::refused;
        }
        const uint64_t now = link.clock.NowMilliseconds();
        auto earliest = std::min_element(link.pending.begin(), link.pending.end(),
                                         [](const auto& a, const auto& b) { return a.dueMs < b.dueMs; });
        if (earliest == link.pending.end() || earliest->dueMs > now + timeoutMs) {
            link.clock.Advance(timeoutMs);
            return TReceiveResult::timeout;
        }
        if (earliest->dueMs > now) link.clock.Advance(earliest->dueMs - now);
        length = std::min(capacity, earliest->datagram.size());
        std::memcpy(buffer, earliest->datagram.data(), length);
        link.pending.erase(earliest);
        return TReceiveResult::datagram;
    }

    uint64_t NowMilliseconds() override { return link.clock.NowMilliseconds(); }

private:
    TVirtualLanLink& link;
};

} // namespace

TUdpPortOpener TVirtualLanLink::Opener()
{
    return [this](const std::string&, uint16_t, std::string&) -> std::unique_ptr<TUdpPort> {
        return std::make_unique<TVirtualPort>(*this);
    };
}
