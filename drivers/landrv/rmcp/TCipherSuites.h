// The algorithm objects behind the RMCP+ algorithm numbers, and which suites
// a session may use: the xRC4 ciphers are not carried, and authentication
// "none" logs in without a password check, so it needs an explicit opt-in.
#pragma once
#include "contracts/CipherSuites.h"
#include "TAuthAlgorithm.h"
#include "TConfidentialityAlgorithm.h"
#include "TIntegrityAlgorithm.h"

// nullptr for a number that is not carried.
const TAuthAlgorithm* AuthAlgorithmOf(uint8_t number);
const TIntegrityAlgorithm* IntegrityAlgorithmOf(uint8_t number);
const TConfidentialityAlgorithm* ConfidentialityAlgorithmOf(uint8_t number);

struct TSuiteAlgorithms {
    const TAuthAlgorithm* auth = nullptr;
    const TIntegrityAlgorithm* integrity = nullptr;
    const TConfidentialityAlgorithm* confidentiality = nullptr;
};

enum class TSuiteVerdict { carried, unknownAlgorithm, needsRc4, noAuthentication, incoherent };

// Checks the three numbers and finds their objects. allowNoAuthentication
// lets authentication none (with integrity and confidentiality none) pass.
TSuiteVerdict SelectSuite(uint8_t auth, uint8_t integrity, uint8_t confidentiality, bool allowNoAuthentication,
                          TSuiteAlgorithms& algorithms);
