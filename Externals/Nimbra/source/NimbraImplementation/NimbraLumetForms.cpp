// The social interface's argument forms: each puts its arguments under the
// keys its queued record carries, then queues the record or runs it here.
#include <json/json.h>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLumet.h"

namespace {

// The caller's extra pairs travel as a copy, so that a queued call does not
// depend on the caller keeping its map alive.
Json::Value CopiedPairs(const Nimbra_Lumet::ExtraParams* extra) {
    Json::Value out(Json::objectValue);
    if (extra != nullptr)
        for (const auto& [key, value] : *extra)
            out[key] = value;
    return out;
}

// The account a form is about, under the keys its record carries.
Json::Value TargetParams(int32_t targetAccountType, const std::string& targetUsername) {
    Json::Value p(Json::objectValue);
    p["targetAccountType"] = targetAccountType;
    p["targetUsername"] = targetUsername;
    return p;
}

}  // namespace

int32_t Nimbra_Lumet::CreateConnection(int32_t accountType, int32_t connectionType,
                                       int32_t targetAccountType, const std::string& targetUsername,
                                       const std::string& requesterCredential,
                                       const std::string& requiredApproval, bool alert, bool async,
                                       NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["connection_type"] = connectionType;
    p["requester_credential"] = requesterCredential;
    p["required_approval"] = requiredApproval;
    if (alert)
        p["alert_mabrel"] = "True";
    return ArgumentForm(4001, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::DeleteConnection(int32_t accountType, int32_t connectionType,
                                       int32_t targetAccountType, const std::string& targetUsername,
                                       bool async, NimbraArgumentCallback callback,
                                       void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["connection_type"] = connectionType;
    return ArgumentForm(4002, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::CheckConnection(int32_t accountType, int32_t connectionType,
                                      int32_t targetAccountType, const std::string& targetUsername,
                                      bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["connection_type"] = connectionType;
    return ArgumentForm(4003, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::ImportConnections(int32_t accountType, Records* records,
                                        int32_t connectionType, int32_t targetAccountType,
                                        const std::string& targetUsername,
                                        const std::string& secret, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["connection_type"] = connectionType;
    p["secret"] = secret;
    return ArgumentForm(4004, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::ImportFromCredential(int32_t accountType, Records* records,
                                           int32_t targetAccountType,
                                           const std::string& targetUsername,
                                           const std::string& secret, const std::string& importType,
                                           bool async, NimbraArgumentCallback callback,
                                           void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["secret"] = secret;
    p["import_type"] = importType;
    return ArgumentForm(4005, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::RetrieveConnections(int32_t accountType, int32_t connectionType,
                                          Records* records, uint32_t limit, uint32_t offset,
                                          const std::string& game, bool online,
                                          uint32_t secondsSinceLastLogin, bool async,
                                          NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["connection_type"] = connectionType;
    p["limit"] = Json::UInt(limit);
    p["offset"] = Json::UInt(offset);
    p["game_name"] = game;
    p["online"] = online;
    p["seconds_since_last_login"] = Json::UInt(secondsSinceLastLogin);
    return ArgumentForm(4006, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::RetrieveRequests(int32_t accountType, Records* records, int32_t requestType,
                                       uint32_t limit, uint32_t offset, const std::string& status,
                                       bool async, NimbraArgumentCallback callback,
                                       void* userData) {
    Json::Value p(Json::objectValue);
    p["request_type"] = requestType;
    p["limit"] = Json::UInt(limit);
    p["offset"] = Json::UInt(offset);
    p["status"] = status;
    return ArgumentForm(4007, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::RetrieveSentRequests(int32_t accountType, Records* records,
                                           int32_t requestType, uint32_t limit, uint32_t offset,
                                           bool async, NimbraArgumentCallback callback,
                                           void* userData) {
    Json::Value p(Json::objectValue);
    p["request_type"] = requestType;
    p["limit"] = Json::UInt(limit);
    p["offset"] = Json::UInt(offset);
    return ArgumentForm(4008, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::CancelSentRequest(int32_t accountType, const std::string& requestId,
                                        bool async, NimbraArgumentCallback callback,
                                        void* userData) {
    Json::Value p(Json::objectValue);
    p["request_id"] = requestId;
    return ArgumentForm(4009, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::AcceptRequest(int32_t accountType, const std::string& requestId, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["request_id"] = requestId;
    return ArgumentForm(4010, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::RejectRequest(int32_t accountType, const std::string& requestId, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["request_id"] = requestId;
    return ArgumentForm(4011, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::IgnoreRequest(int32_t accountType, const std::string& requestId, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["request_id"] = requestId;
    return ArgumentForm(4012, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::UpdateProfile(int32_t accountType, const std::string& name,
                                    const std::string& language, const std::string& country,
                                    bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["username"] = name;
    p["lang"] = language;
    p["country"] = country;
    return ArgumentForm(4013, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::RetrieveProfile(int32_t accountType, Records* records,
                                      int32_t targetAccountType, const std::string& targetUsername,
                                      bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    return ArgumentForm(4014, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::SetStatusLine(int32_t accountType, const std::string& statusLine, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["statusLine"] = statusLine;
    return ArgumentForm(4015, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::CreateGroup(int32_t accountType, Records* records, int32_t groupType,
                                  const std::string& name, const std::string& category,
                                  const std::string& description, uint32_t memberLimit,
                                  const std::string& groupId, int32_t membership,
                                  const ExtraParams* extra, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_type"] = groupType;
    p["group_name"] = name;
    p["group_category"] = category;
    p["group_description"] = description;
    p["member_limit"] = Json::UInt(memberLimit);
    p["group_id"] = groupId;
    p["membership"] = membership;
    p["attributes"] = CopiedPairs(extra);
    return ArgumentForm(4016, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::UpdateGroup(int32_t accountType, Records* records, const std::string& name,
                                  const std::string& category, const std::string& description,
                                  uint32_t memberLimit, const std::string& groupId,
                                  int32_t membership, const ExtraParams* extra,
                                  const Json::Value& promoteOwners, const Json::Value& demoteOwners,
                                  bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_name"] = name;
    p["group_category"] = category;
    p["group_description"] = description;
    p["member_limit"] = Json::UInt(memberLimit);
    p["group_id"] = groupId;
    p["membership"] = membership;
    p["attributes"] = CopiedPairs(extra);
    p["promote_owners"] = promoteOwners;
    p["demote_owners"] = demoteOwners;
    return ArgumentForm(4017, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::DeleteGroup(int32_t accountType, const std::string& groupId, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_id"] = groupId;
    return ArgumentForm(4018, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::RetrieveGroup(int32_t accountType, Records* records,
                                    const std::string& groupId, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_id"] = groupId;
    return ArgumentForm(4019, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::ListGroups(int32_t accountType, Records* records, const std::string& category,
                                 uint32_t limit, uint32_t offset, bool async,
                                 NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_category"] = category;
    p["limit"] = Json::UInt(limit);
    p["offset"] = Json::UInt(offset);
    return ArgumentForm(4020, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::RetrieveGroupMember(int32_t accountType, Records* records,
                                          const std::string& groupId, int32_t targetAccountType,
                                          const std::string& targetUsername, bool async,
                                          NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["group_id"] = groupId;
    return ArgumentForm(4021, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::AddGroupMember(int32_t accountType, const std::string& groupId,
                                     int32_t targetAccountType, const std::string& targetUsername,
                                     bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["group_id"] = groupId;
    return ArgumentForm(4022, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::JoinGroup(int32_t accountType, const std::string& groupId, bool async,
                                NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_id"] = groupId;
    return ArgumentForm(4022, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::RemoveGroupMember(int32_t accountType, const std::string& groupId,
                                        int32_t targetAccountType,
                                        const std::string& targetUsername, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["group_id"] = groupId;
    return ArgumentForm(4023, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::LeaveGroup(int32_t accountType, const std::string& groupId, bool async,
                                 NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_id"] = groupId;
    return ArgumentForm(4023, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::ListGroupMembers(int32_t accountType, Records* records,
                                       const std::string& groupId, uint32_t limit, uint32_t offset,
                                       bool owners, bool async, NimbraArgumentCallback callback,
                                       void* userData) {
    Json::Value p(Json::objectValue);
    p["group_id"] = groupId;
    p["limit"] = Json::UInt(limit);
    p["offset"] = Json::UInt(offset);
    p["owners"] = owners;
    return ArgumentForm(4025, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::SetGroupField(int32_t accountType, Records* records,
                                    const std::string& groupId, const std::string& field,
                                    const std::string& value, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_id"] = groupId;
    p["group_field_name"] = field;
    p["group_field_value"] = value;
    return ArgumentForm(4042, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::GetGroupField(int32_t accountType, std::string* text,
                                    const std::string& groupId, const std::string& field,
                                    bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["group_id"] = groupId;
    p["group_field_name"] = field;
    return ArgumentForm(4043, accountType, p, text, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::ModifyGroupField(int32_t accountType, Records* records, int32_t operation,
                                       const std::string& groupId, const std::string& field,
                                       const std::string& value, bool async,
                                       NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["type"] = operation;
    p["groupID"] = groupId;
    p["field"] = field;
    p["object"] = value;
    return ArgumentForm(4044, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::CreateEvent(int32_t accountType, Records* records, const std::string& name,
                                  const std::string& description, const std::string& category,
                                  const std::string& startDate, const std::string& endDate,
                                  const std::string& groupId, const std::string& tournament,
                                  const ExtraParams* extra, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["event_name"] = name;
    p["event_description"] = description;
    p["event_category"] = category;
    p["startDate"] = startDate;
    p["endDate"] = endDate;
    p["group_id"] = groupId;
    p["tournamentObj"] = tournament;
    p["attributes"] = CopiedPairs(extra);
    return ArgumentForm(4026, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::UpdateEvent(int32_t accountType, Records* records, const std::string& eventId,
                                  const std::string& name, const std::string& description,
                                  const std::string& category, const std::string& startDate,
                                  const std::string& endDate, const std::string& groupId,
                                  const std::string& tournament, const ExtraParams* extra,
                                  bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["eventId"] = eventId;
    p["event_name"] = name;
    p["event_description"] = description;
    p["event_category"] = category;
    p["startDate"] = startDate;
    p["endDate"] = endDate;
    p["group_id"] = groupId;
    p["tournamentObj"] = tournament;
    p["attributes"] = CopiedPairs(extra);
    return ArgumentForm(4027, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::DeleteEvent(int32_t accountType, const std::string& eventId, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["eventId"] = eventId;
    return ArgumentForm(4028, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::GetEvent(int32_t accountType, Records* records, const std::string& eventId,
                               bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["eventId"] = eventId;
    return ArgumentForm(4029, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::FindEvents(int32_t accountType, Records* records, const std::string& category,
                                 const std::string& status, const std::string& keywords,
                                 uint32_t limit, uint32_t offset, bool async,
                                 NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["event_category"] = category;
    p["status"] = status;
    p["keywords"] = keywords;
    p["limit"] = Json::UInt(limit);
    p["offset"] = Json::UInt(offset);
    return ArgumentForm(4031, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::CreateTournament(int32_t accountType, Records* records,
                                       const std::string& eventId, const std::string& eventType,
                                       const std::string& leaderboard, int32_t delivery, bool async,
                                       NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["eventId"] = eventId;
    p["event_type"] = eventType;
    p["leaderboard"] = leaderboard;
    p["deliveryType"] = delivery;
    return ArgumentForm(4032, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::AddEventAwards(int32_t accountType, const std::string& eventId,
                                     uint32_t startRank, uint32_t endRank, const std::string& gifts,
                                     const std::string& percentile, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["eventId"] = eventId;
    p["start_rank"] = Json::UInt(startRank);
    p["end_rank"] = Json::UInt(endRank);
    p["gift"] = gifts;
    p["percentile"] = percentile;
    return ArgumentForm(4033, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::DeleteEventAwards(int32_t accountType, const std::string& eventId,
                                        uint32_t startRank, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["eventId"] = eventId;
    p["start_rank"] = Json::UInt(startRank);
    return ArgumentForm(4034, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::ClaimEventAward(int32_t accountType, Records* records,
                                      const std::string& eventId, bool async,
                                      NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["eventId"] = eventId;
    return ArgumentForm(4046, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::ClaimParticipantAward(int32_t accountType, Records* records,
                                            const std::string& eventId,
                                            const std::string& participantId, bool async,
                                            NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["eventId"] = eventId;
    p["participantId"] = participantId;
    return ArgumentForm(4047, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::PostOnWall(int32_t accountType, int32_t objectType,
                                 const std::string& objectId, const std::string& text,
                                 const std::string& language, bool async,
                                 NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["object_type"] = objectType;
    p["object_id"] = objectId;
    p["text"] = text;
    p["language"] = language;
    return ArgumentForm(4035, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::GetWall(int32_t accountType, Records* records, int32_t objectType,
                              const std::string& objectId, const std::string& sortType,
                              const std::string& language, bool async,
                              NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["object_type"] = objectType;
    p["object_id"] = objectId;
    p["sort_type"] = sortType;
    p["language"] = language;
    return ArgumentForm(4036, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::GetActivityFeed(int32_t accountType, Records* records, int32_t connectionType,
                                      int32_t targetAccountType, const std::string& targetUsername,
                                      const std::string& language, const std::string& sortType,
                                      bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["connection_type"] = connectionType;
    p["language"] = language;
    p["sort_type"] = sortType;
    return ArgumentForm(4037, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::AwardTrophy(int32_t accountType, const std::string& trophyId, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["trophy_id"] = trophyId;
    return ArgumentForm(4038, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::GetTrophies(int32_t accountType, Records* records, int32_t targetAccountType,
                                  const std::string& targetUsername, const std::string& game,
                                  bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["game"] = game;
    return ArgumentForm(4039, accountType, p, records, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::VoteOnActivity(int32_t accountType, int32_t objectType,
                                     const std::string& objectId, const std::string& activityId,
                                     const std::string& activityType, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    Json::Value p(Json::objectValue);
    p["object_type"] = objectType;
    p["object_id"] = objectId;
    p["activity_id"] = activityId;
    p["activity_type"] = activityType;
    return ArgumentForm(4040, accountType, p, nullptr, async, std::move(callback), userData);
}

int32_t Nimbra_Lumet::GetUrlData(const std::string& url, void** data, int32_t* length, bool async,
                                 NimbraArgumentCallback callback, void* userData) {
    if (!ClientReady())
        return -21;
    Json::Value p(Json::objectValue);
    p["URL"] = url;
    // A download names no account: it queues at once, unchecked.
    if (async)
        return QueueCall(4041, p, std::move(callback), userData, data, length);
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm({}, {}, nullptr, &client);
    if (status != 0)
        return status;
    return RunArgumentForm({}, [&] {
        NimbraAsyncRequest call(4041, {}, nullptr);
        call.params = p;
        call.output1 = data;
        call.output2 = length;
        int32_t result = 0;
        RunQueued(call, &result);
        return result;
    });
}

int32_t Nimbra_Lumet::UpdateGroupMember(const std::string& groupId, const ExtraParams* extra,
                                        int32_t accountType, int32_t targetAccountType,
                                        const std::string& targetUsername, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value p = TargetParams(targetAccountType, targetUsername);
    p["group_id"] = groupId;
    p["attributes"] = CopiedPairs(extra);
    return ArgumentForm(4024, accountType, p, nullptr, async, std::move(callback), userData);
}
