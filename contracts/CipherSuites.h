// The RMCP+ cipher suites 0 to 19: the authentication, integrity and
// confidentiality algorithm numbers that each suite ID stands for. The one
// table that the program, the LAN library and the simulator all read.
#pragma once
#include <cstdint>

enum class TAuthAlgorithmNumber : uint8_t { none = 0, hmacSha1 = 1, hmacMd5 = 2, hmacSha256 = 3 };
enum class TIntegrityAlgorithmNumber : uint8_t {
    none = 0,
    hmacSha1_96 = 1,
    hmacMd5_128 = 2,
    md5_128 = 3,
    hmacSha256_128 = 4
};
enum class TConfidentialityAlgorithmNumber : uint8_t { none = 0, aesCbc128 = 1, xrc4_128 = 2, xrc4_40 = 3 };

// The byte an algorithm number travels as.
constexpr uint8_t NumberOf(TAuthAlgorithmNumber number)
{
    return static_cast<uint8_t>(number);
}
constexpr uint8_t NumberOf(TIntegrityAlgorithmNumber number)
{
    return static_cast<uint8_t>(number);
}
constexpr uint8_t NumberOf(TConfidentialityAlgorithmNumber number)
{
    return static_cast<uint8_t>(number);
}

// The numbers as they travel in the open session request.
struct TCipherSuite {
    uint8_t authenticationAlgorithm;
    uint8_t integrityAlgorithm;
    uint8_t confidentialityAlgorithm;
};

const uint8_t CipherSuiteCount = 20;

// False for an ID of 20 or more.
bool LookUpCipherSuite(uint8_t suiteId, TCipherSuite* suite);
// The numbers of a suite ID 0 to 19; false for others.
bool SuiteNumbersOf(uint8_t suiteId, uint8_t& auth, uint8_t& integrity, uint8_t& confidentiality);
// The suite ID with these numbers, or -1.
int SuiteIdOf(uint8_t auth, uint8_t integrity, uint8_t confidentiality);
