// What every service's REST manager shares: its key, host and client id, its
// HTTP connections, the queue of exchange records that callers block on, the
// update step the client's thread runs (start, watch, time out, retry,
// complete), cancellation and the relocation hint. A subclass adds its
// constructor and one URL builder per REST call.
#pragma once

#include <kqwebtools/kqwebtools.h>
#include <kqwebtools/thread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/ServiceManagers/ServiceMessage.h"
#include "Nimbra/ServiceManagers/ServiceRequest.h"

class BaseServiceManager {
public:
    BaseServiceManager(const std::string& serviceKey, const std::string& clientId,
                       int32_t connectionCapacity);
    virtual ~BaseServiceManager();
    BaseServiceManager(const BaseServiceManager&) = delete;
    BaseServiceManager& operator=(const BaseServiceManager&) = delete;

    // The client's process-wide HTTP library, initialised on first use.
    static kqwebtools::KqWebTools& WebTools();

    virtual void HandleResponse(kqwebtools::UrlConnection& connection,
                                const std::shared_ptr<ServiceRequest>& record);
    virtual bool StartRequest(kqwebtools::UrlConnection& connection,
                              const std::shared_ptr<ServiceRequest>& record);
    // 3 idle or failed, 1 attached or running, 2 ended.
    virtual int32_t GetConnectionStatus(const kqwebtools::UrlConnection& connection);
    virtual void Update();
    // Whether the last update step found nothing queued, waiting or
    // running, changed nothing, and would change nothing if run again:
    // until a change counted by ChangeCount, neither the update step nor
    // the relocation query has anything new to say.
    bool LastUpdateWasQuiet() const { return quiet_.load(std::memory_order_acquire); }
    // Whether the last update step left nothing queued or running: at most
    // retry delays or the relocation hint wait for time to pass, so that a
    // later step, however late, does what the next would have done.
    bool LastUpdateWaitsOnClock() const {
        return waitsOnClock_.load(std::memory_order_acquire);
    }
    // Whether the last update step left only transfers running (nothing
    // queued, no event stream, no hint due): their end, which the HTTP
    // library signals, or a change moves it next, or at the latest a
    // transfer's time-out.
    bool LastUpdateWaitsOnTransfers() const {
        return waitsOnTransfers_.load(std::memory_order_acquire);
    }
    // When the last update step left only time to move it (retry delays,
    // the relocation hint): the seconds until the soonest of them; -1 while
    // a record is queued or a transfer runs, or when nothing waits.
    int64_t LastUpdateClockDueSeconds() const {
        return clockDueSeconds_.load(std::memory_order_acquire);
    }
    // Counts the changes made to any manager from outside its update step
    // (a record queued, a cancel, a new host, a manager put in a client's
    // slot), so that the client's thread can pass over quiet managers until
    // the count moves.
    static uint64_t ChangeCount();
    static void NoteChange();
    virtual bool NeedsRelocation();
    virtual void SetDateHeader(const std::string& value);
    virtual std::string GetDateHeader();
    virtual void OnConfigResponse(const std::string& body, ServiceRequest& record);
    virtual void OnEventStream(kqwebtools::UrlConnection& connection);

    // Block the calling thread (never the client's own) until the record is
    // completed; the status is 0 for HTTP 200 and 202.
    int32_t SendRequest(const std::shared_ptr<ServiceRequest>& record);
    int32_t SendRequestForText(const std::shared_ptr<ServiceRequest>& record, std::string& out);
    int32_t SendRequestForData(const std::shared_ptr<ServiceRequest>& record, void** data,
                               int32_t* size);

    // Level 1 also completes the queued and retry-waiting records; 0 and 1
    // cancel the running ones; other levels do nothing.
    int32_t CancelAll(int32_t level);
    // Ends the manager's service for good, as the client's shutdown does
    // when it takes the manager from its slot: every record queued, waiting
    // or running is completed (606), and a record sent afterwards (by a
    // caller that took its hold on the manager before the shutdown) is
    // completed at once, since no update step will ever run for it.
    void Close();
    // The longest time-out, in seconds, of the records started and not yet
    // completed; 0 when none runs.
    double RunningTimeout();
    int32_t CancelRequestsOfType(int32_t type);
    void SetServiceUrl(const std::string& host);
    void ResetRelocation();
    std::string GetHost();
    const std::string& GetServiceKey() const { return serviceKey_; }
    // Whether the client locates this service for an account, and which.
    bool LocatesWithCredential() const { return locateWithCredential_; }
    int32_t LocateAccountType() const { return locateAccountType_; }
    const std::string& GetClientId() const { return clientId_; }

    static int32_t ParseMessages(const void* data, uint64_t size,
                                 std::vector<ServiceMessage>& messages, int32_t kind) {
        return ServiceText::ParseMessages(data, size, messages, kind);
    }

    static void AppendParamTo(std::string& text, const std::string& name,
                              const std::string& value) {
        ServiceText::AppendParam(text, name, value);
    }

    // Transactions (gift and purchase deliveries) must reach the server at
    // most once: they are never retried and never reuse a connection.
    static bool IsTransaction(int32_t requestType) {
        return requestType >= 8501 && requestType <= 8503;
    }
    // Requests that spend or grant something on the server with no key the
    // server dedupes a second send by: the transactions, a coupon's
    // redemption (the server spends the code on the first ask and answers
    // a second one "used"), a raffle ticket's and an event award's claim.
    // The transport never sends one twice; after a lost answer the caller
    // asks the server what happened or tells the player it may have been
    // carried out (docs/store.md, "What the servers spend or grant").
    static bool SpendsOnServer(int32_t requestType) {
        return IsTransaction(requestType) || requestType == 4507 || requestType == 5004 ||
               requestType == 4046;
    }

protected:
    bool locateWithCredential_ = false;
    int32_t locateAccountType_ = 20;
    std::string host_;

private:
    using Record = std::shared_ptr<ServiceRequest>;
    int32_t SendAndWait(const Record& record);
    bool ScheduleRetry(kqwebtools::UrlConnection& connection, const Record& record);
    kqwebtools::UrlConnection NewConnection(const ServiceRequest& record);
    bool ConnectionMatches(const kqwebtools::UrlConnection& connection,
                           const ServiceRequest& record);
    Record TakeNextQueued();
    static void CompleteCancelled(ServiceRequest& record);
    // Completes every queued and retrying request as cancelled and drops
    // them (mutex_ held).
    void CancelQueued();
    static void Complete(ServiceRequest& record);

    std::vector<Record> retryList_;
    std::deque<Record> pending_;
    std::vector<Record> active_;
    int32_t startedCount_ = 0;
    int64_t hostTime_ = 0;  // wall-clock seconds
    bool needsRelocation_ = false;
    kqwebtools::KqWebTools webTools_;
    kqwebtools::Mutex mutex_;
    std::string clientId_;
    int32_t connectionsInUse_ = 1;
    int32_t capacity_;
    std::vector<kqwebtools::UrlConnection> connections_;
    std::string serviceKey_;
    double lastTick_ = -1.0;
    std::atomic<bool> quiet_{false};
    std::atomic<bool> waitsOnClock_{false};
    std::atomic<bool> waitsOnTransfers_{false};
    std::atomic<int64_t> clockDueSeconds_{-1};
    // Seconds until the relocation hint's 16 s of use have passed.
    int64_t HintDueSeconds() const;
    bool closed_ = false;  // under mutex_
};
