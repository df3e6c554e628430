// The leaderboard interface: a board's top, the entries around a named
// entry or around the player, the player's friends, the entries near the
// player's location, one bucket of a tiered board; posts of the player's
// score or another entry's, the player's deletion and a board's clearing.
// Boards are read and written in either order ("asc" or "desc"). The client
// owns it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kTarselService;

class Nimbra_Tarsel : public ServiceFrame {
public:
    using ExtraParams = std::map<std::string, std::string>;

    explicit Nimbra_Tarsel(std::weak_ptr<Nimbra> client);

    // Request forms, types 2001-2010; list reads store their records and
    // return the parser's status.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of 2001-2007.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Argument forms. Records are appended to `entries`; `extra` may be
    // null and is copied when the call is queued.
    int32_t RetriveTopOfLeaderboard(int32_t accountType, const std::string& name,
                                    std::vector<NimbraResponse>* entries, bool ascending,
                                    int32_t offset, int32_t limit, const std::string& forEntryId,
                                    bool async, NimbraArgumentCallback callback, void* userData);
    int32_t RetrieveLeaderboardAroundArbitraryEntry(int32_t accountType, const std::string& name,
                                                    std::vector<NimbraResponse>* entries,
                                                    const std::string& entryName, bool ascending,
                                                    int32_t limit, bool async,
                                                    NimbraArgumentCallback callback,
                                                    void* userData);
    int32_t RetrieveLeaderboardAroundMe(int32_t accountType, const std::string& name,
                                        std::vector<NimbraResponse>* entries, bool ascending,
                                        int32_t limit, bool async, NimbraArgumentCallback callback,
                                        void* userData);
    int32_t ClearLeaderboard(int32_t accountType, const std::string& name, bool async,
                             NimbraArgumentCallback callback, void* userData);
    int32_t RetrieveFriendLeaderboard(int32_t accountType, const std::string& name,
                                      std::vector<NimbraResponse>* entries, bool ascending,
                                      int32_t limit, int32_t offset, bool aroundMe, bool async,
                                      NimbraArgumentCallback callback, void* userData);
    int32_t PostArbitraryEntry(int32_t accountType, const std::string& name,
                               const std::string& credential, const std::string& entryName,
                               const std::string& displayName, int32_t score, bool ascending,
                               const std::string& replaceScoreIf, const std::string& expirationDate,
                               const std::string& expirationDuration, const ExtraParams* extra,
                               bool async, NimbraArgumentCallback callback, void* userData);
    int32_t PostEntry(int32_t accountType, const std::string& name, const std::string& displayName,
                      int32_t score, bool ascending, const std::string& replaceScoreIf,
                      const std::string& expirationDate, const std::string& expirationDuration,
                      const ExtraParams* extra, bool async, NimbraArgumentCallback callback,
                      void* userData);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    // The catalogue call of `type` with its arguments (token included);
    // list reads append to `entries` and give the parser's status.
    int32_t Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                     std::vector<NimbraResponse>* entries);
    // The account's token after authorizing each scope of the type in turn.
    int32_t Token(int32_t type, int32_t accountType, std::string* token);
    int32_t ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                         std::initializer_list<const std::string*> nonEmpty,
                         std::vector<NimbraResponse>* entries, bool async,
                         NimbraArgumentCallback callback, void* userData);
};
