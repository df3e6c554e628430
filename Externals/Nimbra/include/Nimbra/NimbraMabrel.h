// The alerts interface: one long-lived stream of server-sent events per
// client, whose events (new connections, new messages) go to the caller's
// stream callback on the client's thread. Every call looks the service up
// again for its account and starts from a new stream manager, so that the
// stream open before ends first (kind 2). The client owns it.
#pragma once

#include <kqwebtools/thread.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Nimbra/NimbraServiceFrame.h"

class Mabrel;

extern const ServiceDescription kMabrelService;

class Nimbra_Mabrel : public ServiceFrame {
public:
    explicit Nimbra_Mabrel(std::weak_ptr<Nimbra> client);

    // Ends the open stream, then makes the stream manager for the account's
    // located "alert" host: -21, 811, -1 (logged) or 0.
    int32_t Initialize(int32_t accountType);
    // Destroys the stream manager, whose callback then gets kind 2; 0 also
    // without one, 811 once the client went.
    int32_t StopService();

    int32_t Authorize(int32_t accountType, const std::string& scope);
    int32_t AuthorizeRequest(NimbraRequest& request);
    // A preset token still needs the request's "accountType" (-22), since
    // the stream is made for that account.
    int32_t PrepareAccessToken(NimbraRequest& request, const std::string& scope,
                               std::string* token);

    // Request forms, 7001 and 7002: the request's alert callback receives
    // the events with the request's user data. 0 once the stream runs.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of 7001.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    using StreamCallback = NimbraStreamCallback;
    int32_t GetAlerts(StreamCallback stream, void* streamUserData, int32_t accountType,
                      const std::string& contentType, const std::string& pushMethod,
                      const std::string& alertTypes, const std::string& targets, bool async,
                      NimbraArgumentCallback callback, void* userData);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    // The stream call under the REST lock: -303 when a StopService took the
    // manager away since the token step.
    int32_t OpenStream(int32_t type, const Json::Value& args, StreamCallback stream,
                       void* streamUserData, NimbraRequest* request);
    int32_t RunArgumentForm(const Json::Value& params, StreamCallback stream, void* streamUserData);
    // The slot's stream manager with no stream on it yet; with the REST
    // lock held.
    std::shared_ptr<Mabrel> StreamManager();

    // Held around a REST call and while StopService destroys the manager;
    // taken before the slot's lock, never while Initialize or the token
    // step runs.
    kqwebtools::Mutex restLock_;
};
