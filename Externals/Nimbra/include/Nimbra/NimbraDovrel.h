// The raffle interface: raffles created and deleted with "lottery_admin",
// tickets taken with "lottery_ticket", raffles, winners and tickets read
// with "lottery". The client owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kDovrelService;

class Nimbra_Dovrel : public ServiceFrame {
public:
    explicit Nimbra_Dovrel(std::weak_ptr<Nimbra> client);

    // Request forms, types 5001-5006; the reading forms store the list and
    // return the parser's status.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of 5001-5006.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Argument forms; the caller keeps the list, the rules and the prizes
    // alive until an asynchronous call has completed.
    int32_t CreateRaffle(std::vector<NimbraResponse>* list, int32_t accountType,
                         const std::string& name, const std::string& nextDraw,
                         const std::string& drawFrequency, const Json::Value* ticketRules,
                         const Json::Value* prizes, bool async, NimbraArgumentCallback callback,
                         void* userData);
    int32_t GetRaffleInfo(std::vector<NimbraResponse>* list, int32_t accountType,
                          const std::string& name, bool async, NimbraArgumentCallback callback,
                          void* userData);
    int32_t GetRaffleWinners(std::vector<NimbraResponse>* list, int32_t accountType,
                             const std::string& name, bool onlyForMe, bool async,
                             NimbraArgumentCallback callback, void* userData);
    int32_t CreateRaffleTicket(int32_t accountType, const std::string& name,
                               const std::string& rule, bool async, NimbraArgumentCallback callback,
                               void* userData);
    int32_t GetRaffleTickets(std::vector<NimbraResponse>* list, int32_t accountType,
                             const std::string& name, bool async, NimbraArgumentCallback callback,
                             void* userData);
    int32_t DeleteRaffle(int32_t accountType, const std::string& name, bool async,
                         NimbraArgumentCallback callback, void* userData);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    int32_t Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                     std::string* body);
    int32_t ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                         std::initializer_list<const std::string*> nonEmpty,
                         std::vector<NimbraResponse>* list, const Json::Value* rules,
                         const Json::Value* prizes, bool async, NimbraArgumentCallback callback,
                         void* userData);
    int32_t RunArguments(int32_t type, const Json::Value& params, std::vector<NimbraResponse>* list,
                         const Json::Value* rules, const Json::Value* prizes);
};

// The data-centre configuration interface: the data centres a client id may
// use, from a fixed host that is never located. Request form only; no
// initialisation of the client is needed.
class Nimbra_Quembo : public NimbraInterface {
public:
    explicit Nimbra_Quembo(std::weak_ptr<Nimbra> client) : NimbraInterface(std::move(client), 17) {}
    // Makes the REST manager at the host of "info.ServiceLocatorHost".
    int32_t Initialize();
    // Type 9001: "client_id" and an optional "country"; the list, message
    // type 28, and the parser's status.
    int32_t GetDataCenters(NimbraRequest& request);
};
