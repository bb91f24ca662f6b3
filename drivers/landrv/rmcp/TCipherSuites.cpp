// The algorithm objects (one static instance of each class) behind the
// numbers of the shared cipher suite table.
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

bool IsRc4(uint8_t confidentiality)
{
    const auto number = static_cast<TConfidentialityAlgorithmNumber>(confidentiality);
    return number == TConfidentialityAlgorithmNumber::xrc4_128 || number == TConfidentialityAlgorithmNumber::xrc4_40;
}

// The algorithm object of the table that carries this number, or nullptr.
template <typename TAlgorithm, size_t Count>
const TAlgorithm* FindByNumber(const TAlgorithm* const (&table)[Count], uint8_t number)
{
    for (const TAlgorithm* algorithm : table)
        if (NumberOf(algorithm->Number()) == number) return algorithm;
    return nullptr;
}

} // namespace

const TAuthAlgorithm* AuthAlgorithmOf(uint8_t number)
{
    static const TAuthNone none;
    static const TAuthHmacSha1 sha1;
    static const TAuthHmacMd5 md5;
    static const TAuthHmacSha256 sha256;
    static const TAuthAlgorithm* const table[] = {&none, &sha1, &md5, &sha256};
    return FindByNumber(table, number);
}

const TIntegrityAlgorithm* IntegrityAlgorithmOf(uint8_t number)
{
    static const TIntegrityNone none;
    static const TIntegrityHmacSha1_96 sha1;
    static const TIntegrityHmacMd5_128 hmacMd5;
    static const TIntegrityMd5_128 md5;
    static const TIntegrityHmacSha256_128 sha256;
    static const TIntegrityAlgorithm* const table[] = {&none, &sha1, &hmacMd5, &md5, &sha256};
    return FindByNumber(table, number);
}

const TConfidentialityAlgorithm* ConfidentialityAlgorithmOf(uint8_t number)
{
    static const TConfidentialityNone none;
    static const TConfidentialityAesCbc128 aes;
    static const TConfidentialityAlgorithm* const table[] = {&none, &aes};
    return FindByNumber(table, number);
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
    if (auth == NumberOf(TAuthAlgorithmNumber::none) &&
        (integrity != NumberOf(TIntegrityAlgorithmNumber::none) ||
         confidentiality != NumberOf(TConfidentialityAlgorithmNumber::none))) {
        algorithms = TSuiteAlgorithms{};
        return TSuiteVerdict::incoherent;
    }
    if (auth == NumberOf(TAuthAlgorithmNumber::none) && !allowNoAuthentication) {
        algorithms = TSuiteAlgorithms{};
        return TSuiteVerdict::noAuthentication;
    }
    return TSuiteVerdict::carried;
}
