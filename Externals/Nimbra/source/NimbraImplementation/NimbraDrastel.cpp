// The voice interface on the service frame.
#include "Nimbra/NimbraDrastel.h"

#include <json/json.h>

#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"

const ServiceDescription kDrastelService = {
    9, "voice", "Drastel", nullptr, "NimbraImplementation/Nimbra_Drastel", 6000, 3015};

namespace {

constexpr const char* kVoiceScope = "voice";

int32_t ConferenceMessageType(int32_t type) {
    return type == 6001 ? 24 : 25;
}

}  // namespace

Nimbra_Drastel::Nimbra_Drastel(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kDrastelService,
                   {
                       {6001, "", kVoiceScope, AnswerKind::kList, 24},
                       {6002, "conference_id:s", kVoiceScope, AnswerKind::kList, 25},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Drastel::MakeManager(const std::string& host,
                                                                const std::string& clientId) {
    return MakeCatalogueManager("drastel", host, clientId);
}

// The voice service's line has always lacked its closing bracket; log
// readers match it as it is.
std::string Nimbra_Drastel::InitializeFailureText() const {
    return "[NIMBRA:: Drastel could not be Initialized";
}

int32_t Nimbra_Drastel::Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                                 std::vector<NimbraResponse>* conferences) {
    int32_t status = Initialize();
    if (status != 0)
        return status;
    std::string body;
    if (!CatalogueExchange(type, args, request, &status, &body))
        return 811;
    if (status != 0)
        return status;
    const int32_t kind = ConferenceMessageType(type);
    std::vector<ServiceMessage> messages;
    status = ServiceText::ParseMessages(body.empty() ? nullptr : body.data(), body.size(), messages,
                                        kind);
    if (status == 0 && conferences != nullptr)
        for (ServiceMessage& message : messages)
            conferences->push_back(NimbraResponse{std::move(message.value), kind});
    return status;
}

int32_t Nimbra_Drastel::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    return RequestForm(request, type, {}, [&](Nimbra&, const Json::Value& params) {
        std::string token;
        int32_t status = PrepareAccessToken(request, kVoiceScope, &token);
        if (status != 0)
            return status;
        Json::Value args(Json::objectValue);
        args["access_token"] = token;
        if (type == 6002)
            args["conference"] = params["conference_id"];
        std::vector<NimbraResponse> conferences;
        status = Exchange(type, args, &request, &conferences);
        request.SetResponseList(status == 0 ? conferences : std::vector<NimbraResponse>());
        return status;
    });
}

bool Nimbra_Drastel::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    const int32_t type = call.requestType;
    if (type != 6001 && type != 6002)
        return false;
    const int32_t accountType =
        call.params["accountType"].isInt() ? call.params["accountType"].asInt() : 20;
    std::string token;
    *status = AuthorizedToken(accountType, kVoiceScope, &token);
    if (*status != 0)
        return true;
    Json::Value args(Json::objectValue);
    args["access_token"] = token;
    if (type == 6002)
        args["conference"] = call.params["conferenceID"];
    *status =
        Exchange(type, args, nullptr, static_cast<std::vector<NimbraResponse>*>(call.output1));
    return true;
}

int32_t Nimbra_Drastel::ArgumentForm(int32_t type, int32_t accountType,
                                     const std::string* conferenceId,
                                     std::vector<NimbraResponse>* conferences, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    if (!ClientReady())
        return -21;
    if (conferenceId != nullptr && conferenceId->empty())
        return -22;
    Json::Value params(Json::objectValue);
    params["accountType"] = accountType;
    if (conferenceId != nullptr)
        params["conferenceID"] = *conferenceId;
    if (async)
        return QueueCall(type, params, std::move(callback), userData, conferences);
    NimbraAsyncRequest call(type, {}, nullptr);
    call.params = params;
    call.output1 = conferences;
    int32_t status = 0;
    RunQueued(call, &status);
    return status;
}

int32_t Nimbra_Drastel::RequestConference(int32_t accountType,
                                          std::vector<NimbraResponse>* conferences, bool async,
                                          NimbraArgumentCallback callback, void* userData) {
    return ArgumentForm(6001, accountType, nullptr, conferences, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Drastel::GetConference(int32_t accountType, std::vector<NimbraResponse>* conferences,
                                      const std::string& conferenceId, bool async,
                                      NimbraArgumentCallback callback, void* userData) {
    return ArgumentForm(6002, accountType, &conferenceId, conferences, async, std::move(callback),
                        userData);
}
