// The algorithm objects (one static instance of each class) and the IPMI 2.0
// cipher suite table as data.
#include "TCipherSuites.h"
#include "TAuthHmacMd5.h"
#include "TAuthHmacSha1.h"
#include "TAuthHmacSha256.h"
#include "TAuthNone.h"
#include "TConfidentialityAesCbc128.h"
#include "TConfidentialityNone.h"
#include "TIntegrityHmacMd5_128.h"
#include "TIntegrityHmacSha1_96.h"
#include "TIntegrityHmacSha256_128.h"
#include "TIntegrityMd5_128.h"
#include "TIntegrityNone.h"

namespace {

constexpr uint8_t Rc4Algorithms[] = {2, 3};

struct TSuiteRow {
    uint8_t auth, integrity, confidentiality;
};

// Suite IDs 0 to 19 of the IPMI 2.0 table.
constexpr TSuiteRow Suites[] = {
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {2, 0, 0}, {2, 2, 0}, {2, 2, 1}, {2, 2, 2},
    {2, 2, 3}, {2, 3, 0}, {2, 3, 1}, {2, 3, 2}, {2, 3, 3}, {3, 0, 0}, {3, 4, 0}, {3, 4, 1}, {3, 4, 2}, {3, 4, 3},
};

bool IsRc4(uint8_t confidentiality)
{
    for (uint8_t number : Rc4Algorithms)
        if (number == confidentiality) return true;
    return false;
}

} // namespace

const TAuthAlgorithm* AuthAlgorithmOf(uint8_t number)
{
    static const TAuthNone none;
    static const TAuthHmacSha1 sha1;
    static const TAuthHmacMd5 md5;
    static const TAuthHmacSha256 sha256;
    static const TAuthAlgorithm* const table[] = {&none, &sha1, &md5, &sha256};
    return number < 4 ? table[number] : nullptr;
}

const TIntegrityAlgorithm* IntegrityAlgorithmOf(uint8_t number)
{
    static const TIntegrityNone none;
    static const TIntegrityHmacSha1_96 sha1;
    static const TIntegrityHmacMd5_128 hmacMd5;
    static const TIntegrityMd5_128 md5;
    static const TIntegrityHmacSha256_128 sha256;
    static const TIntegrityAlgorithm* const table[] = {&none, &sha1, &hmacMd5, &md5, &sha256};
    return number < 5 ? table[number] : nullptr;
}

const TConfidentialityAlgorithm* ConfidentialityAlgorithmOf(uint8_t number)
{
    static const TConfidentialityNone none;
    static const TConfidentialityAesCbc128 aes;
    static const TConfidentialityAlgorithm* const table[] = {&none, &aes};
    return number < 2 ? table[number] : nullptr;
}

TSuiteVerdict SelectSuite(uint8_t auth, uint8_t integrity, uint8_t confidentiality, bool allowNoAuthentication,
                          TSuiteAlgorithms& algorithms)
{
    algorithms = TSuiteAlgorithms{};
    if (IsRc4(confidentiality)) return TSuiteVerdict::needsRc4;
    algorithms.auth = AuthAlgorithmOf(auth);
    algorithms.integrity = IntegrityAlgorithmOf(integrity);
    algorithms.confidentiality = ConfidentialityAlgorithmOf(confidentiality);
    if (!algorithms.auth || !algorithms.integrity || !algorithms.confidentiality) {
        algorithms = TSuiteAlgorithms{};
        return TSuiteVerdict::unknownAlgorithm;
    }
    // Keys for integrity and confidentiality come from the authentication
    // exchange: without it they would be constants anybody knows.
    if (auth == 0 && (integrity != 0 || confidentiality != 0)) {
        algorithms = TSuiteAlgorithms{};
        return TSuiteVerdict::incoherent;
    }
    if (auth == 0 && !allowNoAuthentication) {
        algorithms = TSuiteAlgorithms{};
        return TSuiteVerdict::noAuthentication;
    }
    return TSuiteVerdict::carried;
}

int SuiteIdOf(uint8_t auth, uint8_t integrity, uint8_t confidentiality)
{
    for (size_t id = 0; id < sizeof Suites / sizeof Suites[0]; ++id) {
        const TSuiteRow& row = Suites[id];
        if (row.auth == auth && row.integrity == integrity && row.confidentiality == confidentiality)
            return static_cast<int>(id);
    }
    return -1;
}

bool SuiteNumbersOf(uint8_t suiteId, uint8_t& auth, uint8_t& integrity, uint8_t& confidentiality)
{
    if (suiteId >= sizeof Suites / sizeof Suites[0]) return false;
    auth = Suites[suiteId].auth;
    integrity = Suites[suiteId].integrity;
    confidentiality = Suites[suiteId].confidentiality;
    return true;
}
