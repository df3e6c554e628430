// The dispatch table and its parameter reading.
#include "Nimbra/NimbraDispatchTable.h"

#include <climits>

#include "Nimbra/ServiceManagers/ServiceRequest.h"

namespace {

const std::vector<DispatchRow> kDispatchRows = {
    {501, "Nimbra::InitializeWithoutDataCenter", false, true, "", ""},
    {502, "Nimbra::InitializeWithDataCenter", true, true, "dataCenterName", ""},
    {503, "Nimbra_Silvek::GetLocatorConfig", true, false, "", ""},
    {504, "Nimbra::GetErrorMessageText", true, false, "", ""},
    {9004, "completion only", true, false, "", ""},
    {1001, "Nimbra_Quoril::SetData", true, true,
     "key data accountType:n forCredentials:n forUsername visibility:n", ""},
    {1002, "Nimbra_Quoril::GetData", true, true, "key vardoToken", "out1 out2"},
    {1003, "Nimbra_Quoril::GetUserData", false, true,
     "key accountType:n forCredentials:n forUsername", "out1 out2"},
    {1004, "Nimbra_Quoril::DeleteData", true, true, "key accountType:n", ""},
    {1005, "Nimbra_Quoril::SetDataCheckEtag", true, true,
     "key Etag data accountType:n forCredentials:n forUsername visibility:n", ""},
    {1006, "Nimbra_Quoril::GetDataCheckEtag", true, true,
     "key Etag accountType:n forCredentials:n forUsername", "out1 out2"},
    {1007, "Nimbra_Quoril::SetProfile", true, true,
     "accountType:n profile:j visibility:n forCredential selector operation", ""},
    {1008, "Nimbra_Quoril::GetProfile", true, true,
     "accountType:n forCredential include_fields selector", "list"},
    {1009, "Nimbra_Quoril::DeleteProfile", true, true, "accountType:n", ""},
    {1010, "Nimbra_Quoril::UpdateProfileVisibility", true, false, "", ""},
    {1011, "Nimbra_Quoril::CreateMatcher", true, true, "accountType:n matcherName condition", ""},
    {1012, "Nimbra_Quoril::GetMatches", true, true,
     "accountType:n matcherName include_fields limit:u", "list extra"},
    {1013, "Nimbra_Quoril::DeleteMatcher", true, true, "accountType:n matcherName", ""},
    {1014, "Nimbra_Quoril::ListMatchers", true, true, "accountType:n", "list"},
    {1015, "Nimbra_Quoril::SetProfileVisibility", true, true, "accountType:n visibility:j", ""},
    {1016, "Nimbra_Quoril::SetProfileFieldVisibility", true, true,
     "accountType:n selector:j visibility:j", ""},
    {1017, "Nimbra_Quoril::GetProfileVisibility", true, true, "accountType:n", "list"},
    {1018, "Nimbra_Quoril::GetProfiles", true, true, "accountType:n credentials include_fields",
     "list"},
    {1019, "Nimbra_Quoril::GetProfileLocation", true, false, "", ""},
    {1020, "Nimbra_Quoril::PostProfileStats", true, false, "", ""},
    {1022, "UserProfile::InitializeProfile", false, true, "accountType:n", ""},
    {1023, "UserProfile::SetProfile", false, true, "newProfile:j visibility:n selector", ""},
    {1024, "UserProfile::MergeProfile", false, true, "newProfile:j visibility:n selector", ""},
    {1025, "UserProfile::AddProfileFields", false, true, "newProfileField:j", ""},
    {1026, "UserProfile::UploadLocalProfile", false, true, "", ""},
    {1027, "UserProfile::DeleteProfile", false, true, "", ""},
    {1028, "UserProfile::SyncProfile", false, true, "", ""},
    {1029, "UserProfile::SetAge", false, true, "age:n", ""},
    {1030, "UserProfile::SetGender", false, true, "gender:n", ""},
    {1031, "UserProfile::ReloadAge", false, true, "", ""},
    {1501, "Nimbra_Brevan::FeedsRequest", true, true,
     "accountType:n year month day offset:u limit:u lang game_qpn:u", "out1 out2"},
    {1502, "Nimbra_Brevan::GamePromosRequest", true, true, "accountType:n lang limit:u",
     "out1 out2"},
    {2001, "Nimbra_Tarsel::RetriveTopOfLeaderboard", true, true,
     "accountType:n leaderboard_name isAscendent:b offset:n limit:n for_entry_id", "list"},
    {2002, "Nimbra_Tarsel::RetrieveLeaderboardAroundArbitraryEntry", true, true,
     "accountType:n leaderboard_name entry_name isAscendent:b limit:n", "list"},
    {2003, "Nimbra_Tarsel::RetrieveLeaderboardAroundMe", true, true,
     "accountType:n leaderboard_name isAscendent:b limit:n", "list"},
    {2004, "Nimbra_Tarsel::ClearLeaderboard", true, true, "accountType:n leaderboard_name", ""},
    {2005, "Nimbra_Tarsel::RetrieveFriendLeaderboard", true, true,
     "accountType:n leaderboard_name isAscendent:b limit:n offset:n around_me:b", "list"},
    {2006, "Nimbra_Tarsel::PostArbitraryEntry", true, true,
     "accountType:n leaderboard_name for_credential entry_name display_name score:n isAscendent:b "
     "replaceScoreIf expiration_date expiration_duration",
     "out1"},
    {2007, "Nimbra_Tarsel::PostEntry", true, true,
     "accountType:n leaderboard_name display_name score:n isAscendent:b replaceScoreIf "
     "expiration_date expiration_duration",
     "out1"},
    {2008, "Nimbra_Tarsel::DeleteEntry", true, false, "", ""},
    {2009, "Nimbra_Tarsel::RetrieveLocationLeaderboard", true, false, "", ""},
    {2010, "Nimbra_Tarsel::RetrieveBucketLeaderboard", true, false, "", ""},
    {2501, "Nimbra_Vardo::Login", true, true, "scope:j accountType:n username password", ""},
    {2502, "Nimbra_Vardo::Authorize", true, true, "serviceName accountType:n", ""},
    {2503, "Nimbra_Vardo::AuthorizeExclusive", true, true, "scope accountType:n", "out1"},
    {2504, "Nimbra_Vardo::AuthorizeExclusive", false, true, "scope accountType:n username password",
     "out1"},
    {2505, "Nimbra_Vardo::GetMinimalFedAccountList", false, true, "", "list"},
    {2506, "Nimbra_Vardo::CheckForConflictingCredentials", false, true,
     "accountType1:n accountType2:n username2 password2", "list"},
    {2507, "Nimbra_Vardo::GetCredentialListForAccount", false, true,
     "accountType:n username password", "list"},
    {2508, "Nimbra_Vardo::SendAuthentificate", true, true, "username password credentialType:n",
     ""},
    {2509, "Nimbra_Vardo::SetDeviceInfo", true, true,
     "accountType:n model carrier country language firmware width:u height:u", ""},
    {2511, "Nimbra_Vardo::CreateAccount", true, true,
     "username credentialType:n password contact_address language", ""},
    {2512, "Nimbra_Vardo::RetrievePassword", true, true, "username accountType:n", ""},
    {2513, "Nimbra_Vardo::AddCredential", true, true,
     "username password credential_type:n credentialsToLinkTo:n if_exists", ""},
    {2514, "Nimbra_Vardo::AddCredentialWithTokenRefresh", true, false, "", ""},
    {2515, "Nimbra_Vardo::RemoveCredential", true, true,
     "account_type:n credential_type:n credential_username", ""},
    {2516, "Nimbra_Vardo::AddPermission", true, true,
     "username accountType:n credentialsToLinkTo:n scopes", ""},
    {2517, "Nimbra_Vardo::EncryptToken", true, true, "token nonce", "out1 out2"},
    {2519, "Nimbra_Vardo::RefreshAccessToken", true, true, "grant_type refresh_token scope",
     "out1"},
    {2520, "Nimbra_Vardo::AddAlias", true, true, "accountType:n", "out1"},
    {2521, "Nimbra_Vardo::GetShiftedAliasCode", true, false, "", ""},
    {2522, "Nimbra_Vardo::FindUserByAlias", true, true, "accountType:n alias", "out1"},
    {2523, "Nimbra_Vardo::SetApprovalStatus", true, false, "", ""},
    {2525, "Nimbra_Vardo::ChangePassword", true, false, "", ""},
    {2526, "Nimbra_Vardo::CreateTransferCode", true, false, "", ""},
    {2527, "Nimbra_Vardo::TransferCodeToken", true, false, "", ""},
    {3001, "Nimbra_Silvek::GetServerTime", true, true, "", "out1"},
    {3002, "Nimbra_Silvek::GetServiceUrl", true, true, "serviceName", "out1"},
    {3003, "Nimbra_Silvek::GetServiceUrlForCredential", false, true, "serviceName accountType:n",
     "out1"},
    {3501, "Nimbra_Ferrin::RegisterEndpoint", true, true, "accountType:n endpoint transport:n", ""},
    {3502, "Nimbra_Ferrin::UnregisterDevices", true, true, "accountType:n transport:n", ""},
    {3503, "Nimbra_Ferrin::SendMessageToUser", true, true,
     "accountType:n transport:n receiver_username receiver_credential_type:n replace_label delay:n "
     "payload alert_mabrel:b",
     "out1"},
    {3504, "Nimbra_Ferrin::SendMessageToUsers", true, true, "accountType:n credentials:j payload",
     "out1"},
    {3505, "Nimbra_Ferrin::RetrieveMessages", true, true,
     "accountType:n forTransport:n deleteAfterRetrieval:b", "list"},
    {3506, "Nimbra_Ferrin::RetrieveMessage", true, true,
     "accountType:n forTransport:n msgid deleteAfterRetrieval:b", "list"},
    {3507, "Nimbra_Ferrin::DeleteMessage", true, true, "accountType:n forTransport:n msgid", ""},
    {3508, "Nimbra_Ferrin::DeleteMessages", true, true, "accountType:n forTransport:n msgids", ""},
    {3509, "Nimbra_Ferrin::UpdateListSubscription", true, true,
     "unsubscribe:b accountType:n listName", ""},
    {3510, "Nimbra_Ferrin::ShowSubscriptions", true, true, "accountType:n", "list"},
    {3511, "Nimbra_Ferrin::ListRegisteredDevices", true, true, "accountType:n forTransport:n",
     "list"},
    {4001, "Nimbra_Lumet::AddConnection", true, true,
     "accountType:n targetUsername requester_credential required_approval", ""},
    {4002, "Nimbra_Lumet::RemoveConnection", true, true, "accountType:n targetUsername", ""},
    {4003, "Nimbra_Lumet::CheckConnection", true, true, "accountType:n targetUsername", ""},
    {4004, "Nimbra_Lumet::ImportConnections", true, true, "accountType:n targetUsername secret",
     "list"},
    {4005, "Nimbra_Lumet::ImportFromCredential", true, true,
     "accountType:n targetAccountType:n targetUsername secret import_type", "list"},
    {4006, "Nimbra_Lumet::GetConnections", true, true,
     "accountType:n connection_type:n limit:n offset:n game_name online:b "
     "seconds_since_last_login:n",
     "list"},
    {4007, "Nimbra_Lumet::GetRequests", true, true,
     "accountType:n request_type:n limit:n offset:n status", "list"},
    {4008, "Nimbra_Lumet::GetSentRequests", true, true,
     "accountType:n request_type:n limit:n offset:n", "list"},
    {4009, "Nimbra_Lumet::CancelRequest", true, true, "accountType:n request_id", ""},
    {4010, "Nimbra_Lumet::AcceptRequest", true, true, "accountType:n request_id", ""},
    {4011, "Nimbra_Lumet::RejectRequest", true, true, "accountType:n request_id", ""},
    {4012, "Nimbra_Lumet::IgnoreRequest", true, true, "accountType:n request_id", ""},
    {4013, "Nimbra_Lumet::UpdateAccount", true, true, "accountType:n username lang country", ""},
    {4014, "Nimbra_Lumet::GetAccount", true, true,
     "accountType:n targetAccountType:n targetUsername", "list"},
    {4015, "Nimbra_Lumet::SetStatusLine", true, true, "accountType:n statusLine", ""},
    {4016, "Nimbra_Lumet::CreateGroup", true, true,
     "accountType:n group_type:n group_name group_category group_description member_limit:n "
     "group_id membership:n",
     "list extra"},
    {4017, "Nimbra_Lumet::UpdateGroup", true, true,
     "accountType:n group_name group_category group_description member_limit:n group_id "
     "membership:n",
     "list extra"},
    {4018, "Nimbra_Lumet::DeleteGroup", true, true, "accountType:n group_id", ""},
    {4019, "Nimbra_Lumet::GetGroup", true, true, "accountType:n group_id", "list"},
    {4020, "Nimbra_Lumet::ListGroups", true, true, "accountType:n group_category limit:n offset:n",
     "list"},
    {4021, "Nimbra_Lumet::GetGroupMember", true, true,
     "accountType:n group_id targetAccountType:n targetUsername", "list"},
    {4022, "Nimbra_Lumet::AddGroupMember", true, true,
     "targetUsername accountType:n group_id targetAccountType:n", ""},
    {4023, "Nimbra_Lumet::RemoveGroupMember", true, true,
     "targetUsername accountType:n group_id targetAccountType:n", ""},
    {4024, "Nimbra_Lumet::UpdateGroupMember", true, true,
     "group_id accountType:n targetAccountType:n targetUsername", "extra"},
    {4025, "Nimbra_Lumet::GetGroupMembers", true, true,
     "accountType:n group_id limit:n offset:n owners:b", "list"},
    {4026, "Nimbra_Lumet::CreateEvent", true, true,
     "accountType:n event_name event_description event_category startDate endDate group_id "
     "tournamentObj",
     "list extra"},
    {4027, "Nimbra_Lumet::UpdateEvent", true, true,
     "accountType:n eventId event_name event_description event_category startDate endDate group_id "
     "tournamentObj",
     "list extra"},
    {4028, "Nimbra_Lumet::DeleteEvent", true, true, "accountType:n eventId", ""},
    {4029, "Nimbra_Lumet::GetEvent", true, true, "accountType:n eventId", "list"},
    {4030, "Nimbra_Lumet::GetEventsByIds", true, false, "", ""},
    {4031, "Nimbra_Lumet::FindEvents", true, true,
     "accountType:n event_category status keywords limit:n offset:n", "list"},
    {4032, "Nimbra_Lumet::SetEventTournament", true, true,
     "accountType:n eventId event_type leaderboard deliveryType:n", "list"},
    {4033, "Nimbra_Lumet::AddEventAward", true, true,
     "accountType:n eventId start_rank:n end_rank:n gift percentile", ""},
    {4034, "Nimbra_Lumet::DeleteEventAward", true, true, "accountType:n eventId start_rank:n", ""},
    {4035, "Nimbra_Lumet::PostToWall", true, true,
     "accountType:n object_type:n object_id text language", ""},
    {4036, "Nimbra_Lumet::GetWall", true, true,
     "accountType:n object_type:n object_id sort_type language", "list"},
    {4037, "Nimbra_Lumet::GetFeed", true, true, "accountType:n targetUsername language sort_type",
     "list"},
    {4038, "Nimbra_Lumet::AddTrophy", true, true, "accountType:n trophy_id", ""},
    {4039, "Nimbra_Lumet::GetTrophies", true, true,
     "accountType:n targetAccountType:n targetUsername game", "list"},
    {4040, "Nimbra_Lumet::VoteOnWallActivity", true, true,
     "accountType:n object_type:n object_id activity_id activity_type", ""},
    {4041, "Nimbra_Lumet::GetUrl", true, true, "URL", "out1 out2"},
    {4042, "Nimbra_Lumet::SetGroupField", true, true,
     "accountType:n group_id group_field_name group_field_value", "list"},
    {4043, "Nimbra_Lumet::GetGroupField", true, true, "accountType:n group_id group_field_name",
     "out1"},
    {4044, "Nimbra_Lumet::UpdateGroupField", true, true,
     "accountType:n type:n groupID field object", "list"},
    {4045, "Nimbra_Lumet::AddEventParticipant", true, false, "", ""},
    {4046, "Nimbra_Lumet::ClaimEventAward", true, true, "accountType:n eventId", "list"},
    {4047, "Nimbra_Lumet::AwardEventParticipant", true, true, "accountType:n eventId participantId",
     "list"},
    {4048, "Nimbra_Lumet::GetConnectionCount", true, false, "", ""},
    {4049, "Nimbra_Lumet::FindGroupsByMatchmakingScore", true, false, "", ""},
    {4050, "Nimbra_Lumet::FindGroupsByRecommendationScore", true, false, "", ""},
    {4051, "Nimbra_Lumet::FindGroupsByKeyword", true, false, "", ""},
    {4501, "Nimbra_Oket::GetAsset", true, true, "asset_name fromOffset:n toOffset:n", "out1 out2"},
    {4502, "Nimbra_Oket::GetAssetCheckEtag", true, false, "", ""},
    {4503, "Nimbra_Oket::UploadAsset", true, true,
     "accountType:n asset_name dataSize:u _override:b only_this_client:b", "out1"},
    {4504, "Nimbra_Oket::GetAssetHash", true, true, "asset_name", "list"},
    {4505, "Nimbra_Oket::GetAssetSize", true, true, "asset_name", "list"},
    {4506, "Nimbra_Oket::CreateCoupons", true, true,
     "accountType:n data coupon_length:u number_of_coupons:u coupon_uses:u", "out1"},
    {4507, "Nimbra_Oket::GetCoupon", true, true, "coupon_code", "out1 out2"},
    {4508, "Nimbra_Oket::GetAssetUrl", true, true, "asset_name", "out1"},
    {4509, "Nimbra_Oket::GetAssetETag", true, true, "asset_name", "out1"},
    {4510, "Nimbra_Oket::DownloadAssetToFile", true, false, "", ""},
    {4511, "Nimbra_Oket::GetCouponInfo", true, false, "", ""},
    {4512, "Nimbra_Oket::GetAssetRule", true, false, "", ""},
    {5001, "Nimbra_Dovrel::CreateRaffle", true, true,
     "accountType:n raffleName next_draw draw_frequency", "list out1 out2"},
    {5002, "Nimbra_Dovrel::GetRaffleInfo", true, true, "accountType:n raffleName", "list"},
    {5003, "Nimbra_Dovrel::GetRaffleWinners", true, true, "accountType:n raffleName onlyForMe:b",
     "list"},
    {5004, "Nimbra_Dovrel::ClaimRaffleTicket", true, true, "accountType:n raffleName ruleName", ""},
    {5005, "Nimbra_Dovrel::GetRaffleTickets", true, true, "accountType:n raffleName", "list"},
    {5006, "Nimbra_Dovrel::DeleteRaffle", true, true, "accountType:n raffleName", ""},
    {5501, "Nimbra_Halcet::FindRooms", true, true, "", "list out1"},
    {5502, "Nimbra_Halcet::QuickJoin", true, true,
     "accountType:n filters create_command username server_type isHttpRoom:b", "list"},
    {5503, "Nimbra_Halcet::QuickLaunch", true, true, "accountType:n server_type", "list"},
    {5504, "Nimbra_Halcet::Automatch", true, true,
     "accountType:n automatcher timeout:u filter user server_type score:n score_min_range:n "
     "score_max_range:n isolated fill:u midgame_join",
     "list"},
    {6001, "Nimbra_Drastel::CreateConference", true, true, "accountType:n", "list"},
    {6002, "Nimbra_Drastel::GetConference", true, true, "accountType:n conferenceID", "list"},
    {6501, "Nimbra_Ambrol::GetUserConfig", true, true,
     "accountType:n Etag profile_name clusters_space selector now", "list"},
    {6502, "Nimbra_Ambrol::DownloadConfigs", false, true, "number:n", "out1"},
    {6503, "Nimbra_Ambrol::Initialize", false, true, "", "out2"},
    {6504, "Nimbra_Ambrol::RefreshWithCurrentConfig", false, true, "", "out2"},
    {6505, "Nimbra_Ambrol::RefreshWithDefaultConfig", false, true, "", "out2"},
    {7001, "Nimbra_Mabrel::GetAlerts", true, true,
     "accountType:n content_type push_method alert_types", "stream streamData"},
    {7002, "Nimbra_Mabrel::GetTargetAlerts", true, false, "", ""},
    {7501, "Nimbra_Zentra::ScheduleCallback", true, true,
     "accountType:n key scopes_for_callback callbackObject:j callback_name callback_credential "
     "callback_gamespace start_date interval:u run_limit contact_type contact_address",
     ""},
    {7502, "Nimbra_Zentra::CancelSchedule", true, true, "accountType:n key", ""},
    {7503, "Nimbra_Zentra::ViewSchedule", true, true, "accountType:n key", "out1"},
    {7504, "Nimbra_Zentra::AddNamedCallback", true, true,
     "accountType:n credential key json_callback:j", ""},
    {7505, "Nimbra_Zentra::DeleteNamedCallback", true, true, "accountType:n key credential", ""},
    {8001, "Nimbra_GlobalDeviceID::AssignGlobalId", true, false, "", ""},
    {8002, "Nimbra_GlobalDeviceID::UpdateDeviceId", true, false, "", ""},
    {8003, "Nimbra_GlobalDeviceID::GetDeviceId", true, false, "", ""},
    {8004, "Nimbra_GlobalDeviceID::GetGlobalId", true, false, "", ""},
    {8501, "Nimbra_Tessin::BuyItem", true, false, "", ""},
    {8502, "Nimbra_Tessin::SecureGift", true, false, "", ""},
    {8503, "Nimbra_Tessin::SecureGiftBundle", true, false, "", ""},
    {9001, "Nimbra_Quembo::GetDataCenters", true, false, "", ""},
};

Json::Value Converted(const Json::Value& value, char kind) {
    switch (kind) {
        case 'n':
            if (value.isInt())
                return value.asInt();
            // A whole double or a wider integer inside 32 bits still reads.
            if (value.isIntegral() && value.isInt64() && value.asInt64() >= INT32_MIN &&
                value.asInt64() <= INT32_MAX)
                return static_cast<int32_t>(value.asInt64());
            return 0;
        case 'u':
            if (value.isUInt())
                return value.asUInt();
            return 0u;
        case 'b':
            return value.isBool() ? value.asBool() : false;
        case 'j':
            return value;
        default:
            return value.isString() ? value.asString() : std::string();
    }
}

}  // namespace

namespace NimbraDispatchTable {

const std::vector<DispatchRow>& Rows() {
    return kDispatchRows;
}

const DispatchRow* Find(int32_t type) {
    for (const DispatchRow& row : kDispatchRows) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

std::vector<Json::Value> ReadArguments(const DispatchRow& row, Json::Value& params) {
    if (!params.isObject())
        params = Json::Value(Json::objectValue);
    std::vector<std::string> keys;
    SplitText(row.keys, ' ', keys);
    std::vector<Json::Value> arguments;
    for (const std::string& entry : keys) {
        if (entry.empty())
            continue;
        const size_t colon = entry.find(':');
        const std::string key = entry.substr(0, colon);
        const char kind = colon == std::string::npos ? 't' : entry[colon + 1];
        const bool present = params.isMember(key);
        Json::Value value = Converted(present ? params[key] : Json::Value::nullSingleton(), kind);
        // A parameter that was never set stays unset: the operation has its
        // own default (the device account for "accountType"; 2501 tells a
        // login without scope by its null).
        if (present)
            params[key] = value;
        arguments.push_back(std::move(value));
    }
    return arguments;
}

int32_t ArgumentVariant(int32_t type, const Json::Value& params) {
    const Json::Value& p = params.isObject() ? params : Json::Value::nullSingleton();
    switch (type) {
        case 2501:
            return p["scope"].isNull() ? 0 : 1;
        case 3509:
            return p["unsubscribe"].isBool() && p["unsubscribe"].asBool() ? 1 : 0;
        case 4022:
        case 4023:
            return p["targetUsername"].isString() && !p["targetUsername"].asString().empty() ? 1
                                                                                             : 0;
        default:
            return 0;
    }
}

}  // namespace NimbraDispatchTable
