// The LAN library tests' BMC: the simulator's RMCP+ server on a loopback
// address of its own with the BMC model behind it, and the session
// parameters that log in to it.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "TBmcModel.h"
#include "TLanServer.h"
#include "TLanService.h"
#include "TLanSession.h"
#include "TModelBackend.h"

constexpr uint8_t FirmwareNetFnLun = 0x20;
constexpr uint8_t GetFirmwareVersion = 0x13;
inline const char* const User = "admin";
inline const char* const Password = "s3cret-pass";

// A BMC with its LAN side on one loopback address of its own.
class TLanBmc {
public:
    explicit TLanBmc(const std::string& lanAddress, size_t slots = 4)
        : address(lanAddress), model(clock, Settings()), backend(model, modelGuard),
          server(clock, Users(), backend, ServerSettings(slots)), service(server)
    {
        std::string error;
        started = service.Start(address, 623, error);
        EXPECT_TRUE(started) << error;
    }

    static TBmcSettings Settings()
    {
        TBmcSettings settings;
        settings.resetTimeMs = 300;
        return settings;
    }
    static const TLanUsers& Users()
    {
        static TLanUsers users = [] {
            TLanUsers made;
            made.Add(User, Password);
            return made;
        }();
        return users;
    }
    static TLanServerSettings ServerSettings(size_t slots)
    {
        TLanServerSettings settings;
        settings.sessionSlots = slots;
        settings.resetSilenceMs = 300;
        return settings;
    }

    std::string address;
    TSystemClock clock;
    TBmcModel model;
    std::mutex modelGuard;
    TModelBackend backend;
    TLanServer server;
    TLanService service;
    bool started = false;
};

inline void FillParameters(TLanParameters& parameters, const std::string& address, uint8_t suite,
                           const std::string& user = User, const std::string& password = Password)
{
    parameters.userName = user;
    parameters.password.assign(password.begin(), password.end());
    parameters.address = address;
    parameters.port = 623;
    EXPECT_TRUE(SuiteNumbersOf(suite, parameters.auth, parameters.integrity, parameters.confidentiality));
    parameters.attemptTimeoutMs = 200;
    parameters.attempts = 4;
}
