// Handles onto the library's connections, requests and responses. A request
// describes one HTTP exchange (method, URL, port, data, headers); a connection
// runs one request at a time on a worker thread of its task group; a response
// reads the connection's last answer once it no longer runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "kqwebtools/handle.h"

namespace kqwebtools {

class KqWebTools;
class UrlConnectionImpl;
class UrlRequestImpl;

enum UrlMethod : int32_t {
    kMethodGet = 1,
    kMethodPost = 2,
    kMethodHead = 3,
    kMethodDelete = 4,
    kMethodPut = 5,
};

enum UrlRequestState : int32_t {
    kRequestNew = 1,
    kRequestReady = 2,
    kRequestSent = 3,
    kRequestFailed = 4,
};

enum UrlConnectionState : int32_t {
    kConnectionReady = 1,
    kConnectionAttached = 2,
    kConnectionRunning = 3,
    kConnectionFailed = 4,
};

// One parsed server-sent event; each field has a present flag.
class ServerSentEvent {
public:
    bool HasEventName() const { return hasEventName_; }
    const std::string& GetEventName() const { return eventName_; }
    bool HasData() const { return hasData_; }
    const std::string& GetData() const { return data_; }
    bool HasId() const { return hasId_; }
    const std::string& GetId() const { return id_; }
    bool HasRetry() const { return hasRetry_; }
    int32_t GetRetry() const { return retry_; }

    void SetEventName(const std::string& name) {
        eventName_ = name;
        hasEventName_ = true;
    }
    // Appended in place: a copy per line made an event of many short data
    // lines quadratic in its size.
    void AppendData(const std::string& data) {
        if (hasData_) {
            data_ += '\n';
            data_ += data;
        } else {
            data_ = data;
        }
        hasData_ = true;
    }
    // The first line is taken over rather than copied.
    void AppendData(std::string&& data) {
        if (hasData_) {
            data_ += '\n';
            data_ += data;
        } else {
            data_ = std::move(data);
        }
        hasData_ = true;
    }
    void SetId(const std::string& id) {
        id_ = id;
        hasId_ = true;
    }
    void SetRetry(int32_t retry) {
        retry_ = retry;
        hasRetry_ = true;
    }
    // The event written back as "name:value" lines.
    std::string ToText() const;

private:
    std::string eventName_;
    std::string data_;
    std::string id_;
    int32_t retry_ = 0;
    bool hasEventName_ = false;
    bool hasData_ = false;
    bool hasId_ = false;
    bool hasRetry_ = false;
};

class UrlRequest : public HandleBase {
public:
    UrlRequest() = default;
    UrlRequest(const UrlRequest& other) = default;
    UrlRequest& operator=(const UrlRequest& other) {
        Assign(other);
        return *this;
    }

    int32_t SetUrl(const char* url, int32_t port = 0);
    int32_t SetUrl(const std::string& url, int32_t port = 0) { return SetUrl(url.c_str(), port); }
    // "https://" + host, then "/" + path when a path is given.
    int32_t SetServerUrl(const char* host, const char* path, int32_t port = 0);
    int32_t SetServerUrl(const std::string& host, const std::string& path, int32_t port = 0);
    int32_t SetMethod(int32_t method);
    int32_t SetData(const char* data);
    int32_t SetData(const std::string& data) { return SetData(data.c_str()); }
    // Appends "&" (unless empty), name, "=", value; nothing is escaped.
    int32_t AddData(const char* name, const char* value);
    int32_t AddData(const std::string& name, const std::string& value) {
        return AddData(name.c_str(), value.c_str());
    }
    int32_t AddHeader(const char* name, const char* value);
    int32_t AddHeader(const std::string& name, const std::string& value) {
        return AddHeader(name.c_str(), value.c_str());
    }
    // 0 for an invalid handle.
    int32_t GetState() const;

private:
    friend class KqWebTools;
    friend class KqWebToolsImpl;
    friend class UrlConnection;
    explicit UrlRequest(uint32_t id) : HandleBase(id) {}
    UrlRequestImpl* Impl() const;
};

class UrlResponse : public HandleBase {
public:
    UrlResponse() = default;
    UrlResponse(const UrlResponse& other) = default;
    UrlResponse& operator=(const UrlResponse& other) {
        Assign(other);
        return *this;
    }

    // The body bytes, valid until the connection's next start.
    int32_t GetData(const void** data, uint64_t* size) const;
    // Appends the body bytes to `out`.
    int32_t GetDataAsString(std::string& out) const;
    int64_t GetResponseCode() const;
    // The header's value (names compared case-blind), or null.
    const char* GetHeaderField(const char* name) const;
    bool IsHttpError() const;

private:
    friend class UrlConnection;
    explicit UrlResponse(uint32_t id) : HandleBase(id) {}
    UrlConnectionImpl* Impl() const;
};

class UrlConnection : public HandleBase {
public:
    struct CreationSettings {
        int32_t maxCachedConnections = 1;
        bool followRedirects = true;
        int32_t connectTimeoutS = 120;
        int32_t inactivityTimeoutS = 600;
        int32_t lowSpeedLimit = 0;
        int32_t lowSpeedTimeS = 0;
        std::string taskGroupName = "KqWebTools Default TaskGroup";
        int32_t reserved = 1;
        int32_t queueWaitLimitMs = 1000;
        bool sendAcceptEncoding = true;
        std::string acceptedEncodings = "gzip;q=1.0, deflate;q=1.0, identity;q=0.5, *;q=0";
        std::string userAgent;
        bool eventStream = false;
        bool packetMode = false;
        // Empty: the process-wide default (SetDefaultCaFile), else the system's.
        std::string caFile;
        std::string noProxy;
        bool trace = false;
        // A new connection for every transfer instead of a cached one.
        bool freshConnect = false;
        // The most body bytes one transfer keeps, counted after decoding (a
        // small compressed answer can expand a thousandfold); past it the
        // transfer fails as a write error does (-100000). 0: no limit. An
        // event stream's events are not counted.
        uint64_t maxBodyBytes = kDefaultMaxBodyBytes;
        // The longest one transfer may take, connecting and every redirect
        // included; past it the transfer fails as timed out (-100008). A
        // server that sends a byte now and then never trips the inactivity
        // limit, so a request a player waits for sets this. 0: no limit.
        int32_t totalTimeoutS = 0;
    };
    static constexpr uint64_t kDefaultMaxBodyBytes = 32ull << 20;

    UrlConnection() = default;
    UrlConnection(const UrlConnection& other) = default;
    UrlConnection& operator=(const UrlConnection& other) {
        Assign(other);
        return *this;
    }

    int32_t StartRequest(const UrlRequest& request);
    int32_t CancelRequest();
    int32_t GetState() const;
    bool IsReady() const { return GetState() == kConnectionReady; }
    bool IsRunning() const;
    bool HasFailed() const;
    int32_t GetLastError() const;
    UrlResponse GetUrlResponse() const;
    int32_t GetCreationSettings(CreationSettings& out) const;
    // The request trace of the last transfer (empty without the trace setting).
    std::string GetTrace() const;

    // Server-sent events of an event-stream connection.
    bool HasEventStream() const;
    bool HasPendingEvent() const;
    // The oldest waiting event; -100003 when none waits or the connection is
    // no event stream or has never been started.
    int32_t PopEvent(ServerSentEvent& event);

private:
    friend class KqWebTools;
    friend class KqWebToolsImpl;
    explicit UrlConnection(uint32_t id) : HandleBase(id) {}
    UrlConnectionImpl* Impl() const;
};

// Called on the thread that ran it each time a connection's transfer has
// ended (its state and result set), so that a client may wait for its
// transfers' end instead of polling them. One for the process; null: none.
using TransferEndHook = void (*)();
void SetTransferEndHook(TransferEndHook hook);

}  // namespace kqwebtools
