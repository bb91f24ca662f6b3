/*
 * Runs one try of an image download through libcurl and sorts the way it ended into a
 * TTransferOutcome. Run refuses hosts that would need a name server, then builds a TTryState whose
 * address SetOptions hands to the callbacks. While Perform drives the transfer, the callbacks open
 * sockets, append to the image and report progress, and they leave a flag behind when they stop
 * it. OutcomeOf reads those flags before libcurl's own code. The image belongs to the caller, and
 * what an interrupted try leaves in it is where a later try can resume.
 */
#include "TCurlTransfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "wire/LoopbackAddress.h"

namespace {

const long MultiPollMs = 50; // how soon a cancel is seen while libcurl waits
const char* const AllowedProtocols = "tftp,ftp,http";

// What the callbacks of one try share.
struct TTryState {
    std::vector<uint8_t>& image;
    TFetchProgress& progress;
    uint64_t maximumBytes;
    // Size of image when the try began. libcurl counts only the bytes of this try, so totals need
    // this added.
    uint64_t startOffset;
    bool loopbackOnly;
    bool tooLarge = false;
    bool cancelled = false;
    // Tells a refused socket from a real connection failure, which libcurl reports with the same
    // code.
    bool refusedAddress = false;
};

bool IsLoopbackAddress(const curl_sockaddr& address)
{
    if (address.family == AF_INET) {
        const sockaddr_in* ipv4 = reinterpret_cast<const sockaddr_in*>(&address.addr);
        return simwire::IsLoopbackIpv4(ntohl(ipv4->sin_addr.s_addr));
    }
    if (address.family == AF_INET6) {
        const sockaddr_in6* ipv6 = reinterpret_cast<const sockaddr_in6*>(&address.addr);
        return IN6_IS_ADDR_LOOPBACK(&ipv6->sin6_addr) != 0;
    }
    return false;
}

// Every socket of the try (control, data, tftp) is made here, so no packet
// leaves the machine when only loopback is allowed.
curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    TTryState& state = *static_cast<TTryState*>(user);
    if (state.loopbackOnly && !IsLoopbackAddress(*address)) {
        state.refusedAddress = true;
        // libcurl treats this as a failed connect; if the try ends that way, NoAnswer names the
        // loopback limit as the reason.
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

size_t WriteBytes(char* data, size_t size, size_t count, void* user)
{
    TTryState& state = *static_cast<TTryState*>(user);
    const size_t length = size * count;
    // Returning fewer bytes than offered makes libcurl end the transfer with a write error; the
    // flag set first tells OutcomeOf the real cause.
    if (state.progress.CancelRequested()) {
        state.cancelled = true;
        return 0;
    }
    // Checked before the insert, so the limit holds even when the server announced no size or a
    // wrong one. With a maximum of 1000 and 900 bytes held, a block of 100 fits and one of 101 is
    // refused.
    if (state.image.size() + length > state.maximumBytes) {
        state.tooLarge = true;
        return 0;
    }
    state.image.insert(state.image.end(), data, data + length);
    state.progress.SetReceivedBytes(state.image.size());
    return length;
}

int ReportProgress(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t)
{
    TTryState& state = *static_cast<TTryState*>(user);
    // 0 means that the size is not known yet. A try resumed at 600 with 400 bytes to come reports
    // 1000.
    if (downloadTotal > 0) {
        state.progress.SetTotalBytes(state.startOffset + static_cast<uint64_t>(downloadTotal));
    }
    if (state.progress.CancelRequested()) {
        state.cancelled = true;
        return 1;
    }
    return 0;
}

// A host libcurl can reach without asking a name server: a numeric address
// or localhost. Other names count as unreachable.
bool HostNeedsNoResolver(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    if (host == "localhost" || inet_pton(AF_INET, host.c_str(), address) == 1) {
        return true;
    }
    // An IPv6 address counts only in brackets, as in a URI: "[::1]" is tested as "::1". The buffer
    // fits either kind of address; its content is not used.
    return host.size() > 2 && host.front() == '[' && host.back() == ']' &&
           inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), address) == 1;
}

long SecondsAtLeastOne(uint32_t milliseconds)
{
    // Rounds up, as the libcurl options set from it take whole seconds: 1200 ms gives 2 and 5000
    // ms gives 5. 0 becomes 1, since a low-speed time of 0 would switch that check off.
    const long seconds = static_cast<long>((milliseconds + 999u) / 1000u);
    return seconds < 1 ? 1 : seconds;
}

TTransferOutcome MakeOutcome(TTransferStatus status, const std::string& error)
{
    TTransferOutcome outcome;
    outcome.status = status;
    outcome.error = error;
    return outcome;
}

// A stream that ended early, when its size is known; empty otherwise.
std::string ShortfallText(const TTryState& state)
{
    const uint64_t total = state.progress.TotalBytes();
    const uint64_t received = state.image.size();
    // A total of 0 means the size was not learnt, so a short stream cannot be told from a whole
    // one. With 600 of 1000 bytes the text names 400 missing.
    if (total == 0 || received >= total) {
        return std::string();
    }
    return "transfer ended " + std::to_string(total - received) + " bytes before the end: received " +
           std::to_string(received) + " of " + std::to_string(total) + " bytes";
}

TTransferOutcome HttpOutcome(long status)
{
    const std::string text = "http status " + std::to_string(status);
    if (status == 404 || status == 410) {
        return MakeOutcome(TTransferStatus::notFound, text + ": file not found");
    }
    // 416 answers a range the server cannot give. Like the 5xx codes it leaves room for another
    // try, while the codes that fall through are reported as failed.
    if (status == 416 || status >= 500) {
        return MakeOutcome(TTransferStatus::interrupted, text);
    }
    return MakeOutcome(TTransferStatus::failed, text);
}

TTransferOutcome LostConnection(const TTryState& state, const std::string& curlText)
{
    const std::string shortfall = ShortfallText(state);
    return MakeOutcome(TTransferStatus::interrupted, shortfall.empty() ? "connection lost: " + curlText : shortfall);
}

TTransferOutcome NoAnswer(const TTransferTarget& target, const TTryState& state, const std::string& curlText)
{
    if (state.refusedAddress) {
        return MakeOutcome(TTransferStatus::unreachable,
                           "host " + PrintableText(target.host) + " is outside the loopback network");
    }
    return MakeOutcome(TTransferStatus::unreachable,
                       target.isTftp ? "no answer from tftp server" : "no connection: " + curlText);
}

TTransferOutcome OutcomeOf(CURLcode code, long response, const TTransferTarget& target, TTryState& state,
                           const std::string& curlText)
{
    // The order matters: the callbacks' flags are looked at before the switch, since a cancel or
    // an oversized block seen in WriteBytes shows in libcurl's code only as a write error.
    if (state.cancelled || code == CURLE_ABORTED_BY_CALLBACK) {
        return MakeOutcome(TTransferStatus::cancelled, "cancelled");
    }
    if (state.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return MakeOutcome(TTransferStatus::tooLarge,
                           "image larger than " + std::to_string(target.maximumBytes) + " bytes");
    }
    const bool gotBytes = state.image.size() > state.startOffset;
    switch (code) {
    case CURLE_OK: {
        if (target.isHttp && response != 200 && response != 206) {
            return HttpOutcome(response); // a redirect (not followed) or other page is not the image
        }
        // Even CURLE_OK is checked against the announced size, so an image known to be short is
        // not reported as done.
        const std::string shortfall = ShortfallText(state);
        return shortfall.empty() ? MakeOutcome(TTransferStatus::done, "")
                                 : MakeOutcome(TTransferStatus::interrupted, shortfall);
    }
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST: return NoAnswer(target, state, curlText);
    case CURLE_OPERATION_TIMEDOUT:
        // A timeout after data or a response code means that the server had answered, so it counts
        // as interrupted; with neither, it counts as unreachable.
        return gotBytes || response != 0 ? LostConnection(state, curlText) : NoAnswer(target, state, curlText);
    case CURLE_HTTP_RETURNED_ERROR: return HttpOutcome(response);
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_TFTP_NOTFOUND: return MakeOutcome(TTransferStatus::notFound, "file not found: " + curlText);
    case CURLE_LOGIN_DENIED: return MakeOutcome(TTransferStatus::failed, "login refused: " + std::to_string(response));
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
        // Emptying the caller's image makes the next start offset 0, so that SetOptions asks for
        // no resume.
        state.image.clear(); // the server cannot resume: the next try starts over
        return MakeOutcome(TTransferStatus::interrupted, "the server cannot resume: " + curlText);
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST: return LostConnection(state, curlText);
    default:
        return MakeOutcome(TTransferStatus::failed,
                           (target.isTftp ? "tftp server error: " : "transfer failed: ") + curlText);
    }
}

void SetOptions(CURL* easy, const TTransferTarget& target, const TDownloadTimeouts& timeouts, TTryState& state,
                char* errorText)
{
    curl_easy_setopt(easy, CURLOPT_URL, target.uri.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // HTTP codes of 400 and above end the try with CURLE_HTTP_RETURNED_ERROR, so that their error
    // page does not get into image.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &state);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    // Progress is off by default in libcurl, and ReportProgress would not be called without this.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    // What may still come, not the whole size: with 600 of at most 1000 bytes held the limit is
    // 400. WriteBytes keeps the limit too when no size is announced.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(target.maximumBytes - state.startOffset));
    if (state.startOffset > 0) {
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(state.startOffset));
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connectMs));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, SecondsAtLeastOne(timeouts.replyMs));
    // Less than 1 byte per second over the reply time counts as a silent stream and ends with
    // CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, SecondsAtLeastOne(timeouts.replyMs));
}

// Drives the transfer in short steps so that a cancel ends it within
// MultiPollMs even while libcurl waits for a silent server.
CURLcode Perform(CURL* easy, TTryState& state)
{
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running != 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            // A multi handle error has no matching CURLcode; this one makes OutcomeOf report an
            // interrupted try.
            result = CURLE_RECV_ERROR;
            break;
        }
        if (running != 0 && state.progress.CancelRequested()) {
            // Leaving early queues no message for the transfer, so result can still be CURLE_OK;
            // this flag is what makes OutcomeOf report the cancel.
            state.cancelled = true;
            break;
        }
        if (running != 0) {
            curl_multi_poll(multi, nullptr, 0, MultiPollMs, nullptr);
        }
    }
    int queued = 0;
    for (CURLMsg* message = curl_multi_info_read(multi, &queued); message != nullptr;
         message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
        }
    }
    // The easy handle must leave the multi handle before either is cleaned up. Run still reads the
    // response code from it and then frees it.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

} // namespace

TCurlTransfer::TCurlTransfer(const TDownloadTimeouts& timeouts, bool loopbackOnly)
    : timeouts(timeouts), loopbackOnly(loopbackOnly)
{
}

TTransferOutcome TCurlTransfer::Run(const TTransferTarget& target, std::vector<uint8_t>& image,
                                    TFetchProgress& progress) const
{
    if (target.isTftp) {
        // New bytes are appended, so anything kept would stand in front of a file sent from its
        // beginning.
        image.clear();
    }
    progress.SetReceivedBytes(image.size());
    if (!HostNeedsNoResolver(target.host)) {
        // A name server may sit anywhere on the network; the simulator
        // only knows numeric hosts and localhost.
        return MakeOutcome(TTransferStatus::unreachable, "cannot resolve host " + PrintableText(target.host));
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        return MakeOutcome(TTransferStatus::failed, "libcurl could not start");
    }
    // Built after the tftp clear above, so that image.size() is the true start offset.
    TTryState state{image, progress, target.maximumBytes, image.size(), loopbackOnly};
    char errorText[CURL_ERROR_SIZE] = {};
    SetOptions(easy, target, timeouts, state, errorText);
    const CURLcode code = Perform(easy, state);
    long response = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
    curl_off_t length = -1;
    if (code == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
        // A short transfer may end before ReportProgress saw its size, so the total is set once
        // more for the shortfall check in OutcomeOf.
        progress.SetTotalBytes(state.startOffset + static_cast<uint64_t>(length));
    }
    curl_easy_cleanup(easy);
    const std::string curlText = PrintableText(errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    return OutcomeOf(code, response, target, state, curlText);
}

std::string PrintableText(const std::string& text, size_t maxLength)
{
    std::string printable;
    for (char c : text) {
        if (printable.size() >= maxLength) {
            break;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        printable += (u >= 0x20 && u < 0x7F) ? c : '?';
    }
    return printable;
}
