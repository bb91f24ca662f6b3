// Timed clients of the RMCP+ benchmark. "landrv": COUNT Get Firmware Version
// requests through liblandrv's entry points in one session; "udp": COUNT bare
// request/response round trips of the same datagram size against an echo
// thread on the same loopback, the floor any UDP transport pays. Prints the
// seconds of the timed part only (session opening excluded).
#include "contracts/TransportAbi.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int RunLibrary(const char* library, const char* address, const char* user, const char* passwordFile, int count)
{
    void* handle = dlopen(library, RTLD_NOW);
    if (!handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto open = reinterpret_cast<TLanOpenEntry>(dlsym(handle, "LanDrvOpen"));
    auto request = reinterpret_cast<TLanRequestEntry>(dlsym(handle, "LanDrvRequest"));
    auto close = reinterpret_cast<TLanCloseEntry>(dlsym(handle, "LanDrvClose"));
    std::string password;
    std::ifstream(passwordFile) >> password;
    SessionParameters record{};
    std::strncpy(record.userName, user, sizeof record.userName);
    std::strncpy(record.password, password.c_str(), sizeof record.password);
    std::strncpy(record.address, address, sizeof record.address);
    record.authenticationAlgorithm = 1; // suite 3, ipmitool's default
    record.integrityAlgorithm = 1;
    record.confidentialityAlgorithm = 1;
    record.port[0] = 623 & 0xFF;
    record.port[1] = 623 >> 8;
    const int32_t session = open(&record);
    if (session == 0) {
        std::fprintf(stderr, "no session\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        uint8_t code = 0, data[256];
        uint16_t length = sizeof data;
        const uint8_t selector = 0;
        if (request(session, 0x20, 0x13, &selector, 1, &code, data, &length) != 0 || code != 0) {
            std::fprintf(stderr, "request %d failed\n", i);
            return 1;
        }
    }
    std::printf("%.6f\n", SecondsSince(start));
    close(session);
    return 0;
}

int RunUdpFloor(const char* address, int count)
{
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(40623);
    inet_pton(AF_INET, address, &server.sin_addr);
    const int echo = socket(AF_INET, SOCK_DGRAM, 0);
    if (bind(echo, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        std::perror("bind");
        return 1;
    }
    std::thread echoer([echo, count] {
        uint8_t buffer[1024];
        for (int i = 0; i < count; ++i) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const ssize_t got = recvfrom(echo, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length);
            if (got > 0) sendto(echo, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&peer), length);
        }
    });
    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&server), sizeof server);
    uint8_t datagram[64] = {0x06, 0x00, 0xFF, 0x07}; // the size of a suite 3 request
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (send(client, datagram, sizeof datagram, 0) < 0 || recv(client, datagram, sizeof datagram, 0) <= 0) return 1;
    }
    std::printf("%.6f\n", SecondsSince(start));
    echoer.join();
    close(client);
    close(echo);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && std::string(argv[1]) == "landrv")
        return RunLibrary(argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]));
    if (argc == 4 && std::string(argv[1]) == "udp") return RunUdpFloor(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: lan-client landrv LIBRARY ADDRESS USER PASSWORDFILE COUNT | udp ADDRESS COUNT\n");
    return 2;
}
