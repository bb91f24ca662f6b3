/*
 * Parses an image URI with libcurl's URL API and accepts it when scheme, host, port, path and
 * credentials pass a fixed series of checks. CheckFetchUri owns the CURLU handle and frees it on
 * both the accepting and the refusing route; CheckParts runs the checks in order and stops at the
 * first that fails, so reason names just one. Scheme and host are stored before the checks, so
 * parsed may be filled even when the result is false.
 */
#include "TFetchUri.h"

#include <curl/curl.h>

namespace {

const char* const Schemes[] = {"tftp", "ftp", "http"};

// One decoded part of the URI; empty when the URI has none.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    // libcurl allocates the text, so it is copied and released with curl_free; a missing part and
    // a failed decode both come back empty.
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::string();
    }
    std::string copy(text);
    curl_free(text);
    return copy;
}

bool HasControlBytes(const std::string& text)
{
    for (char c : text) {
        // Plain char may be signed, and a byte such as 0xC3 would then be negative and count as
        // below 0x20.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return true;
        }
    }
    return false;
}

// False when the decoded part holds control characters (libcurl refuses to
// decode some of them at all); true when the URI has no such part.
bool DecodedPartIsClean(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        return true;
    }
    curl_free(text);
    text = nullptr;
    if (curl_url_get(url, part, &text, CURLU_URLDECODE) != CURLUE_OK || text == nullptr) {
        return false;
    }
    const bool clean = !HasControlBytes(text);
    curl_free(text);
    return clean;
}

bool KnownScheme(const std::string& scheme)
{
    for (const char* known : Schemes) {
        if (scheme == known) {
            return true;
        }
    }
    return false;
}

bool CheckParts(CURLU* url, TFetchUri& parsed, std::string& reason)
{
    parsed.scheme = UrlPart(url, CURLUPART_SCHEME);
    parsed.host = UrlPart(url, CURLUPART_HOST);
    if (!KnownScheme(parsed.scheme)) {
        reason = "scheme not supported";
        return false;
    }
    if (parsed.host.empty()) {
        reason = "no host";
        return false;
    }
    if (UrlPart(url, CURLUPART_PORT) == "0") {
        reason = "port 0";
        return false;
    }
    const std::string path = UrlPart(url, CURLUPART_PATH, CURLU_URLDECODE);
    if (path.empty() || path == "/" || path.back() == '/') {
        reason = "no file";
        return false;
    }
    if (!DecodedPartIsClean(url, CURLUPART_PATH) || !DecodedPartIsClean(url, CURLUPART_USER) ||
        !DecodedPartIsClean(url, CURLUPART_PASSWORD)) {
        reason = "control characters";
        return false;
    }
    return true;
}

} // namespace

bool CheckFetchUri(const std::string& uri, TFetchUri& parsed, std::string& reason)
{
    CURLU* url = curl_url();
    if (url == nullptr) {
        reason = "out of memory";
        return false;
    }
    bool ok = false;
    // The flag lets libcurl parse a scheme it does not support itself, so that KnownScheme decides
    // and the reason is not "malformed".
    if (curl_url_set(url, CURLUPART_URL, uri.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        reason = "malformed";
    } else {
        ok = CheckParts(url, parsed, reason);
    }
    curl_url_cleanup(url);
    return ok;
}
