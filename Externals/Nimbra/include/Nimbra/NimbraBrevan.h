// The feeds interface: the game's news feed, for one date or all, and the
// game's promotions for the player and this device. Both answers are raw
// bytes the caller reads. The client owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kBrevanService;

class Nimbra_Brevan : public ServiceFrame {
public:
    explicit Nimbra_Brevan(std::weak_ptr<Nimbra> client);

    // Types 1501 and 1502: the body as raw bytes, also when the transfer
    // failed.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of 1501 or 1502.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Argument forms: `data` receives a malloc'ed copy of the body the
    // caller frees (null and 0 when there is none).
    int32_t GetFeeds(int32_t accountType, void** data, int32_t* size, const std::string& year,
                     const std::string& month, const std::string& day, uint32_t offset,
                     uint32_t limit, const std::string& language, uint32_t gameCode, bool async,
                     NimbraArgumentCallback callback, void* userData);
    int32_t GamePromosRequest(int32_t accountType, void** data, int32_t* size,
                              const std::string& language, uint32_t limit, bool async,
                              NimbraArgumentCallback callback, void* userData);

    // The feed's date path: the request form joins the pieces it has, the
    // argument form keeps a "/" for each piece after the year it is given.
    static std::string RequestFormDate(const std::string& year, const std::string& month,
                                       const std::string& day);
    static std::string ArgumentFormDate(const std::string& year, const std::string& month,
                                        const std::string& day);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    int32_t Exchange(int32_t type, const Json::Value& args, NimbraRequest* request, void** data,
                     int32_t* size);
    // The catalogue's arguments of a promotions call; the credential text
    // of the account or its status.
    int32_t PromoArgs(Nimbra& client, int32_t accountType, const std::string& language,
                      uint32_t limit, Json::Value* args);
    int32_t RunArgumentForm(int32_t type, const Json::Value& params, void** data, int32_t* size);
};
