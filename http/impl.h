// The library's objects behind the handles: the instance, connections,
// requests, their response data and the libcurl binding.
#pragma once

#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kqwebtools/handle.h"
#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/thread.h"
#include "kqwebtools/url_connection.h"

namespace kqwebtools {

// A growable byte buffer whose capacity is a multiple of its growth step.
class DataPacket {
public:
    explicit DataPacket(uint64_t growthStep = 16) : growthStep_(growthStep) {}
    virtual ~DataPacket();
    DataPacket(const DataPacket&) = delete;
    DataPacket& operator=(const DataPacket&) = delete;

    // Makes room for `size` bytes, rounded up to the growth step; false when
    // memory runs out (the contents are kept).
    bool Reserve(uint64_t size);
    // Appends, growing as needed; false when memory runs out.
    bool Append(const void* bytes, uint64_t size);

    uint64_t Size() const { return size_; }
    uint64_t Capacity() const { return capacity_; }
    const uint8_t* Bytes() const { return capacity_ != 0 ? bytes_ : nullptr; }
    // What the block behind the bytes holds: at least the capacity.
    uint64_t BlockSize() const { return blockSize_; }
    // The block grows ahead of the bytes up to `most` (a body limit), and
    // past it only as far as the bytes need.
    void LimitGrowth(uint64_t most) { growthLimit_ = most != 0 ? most : UINT64_MAX; }

    // Gives up the block behind the bytes (null when there is none) and its
    // size in `blockSize`; the packet is empty afterwards.
    uint8_t* Surrender(uint64_t& blockSize);
    // An empty packet takes over a block that another one gave up, so that
    // growing within it allocates nothing. Size and capacity stay those of
    // an empty packet: the capacity still grows only as the bytes need.
    void Adopt(uint8_t* block, uint64_t blockSize);

private:
    uint64_t size_ = 0;
    uint64_t capacity_ = 0;
    // What the block really holds: at least the capacity.
    uint64_t blockSize_ = 0;
    uint64_t growthStep_;
    uint64_t growthLimit_ = UINT64_MAX;
    uint8_t* bytes_ = nullptr;
};

struct CaseBlindLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};
using HeaderMap = std::map<std::string, std::string, CaseBlindLess>;

struct ResponseData {
    int64_t statusCode = 0;
    HeaderMap headers;
    DataPacket body{16};
};

// The header lines of one response in arrival order. Clearing keeps the
// texts' storage for the next response, so that a connection running
// request after request no longer allocates for its header lines.
class HeaderLines {
public:
    void push_back(std::string_view line) {
        if (count_ == lines_.size()) {
            lines_.emplace_back(line);
        } else {
            lines_[count_].assign(line);
        }
        ++count_;
    }
    void clear() { count_ = 0; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::string* begin() const { return lines_.data(); }
    const std::string* end() const { return lines_.data() + count_; }

private:
    std::vector<std::string> lines_;
    size_t count_ = 0;
};

// What libcurl's callbacks see while a transfer runs on its worker.
class Transfer {
public:
    Transfer();
    virtual ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    virtual size_t OnHeader(const char* line, size_t size);
    virtual size_t OnData(const char* bytes, size_t size);
    virtual void Reset();
    // Whether `size` more body bytes stay within the limit; logs when not.
    bool WithinBodyLimit(size_t size) const;
    // Keeps one trimmed header line of `size` bytes on the wire; false (and
    // logged) when the response's lines would pass kMaxHeaderBytes, the
    // transfer's kMaxChainHeaderBytes, or when a status line comes where no
    // response can begin.
    bool KeepHeaderLine(std::string_view trimmed, size_t size);
    // Called for body bytes: the lines that follow are trailers.
    void NoteBodyBytes();
    // For a redirect's Location: false (and logged) when it would take the
    // request's body to another host; otherwise notes where it leads.
    bool CheckRedirect(std::string_view location);

    // The header map of the last response of the chain.
    void FillHeaderMap(HeaderMap& headers) const;
    // True when the transfer must stop: cancelled, or idle for too long.
    bool ShouldAbort() const;

    // What one response's header lines may take, trailers included: the
    // size of libcurl's own header limit. libcurl bounds the header block
    // but hands the trailers after a chunked body to the same callback
    // uncounted, so a server could send lines without end.
    static constexpr uint64_t kMaxHeaderBytes = 300u << 10;
    // What the header lines of every response of one transfer may take
    // together: interim answers and redirects each start their own count,
    // and a server could send such answers without end.
    static constexpr uint64_t kMaxChainHeaderBytes = 1u << 20;

    std::atomic<bool> cancelled{false};
    HeaderLines headerLines;
    // The bytes of the header lines since the response's status line.
    uint64_t headerBytes = 0;
    // The bytes of every header line of the transfer.
    uint64_t chainHeaderBytes = 0;
    // The status of the current response (0 before its status line).
    int64_t responseStatus = 0;
    // Whether a status line may start a new response: before the first one,
    // and after the header block of an interim answer or a redirect. Once
    // the final response's header block has ended, its lines are trailers.
    bool responseMayBegin = true;
    // Whether the current response's header block has ended (its empty line
    // or its body bytes came).
    bool headerBlockEnded = false;
    // Set by every start: the URL the request goes to first, the port that
    // overrides the URL's (0: none), whether it sends a body and whether
    // libcurl follows redirects. A 307 or 308 keeps the method and the body,
    // so one that leads to another host would hand that host the body's
    // password or token: such a redirect stops the transfer.
    std::string currentUrl;
    int32_t urlPort = 0;
    bool sendsBody = false;
    bool followsRedirects = false;
    // Where the current redirect leads, resolved against currentUrl.
    std::string redirectUrl;
    bool packetMode = false;
    uint64_t bytesReceived = 0;
    DataPacket* body = nullptr;
    int64_t inactivityLimitMs = 600000;
    // The connection's body limit (0: none), set by every start.
    uint64_t maxBodyBytes = 0;
    std::atomic<int64_t> lastActivityMs{0};
    Mutex packetMutex;
    std::list<DataPacket*> packets;

protected:
    void FreePackets();
};

// The header line without the bytes outside 33..126 at either end.
std::string_view TrimmedHeaderLine(const char* line, size_t size);
std::string TrimHeaderLine(const char* line, size_t size);

// The libcurl callbacks, registered for every transfer.
size_t CurlWriteCallback(char* data, size_t size, size_t count, void* transfer);
size_t CurlHeaderCallback(char* data, size_t size, size_t count, void* transfer);
int CurlProgressCallback(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

// libcurl's own default follows redirects without end.
constexpr long kMaxRedirects = 30;

// What every libcurl transfer of the program is given, whoever starts it:
// the callbacks that bound the header and trailer lines and the body, peer
// verification, the web's protocols only, the redirect rules and the total
// time. ApplySharedBounds is the one place that sets them; a connection
// adds its own settings after it, a direct transfer its request.
struct SharedBounds {
    // The URL the request goes to first and the port that overrides the
    // URL's (0: none), for the redirect check; both outlive the transfer.
    const std::string* url = nullptr;
    int32_t port = 0;
    // Whether the request sends a body that a 307 or 308 would carry along.
    bool sendsBody = false;
    // An https start: its redirects stay on https.
    bool secure = false;
    bool followRedirects = true;
    long maxRedirects = kMaxRedirects;
    // Empty or null: the process-wide default, else the system's.
    const std::string* caFile = nullptr;
    // The body limit after decoding (0: none) and the total time (0: none).
    uint64_t maxBodyBytes = 0;
    int64_t totalTimeoutMs = 0;
};
void ApplySharedBounds(CURL* easy, Transfer* transfer, const SharedBounds& bounds);

// libcurl's code as the library's result.
int32_t MapCurlError(CURLcode code);

// One per connection: the easy handle and the transfer reused by every start.
class CurlHandle {
public:
    CurlHandle();
    virtual Transfer* CreateTransfer();
    virtual ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* easy = nullptr;
    Transfer* transfer = nullptr;
    uint64_t token = 0;
};

class UrlRequestImpl final : public RefCountedObject {
public:
    UrlRequestImpl();
    ~UrlRequestImpl() override;
    bool CanDelete() override;

    Mutex mutex;
    std::string url;
    int32_t port = 0;
    std::string data;
    int32_t method = kMethodGet;
    std::atomic<int32_t> state{kRequestNew};
    curl_slist* headers = nullptr;
    uint32_t id = 0;
};

class UrlConnectionImpl final : public RefCountedObject {
public:
    UrlConnectionImpl(const UrlConnection::CreationSettings& settings, TaskGroup* group,
                      const std::string& instanceId);
    ~UrlConnectionImpl() override;
    bool CanDelete() override;

    int32_t Attach(UrlRequestImpl* request);
    int32_t Start();
    int32_t Cancel();
    // `elapsedMs` is the time from the instance's previous pass to this one,
    // which read its clock at `nowMs`.
    void Tick(int64_t elapsedMs, int64_t nowMs);
    // Called by the instance's shutdown for a connection a client still
    // holds: its group is gone, so it can start nothing more.
    void Orphan();

    Mutex mutex;
    std::atomic<int32_t> state{kConnectionReady};
    UrlRequestImpl* request = nullptr;
    ResponseData* response = nullptr;
    UrlConnection::CreationSettings settings;
    CurlHandle* holder = nullptr;
    std::string instanceId;
    uint32_t id = 0;
    std::atomic<int32_t> lastError{0};
    TaskGroup* group = nullptr;
    int64_t queueWaitMs = 0;
    // The instance's clock when the last start queued its task.
    int64_t queuedAtMs = 0;
    std::string trace;
    // The URL with its query, kept so that its storage serves every start.
    std::string queryUrl;
    // What the last start sends, for its transfer's redirect check.
    std::string startUrl;
    int32_t startPort = 0;
    bool sendsBody = false;
    // The body block of the answer the last attach dropped, for the next
    // answer to fill: a worker that allocated a fresh one for every answer
    // paid for the allocator's reorganisation of its heap each time.
    uint8_t* spareBody = nullptr;
    uint64_t spareBodySize = 0;

private:
    static void RunTransfer(void* connection, void*);
    // Tells whether the URL given to libcurl is an https one.
    int32_t SetUrlAndMethod(bool& secure);
    // Fails the attached request and the connection with `error`.
    void Fail(int32_t error);
    void DropResponse();
    void ReleaseRequest(int32_t requestState);
};

class KqWebToolsImpl final : public RefCountedObject {
public:
    KqWebToolsImpl();
    ~KqWebToolsImpl() override;
    bool CanDelete() override;

    int32_t Setup(const KqWebTools::CreationSettings& settings);
    int32_t Update();
    void CancelAll();
    void WaitUntilEmpty(int ms);
    void Shutdown();

    UrlConnection CreateConnection(const UrlConnection::CreationSettings& settings);
    UrlRequest CreateRequest();

    std::map<std::string, TaskGroup*> groups;
    TaskGroup eventGroup;
    std::set<UrlConnectionImpl*> connections;
    std::set<UrlRequestImpl*> requests;
    KqWebTools::CreationSettings settings;
    std::string userAgent;
    Mutex mutex;
    Thread* updateThread = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> cancelling{false};
    std::atomic<bool> initialized{false};
    std::atomic<int64_t> lastUpdateMs{0};
    std::atomic<int64_t> lastElapsedMs{0};
    // Passes run by the update thread (for tests of its pacing).
    std::atomic<uint64_t> passCount{0};
    // The last pass left no connection running: the update thread then
    // sleeps until woken (a task queued, a worker free, the shutdown).
    std::atomic<bool> quiet{false};

    // Ends the update thread's current sleep early.
    void Wake();

private:
    static void UpdateLoop(void* self, void*);
    static void WakeHook(void* self);
    // One update pass; false when the instance was busy and the pass skipped.
    bool RunPass(int32_t& result);
    // Less than 0: no deadline, only a wake ends the wait.
    void WaitForWake(int ms);

    Mutex wakeMutex;
    Condition wakeCondition{wakeMutex};
    bool wakePending = false;
    int32_t CreateGroup(const std::string& name, const TaskGroupSettings& settings);
};

}  // namespace kqwebtools
