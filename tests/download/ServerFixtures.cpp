// Starts and stops the test servers: in.tftpd for tftp, pyftpdlib for ftp,
// busybox httpd (or Python's http.server without credentials) for http.
#include "ServerFixtures.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Checks that a server program is installed, launches it on a loopback port and tears it down
// again. Start drives the sequence: TestServerAvailable first, then StartOnce, which picks a port,
// creates the log and configuration files and forks the server, and finally WaitUntilAnswering,
// which probes until the server responds. The member pid ties the steps together: a positive value
// means there is a child that Stop still has to kill and reap. Failure reasons quote the child's
// log, so they are built before Stop deletes that file.
const char* const TftpServer = "/usr/sbin/in.tftpd";
const char* const Python = "/usr/bin/python3";
const char* const FtpModuleFolder = "/usr/lib/python3/dist-packages/pyftpdlib";
const char* const Busybox = "/bin/busybox";
// Only an automatically picked port gets all these attempts; Start gives up on a fixed port after
// the first.
const int StartAttempts = 3;

// pyftpdlib as a read-only server of one folder. Its command line can
// neither turn off the pause before a refused login is answered nor break
// transfers off, so a few lines of Python set it up instead. Arguments:
// folder, port, user, password (no user: anonymous only), the number of
// retrievals to break off and the bytes each of them sends. Every RETR is
// logged with its restart offset.
const char* const FtpServerScript = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
folder, port, user, password, cuts, cut_after = sys.argv[1:7]

class CutFile:
    """A file that ends early, as if the transfer had broken off."""
    def __init__(self, real, limit):
        self.real = real
        self.left = limit
    def read(self, size=-1):
        size = self.left if size < 0 else min(size, self.left)
        data = self.real.read(size) if size > 0 else b''
        self.left -= len(data)
        return data
    def __getattr__(self, name):
        return getattr(self.real, name)

class CuttingFS(AbstractedFS):
    cuts_left = int(cuts)
    def open(self, filename, mode):
        real = super().open(filename, mode)
        if CuttingFS.cuts_left > 0 and 'r' in mode:
            CuttingFS.cuts_left -= 1
            return CutFile(real, int(cut_after))
        return real

class Handler(FTPHandler):
    use_sendfile = False
    abstracted_fs = CuttingFS
    auth_failed_timeout = 0
    def ftp_RETR(self, file):
        print("RETR offset=%d" % self._restart_position, flush=True)
        return super().ftp_RETR(file)

authorizer = DummyAuthorizer()
if user:
    authorizer.add_user(user, password, folder, perm="elr")
else:
    authorizer.add_anonymous(folder)
Handler.authorizer = authorizer
FTPServer(("127.0.0.1", int(port)), Handler).serve_forever()
)";
// Counted anew for each attempt, since WaitUntilAnswering sets its own deadline.
const int ReadyTimeoutMs = 5000;

bool IsExecutable(const char* path)
{
    return access(path, X_OK) == 0;
}

bool IsFolder(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// busybox may be built without httpd; ask it.
bool BusyboxHasHttpd()
{
    // Checked first so that no shell is started for a program that is not there.
    if (!IsExecutable(Busybox)) {
        return false;
    }
    FILE* list = popen("/bin/busybox --list 2>/dev/null", "r");
    if (list == nullptr) {
        return false;
    }
    char line[128];
    bool found = false;
    while (fgets(line, sizeof(line), list) != nullptr) {
        // The newline is part of the comparison, so only a whole line matches and not a longer
        // name that begins with httpd.
        found = found || std::strcmp(line, "httpd\n") == 0;
    }
    pclose(list);
    return found;
}

// Port and address are stored in network byte order. Port 0 leaves the choice to the kernel at
// bind time, which BindLoopbackSocket relies on.
sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A completed connect is enough proof for ftp and http; nothing is sent, and the connection is
// closed at once.
bool TcpAnswers(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = LoopbackAddress(port);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

// Sends a read request for a file that does not exist; a tftp server answers
// with an ERROR packet.
bool TftpAnswers(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    // Opcode 1 (read request), file name and transfer mode, each string ended by a zero byte. The
    // literal's own terminator ends "octet", which is why sizeof is sent whole and strlen would
    // not do: it would stop at the first byte.
    const char request[] = "\0\1.ready-probe\0octet";
    const sockaddr_in address = LoopbackAddress(port);
    // The socket stays unconnected because a tftp server replies from a new port; a connected
    // socket would drop that reply.
    sendto(fd, request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    pollfd entry = {fd, POLLIN, 0};
    bool answered = false;
    // UDP gives no sign that a request was lost, so the wait is limited to 100 ms and
    // WaitUntilAnswering sends a fresh probe on its next round.
    if (poll(&entry, 1, 100) > 0) {
        char reply[600];
        // A tftp packet starts with a two-byte opcode, and 5 in the low byte means ERROR.
        // Requiring 4 bytes ensures that the opcode and the error code have arrived before
        // reply[1] is read.
        answered = recv(fd, reply, sizeof(reply), 0) >= 4 && reply[1] == 5;
    }
    close(fd);
    return answered;
}

std::string CurrentUserName()
{
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr ? entry->pw_name : "root";
}

// Returns an empty string on failure, which StartOnce tests for. The file itself stays on disk, so
// the name remains reserved until Stop unlinks it.
std::string MakeTemporaryFile(const char* pattern)
{
    // mkstemp overwrites the XXXXXX in place, so it needs a writable copy that includes the
    // terminating zero.
    std::vector<char> name(pattern, pattern + std::strlen(pattern) + 1);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return std::string();
    }
    close(fd);
    return std::string(name.data());
}

// The first element is the full path handed to execv. The servers have to stay in the foreground
// (-L for in.tftpd, -f for httpd): one that detached itself would let the direct child exit, and
// HasEnded would report a failed start.
std::vector<std::string> ServerCommand(const TTestServerSettings& settings, uint16_t port,
                                       const std::string& configFile)
{
    const std::string portText = std::to_string(port);
    switch (settings.kind) {
    case TTestServerKind::tftp: {
        std::vector<std::string> command = {TftpServer, "-L", "-a", "127.0.0.1:" + portText,
                                            "-s",       "-p", "-u", CurrentUserName()};
        if (!settings.tftpSizeOption) {
            // Inserted before the folder, which has to remain the last argument.
            command.insert(command.end(), {"-r", "tsize"});
        }
        command.push_back(settings.folder);
        return command;
    }
    case TTestServerKind::ftp:
        return {Python,
                "-c",
                FtpServerScript,
                settings.folder,
                portText,
                settings.user,
                settings.password,
                std::to_string(settings.ftpCutRetrievals),
                std::to_string(settings.ftpCutAfterBytes)};
    case TTestServerKind::http:
        if (BusyboxHasHttpd()) {
            // The configuration file is passed even without credentials; it is then simply empty,
            // because StartOnce writes the login line only for a non-empty user.
            return {Busybox, "httpd", "-f", "-p", "127.0.0.1:" + portText, "-h", settings.folder, "-c", configFile};
        }
        return {Python, "-m", "http.server", "--bind", "127.0.0.1", "--directory", settings.folder, portText};
    }
    return {};
}

// fork and exec rather than posix_spawn: the child asks to be killed when
// the test process dies, so even a crashed test leaves no server behind.
// Between fork and exec only async-signal-safe calls are made.
pid_t SpawnInOwnGroup(const std::vector<std::string>& command, const std::string& logFile)
{
    // The pointers refer to the strings in command, which outlive the exec. The array is built
    // before the fork because allocating memory in the child would not be async-signal-safe.
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    // Taken before the fork so that the child has a value to compare getppid with.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0) {
        if (child > 0) {
            setpgid(child, child); // also here, so Stop never finds the group missing
        }
        return child;
    }
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl. If it died earlier, the child
    // already has another parent, and this check makes it quit.
    if (getppid() != parent) {
        _exit(127);
    }
    const int input = open("/dev/null", O_RDONLY);
    // There is no O_CREAT, so the log file must already exist; StartOnce creates it before
    // spawning.
    const int output = open(logFile.c_str(), O_WRONLY | O_TRUNC);
    if (input < 0 || output < 0) {
        _exit(127);
    }
    dup2(input, 0);
    dup2(output, 1);
    // Both streams share one open file and thus one write position, so errors and normal output do
    // not overwrite each other.
    dup2(output, 2);
    execv(arguments[0], arguments.data());
    _exit(127);
}

// True once the child has ended; it stays a zombie, so its id (and the id
// of its process group) cannot be reused before it is reaped.
bool HasEnded(pid_t child)
{
    // Zeroed because waitid with WNOHANG also returns 0 when the child is still running; si_pid
    // then stays 0 and does not match.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

} // namespace

bool TestServerAvailable(TTestServerKind kind, std::string& reason)
{
    switch (kind) {
    case TTestServerKind::tftp:
        if (!IsExecutable(TftpServer)) {
            reason = "in.tftpd not installed (Debian package tftpd-hpa)";
            return false;
        }
        // Serving with -s means a chroot into the folder, which needs root; -u then names the user
        // to run as.
        if (geteuid() != 0) {
            reason = "in.tftpd serves a folder only when started as root";
            return false;
        }
        return true;
    case TTestServerKind::ftp:
        if (!IsExecutable(Python) || !IsFolder(FtpModuleFolder)) {
            reason = "pyftpdlib not installed (Debian package python3-pyftpdlib)";
            return false;
        }
        return true;
    case TTestServerKind::http:
        if (!BusyboxHasHttpd() && !IsExecutable(Python)) {
            reason = "neither busybox httpd nor python3 installed";
            return false;
        }
        return true;
    }
    return false;
}

// The socket is bound but not listening, so a TCP caller has to call listen itself. On failure
// port stays 0.
int BindLoopbackSocket(bool udp, uint16_t& port)
{
    port = 0;
    const int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof(address);
    // bind is asked for port 0, and getsockname then overwrites address with the port that the
    // kernel chose.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Returns 0 when no socket could be bound. The port is released before the caller uses it, so
// another process can take it in between; Start makes up for that by retrying with a new port.
uint16_t FindFreeLoopbackPort(bool udp)
{
    uint16_t port = 0;
    const int fd = BindLoopbackSocket(udp, port);
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

bool TTestServer::Start(const TTestServerSettings& wanted, std::string& reason)
{
    // Makes Start usable on a running server: the old process and its files go before the settings
    // that describe them are replaced.
    Stop();
    settings = wanted;
    if (!TestServerAvailable(settings.kind, reason)) {
        return false;
    }
    // TestServerAvailable also accepts Python for http, but that fallback cannot check a login, so
    // a request with credentials is turned down here.
    if (settings.kind == TTestServerKind::http && !settings.user.empty() && !BusyboxHasHttpd()) {
        reason = "http credentials need busybox httpd";
        return false;
    }
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        if (StartOnce(reason)) {
            return true;
        }
        // Clears the failed child and both temporary files, so the next StartOnce begins clean and
        // does not lose their names.
        Stop();
        if (wanted.port != 0) {
            break; // a fixed port that is taken stays taken
        }
    }
    return false;
}

bool TTestServer::StartOnce(std::string& reason)
{
    // settings.port is left untouched, so with 0 each attempt looks for a fresh port. The search
    // has to use the server's protocol, as UDP and TCP ports are separate.
    port = settings.port != 0 ? settings.port : FindFreeLoopbackPort(settings.kind == TTestServerKind::tftp);
    logFile = MakeTemporaryFile("/tmp/tarvik-server-log-XXXXXX");
    configFile = MakeTemporaryFile("/tmp/tarvik-httpd-conf-XXXXXX");
    if (port == 0 || logFile.empty() || configFile.empty()) {
        reason = "no free port or temporary file";
        return false;
    }
    if (!settings.user.empty()) {
        std::ofstream(configFile) << "/:" << settings.user << ":" << settings.password << "\n";
    }
    pid = SpawnInOwnGroup(ServerCommand(settings, port, configFile), logFile);
    if (pid <= 0) {
        reason = std::string("cannot start server: ") + std::strerror(errno);
        // fork's -1 is stored again explicitly, so Running reports false and Stop has nothing to
        // signal.
        pid = -1;
        return false;
    }
    return WaitUntilAnswering(reason);
}

bool TTestServer::WaitUntilAnswering(std::string& reason)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadyTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Tested before probing, so a server that quits at once is reported with its output
        // instead of using up the whole timeout.
        if (HasEnded(pid)) {
            reason = "server ended at start: " + Output();
            return false;
        }
        const bool answers = settings.kind == TTestServerKind::tftp ? TftpAnswers(port) : TcpAnswers(port);
        if (answers) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    reason = "server did not answer on port " + std::to_string(port) + ": " + Output();
    return false;
}

// Harmless when nothing runs: each part checks for itself, so it can follow a start that failed
// halfway, and it can be called twice.
void TTestServer::Stop()
{
    if (pid > 0) {
        // The negative id addresses the whole process group, which carries the child's id.
        kill(-pid, SIGTERM);
        for (int waited = 0; waited < 2000 && !HasEnded(pid); waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Also ends helpers that the server forked for single transfers.
        kill(-pid, SIGKILL);
        int status = 0;
        // Reaping comes last because the zombie keeps the group id from being reused; after this
        // call the id could belong to a stranger.
        waitpid(pid, &status, 0);
        pid = -1;
    }
    for (std::string* file : {&logFile, &configFile}) {
        if (!file->empty()) {
            unlink(file->c_str());
            file->clear();
        }
    }
}

std::string TTestServer::Output() const
{
    std::ifstream log(logFile);
    std::stringstream text;
    text << log.rdbuf();
    const std::string output = text.str();
    // Keeps the end, where the latest messages are: of 2500 characters, those from position 500 on
    // are returned.
    return output.size() > 2000 ? output.substr(output.size() - 2000) : output;
}

std::string TTestServer::Uri(const std::string& path, bool withCredentials) const
{
    // Indexed by the value of TTestServerKind, so the order must match the enum: tftp 0, ftp 1,
    // http 2.
    static const char* const Schemes[] = {"tftp", "ftp", "http"};
    std::string uri = std::string(Schemes[static_cast<int>(settings.kind)]) + "://";
    if (withCredentials && !settings.user.empty()) {
        uri += settings.user + ":" + settings.password + "@";
    }
    return uri + "127.0.0.1:" + std::to_string(port) + "/" + path;
}
