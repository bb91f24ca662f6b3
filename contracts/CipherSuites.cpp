// The cipher suite table of RMCP+ sessions as data, suite IDs 0 to 19.
#include "contracts/CipherSuites.h"

namespace {

using Auth = TAuthAlgorithmNumber;
using Integrity = TIntegrityAlgorithmNumber;
using Confidentiality = TConfidentialityAlgorithmNumber;

struct TSuiteRow {
    TAuthAlgorithmNumber auth;
    TIntegrityAlgorithmNumber integrity;
    TConfidentialityAlgorithmNumber confidentiality;
};

const TSuiteRow Suites[CipherSuiteCount] = {
    {Auth::none, Integrity::none, Confidentiality::none},                      // 0
    {Auth::hmacSha1, Integrity::none, Confidentiality::none},                  // 1
    {Auth::hmacSha1, Integrity::hmacSha1_96, Confidentiality::none},           // 2
    {Auth::hmacSha1, Integrity::hmacSha1_96, Confidentiality::aesCbc128},      // 3
    {Auth::hmacSha1, Integrity::hmacSha1_96, Confidentiality::xrc4_128},       // 4
    {Auth::hmacSha1, Integrity::hmacSha1_96, Confidentiality::xrc4_40},        // 5
    {Auth::hmacMd5, Integrity::none, Confidentiality::none},                   // 6
    {Auth::hmacMd5, Integrity::hmacMd5_128, Confidentiality::none},            // 7
    {Auth::hmacMd5, Integrity::hmacMd5_128, Confidentiality::aesCbc128},       // 8
    {Auth::hmacMd5, Integrity::hmacMd5_128, Confidentiality::xrc4_128},        // 9
    {Auth::hmacMd5, Integrity::hmacMd5_128, Confidentiality::xrc4_40},         // 10
    {Auth::hmacMd5, Integrity::md5_128, Confidentiality::none},                // 11
    {Auth::hmacMd5, Integrity::md5_128, Confidentiality::aesCbc128},           // 12
    {Auth::hmacMd5, Integrity::md5_128, Confidentiality::xrc4_128},            // 13
    {Auth::hmacMd5, Integrity::md5_128, Confidentiality::xrc4_40},             // 14
    {Auth::hmacSha256, Integrity::none, Confidentiality::none},                // 15
    {Auth::hmacSha256, Integrity::hmacSha256_128, Confidentiality::none},      // 16
    {Auth::hmacSha256, Integrity::hmacSha256_128, Confidentiality::aesCbc128}, // 17
    {Auth::hmacSha256, Integrity::hmacSha256_128, Confidentiality::xrc4_128},  // 18
    {Auth::hmacSha256, Integrity::hmacSha256_128, Confidentiality::xrc4_40},   // 19
};

} // namespace

bool SuiteNumbersOf(uint8_t suiteId, uint8_t& auth, uint8_t& integrity, uint8_t& confidentiality)
{
    if (suiteId >= CipherSuiteCount) return false;
    auth = static_cast<uint8_t>(Suites[suiteId].auth);
    integrity = static_cast<uint8_t>(Suites[suiteId].integrity);
    confidentiality = static_cast<uint8_t>(Suites[suiteId].confidentiality);
    return true;
}

bool LookUpCipherSuite(uint8_t suiteId, TCipherSuite* suite)
{
    if (!suite) return false;
    return SuiteNumbersOf(suiteId, suite->authenticationAlgorithm, suite->integrityAlgorithm,
                          suite->confidentialityAlgorithm);
}

int SuiteIdOf(uint8_t auth, uint8_t integrity, uint8_t confidentiality)
{
    for (uint8_t id = 0; id < CipherSuiteCount; ++id) {
        uint8_t rowAuth = 0, rowIntegrity = 0, rowConfidentiality = 0;
        if (SuiteNumbersOf(id, rowAuth, rowIntegrity, rowConfidentiality) && rowAuth == auth &&
            rowIntegrity == integrity && rowConfidentiality == confidentiality)
            return id;
    }
    return -1;
}
