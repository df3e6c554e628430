// The scheduler interface: callbacks the service runs later for an account,
// scheduled under a key or named under a credential. The service acts for
// the account later, so it receives the refresh token as well. The client
// owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kZentraService;

class Nimbra_Zentra : public ServiceFrame {
public:
    explicit Nimbra_Zentra(std::weak_ptr<Nimbra> client);

    // The initialisation, with the channel's records; -1 without a host.
    int32_t GetZentraStatus();
    // Initialises, then authorizes the account for the scope.
    int32_t StartAndAuthorizeZentra(int32_t accountType, const std::string& scope);
    int32_t StartAndAuthorizeZentraRequest(NimbraRequest& request);
    // The request's own token, else the account's after authorizing it.
    int32_t GetAccessToken(NimbraRequest& request, const std::string& scope, std::string* token);
    int32_t CancelRequest(int32_t mode);
    int32_t CancelAllRequests(int32_t level) override { return CancelRequest(level); }

    // Request forms, types 7501-7505; an invalid request is recorded with
    // -300 and answers -22.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of 7501-7505.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Argument forms. `interval` may be null (1).
    int32_t ScheduleCallback(int32_t accountType, const std::string& key,
                             const std::string& scopesForCallback, const Json::Value& callback,
                             const std::string& callbackName, const std::string& callbackCredential,
                             const std::string& callbackGamespace, const std::string& startDate,
                             const uint32_t* interval, const std::string& runLimit,
                             const std::string& contactType, const std::string& contactAddress,
                             bool async, NimbraArgumentCallback completion, void* userData);
    int32_t CancelSchedule(int32_t accountType, const std::string& key, bool async,
                           NimbraArgumentCallback completion, void* userData);
    int32_t ViewSchedule(int32_t accountType, const std::string& key,
                         std::vector<NimbraResponse>* schedule, bool async,
                         NimbraArgumentCallback completion, void* userData);
    int32_t AddNamedCallback(int32_t accountType, const std::string& credential,
                             const std::string& key, const Json::Value& callback, bool async,
                             NimbraArgumentCallback completion, void* userData);
    int32_t DeleteNamedCallback(int32_t accountType, const std::string& key,
                                const std::string& credential, bool async,
                                NimbraArgumentCallback completion, void* userData);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    int32_t Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                     std::string* body);
    int32_t ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                         std::vector<NimbraResponse>* list, bool async,
                         NimbraArgumentCallback completion, void* userData);
    int32_t RunArguments(int32_t type, const Json::Value& params,
                         std::vector<NimbraResponse>* list);
};
