// The matchmaker interface: the game rooms of the client id. Finding rooms
// needs no account; quick join, quick launch and automatch send a "lobby"
// token. Every answer is a list of room objects (message type 17) that the
// lobby rooms client turns into room records. The client owns it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kHalcetService;

class Nimbra_Halcet : public ServiceFrame {
public:
    using SearchPairs = std::map<std::string, std::string>;
    static constexpr int32_t kRoomMessageType = 17;

    explicit Nimbra_Halcet(std::weak_ptr<Nimbra> client);

    // Request forms, types 5501-5504; the list is stored in every case.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of 5501-5504.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Argument forms. The caller keeps the list, the search pairs and the
    // flags given by pointer alive until an asynchronous call has completed.
    int32_t FindRooms(std::vector<NimbraResponse>* rooms, const SearchPairs* pairs, bool async,
                      NimbraArgumentCallback callback, void* userData);
    int32_t QuickJoin(int32_t accountType, std::vector<NimbraResponse>* rooms,
                      const std::string& filters, const std::string& createCommand,
                      const std::string& roomName, const bool* httpRoom, bool async,
                      NimbraArgumentCallback callback, void* userData);
    int32_t QuickLaunch(int32_t accountType, std::vector<NimbraResponse>* rooms,
                        const std::string& serverType, bool async, NimbraArgumentCallback callback,
                        void* userData);
    int32_t Automatch(int32_t accountType, std::vector<NimbraResponse>* rooms,
                      const std::string& automatcher, const uint32_t* timeout,
                      const std::string& filter, const std::string& user,
                      const std::string& serverType, int32_t score, int32_t scoreMin,
                      int32_t scoreMax, const std::string& isolated, const uint32_t* fill,
                      const std::string& midgameJoin, bool async, NimbraArgumentCallback callback,
                      void* userData);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    int32_t Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                     std::string* body);
    int32_t RunArguments(int32_t type, const Json::Value& params,
                         std::vector<NimbraResponse>* rooms, const SearchPairs* pairs);
    int32_t ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                         std::vector<NimbraResponse>* rooms, const SearchPairs* pairs, bool async,
                         NimbraArgumentCallback callback, void* userData);
};
