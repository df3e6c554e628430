// The binding between a connection and libcurl: the callbacks that collect a
// response's header lines and body on the worker thread.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "impl.h"
#include "kqwebtools/mask.h"
#include "kqwebtools/result.h"
#include "lib_alloc.h"

namespace kqwebtools {

namespace {

bool IsVisible(unsigned char c) {
    return c >= 33 && c <= 126;
}

// The three digits after "HTTP/x.y " (or "HTTP/2 "); 0 when there are none.
int64_t StatusOfLine(std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || line.size() - blank < 4) {
        return 0;
    }
    int64_t status = 0;
    for (size_t i = blank + 1; i < blank + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// A URL's scheme, host (lower case) and port (the scheme's own when the URL
// names none).
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

bool ReadOrigin(CURLU* url, Origin& origin) {
    const struct {
        CURLUPart part;
        std::string* out;
        unsigned flags;
    } parts[] = {
        {CURLUPART_SCHEME, &origin.scheme, 0},
        {CURLUPART_HOST, &origin.host, 0},
        {CURLUPART_PORT, &origin.port, CURLU_DEFAULT_PORT},
    };
    for (const auto& part : parts) {
        char* text = nullptr;
        if (curl_url_get(url, part.part, &text, part.flags) != CURLUE_OK || text == nullptr) {
            return false;
        }
        part.out->assign(text);
        curl_free(text);
    }
    for (char& c : origin.host) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return true;
}

// Resolves a redirect's Location against the URL it answers, as libcurl
// does when it follows it; false when either cannot be read.
bool ResolveRedirect(const std::string& base, int32_t basePort, std::string_view location,
                     Origin& from, Origin& to, std::string& resolved) {
    CURLU* url = curl_url();
    if (url == nullptr) {
        return false;
    }
    const std::string target(location);
    bool ok = curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK;
    if (ok && basePort != 0) {
        ok = curl_url_set(url, CURLUPART_PORT, std::to_string(basePort).c_str(), 0) == CURLUE_OK;
    }
    ok = ok && ReadOrigin(url, from);
    // A relative target is resolved against the URL the handle holds.
    ok = ok && curl_url_set(url, CURLUPART_URL, target.c_str(), 0) == CURLUE_OK;
    ok = ok && ReadOrigin(url, to);
    char* text = nullptr;
    ok = ok && curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr;
    if (ok) {
        resolved.assign(text);
    }
    curl_free(text);
    curl_url_cleanup(url);
    return ok;
}

// The value of a "Location:" line, or empty.
std::string_view LocationOf(std::string_view line) {
    constexpr std::string_view kName = "location";
    if (line.size() <= kName.size() || strncasecmp(line.data(), kName.data(), kName.size()) != 0) {
        return {};
    }
    size_t at = kName.size();
    while (at < line.size() && !IsVisible(static_cast<unsigned char>(line[at]))) {
        ++at;
    }
    if (at >= line.size() || line[at] != ':') {
        return {};
    }
    ++at;
    while (at < line.size() && !IsVisible(static_cast<unsigned char>(line[at]))) {
        ++at;
    }
    return line.substr(at);
}

// The size rounded up to a multiple of `step`; false on overflow.
bool RoundUp(uint64_t size, uint64_t step, uint64_t& out) {
    if (step == 0) {
        out = size;
        return true;
    }
    const uint64_t remainder = size % step;
    if (remainder == 0) {
        out = size;
        return true;
    }
    if (size > UINT64_MAX - (step - remainder)) {
        return false;
    }
    out = size + (step - remainder);
    return true;
}

}  // namespace

// --- DataPacket ---

DataPacket::~DataPacket() {
    LibFree(bytes_);
}

bool DataPacket::Reserve(uint64_t size) {
    if (size <= capacity_) {
        return true;
    }
    uint64_t capacity = 0;
    if (!RoundUp(size, growthStep_, capacity) || capacity > SIZE_MAX) {
        return false;
    }
    if (capacity > blockSize_) {
        // The block doubles at least, up to the most it may hold: growing it
        // by each callback's 16 KiB copied the whole body every time, which
        // the sanitizer build's allocator (no in-place growth) made
        // quadratic: 43 s to reach a 32 MiB limit there, against 0.3 s on
        // Release. The capacity shown still follows the bytes in steps.
        uint64_t block = capacity;
        if (blockSize_ <= SIZE_MAX / 2 && blockSize_ * 2 > block) {
            block = std::max(capacity, std::min(blockSize_ * 2, growthLimit_));
        }
        auto* grown = static_cast<uint8_t*>(LibRealloc(bytes_, static_cast<size_t>(block)));
        if (grown == nullptr) {
            return false;
        }
        bytes_ = grown;
        blockSize_ = block;
    }
    capacity_ = capacity;
    return true;
}

uint8_t* DataPacket::Surrender(uint64_t& blockSize) {
    uint8_t* block = bytes_;
    blockSize = blockSize_;
    bytes_ = nullptr;
    blockSize_ = 0;
    capacity_ = 0;
    size_ = 0;
    return block;
}

void DataPacket::Adopt(uint8_t* block, uint64_t blockSize) {
    if (bytes_ != nullptr || block == nullptr) {
        LibFree(block);
        return;
    }
    bytes_ = block;
    blockSize_ = blockSize;
}

bool DataPacket::Append(const void* bytes, uint64_t size) {
    if (size == 0) {
        return true;
    }
    if (size > UINT64_MAX - size_ || !Reserve(size_ + size)) {
        return false;
    }
    std::memcpy(bytes_ + size_, bytes, static_cast<size_t>(size));
    size_ += size;
    return true;
}

// --- Transfer ---

Transfer::Transfer() {
    Reset();
}

Transfer::~Transfer() {
    FreePackets();
}

void Transfer::FreePackets() {
    ScopedMutex lock(packetMutex);
    for (DataPacket* packet : packets) {
        LibDelete(packet);
    }
    packets.clear();
}

void Transfer::Reset() {
    cancelled.store(false);
    body = nullptr;
    bytesReceived = 0;
    inactivityLimitMs = 600000;
    lastActivityMs.store(NowMs());
    FreePackets();
    headerLines.clear();
    headerBytes = 0;
    chainHeaderBytes = 0;
    responseStatus = 0;
    responseMayBegin = true;
    headerBlockEnded = false;
}

std::string_view TrimmedHeaderLine(const char* line, size_t size) {
    size_t begin = 0;
    size_t end = size;
    while (begin < end && !IsVisible(static_cast<unsigned char>(line[begin]))) {
        ++begin;
    }
    while (end > begin && !IsVisible(static_cast<unsigned char>(line[end - 1]))) {
        --end;
    }
    return std::string_view(line + begin, end - begin);
}

std::string TrimHeaderLine(const char* line, size_t size) {
    return std::string(TrimmedHeaderLine(line, size));
}

size_t Transfer::OnHeader(const char* line, size_t size) {
    lastActivityMs.store(NowMs());
    if (line == nullptr || size == 0 || cancelled.load()) {
        return 0;
    }
    return KeepHeaderLine(TrimmedHeaderLine(line, size), size) ? size : 0;
}

bool Transfer::KeepHeaderLine(std::string_view trimmed, size_t size) {
    // A status line starts a new response (a redirect or an interim answer):
    // only the last response's headers are kept. It may do so only where a
    // response can begin; after the final response's header block, or after
    // body bytes, the lines are trailers, and a status line among them is a
    // protocol error. A trailer that merely begins with "HTTP" is counted as
    // any other, so that no line sent after the body starts the count again.
    const bool statusLine = trimmed.substr(0, 5) == "HTTP/";
    if (statusLine && !responseMayBegin && headerBlockEnded) {
        Log(2, "A status line came after the answer's header block: the transfer stops");
        return false;
    }
    if (size > kMaxChainHeaderBytes - chainHeaderBytes) {
        Log(2, "The answers' header lines pass the limit of %llu bytes: the transfer stops",
            static_cast<unsigned long long>(kMaxChainHeaderBytes));
        return false;
    }
    if (statusLine && responseMayBegin) {
        headerLines.clear();
        headerBytes = 0;
        responseMayBegin = false;
        headerBlockEnded = false;
        responseStatus = StatusOfLine(trimmed);
        if (!redirectUrl.empty()) {
            currentUrl = std::move(redirectUrl);
            redirectUrl.clear();
        }
    } else if (!headerBlockEnded && followsRedirects && responseStatus >= 300 &&
               responseStatus < 400 && !LocationOf(trimmed).empty() &&
               !CheckRedirect(LocationOf(trimmed))) {
        return false;
    } else if (trimmed.empty() && !headerBlockEnded) {
        headerBlockEnded = true;
        responseMayBegin = bytesReceived == 0 && responseStatus >= 100 && responseStatus < 400 &&
                           (responseStatus < 200 || responseStatus >= 300);
    }
    if (size > kMaxHeaderBytes - headerBytes) {
        Log(2, "The answer's header lines pass the limit of %llu bytes: the transfer stops",
            static_cast<unsigned long long>(kMaxHeaderBytes));
        return false;
    }
    headerBytes += size;
    chainHeaderBytes += size;
    headerLines.push_back(trimmed);
    return true;
}

bool Transfer::CheckRedirect(std::string_view location) {
    Origin from;
    Origin to;
    std::string resolved;
    const bool keepsBody = sendsBody && (responseStatus == 307 || responseStatus == 308);
    if (!ResolveRedirect(currentUrl, urlPort, location, from, to, resolved)) {
        redirectUrl.clear();
        if (keepsBody) {
            Log(2,
                "A %d answer's target cannot be read, and the request's body would go "
                "there: the transfer stops",
                static_cast<int>(responseStatus));
            return false;
        }
        return true;
    }
    // libcurl itself refuses a step from https down to http (-100101).
    const bool downgrade = from.scheme == "https" && to.scheme != "https";
    if (keepsBody && !downgrade && !(from == to)) {
        Log(2, "A %d answer would send the request's body to another host: the transfer stops",
            static_cast<int>(responseStatus));
        return false;
    }
    redirectUrl = std::move(resolved);
    return true;
}

void Transfer::NoteBodyBytes() {
    // Whatever comes after body bytes is a trailer.
    headerBlockEnded = true;
    responseMayBegin = false;
}

bool Transfer::WithinBodyLimit(size_t size) const {
    if (maxBodyBytes == 0 ||
        (bytesReceived <= maxBodyBytes && size <= maxBodyBytes - bytesReceived)) {
        return true;
    }
    Log(2, "The answer is longer than the connection's limit of %llu bytes: the transfer stops",
        static_cast<unsigned long long>(maxBodyBytes));
    return false;
}

size_t Transfer::OnData(const char* bytes, size_t size) {
    lastActivityMs.store(NowMs());
    NoteBodyBytes();
    if (cancelled.load() || !WithinBodyLimit(size)) {
        return 0;
    }
    if (packetMode) {
        auto* packet = LibNew<DataPacket>(16);
        if (packet == nullptr) {
            Log(3, "Could not create data packet for %s", "DataWrite");
            return 0;
        }
        if (!packet->Append(bytes, size)) {
            Log(3, "Could not allocate %d bytes for %s", static_cast<int>(size), "DataWrite");
            LibDelete(packet);
            return 0;
        }
        bytesReceived += size;
        ScopedMutex lock(packetMutex);
        packets.push_back(packet);
        return size;
    }
    if (body == nullptr || size == 0) {
        return 0;
    }
    body->LimitGrowth(maxBodyBytes);
    if (!body->Append(bytes, size)) {
        return 0;
    }
    bytesReceived += size;
    return size;
}

bool Transfer::ShouldAbort() const {
    if (cancelled.load()) {
        return true;
    }
    return inactivityLimitMs != 0 && NowMs() - lastActivityMs.load() > inactivityLimitMs;
}

void Transfer::FillHeaderMap(HeaderMap& headers) const {
    // The masked value is built only for a log that someone reads.
    const bool logged = LogWanted(5);
    for (const std::string& line : headerLines) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        size_t nameEnd = colon;
        while (nameEnd > 0 && !IsVisible(static_cast<unsigned char>(line[nameEnd - 1]))) {
            --nameEnd;
        }
        if (nameEnd == 0) {
            continue;
        }
        size_t value = colon + 1;
        while (value < line.size() &&
               (!IsVisible(static_cast<unsigned char>(line[value])) || line[value] == ':')) {
            ++value;
        }
        if (value >= line.size()) {
            continue;
        }
        std::string name(line, 0, nameEnd);
        if (logged) {
            Log(5, "Adding Header %s = %s", name.c_str(),
                MaskHeaderValue(name, line.substr(value)).c_str());
        }
        headers.insert_or_assign(std::move(name), std::string(line, value));
    }
}

// --- libcurl callbacks ---

size_t CurlWriteCallback(char* data, size_t size, size_t count, void* transfer) {
    if (transfer == nullptr) {
        return 0;
    }
    if (count != 0 && size > SIZE_MAX / count) {
        return 0;
    }
    return static_cast<Transfer*>(transfer)->OnData(data, size * count);
}

size_t CurlHeaderCallback(char* data, size_t size, size_t count, void* transfer) {
    if (transfer == nullptr) {
        return 0;
    }
    if (count != 0 && size > SIZE_MAX / count) {
        return 0;
    }
    return static_cast<Transfer*>(transfer)->OnHeader(data, size * count);
}

int CurlProgressCallback(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    if (transfer == nullptr) {
        return 0;
    }
    return static_cast<Transfer*>(transfer)->ShouldAbort() ? 1 : 0;
}

// --- The shared bounds ---

void ApplySharedBounds(CURL* easy, Transfer* transfer, const SharedBounds& bounds) {
    transfer->maxBodyBytes = bounds.maxBodyBytes;
    transfer->currentUrl = bounds.url != nullptr ? *bounds.url : std::string();
    transfer->urlPort = bounds.port;
    transfer->sendsBody = bounds.sendsBody;
    transfer->followsRedirects = bounds.followRedirects;
    transfer->redirectUrl.clear();

    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, bounds.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlWriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlHeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    // Peers are always verified; no setting turns this off.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (bounds.caFile != nullptr && !bounds.caFile->empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, bounds.caFile->c_str());
    } else if (const std::string caFile = GetDefaultCaFile(); !caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    }
    // Only the web's own protocols: a URL or a redirect to file:, ftp: or
    // any other scheme is refused.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts on https stays on it: a redirect to http would
    // send its body (a token, a password) in clear.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, bounds.secure ? "https" : "http,https");
    // A redirect loop ends as too many redirects (-100103).
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, bounds.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<int64_t>(bounds.totalTimeoutMs, 0)));
    // A proxy's answer to CONNECT is no response of the server's: kept out
    // of the header lines, a status line after a final answer's header
    // block is always a protocol error.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

int32_t MapCurlError(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return kResultOk;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kResultUnsupportedProtocol;
        case CURLE_URL_MALFORMAT:
            return kResultMalformedUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
            return kResultHostNotResolved;
        case CURLE_COULDNT_CONNECT:
            return kResultConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return kResultTimedOut;
        case CURLE_SSL_CONNECT_ERROR:
            return kResultTlsError;
        case CURLE_ABORTED_BY_CALLBACK:
            return kResultCancelled;
        case CURLE_TOO_MANY_REDIRECTS:
            return kResultTooManyRedirects;
        default:
            return kResultFailure;
    }
}

// --- CurlHandle ---

CurlHandle::CurlHandle() : easy(curl_easy_init()) {}

Transfer* CurlHandle::CreateTransfer() {
    return LibNew<Transfer>();
}

CurlHandle::~CurlHandle() {
    LibDelete(transfer);
    if (easy != nullptr) {
        curl_easy_cleanup(easy);
    }
}

}  // namespace kqwebtools
