// Real tftp, ftp and http servers on 127.0.0.1 for tests: started as child
// processes in a process group of their own, stopped by that id when the
// guard goes away, so no server outlives its test.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>

enum class TTestServerKind { tftp, ftp, http };

struct TTestServerSettings {
    TTestServerKind kind = TTestServerKind::http;
    std::string folder; // the folder served, absolute
    uint16_t port = 0;  // 0: a free loopback port is picked
    std::string user;   // ftp and http: when not empty, only this login is accepted
    std::string password;
    bool tftpSizeOption = true;    // tftp: false makes the server refuse the tsize option
    uint32_t ftpCutRetrievals = 0; // ftp: this many RETRs end early ...
    uint64_t ftpCutAfterBytes = 0; // ... after this many bytes (a "226" all the same)
};

class TTestServer {
public:
    TTestServer() = default;
    ~TTestServer() { Stop(); }
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    // Starts the server and waits (at most about 5 s) until it answers.
    // False with a reason, the server's own output included, when it did not.
    [[nodiscard]] bool Start(const TTestServerSettings& settings, std::string& reason);
    // Ends the server's process group (TERM, then KILL after 2 s) and reaps it.
    void Stop();

    bool Running() const { return pid > 0; }
    pid_t Pid() const { return pid; }
    uint16_t Port() const { return port; }
    // "scheme://[user:password@]127.0.0.1:port/path"; credentials only when
    // the server was given some and withCredentials is true.
    std::string Uri(const std::string& path, bool withCredentials = true) const;
    // What the server printed so far (the last 2000 characters); the ftp
    // server prints "RETR offset=N" for every retrieval.
    std::string Output() const;

private:
    [[nodiscard]] bool StartOnce(std::string& reason);
    [[nodiscard]] bool WaitUntilAnswering(std::string& reason);

    TTestServerSettings settings;
    pid_t pid = -1;
    uint16_t port = 0;
    std::string logFile;
    std::string configFile;
};

// Whether the program behind kind is installed here; reason names what is missing.
bool TestServerAvailable(TTestServerKind kind, std::string& reason);

// A loopback port that nobody listens on at the moment of the call.
uint16_t FindFreeLoopbackPort(bool udp);

// A socket bound to 127.0.0.1 on a port of the system's choice (given back
// in port); -1 when that failed. The caller closes it.
int BindLoopbackSocket(bool udp, uint16_t& port);
