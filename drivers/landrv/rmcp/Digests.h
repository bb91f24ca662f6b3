// The hash functions the RMCP+ algorithms are built from, on libcrypto.
#pragma once
#include "RmcpBytes.h"

enum class TDigest { sha1, md5, sha256 };

// out receives the whole digest length of the function (20, 16 or 32).
[[nodiscard]] bool HmacDigest(TDigest digest, const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
                              TBytes& out);
[[nodiscard]] bool Md5Digest(const TBytes& parts, TBytes& out);
