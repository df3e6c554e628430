// The voice interface: a conference requested for the game's client id and
// one conference read by its id, for an account with a token of scope
// "voice". The answers' records go to the caller unread. The client owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kDrastelService;

class Nimbra_Drastel : public ServiceFrame {
public:
    explicit Nimbra_Drastel(std::weak_ptr<Nimbra> client);

    // Request forms, types 6001 and 6002: the records and the parser's
    // status.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of 6001 or 6002.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Argument forms; records are appended to `conferences`. A queued call
    // is not checked against the signed-in accounts: its authorization's
    // status reaches the completion.
    int32_t RequestConference(int32_t accountType, std::vector<NimbraResponse>* conferences,
                              bool async, NimbraArgumentCallback callback, void* userData);
    int32_t GetConference(int32_t accountType, std::vector<NimbraResponse>* conferences,
                          const std::string& conferenceId, bool async,
                          NimbraArgumentCallback callback, void* userData);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;
    std::string InitializeFailureText() const override;

private:
    int32_t Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                     std::vector<NimbraResponse>* conferences);
    int32_t ArgumentForm(int32_t type, int32_t accountType, const std::string* conferenceId,
                         std::vector<NimbraResponse>* conferences, bool async,
                         NimbraArgumentCallback callback, void* userData);
};
