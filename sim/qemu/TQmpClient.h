// One conversation with an emulator's monitor (QMP) on its Unix socket: the
// greeting, the capabilities handshake, commands one at a time and the
// events that come between their answers. Every wait is bounded.
#pragma once
#include <string>
#include <vector>

class TQmpClient {
public:
    explicit TQmpClient(int timeoutMs) : timeoutMs(timeoutMs) {}
    ~TQmpClient();
    TQmpClient(const TQmpClient&) = delete;
    TQmpClient& operator=(const TQmpClient&) = delete;

    // Connects, reads the greeting and leaves the negotiation mode.
    [[nodiscard]] bool Connect(const std::string& socketPath, std::string& error);
    // Runs one command; arguments is a JSON object text, or empty for none.
    // False with the monitor's description when it answers with an error.
    [[nodiscard]] bool Execute(const std::string& command, const std::string& arguments, std::string& error);
    // Waits for the event named so whose data member dataKey is the string
    // dataValue (events that came earlier count too).
    [[nodiscard]] bool WaitForEvent(const std::string& name, const std::string& dataKey, const std::string& dataValue,
                                    std::string& error);
    void Close();

private:
    [[nodiscard]] bool ReadLine(std::string& line, std::string& error);
    [[nodiscard]] bool SendLine(const std::string& line, std::string& error);
    bool IsAwaitedEvent(const std::string& line, const std::string& name, const std::string& dataKey,
                        const std::string& dataValue) const;

    int timeoutMs;
    int fd = -1;
    std::string received;            // bytes read past the last whole line
    std::vector<std::string> events; // event lines that came before they were waited for
};
