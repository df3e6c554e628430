// The social interface: connections between accounts and the requests that
// approve them, the account's profile and status line, groups with their
// members, owners and fields, events with their tournaments and awards,
// walls, activity feeds, trophies, connection counts and group searches.
// Every operation has a request form (a NimbraRequest of type 4001-4051)
// and, for most, an argument form whose asynchronous call queues a record.
// The client owns it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kLumetService;

// The count of a connection-count answer: the status (0, or -300 when the
// answer holds no count a client can use) and the count (-1 then). Outside
// input; any bytes are safe.
int32_t LumetConnectionCount(const std::string& body, int64_t* count);

class Nimbra_Lumet : public ServiceFrame {
public:
    using Records = std::vector<NimbraResponse>;
    using ExtraParams = std::map<std::string, std::string>;

    explicit Nimbra_Lumet(std::weak_ptr<Nimbra> client);

    // Request forms, types 4001-4051; list reads store their records and
    // return the parser's status.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of this service.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Connections and requests. A target account is its account type and
    // user name; `records` receive the answer's records and must live until
    // an asynchronous call's completion.
    int32_t CreateConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                             const std::string& targetUsername,
                             const std::string& requesterCredential,
                             const std::string& requiredApproval, bool alert, bool async,
                             NimbraArgumentCallback callback, void* userData);
    int32_t DeleteConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                             const std::string& targetUsername, bool async,
                             NimbraArgumentCallback callback, void* userData);
    int32_t CheckConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                            const std::string& targetUsername, bool async,
                            NimbraArgumentCallback callback, void* userData);
    int32_t ImportConnections(int32_t accountType, Records* records, int32_t connectionType,
                              int32_t targetAccountType, const std::string& targetUsername,
                              const std::string& secret, bool async,
                              NimbraArgumentCallback callback, void* userData);
    int32_t ImportFromCredential(int32_t accountType, Records* records, int32_t targetAccountType,
                                 const std::string& targetUsername, const std::string& secret,
                                 const std::string& importType, bool async,
                                 NimbraArgumentCallback callback, void* userData);
    int32_t RetrieveConnections(int32_t accountType, int32_t connectionType, Records* records,
                                uint32_t limit, uint32_t offset, const std::string& game,
                                bool online, uint32_t secondsSinceLastLogin, bool async,
                                NimbraArgumentCallback callback, void* userData);
    int32_t RetrieveRequests(int32_t accountType, Records* records, int32_t requestType,
                             uint32_t limit, uint32_t offset, const std::string& status, bool async,
                             NimbraArgumentCallback callback, void* userData);
    int32_t RetrieveSentRequests(int32_t accountType, Records* records, int32_t requestType,
                                 uint32_t limit, uint32_t offset, bool async,
                                 NimbraArgumentCallback callback, void* userData);
    int32_t CancelSentRequest(int32_t accountType, const std::string& requestId, bool async,
                              NimbraArgumentCallback callback, void* userData);
    int32_t AcceptRequest(int32_t accountType, const std::string& requestId, bool async,
                          NimbraArgumentCallback callback, void* userData);
    int32_t RejectRequest(int32_t accountType, const std::string& requestId, bool async,
                          NimbraArgumentCallback callback, void* userData);
    int32_t IgnoreRequest(int32_t accountType, const std::string& requestId, bool async,
                          NimbraArgumentCallback callback, void* userData);

    // Profile and status. GetUrlData needs no account: the caller frees
    // `*data` (malloc'ed).
    int32_t UpdateProfile(int32_t accountType, const std::string& name, const std::string& language,
                          const std::string& country, bool async, NimbraArgumentCallback callback,
                          void* userData);
    int32_t RetrieveProfile(int32_t accountType, Records* records, int32_t targetAccountType,
                            const std::string& targetUsername, bool async,
                            NimbraArgumentCallback callback, void* userData);
    int32_t SetStatusLine(int32_t accountType, const std::string& statusLine, bool async,
                          NimbraArgumentCallback callback, void* userData);
    int32_t GetUrlData(const std::string& url, void** data, int32_t* length, bool async,
                       NimbraArgumentCallback callback, void* userData);

    // Groups. `extra` may be null; it is copied when the call is queued.
    int32_t CreateGroup(int32_t accountType, Records* records, int32_t groupType,
                        const std::string& name, const std::string& category,
                        const std::string& description, uint32_t memberLimit,
                        const std::string& groupId, int32_t membership, const ExtraParams* extra,
                        bool async, NimbraArgumentCallback callback, void* userData);
    int32_t UpdateGroup(int32_t accountType, Records* records, const std::string& name,
                        const std::string& category, const std::string& description,
                        uint32_t memberLimit, const std::string& groupId, int32_t membership,
                        const ExtraParams* extra, const Json::Value& promoteOwners,
                        const Json::Value& demoteOwners, bool async,
                        NimbraArgumentCallback callback, void* userData);
    int32_t DeleteGroup(int32_t accountType, const std::string& groupId, bool async,
                        NimbraArgumentCallback callback, void* userData);
    int32_t RetrieveGroup(int32_t accountType, Records* records, const std::string& groupId,
                          bool async, NimbraArgumentCallback callback, void* userData);
    int32_t ListGroups(int32_t accountType, Records* records, const std::string& category,
                       uint32_t limit, uint32_t offset, bool async, NimbraArgumentCallback callback,
                       void* userData);
    int32_t RetrieveGroupMember(int32_t accountType, Records* records, const std::string& groupId,
                                int32_t targetAccountType, const std::string& targetUsername,
                                bool async, NimbraArgumentCallback callback, void* userData);
    int32_t AddGroupMember(int32_t accountType, const std::string& groupId,
                           int32_t targetAccountType, const std::string& targetUsername, bool async,
                           NimbraArgumentCallback callback, void* userData);
    int32_t JoinGroup(int32_t accountType, const std::string& groupId, bool async,
                      NimbraArgumentCallback callback, void* userData);
    int32_t RemoveGroupMember(int32_t accountType, const std::string& groupId,
                              int32_t targetAccountType, const std::string& targetUsername,
                              bool async, NimbraArgumentCallback callback, void* userData);
    int32_t LeaveGroup(int32_t accountType, const std::string& groupId, bool async,
                       NimbraArgumentCallback callback, void* userData);
    int32_t ListGroupMembers(int32_t accountType, Records* records, const std::string& groupId,
                             uint32_t limit, uint32_t offset, bool owners, bool async,
                             NimbraArgumentCallback callback, void* userData);

    // Group fields. The argument forms send no entity tag and report none.
    int32_t SetGroupField(int32_t accountType, Records* records, const std::string& groupId,
                          const std::string& field, const std::string& value, bool async,
                          NimbraArgumentCallback callback, void* userData);
    int32_t GetGroupField(int32_t accountType, std::string* text, const std::string& groupId,
                          const std::string& field, bool async, NimbraArgumentCallback callback,
                          void* userData);
    int32_t ModifyGroupField(int32_t accountType, Records* records, int32_t operation,
                             const std::string& groupId, const std::string& field,
                             const std::string& value, bool async, NimbraArgumentCallback callback,
                             void* userData);

    // Events and tournaments.
    int32_t CreateEvent(int32_t accountType, Records* records, const std::string& name,
                        const std::string& description, const std::string& category,
                        const std::string& startDate, const std::string& endDate,
                        const std::string& groupId, const std::string& tournament,
                        const ExtraParams* extra, bool async, NimbraArgumentCallback callback,
                        void* userData);
    int32_t UpdateEvent(int32_t accountType, Records* records, const std::string& eventId,
                        const std::string& name, const std::string& description,
                        const std::string& category, const std::string& startDate,
                        const std::string& endDate, const std::string& groupId,
                        const std::string& tournament, const ExtraParams* extra, bool async,
                        NimbraArgumentCallback callback, void* userData);
    int32_t DeleteEvent(int32_t accountType, const std::string& eventId, bool async,
                        NimbraArgumentCallback callback, void* userData);
    int32_t GetEvent(int32_t accountType, Records* records, const std::string& eventId, bool async,
                     NimbraArgumentCallback callback, void* userData);
    int32_t FindEvents(int32_t accountType, Records* records, const std::string& category,
                       const std::string& status, const std::string& keywords, uint32_t limit,
                       uint32_t offset, bool async, NimbraArgumentCallback callback,
                       void* userData);
    int32_t CreateTournament(int32_t accountType, Records* records, const std::string& eventId,
                             const std::string& eventType, const std::string& leaderboard,
                             int32_t delivery, bool async, NimbraArgumentCallback callback,
                             void* userData);
    int32_t AddEventAwards(int32_t accountType, const std::string& eventId, uint32_t startRank,
                           uint32_t endRank, const std::string& gifts,
                           const std::string& percentile, bool async,
                           NimbraArgumentCallback callback, void* userData);
    int32_t DeleteEventAwards(int32_t accountType, const std::string& eventId, uint32_t startRank,
                              bool async, NimbraArgumentCallback callback, void* userData);
    int32_t ClaimEventAward(int32_t accountType, Records* records, const std::string& eventId,
                            bool async, NimbraArgumentCallback callback, void* userData);
    int32_t ClaimParticipantAward(int32_t accountType, Records* records, const std::string& eventId,
                                  const std::string& participantId, bool async,
                                  NimbraArgumentCallback callback, void* userData);

    // Walls, feeds and trophies. UpdateGroupMember alone takes its group
    // before the account type.
    int32_t UpdateGroupMember(const std::string& groupId, const ExtraParams* extra,
                              int32_t accountType, int32_t targetAccountType,
                              const std::string& targetUsername, bool async,
                              NimbraArgumentCallback callback, void* userData);
    int32_t PostOnWall(int32_t accountType, int32_t objectType, const std::string& objectId,
                       const std::string& text, const std::string& language, bool async,
                       NimbraArgumentCallback callback, void* userData);
    int32_t GetWall(int32_t accountType, Records* records, int32_t objectType,
                    const std::string& objectId, const std::string& sortType,
                    const std::string& language, bool async, NimbraArgumentCallback callback,
                    void* userData);
    int32_t GetActivityFeed(int32_t accountType, Records* records, int32_t connectionType,
                            int32_t targetAccountType, const std::string& targetUsername,
                            const std::string& language, const std::string& sortType, bool async,
                            NimbraArgumentCallback callback, void* userData);
    int32_t AwardTrophy(int32_t accountType, const std::string& trophyId, bool async,
                        NimbraArgumentCallback callback, void* userData);
    int32_t GetTrophies(int32_t accountType, Records* records, int32_t targetAccountType,
                        const std::string& targetUsername, const std::string& game, bool async,
                        NimbraArgumentCallback callback, void* userData);
    int32_t VoteOnActivity(int32_t accountType, int32_t objectType, const std::string& objectId,
                           const std::string& activityId, const std::string& activityType,
                           bool async, NimbraArgumentCallback callback, void* userData);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    // Where an operation's answer goes: the request form's request, or the
    // argument form's outputs.
    struct Outputs {
        NimbraRequest* request = nullptr;
        void* output1 = nullptr;
        void* output2 = nullptr;
    };
    // The catalogue call of `type` with its arguments (token included) and
    // the answer handed to `to`; the status of the operation.
    int32_t Exchange(int32_t type, bool argumentForm, const Json::Value& args, const Outputs& to);
    // The request form's body once the client and the parameters passed.
    int32_t RunChecked(NimbraRequest& request, int32_t type, const Json::Value& params);
    int32_t RunUrlRequest(NimbraRequest& request);
    int32_t ArgumentForm(int32_t type, int32_t accountType, Json::Value params, void* output1,
                         bool async, NimbraArgumentCallback callback, void* userData,
                         void* output2 = nullptr);
};
