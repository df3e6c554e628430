// The catalogue of plain REST calls and the manager that sends them.
#include "Nimbra/ServiceManagers/RestCatalogue.h"

#include <json/writer.h>
#include <kqwebtools/codec.h>
#include <kqwebtools/url_connection.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Nimbra/NimbraLog.h"

namespace {

using R = RestCallRow;
// A row in the table below reads: call number, service key, name, method, path pattern, parameter
// words, header words, the form of the answer, flags and, in a few rows, the number the record
// carries instead of the call's own. BuildPath reads the path pattern, AppendToken the parameter
// words and Build the header words. A slip in a pattern is found only when that call is made, so
// check a new row against those three.
constexpr int32_t G = ServiceRequest::kGet;
constexpr int32_t P = ServiceRequest::kPost;
constexpr int32_t D = ServiceRequest::kDelete;
constexpr int32_t H = ServiceRequest::kHead;

// Feeds, leaderboards and the social, storage and voice services share the
// leading access token; the device-id service sends its client id instead.
const std::vector<RestCallRow> kRows = {
    // Lobby rooms.
    {5501, "halcet", "FindRooms", G, "{/rooms/|$client}", "@pairs", "", R::kBytes, 0},
    {5502, "halcet", "QuickJoin", P, "{/rooms/|$client}/quick_join",
     "access_token filters create_command name http_room=true?http_room", "", R::kBytes, 0},
    {5503, "halcet", "QuickLaunch", P, "{/rooms/|$client}/quick_launch", "access_token server_type",
     "", R::kBytes, 0},
    {5504, "halcet", "Automatch", P, "{/rooms/|$client}{/automatch/|automatcher}",
     "access_token timeout:u filter user score:i score_min_range:i score_max_range:i isolated "
     "fill:u midgame_join server_type",
     "", R::kBytes, 0},
    // Schedules.
    {7501, "zentra", "ScheduleCallback", P, "{/schedule/me|key}",
     "access_token refresh_token callback:j callback_name callback_credential callback_gamespace "
     "start_date interval:u run_limit contact_type contact_address",
     "", R::kStatus, 0},
    {7502, "zentra", "CancelSchedule", P, "/schedules/me{/|key}/delete", "access_token", "",
     R::kStatus, 0},
    {7503, "zentra", "ViewSchedule", G, "{/schedules/me/|key}", "access_token", "", R::kBytes, 0},
    {7504, "zentra", "AddNamedCallback", P, "{/callbacks/|credential}{/|key}",
     "access_token refresh_token callback:j", "", R::kStatus, 0},
    {7505, "zentra", "DeleteNamedCallback", P, "{/callbacks/|credential}{/|key}/delete",
     "access_token", "", R::kStatus, 0},
    // Data centres.
    {9001, "quembo", "GetDataCenters", G, "{/config/|client_id}/datacenters", "country", "",
     R::kText, 0},
    // Raffles.
    {5001, "dovrel", "CreateRaffle", P, "{/raffles/|raffle}",
     "access_token next_draw draw_frequency ticket_rules:j prizes:j", "", R::kBytes, 0},
    {5002, "dovrel", "GetRaffleInfo", G, "/raffles{/|raffle}", "access_token", "", R::kBytes, 0},
    {5003, "dovrel", "GetRaffleWinners", G, "/raffles{/|raffle}/winners[/me|mine]", "access_token",
     "", R::kBytes, 0},
    {5004, "dovrel", "ClaimTicket", P, "/raffles{/|raffle}/tickets/me", "access_token rule", "",
     R::kStatus, 0},
    {5005, "dovrel", "GetMyTickets", G, "/raffles{/|raffle}/tickets/me", "access_token", "",
     R::kBytes, 0},
    {5006, "dovrel", "DeleteRaffle", P, "/raffles{/|raffle}/delete", "access_token", "", R::kStatus,
     0},
    // Global device ids: the host is the locator's entry as it stands.
    {8001, "globalDeviceID", "AssignGlobalId", G, "/assign_global_id/",
     "cid=$client @source device_type device_version global_device_id idfv idfa aid mac macw32 "
     "hdidfv imei phid sn gaid waid",
     "@headers", R::kText, R::kNoScheme},
    {8002, "globalDeviceID", "UpdateDeviceId", G, "/update_device_id/",
     "cid=$client @source global_device_id device_type device_version idfv idfa?tracking aid mac "
     "macw32 hdidfv imei phid sn gaid waid",
     "", R::kText, R::kNoScheme},
    {8003, "globalDeviceID", "GetDeviceId", G, "/get_device_id/",
     "cid=$client @source device_type device_version global_device_id device_id_type", "", R::kText,
     R::kNoScheme},
    {8004, "globalDeviceID", "GetGlobalId", G, "/get_global_id/",
     "cid=$client @source device_type device_version idfv idfa aid mac macw32 hdidfv imei phid sn "
     "gaid waid",
     "@headers", R::kText, R::kNoScheme},
    // Messages.
    {3501, "ferrin", "RegisterEndpoint", P,
     "/transports{/|transport#transport}/endpoints{/|endpoint}", "access_token", "", R::kStatus, 0},
    {3502, "ferrin", "UnregisterDevices", P, "/transports{/|transport#transport}/endpoints/delete",
     "access_token", "", R::kStatus, 0},
    {3503, "ferrin", "SendMessageToUser", P,
     "/messages{/|transport#transport}{/|credential_type#credential}{:|username}",
     "access_token replace_label delay:i alert_mabrel=True?alert @message", "", R::kStatus, 0},
    {3504, "ferrin", "SendMessageToUsers", P, "/messages/inbox/multicast",
     "access_token credentials @message", "", R::kStatus, 0},
    {3505, "ferrin", "RetrieveMessages", G, "/messages{/|transport#transport}/me",
     "access_token delete=1?delete", "", R::kBytes, 0},
    {3506, "ferrin", "RetrieveMessage", G, "/messages{/|transport#transport}{/me/|message_id}",
     "access_token", "", R::kBytes, 0},
    {3507, "ferrin", "DeleteMessage", D, "/messages{/|transport#transport}{/me/|message_id}",
     "access_token", "", R::kStatus, 0},
    {3508, "ferrin", "DeleteMessages", D, "/messages{/|transport#transport}/me",
     "access_token msgids", "", R::kStatus, 0},
    {3509, "ferrin", "UpdateListSubscription", P, "/lists{/|list}/me[/unsubscribe|unsubscribe]",
     "access_token", "", R::kStatus, 0},
    {3510, "ferrin", "ShowSubscriptions", G, "/lists/me", "access_token", "", R::kBytes, 0},
    {3511, "ferrin", "ListRegisteredDevices", G, "/transports{/|transport#transport}/endpoints",
     "access_token", "", R::kBytes, 0},
    // Configurations.
    {6501, "ambrol", "GetUserConfig", G, "/configs/users/me{/|selector}",
     "access_token profile_name clusters_space now", "If-None-Match=etag <Etag", R::kBytes,
     R::kEtagOnSuccess | R::kQuietStart},
    // Assets and coupons.
    {4501, "oket", "GetAsset", G, "{/assets/|$client}{/|asset}", "", "If-None-Match=etag @range",
     R::kBytes, 0},
    {4503, "oket", "UploadAsset", P, "{/assets/|$client}{/|asset}",
     "access_token data override=true?override only_this_client=true?only_this_client", "",
     R::kStatus, 0},
    {4504, "oket", "GetAssetHash", G, "{/assets/|$client}{/|asset}/metadata/hash", "", "",
     R::kBytes, 0},
    {4505, "oket", "GetAssetSize", G, "{/assets/|$client}{/|asset}/metadata/size", "", "",
     R::kBytes, 0},
    {4506, "oket", "CreateCoupons", P, "{/coupons/|$client}",
     "access_token data num:u length:u uses:u", "", R::kText, 0},
    {4507, "oket", "GetCoupon", G, "{/coupons/|$client}{/|coupon}", "", "", R::kBytes, 0},
    {4508, "oket", "GetAssetUrl", G, "{/assets/|$client}{/|asset}/url", "", "", R::kText, 0},
    {4509, "oket", "GetAssetETag", H, "{/assets/|$client}{/|asset}", "", "<ETag <Etag", R::kStatus,
     R::kEtagAlways | R::kNoRedirects | R::kQuietStart},
    {4511, "oket", "GetCouponInfo", G, "{/coupons/|$client}{/|coupon}/info", "", "", R::kBytes, 0},
    {4512, "oket", "GetAssetRule", G, "{/assets/|$client}{/|asset}/rule",
     "access_token override_ip_geolocation=true?override_ip_geolocation", "", R::kBytes, 0},
    // Alerts: the answer is an event stream.
    {7001, "mabrel", "GetAlerts", G, "/alerts/me",
     "access_token content_type push_method alert_types targets", "", R::kStatus, R::kEventStream},
    {7002, "mabrel", "GetTargetAlerts", G, "/alerts/targets",
     "access_token content_type push_method alert_types targets", "", R::kStatus, R::kEventStream},
    // Transactions; the gifts read the request's own parameters.
    {8501, "tessin", "BuyItem", P, "/transactions/me",
     "access_token item quantity:i prices clusters_space", "", R::kStatus, 0},
    {8502, "tessin", "SecureGift", P, "/transactions/me/gifts",
     "access_token pointcut_action_id item quantity:i delivery_type", "", R::kStatus,
     R::kArgsFromRequest},
    {8503, "tessin", "SecureGiftBundle", P, "/transactions/me/gift_bundles",
     "access_token pointcut_action_id bundle delivery_type", "", R::kStatus, R::kArgsFromRequest},
    // Feeds.
    {1501, "brevan", "FeedsRequest", G, "/feeds{/|feed_path#encoded}",
     "access_token lang offset:u limit:u qpn:u", "", R::kBytes, 0},
    {1502, "brevan", "GamePromosRequest", G, "/promos",
     "access_token client_id credential endpoint lang limit:u", "", R::kBytes, 0},
    // Leaderboards.
    {2001, "tarsel", "RetriveTopOfLeaderboard", G, "{/leaderboards/|ascending#order}{/|name}",
     "access_token offset:i limit:i for_entry_id", "", R::kBytes, 0},
    {2002, "tarsel", "RetrieveLeaderboardAroundArbitraryEntry", G,
     "{/leaderboards/|ascending#order}{/|name}{/|entry_name}", "access_token limit:i", "",
     R::kBytes, 0},
    {2003, "tarsel", "RetrieveLeaderboardAroundMe", G,
     "{/leaderboards/|ascending#order}{/|name}/me", "access_token limit:i", "", R::kBytes, 0},
    {2004, "tarsel", "ClearLeaderboard", P, "/leaderboards/desc{/|name}/clear", "access_token", "",
     R::kStatus, 0},
    {2005, "tarsel", "RetrieveFriendLeaderboard", G,
     "{/leaderboards/|ascending#order}{/|name}/me/friends",
     "access_token offset:z limit:i around_me=1?around_me", "", R::kBytes, 0},
    {2006, "tarsel", "PostArbitraryEntry", P,
     "{/leaderboards/|ascending#order}{/|name}{/|entry_name}",
     "access_token credential score:z display_name replace_score_if "
     "expiration_date|expiration_duration @attrs",
     "", R::kStatus, 0},
    {2007, "tarsel", "PostEntry", P, "{/leaderboards/|ascending#order}{/|name}/me",
     "access_token score:z display_name replace_score_if expiration_date|expiration_duration "
     "@attrsAll",
     "", R::kStatus, 0},
    {2008, "tarsel", "DeleteEntry", P, "{/leaderboards/|order}{/|name}/me/delete", "access_token",
     "", R::kStatus, 0},
    {2009, "tarsel", "RetrieveLocationLeaderboard", G,
     "{/leaderboards/|ascending#order}{/|name}/me/location",
     "access_token offset:z limit:i around_me=1?around_me distance:i profile_name", "", R::kBytes,
     0},
    {2010, "tarsel", "RetrieveBucketLeaderboard", G,
     "{/leaderboards/|ascending#order}{/|name}/buckets",
     "access_token offset:z limit:i tiebreak:b tier", "", R::kBytes, 0},
    // The social service.
    {4001, "lumet", "AddConnection", P, "/accounts/me/connections{/|connection#connection}",
     "access_token target_credential requester_credential required_approval "
     "alert_mabrel=True?alert",
     "", R::kStatus, 0},
    {4002, "lumet", "RemoveConnection", P,
     "/accounts/me/connections{/|connection#connection}{/|target_credential}/delete",
     "access_token", "", R::kStatus, 0},
    {4003, "lumet", "CheckConnection", G,
     "/accounts/me/connections{/|connection#connection}{/|target_credential}", "access_token", "",
     R::kStatus, 0},
    {4004, "lumet", "ImportConnections", P,
     "/accounts/me/connections{/|connection#connection}/import",
     "access_token from_credential secret", "", R::kBytes, 0},
    {4005, "lumet", "ImportFromCredential", P, "/accounts/me/import{/|import_type}",
     "access_token from_credential secret", "", R::kBytes, 0},
    {4006, "lumet", "GetConnections", G, "/accounts/me/connections{/|connection#connection}",
     "access_token offset:u limit:u game seconds_since_last_login:u online=1?online", "", R::kBytes,
     0},
    {4007, "lumet", "GetRequests", G, "/accounts/me/requests{/|request_type#request}",
     "access_token offset:u limit:u status", "", R::kBytes, 0},
    {4008, "lumet", "GetSentRequests", G, "/accounts/me/requests/sent",
     "access_token offset:u limit:u request_type#request", "", R::kBytes, 0},
    {4009, "lumet", "CancelRequest", P, "/accounts/me/requests/sent{/|request_id}/cancel",
     "access_token", "", R::kStatus, 0},
    {4010, "lumet", "AcceptRequest", P, "/accounts/me/requests{/|request_id}/accept",
     "access_token", "", R::kStatus, 0},
    {4011, "lumet", "RejectRequest", P, "/accounts/me/requests{/|request_id}/reject",
     "access_token", "", R::kStatus, 0},
    {4012, "lumet", "IgnoreRequest", P, "/accounts/me/requests{/|request_id}/ignore",
     "access_token", "", R::kStatus, 0},
    {4013, "lumet", "UpdateAccount", P, "/accounts/me", "access_token name language country", "",
     R::kStatus, 0},
    {4014, "lumet", "GetAccount", G, "{/accounts/|credential}", "access_token", "", R::kBytes, 0},
    {4015, "lumet", "SetStatusLine", P, "/accounts/me/status_line", "access_token status_line", "",
     R::kStatus, 0},
    {4016, "lumet", "CreateGroup", P, "/groups",
     "access_token name category description member_limit:u group_id membership#membership "
     "type#group @attrsAll",
     "", R::kBytes, 0},
    {4017, "lumet", "UpdateGroup", P, "/groups{/|group_id}",
     "access_token name category description member_limit:u membership#membership "
     "promote_owners:s demote_owners:s @attrsAll",
     "", R::kBytes, 0},
    {4018, "lumet", "DeleteGroup", P, "/groups{/|group_id}/delete", "access_token", "", R::kStatus,
     0},
    {4019, "lumet", "GetGroup", G, "/groups{/|group_id}", "access_token", "", R::kBytes, 0},
    {4020, "lumet", "ListGroups", G, "/groups", "access_token category offset:u limit:u", "",
     R::kBytes, 0},
    {4021, "lumet", "GetGroupMember", G, "/groups{/|group_id}{/members/|credential}",
     "access_token", "", R::kBytes, 0},
    {4022, "lumet", "AddGroupMember", P, "/groups{/|group_id}/members", "access_token credential",
     "", R::kStatus, 0},
    {4023, "lumet", "RemoveGroupMember", P, "/groups{/|group_id}{/members/|credential}/delete",
     "access_token", "", R::kStatus, 0},
    {4024, "lumet", "UpdateGroupMember", P, "/groups{/|group_id}{/members/|credential}",
     "access_token @attrsAll", "", R::kStatus, 0},
    {4025, "lumet", "GetGroupMembers", G, "/groups{/|group_id}/members",
     "access_token offset:u limit:u owners:B", "", R::kBytes, 0},
    {4026, "lumet", "CreateEvent", P, "/events",
     "access_token name category description start_date end_date group_id tournament @attrsAll", "",
     R::kText, 0},
    {4027, "lumet", "UpdateEvent", P, "/events{/|event_id}",
     "access_token name category description start_date end_date group_id tournament @attrsAll", "",
     R::kText, 0},
    {4028, "lumet", "DeleteEvent", P, "/events{/|event_id}/delete", "access_token", "", R::kStatus,
     0},
    {4029, "lumet", "GetEvent", G, "/events{/|event_id}", "access_token", "", R::kBytes, 0},
    {4030, "lumet", "GetEventsByIds", G, "/events", "access_token event_ids", "", R::kText, 0},
    {4031, "lumet", "FindEvents", G, "/events",
     "access_token category status keywords offset:u limit:u", "", R::kBytes, 0},
    {4032, "lumet", "SetEventTournament", P, "/events{/|event_id}/tournament",
     "access_token type leaderboard delivery#delivery", "", R::kText, 0},
    {4033, "lumet", "AddEventAward", P, "/events{/|event_id}/awards",
     "access_token start_rank:u end_rank:u gifts percentile", "", R::kStatus, 0},
    {4034, "lumet", "DeleteEventAward", P, "/events{/|event_id}/awards/delete",
     "access_token start_rank:u", "", R::kStatus, 0},
    {4035, "lumet", "PostToWall", P, "{/|object_type#object}{/|object_id}/wall",
     "access_token text language", "", R::kStatus, 0},
    {4036, "lumet", "GetWall", G, "{/|object_type#object}{/|object_id}/wall",
     "access_token sort_type language", "", R::kBytes, 0},
    {4037, "lumet", "GetFeed", G, "{/accounts/|credential}/feed",
     "access_token sort_type language connection_type:i", "", R::kBytes, 0},
    {4038, "lumet", "AddTrophy", P, "/accounts{/|credential}/trophies", "access_token trophy_id",
     "", R::kStatus, 0},
    {4039, "lumet", "GetTrophies", G, "/accounts{/|credential}/trophies", "access_token game", "",
     R::kBytes, 0},
    {4040, "lumet", "VoteOnWallActivity", P,
     "{/|object_type#object}{/|object_id}/wall{/|activity_id}/vote", "access_token activity_type",
     "", R::kStatus, 0},
    {4041, "lumet", "GetUrl", G, "@url", "", "", R::kBytes, 0},
    {4042, "lumet", "SetGroupField", P, "{/groups/|group_id}{/fields/|field}",
     "access_token object", "If-Match=etag <Etag", R::kText, R::kEtagToRequest},
    {4043, "lumet", "GetGroupField", G, "{/groups/|group_id}{/fields/|field}", "access_token",
     "If-Match=etag <Etag", R::kText, R::kEtagToRequest},
    {4044, "lumet", "UpdateGroupField", P, "{/groups/|group_id}{/fields/|field}",
     "access_token object operation#field", "", R::kText, 0},
    {4045, "lumet", "AddEventParticipant", P, "{/events/|event_id}{/participants/|participant_id}",
     "access_token", "", R::kStatus, 0},
    {4046, "lumet", "ClaimEventAward", P, "{/events/|event_id}/awards/me", "access_token", "",
     R::kText, 0},
    {4047, "lumet", "AwardEventParticipant", P,
     "{/events/|event_id}{/participants/|participant_id}/award", "access_token", "", R::kText, 0},
    {4048, "lumet", "GetConnectionCount", G,
     "/accounts/me/connections{/|connection#connection}/count",
     "access_token game seconds_since_last_login:u online", "", R::kText, 0},
    {4049, "lumet", "FindGroupsByMatchmakingScore", G,
     "/groups/categories{/|category}/find/matchmaking_score", "access_token score:u limit:u", "",
     R::kBytes, 0},
    {4050, "lumet", "FindGroupsByRecommendationScore", G,
     "/groups/categories{/|category}/find/recommendation_score",
     "access_token score:u limit:u filter", "", R::kBytes, 0},
    {4051, "lumet", "FindGroupsByKeyword", G, "/groups/categories{/|category}/find/keyword",
     "access_token keywords offset:u limit:u", "", R::kBytes, 0},
    // Key-value data and profiles.
    {1001, "quoril", "SetData", P, "{/data/|credential}{/|key}",
     "access_token data visibility#visibility", "", R::kStatus, 0},
    {1002, "quoril", "GetData", G, "{/data/|credential}{/|key}", "access_token", "", R::kBytes, 0},
    {1003, "quoril", "GetUserData", G, "{/data/|credential}{/|key}", "access_token", "", R::kBytes,
     0, 1002},
    {1004, "quoril", "DeleteData", P, "/data/me{/|key}/delete", "access_token", "", R::kStatus, 0},
    {1005, "quoril", "SetDataCheckEtag", P, "{/data/|credential}{/|key}",
     "access_token data visibility#visibility", "If-Match=etag", R::kStatus, R::kQuietStart, 1001},
    {1006, "quoril", "GetDataCheckEtag", G, "{/data/|credential}{/|key}", "access_token",
     "If-None-Match=etag", R::kBytes, R::kQuietStart, 1002},
    {1007, "quoril", "SetProfile", P, "{/profiles/|credential}/myprofile{/|selector}",
     "access_token visibility#visibility object operation", "", R::kStatus, 0},
    {1008, "quoril", "GetProfile", G, "{/profiles/|credential}/myprofile{/|selector}",
     "access_token include_fields", "", R::kBytes, 0},
    {1009, "quoril", "DeleteProfile", P, "/profiles/me/myprofile/delete", "access_token", "",
     R::kStatus, 0},
    {1010, "quoril", "UpdateProfileVisibility", P, "/profiles/me/myprofile/visibility",
     "access_token operation visibility", "", R::kStatus, 0},
    {1011, "quoril", "CreateMatcher", P, "{/profiles/matchers/|matcher}", "access_token condition",
     "", R::kStatus, 0},
    {1012, "quoril", "GetMatches", G, "{/profiles/matchers/|matcher}/matches",
     "access_token limit:u include_fields @match", "", R::kBytes, 0},
    {1013, "quoril", "DeleteMatcher", P, "{/profiles/matchers/|matcher}/delete", "access_token", "",
     R::kStatus, 0},
    {1014, "quoril", "ListMatchers", G, "/profiles/matchers", "access_token", "", R::kBytes, 0},
    {1015, "quoril", "SetProfileVisibility", P, "/profiles/me/myprofile/visibility",
     "access_token visibility", "", R::kStatus, 0},
    {1016, "quoril", "SetProfileFieldVisibility", P,
     "/profiles/me/myprofile/visibility{/|selector}", "access_token visibility", "", R::kStatus, 0},
    {1017, "quoril", "GetProfileVisibility", G, "/profiles/me/myprofile/visibility", "access_token",
     "", R::kBytes, 0},
    {1018, "quoril", "GetProfiles", G, "/profiles", "access_token credentials include_fields", "",
     R::kBytes, 0},
    {1019, "quoril", "GetProfileLocation", G, "{/profiles/location/|credential}",
     "access_token profile_name", "", R::kBytes, 0},
    {1020, "quoril", "PostProfileStats", P, "/profiles{/|credential}{/stats/|clusters}",
     "access_token", "", R::kStatus, 0},
    // Voice conferences.
    {6001, "drastel", "CreateConference", P, "{/kqvc/|$client}", "access_token", "", R::kBytes, 0},
    {6002, "drastel", "GetConference", G, "{/kqvc/|$client}{/|conference}", "access_token", "",
     R::kBytes, 0},
};

// A bool counts as it is and an integer counts when it is not 0. An absent argument, and any text,
// even "true", counts as false, so a caller must hand flags over as bools or numbers.
bool Flag(const Json::Value& args, const std::string& name) {
    const Json::Value& value = args[name];
    if (value.isBool())
        return value.asBool();
    if (value.isIntegral())
        return value.asLargestInt() != 0;
    return false;
}

// Texts as they are; numbers in decimal, so a caller may hand either.
std::string Text(const Json::Value& args, const std::string& name) {
    // An absent name reads as null and ends as empty text, which the callers take as "not given".
    // A bool, an array or 1.5 ends the same way, so none of them can be sent through a plain text
    // parameter.
    const Json::Value& value = args[name];
    if (value.isString())
        return value.asString();
    if (value.isIntegral())
        return value.isUInt64() ? std::to_string(value.asUInt64())
                                : std::to_string(value.asInt64());
    return std::string();
}

// A number argument inside the 32-bit range the wire forms use; text and
// anything out of range count as absent (`fallback`).
int64_t Number(const Json::Value& args, const std::string& name, int64_t fallback) {
    const Json::Value& value = args[name];
    if (value.isInt64())
        return value.asInt64();
    // Reached only by values above INT64_MAX. The largest int64 lies beyond every range the
    // callers test, so such a number is dropped instead of wrapping to a small one.
    if (value.isUInt64())
        return INT64_MAX;
    return fallback;
}

// No indentation, but a newline at the end: an object with a = 1 becomes {"a":1} and a line break.
// The newline is part of the value and is encoded and sent with it.
std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

std::string Encoded(const std::string& text) {
    return kqwebtools::UrlEncode(text);
}

// A feed path is its pieces, each encoded on its own: a "/" between them
// stays a separator, and nothing in a piece can leave the feed's path.
std::string EncodedPath(const std::string& text) {
    std::string out;
    size_t start = 0;
    // The `<=` lets a text that ends in "/" give one last, empty piece, so "a/" stays "a/". An
    // empty text gives a single empty piece and so an empty result.
    while (start <= text.size()) {
        const size_t slash = text.find('/', start);
        const size_t end = slash == std::string::npos ? text.size() : slash;
        // start is 0 only for the first piece, so each later one gets its "/" back. "a?b/c" is cut
        // into "a?b" and "c" and joins up as "a%3Fb/c".
        if (start != 0)
            out += "/";
        out += Encoded(text.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

// Whether a text is already a path of encoded pieces: only the encoder's
// unreserved characters, whole "%XX" escapes and "/" separators.
bool IsEncodedPath(const std::string& text) {
    const auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
            continue;
        // An escape must be whole: "%2F" passes, while "%2" at the end or "%zz" makes the text
        // count as raw. PieceValue then encodes all of it, and a "%" already in it is encoded
        // again.
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// Reads one "name#kind" entry of a path pattern. An empty result means that the piece is missing.
// `*encoded` comes back true when BuildPath still has to encode the value, and false when the
// value can go into the path as it is.
std::string PieceValue(const Json::Value& args, const std::string& entry,
                       const std::string& clientId, bool* encoded) {
    *encoded = true;
    const size_t hash = entry.find('#');
    const std::string name = entry.substr(0, hash);
    // The client id comes from the manager and not from the arguments, so a caller cannot leave it
    // out or replace it.
    if (name == "$client")
        return clientId;
    const std::string kind = hash == std::string::npos ? std::string() : entry.substr(hash + 1);
    // This kind always gives a value: an absent flag reads as "desc". Such a piece can never be
    // the missing one that stops a path.
    if (kind == "order")
        return Flag(args, name) ? "asc" : "desc";
    if (kind == "credential") {
        // The range is tested before the cast, so a number too large for 32 bits counts as a
        // missing piece instead of wrapping round to some other type.
        const int64_t type = Number(args, name, -1);
        return type < INT32_MIN || type > INT32_MAX
                   ? std::string()
                   : CredentialTypeToString(static_cast<int32_t>(type));
    }
    if (kind == "encoded") {
        // The caller encoded each piece on its own; a text that is not so
        // encoded (a caller reaching the row directly) is encoded here, so
        // no raw byte reaches the path.
        *encoded = false;
        const std::string text = Text(args, name);
        return IsEncodedPath(text) ? text : EncodedPath(text);
    }
    if (kind == "path") {
        *encoded = false;
        const std::string text = Text(args, name);
        return text.empty() ? text : EncodedPath(text);
    }
    // Any other kind names a list in EnumerationText. An unknown list, an absent number (-1) or
    // one past the end gives empty text, and so a missing piece.
    if (!kind.empty())
        return RestCatalogue::EnumerationText(kind, Number(args, name, -1));
    return Text(args, name);
}

// Plain text is copied, "{literal|name}" adds the literal and the argument's value, and
// "[literal|flag]" adds the literal when the flag is on. Missing pieces may only stand at the end:
// "/configs/users/me{/|selector}" without a selector is "/configs/users/me", but
// "{/accounts/|credential}/feed" without a credential gives -22, because the path would name
// something else. After -22, `out` may hold the start of a path and must not be used.
int32_t BuildPath(const char* pattern, const Json::Value& args, const std::string& clientId,
                  std::string* out) {
    const std::string_view text(pattern);
    bool missing = false;
    size_t i = 0;
    while (i < text.size()) {
        const char open = text[i];
        // Copies everything up to the next opening bracket in one go, or to the end if there is
        // none.
        if (open != '{' && open != '[') {
            const size_t next = text.find_first_of("{[", i);
            const size_t end = next == std::string_view::npos ? text.size() : next;
            if (missing)
                return -22;
            out->append(text.substr(i, end - i));
            i = end;
            continue;
        }
        const size_t close = text.find(open == '{' ? '}' : ']', i);
        // In "{/rooms/|$client}", the literal is "/rooms/" and the name "$client". The cuts rely
        // on each bracket having its bar and its closing partner, without nesting; nothing here
        // checks that, so it is a rule for whoever writes a row.
        const size_t bar = text.find('|', i);
        const std::string literal(text.substr(i + 1, bar - i - 1));
        const std::string name(text.substr(bar + 1, close - bar - 1));
        i = close + 1;
        if (open == '[') {
            // A flag that is off just skips its literal and does not count as missing.
            // "/raffles{/|raffle}/winners[/me|mine]" with raffle "r1" gives "/raffles/r1/winners",
            // plus "/me" when `mine` is set.
            if (Flag(args, name)) {
                if (missing)
                    return -22;
                *out += literal;
            }
            continue;
        }
        bool encode = true;
        const std::string value = PieceValue(args, name, clientId, &encode);
        // The literal goes along with its value, so a missing piece leaves no "/" behind. The
        // error waits until something follows; if this was the last piece, the shorter path is
        // valid.
        if (value.empty()) {
            missing = true;
            continue;
        }
        if (missing)
            return -22;
        *out += literal;
        *out += encode ? Encoded(value) : value;
    }
    return 0;
}

// One "&key=value" per entry of the object in key order; `keepEmpty` leaves
// the lone "&" of an entry without a value.
void AppendAttributes(std::string& params, const Json::Value& attributes, bool keepEmpty) {
    // Anything but an object adds nothing, so a caller may simply leave the attributes out.
    if (!attributes.isObject())
        return;
    for (const std::string& key : attributes.getMemberNames()) {
        const std::string value = Text(attributes, key);
        // With {"a":"1","b":""}, the result is "&a=1" when empty values are dropped and "&a=1&"
        // when they are kept. A bool or nested value reads as empty text and is handled like "b".
        if (value.empty() && !keepEmpty)
            continue;
        params += "&";
        ServiceText::AppendParam(params, Encoded(key) + "=", value);
    }
}

// Writes the message in one of two forms. Each part starts with "&", so the word for it must come
// after some other parameter in its row, as it does in both rows that use it.
void AppendMessage(std::string& params, const Json::Value& args) {
    std::string payload = Text(args, "payload");
    // The payload ends at its first zero byte, as the device's text would.
    if (const size_t zero = payload.find('\0'); zero != std::string::npos)
        payload.resize(zero);
    // A payload replaces the whole message: when there is one, neither the separate fields nor the
    // extras are read.
    if (!payload.empty()) {
        ServiceText::AppendParam(params, "&payload=", payload);
        return;
    }
    const Json::Value& message = args["message"];
    if (!message.isObject())
        return;
    // The fields go out in this order, whatever order the caller filled them in; the caller's own
    // extras follow after them.
    static const char* const kFields[] = {"from",  "body",          "reply_to", "attachment",
                                          "sound", "launch_button", "template", "template_args"};
    for (const char* field : kFields)
        ServiceText::AppendParam(params, std::string("&") + field + "=", Text(message, field));
    AppendAttributes(params, message["extra"], false);
}

// Writes what one word of a row's parameter column stands for. The order of the tests is part of
// the grammar: the "@" words come first, then "|", "?", "=", "#" and ":", so a word may combine a
// "?" with one of the later signs. `first` goes by the word's place in the row, not by what has
// been written so far.
void AppendToken(std::string& params, const std::string& token, bool first, const Json::Value& args,
                 const std::string& clientId) {
    const std::string lead = first ? "" : "&";
    // The filters are the whole parameter text of their row, so they keep count of their own "&":
    // {"a":"1","b":"2"} becomes "a=1&b=2". Keys are sent as given, encoded, which means the caller
    // chooses the parameter names.
    if (token == "@pairs") {
        const Json::Value& filters = args["filters"];
        if (!filters.isObject())
            return;
        bool firstPair = true;
        for (const std::string& key : filters.getMemberNames()) {
            ServiceText::AppendParam(params, (firstPair ? "" : "&") + Encoded(key) + "=",
                                     Text(filters, key));
            firstPair = false;
        }
        return;
    }
    // The prefix is sent only together with a source; without one the parameter is left out
    // altogether.
    if (token == "@source") {
        const std::string source = Text(args, "source");
        if (!source.empty())
            params += lead + "source=Nimbra_" + Encoded(source);
        return;
    }
    if (token == "@message") {
        AppendMessage(params, args);
        return;
    }
    // Differs from AppendAttributes in keeping a key without a value: {"lvl":"5","x":""} becomes
    // "&lvl=5&x".
    if (token == "@match") {
        // Both halves encoded; an empty key or value drops only itself.
        const Json::Value& attributes = args["match"];
        if (!attributes.isObject())
            return;
        for (const std::string& key : attributes.getMemberNames()) {
            params += "&";
            if (!key.empty())
                params += Encoded(key);
            const std::string value = Text(attributes, key);
            if (!value.empty())
                params += "=" + Encoded(value);
        }
        return;
    }
    // The two words differ only in entries without a value: "@attrs" drops them, "@attrsAll" keeps
    // their "&".
    if (token == "@attrs" || token == "@attrsAll") {
        AppendAttributes(params, args["attributes"], token == "@attrsAll");
        return;
    }
    // Either of two parameters, the first one winning: "expiration_date|expiration_duration" sends
    // the date if there is one and looks at the duration only when there is not.
    if (const size_t alt = token.find('|'); alt != std::string::npos) {
        const std::string a = token.substr(0, alt);
        const std::string b = token.substr(alt + 1);
        const std::string value = Text(args, a);
        if (!value.empty())
            ServiceText::AppendParam(params, lead + a + "=", value);
        else
            ServiceText::AppendParam(params, lead + b + "=", Text(args, b));
        return;
    }
    std::string key = token;
    std::string condition;
    // The part after "?" names a flag that must be on for the word to be sent at all. It is cut
    // off here and the rest is read on as a word of its own: "delete=1?delete" goes on as
    // "delete=1", and "idfa?tracking" as the plain text parameter "idfa".
    if (const size_t q = key.find('?'); q != std::string::npos) {
        condition = key.substr(q + 1);
        key.resize(q);
        if (!Flag(args, condition))
            return;
    }
    // A fixed value written in the row itself, or the manager's client id for "$client"; the
    // arguments are not asked. "cid=$client" with the id "abc" gives "cid=abc".
    if (const size_t eq = key.find('='); eq != std::string::npos) {
        const std::string value = key.substr(eq + 1);
        params += lead + key.substr(0, eq) + "=" + Encoded(value == "$client" ? clientId : value);
        return;
    }
    // The number is sent as its name: "visibility#visibility" with 1 gives "visibility=public". An
    // absent argument reads as -1, which has no name, so the text is empty.
    if (const size_t hash = key.find('#'); hash != std::string::npos) {
        const std::string text = RestCatalogue::EnumerationText(
            key.substr(hash + 1), Number(args, key.substr(0, hash), -1));
        ServiceText::AppendParam(params, lead + key.substr(0, hash) + "=", text);
        return;
    }
    // Without a ":" the parameter is plain text. A letter after it chooses one of the forms below,
    // and a letter that is not among them falls back to text.
    char kind = 't';
    if (const size_t colon = key.find(':'); colon != std::string::npos) {
        kind = key[colon + 1];
        key.resize(colon);
    }
    const std::string name = lead + key + "=";
    switch (kind) {
        // Unsigned, with 0 meaning "not given": an offset of 0 is left out of the request, as is a
        // negative number or one above UINT32_MAX. The test before the cast keeps a larger value
        // from wrapping.
        case 'u': {
            const int64_t value = Number(args, key, 0);
            if (value > 0 && value <= UINT32_MAX)
                ServiceText::AppendUIntParam(params, name, static_cast<uint32_t>(value), false);
            return;
        }
        // The two differ only at zero. With "score:z" a score of 0 is sent, while "offset:i"
        // leaves a 0 out. Negative numbers are not sent by either, so -1 can stand for an absent
        // argument.
        case 'i':
        case 'z': {
            const int64_t value = Number(args, key, -1);
            if (value >= (kind == 'i' ? 1 : 0) && value <= INT32_MAX)
                ServiceText::AppendIntParam(params, name, static_cast<int32_t>(value), true);
            return;
        }
        // Unlike the number forms, this one is always sent: an argument that was never given reads
        // as null too.
        case 'j':
            // A null is written as the text null and is sent like any value.
            params += name + Encoded(CompactJson(args[key]));
            return;
        // Always sent, with an absent flag going out as "false". The capital form that follows is
        // the same with "True" and "False", so the letter in the row has to match the spelling the
        // service takes.
        case 'b':
            params += name + (Flag(args, key) ? "true" : "false");
            return;
        case 'B':
            params += name + (Flag(args, key) ? "True" : "False");
            return;
        case 's':
            // Only an array is sent, as the styled writer lays it out.
            if (args[key].isArray())
                params += name + Encoded(Json::StyledWriter().write(args[key]));
            return;
        default:
            ServiceText::AppendParam(params, name, Text(args, key));
            return;
    }
}

// Empty pieces are removed, so an empty column gives no words at all, and the code that reads a
// word's first character always has one.
std::vector<std::string> Tokens(const char* text) {
    std::vector<std::string> tokens;
    SplitText(text, ' ', tokens);
    std::erase(tokens, std::string());
    return tokens;
}

// 100 and 199 give "bytes=100-199", and 100 alone gives "bytes=100-". A `last` alone gives
// "bytes=-500" for 500, which in HTTP asks for the final 500 bytes and not for the first. Numbers
// that are negative or above INT32_MAX count as not given.
std::string RangeHeader(const Json::Value& args) {
    const int64_t first = Number(args, "first", -1);
    const int64_t last = Number(args, "last", -1);
    const bool hasFirst = first >= 0 && first <= INT32_MAX;
    const bool hasLast = last >= 0 && last <= INT32_MAX;
    // A `last` that lies before `first` is ignored, and the request runs from `first` to the end
    // of the asset.
    if (hasFirst && hasLast && last >= first)
        return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
    if (hasFirst)
        return "bytes=" + std::to_string(first) + "-";
    if (hasLast)
        return "bytes=-" + std::to_string(last);
    // Empty means that no range was asked for, and Build then sends no Range header.
    return std::string();
}

}  // namespace

namespace RestCatalogue {

const std::vector<RestCallRow>& Rows() {
    return kRows;
}

// Searches by the call's own number, not by the one its record will carry, so 1006 finds its own
// row. The first match wins, so numbers must stay unique. The pointer stays good while the program
// runs, as the table is constant.
const RestCallRow* Find(int32_t type) {
    for (const RestCallRow& row : kRows) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

// The number is the text's place in its list: "transport" with 2 gives "inbox". The order is
// therefore part of what callers rely on, and a new text belongs at the end of its list. An
// unknown list or a number outside it gives empty text, which the callers treat as a missing
// value.
std::string EnumerationText(const std::string& enumeration, int64_t number) {
    struct Enumeration {
        const char* name;
        std::vector<const char*> texts;
    };
    static const Enumeration kEnumerations[] = {
        {"transport", {"c2dm", "apns", "inbox", "secured", "wns", "mpns", "gcm", "adm"}},
        {"visibility", {"private", "public", "public_write", "restricted"}},
        {"connection", {"friend", "neighbor"}},
        {"request", {"connection_approval", "membership_approval", "group_invitation"}},
        {"membership", {"open", "owner_approved", "private", "member_approved"}},
        {"group", {"group", "clan"}},
        {"field", {"inc", "dec"}},
        {"object", {"accounts", "groups", "events", "game_objects"}},
        {"delivery", {"ferrin", "on_demand"}},
    };
    for (const Enumeration& e : kEnumerations) {
        if (enumeration == e.name)
            return number >= 0 && static_cast<uint64_t>(number) < e.texts.size() ? e.texts[number]
                                                                                 : "";
    }
    return "";
}

// Fills the record from the row and the arguments and sends nothing. On -22 the path could not be
// built and the record is still untouched, because the path is settled before any field is set.
int32_t Build(const RestCallRow& row, const Json::Value& args, const std::string& clientId,
              ServiceRequest& record) {
    // Looking up a name in a number, text or array is an error in the JSON library, while null
    // answers every name with null. Arguments of the wrong kind therefore act as if none had been
    // given.
    const Json::Value& values = args.isObject() ? args : Json::Value::nullSingleton();
    std::string path;
    // One row takes its whole address from the caller: the text goes into fullUrl, and the path
    // stays empty.
    if (std::string_view(row.path) == "@url") {
        record.fullUrl = Text(values, "url");
    } else if (BuildPath(row.path, values, clientId, &path) != 0) {
        NimbraLog(2, "%s: an empty path piece before \"%s\"; nothing sent", row.name, row.path);
        return -22;
    }
    std::string params;
    bool first = true;
    // The parameters go out in the order of the row.
    for (const std::string& token : Tokens(row.params)) {
        AppendToken(params, token, first, values, clientId);
        first = false;
    }
    for (const std::string& token : Tokens(row.headers)) {
        if (token == "@range") {
            const std::string range = RangeHeader(values);
            if (!range.empty())
                record.requestHeaders["Range"] = range;
        } else if (token == "@headers") {
            const Json::Value& headers = values["headers"];
            if (headers.isObject()) {
                for (const std::string& name : headers.getMemberNames())
                    record.requestHeaders[name] = Text(headers, name);
            }
        } else if (token[0] == '<') {
            record.responseHeaders[token.substr(1)] = "";
        } else if (const size_t eq = token.find('='); eq != std::string::npos) {
            // "If-None-Match=etag" sends the argument `etag` under that header name. Without the
            // argument the header is left out, and the request becomes an unconditional one.
            const std::string value = Text(values, token.substr(eq + 1));
            if (!value.empty())
                record.requestHeaders[token.substr(0, eq)] = value;
        }
    }
    // From here on the record goes by this number. Calls 1003 and 1006 become 1002, and 1005
    // becomes 1001, so the base class applies its rules for purchases, fresh connections and
    // cancelling by type to the shared number.
    record.requestType = row.recordType != 0 ? row.recordType : row.type;
    record.method = row.method;
    record.scheme = (row.flags & RestCallRow::kNoScheme) != 0 ? "" : "https://";
    record.pathWithQuery = path;
    // The parameters are kept in `body` whatever the method is, GET and DELETE included.
    record.body = params;
    record.followRedirects = (row.flags & RestCallRow::kNoRedirects) == 0;
    // This flag changes how Update treats the record: the caller is answered when the stream
    // starts, its events are handed to OnEventStream, and the timeouts do not apply.
    record.stream = (row.flags & RestCallRow::kEventStream) != 0;
    record.quietStart = (row.flags & RestCallRow::kQuietStart) != 0;
    return 0;
}

}  // namespace RestCatalogue

// The capacity of 1 means that one request runs at a time in each manager; others queue behind it
// in the base class. Going through SetServiceUrl, rather than setting the host directly, also
// starts the relocation count for it.
CatalogueServiceManager::CatalogueServiceManager(const std::string& serviceKey,
                                                 const std::string& host,
                                                 const std::string& clientId, bool relocatable)
    : BaseServiceManager(serviceKey, clientId, 1), relocatable_(relocatable) {
    SetServiceUrl(host);
}

CatalogueServiceManager::~CatalogueServiceManager() = default;

// The base class still raises its hint for a fixed host; it is only hidden here, so nobody goes
// looking for a new address.
bool CatalogueServiceManager::NeedsRelocation() {
    return relocatable_ && BaseServiceManager::NeedsRelocation();
}

// Gives the ETag of the latest call to a row marked kEtagOnSuccess; other rows leave it alone. It
// has a lock of its own, so this does not wait for an Update pass to end. `out` must not be null.
int32_t CatalogueServiceManager::GetLastEtag(std::string* out) {
    kqwebtools::ScopedMutex lock(etagLock_);
    *out = lastEtag_;
    return 0;
}

// Looks up the row, builds the record, sends it and waits, then hands out the answer and its ETag.
// As the wait ends only through Update, this must run on another thread than the one that drives
// the manager.
int32_t CatalogueServiceManager::Call(int32_t type, const Json::Value& args, NimbraRequest* request,
                                      RestOutcome* outcome) {
    const RestCallRow* row = RestCatalogue::Find(type);
    // A call that exists but belongs to another service is refused just like an unknown one, as
    // its path would otherwise be sent to the wrong host.
    if (row == nullptr || GetServiceKey() != row->service)
        return -1996;
    auto record = std::make_shared<ServiceRequest>(request);
    // For rows with this flag, `args` is not read at all: the values come from a copy of the
    // request's parameters. Without a request they stay null, and every parameter counts as not
    // given.
    Json::Value fromRequest;
    if ((row->flags & RestCallRow::kArgsFromRequest) != 0 && request != nullptr)
        fromRequest = request->GetParamsCopy();
    const Json::Value& values =
        (row->flags & RestCallRow::kArgsFromRequest) != 0 ? fromRequest : args;
    // A path that cannot be built ends the call before anything is queued, and the outcome is left
    // as it was.
    if (const int32_t built = RestCatalogue::Build(*row, values, GetClientId(), *record);
        built != 0)
        return built;
    // Stands in when the caller wants no outcome, so the code below can write to `out` without
    // asking each time.
    RestOutcome ignored;
    RestOutcome& out = outcome != nullptr ? *outcome : ignored;
    int32_t status = 0;
    switch (row->result) {
        case RestCallRow::kText:
            status = SendRequestForText(record, out.text);
            break;
        // The buffer comes from malloc and belongs to the caller, who has to free it. With no
        // outcome both pointers are null, and SendRequestForData then drops the answer without
        // allocating.
        case RestCallRow::kBytes:
            status = SendRequestForData(record, outcome != nullptr ? &out.data : nullptr,
                                        outcome != nullptr ? &out.size : nullptr);
            break;
        default:
            status = SendRequest(record);
            break;
    }
    std::map<std::string, std::string> headers;
    {
        // Update fills these headers under the same lock, and a stream's transfer is still running
        // at this point. The lookups below add missing names to the map, which is why they work on
        // a copy.
        kqwebtools::ScopedMutex lock(record->waitable.mutex);
        headers = record->responseHeaders;
    }
    // A 304 counts as well: the server says that the data is unchanged, so its tag still holds. If
    // the answer had no such header, an empty tag is stored, here and as the last one.
    if ((row->flags & RestCallRow::kEtagOnSuccess) != 0 && (status == 0 || status == 304)) {
        out.etag = headers["Etag"];
        out.etagSet = true;
        kqwebtools::ScopedMutex lock(etagLock_);
        lastEtag_ = out.etag;
    } else if ((row->flags & RestCallRow::kEtagAlways) != 0) {
        // Here the tag is the purpose of the call, so it is handed over whatever the status. A
        // failed call gives an empty text with etagSet still true, so the caller must look at the
        // status too.
        out.etag = headers["ETag"].empty() ? headers["Etag"] : headers["ETag"];
        out.etagSet = true;
    } else if ((row->flags & RestCallRow::kEtagToRequest) != 0 && status == 0) {
        // Only after a status of 0. The tag also goes into the request's own parameters, where a
        // later call can find it under "etag".
        out.etag = headers["Etag"];
        out.etagSet = true;
        if (request != nullptr)
            (*request)["etag"] = out.etag;
    }
    if (outcome == nullptr)
        std::free(ignored.data);
    return status;
}

// Not relocatable: the relocation hint never shows for this manager, however long its stream runs.
Mabrel::Mabrel(const std::string& host, const std::string& clientId)
    : CatalogueServiceManager("mabrel", host, clientId, false) {}

// A callback that is still set is told of the end with kind 2 while this object is whole, before
// the base class cancels its records. The lock is released for that call and taken again to drop
// the callback.
Mabrel::~Mabrel() {
    bool had = false;
    {
        kqwebtools::ScopedMutex lock(callbackLock_);
        had = static_cast<bool>(callback_);
    }
    if (had)
        Notify(2, "");
    NimbraLog(5, "Called destructor Mabrel\n");
    kqwebtools::ScopedMutex lock(callbackLock_);
    callback_ = nullptr;
}

// Kind 1 brings the data of an event, 2 says that the stream ended and 3 that it failed; the last
// two come with empty text.
void Mabrel::Notify(int32_t kind, const std::string& text) {
    AlertCallback callback;
    void* user = nullptr;
    {
        // The callback and its user pointer are copied together, so they always belong to the same
        // Alerts call. It is then called without the lock, which lets it use HasStream without
        // blocking itself.
        kqwebtools::ScopedMutex lock(callbackLock_);
        callback = callback_;
        user = userData_;
    }
    if (callback)
        callback(kind, text, user);
}

// Reports one ending for each Alerts call, whichever comes first. The test and the set share one
// hold of the lock, so of two endings at the same time only one gets through.
void Mabrel::NotifyEnding(int32_t kind) {
    {
        kqwebtools::ScopedMutex lock(callbackLock_);
        if (ended_)
            return;
        ended_ = true;
    }
    Notify(kind, "");
}

// Tells whether a callback is set, not whether a stream is running: it stays true after an ending
// has been reported.
bool Mabrel::HasStream() {
    kqwebtools::ScopedMutex lock(callbackLock_);
    return static_cast<bool>(callback_);
}

// Returns when the stream has started or failed to, not when it ends; the events arrive through
// the callback during later Update passes. A new call replaces the callback of the one before.
int32_t Mabrel::Alerts(int32_t type, const Json::Value& args, AlertCallback callback,
                       void* userData, NimbraRequest* request) {
    {
        // The callback must be in place before the request is sent, as events can follow as soon
        // as the status is taken. Clearing ended_ lets the new stream report its own ending.
        kqwebtools::ScopedMutex lock(callbackLock_);
        callback_ = std::move(callback);
        userData_ = userData;
        ended_ = false;
    }
    return Call(type, args, request, nullptr);
}

// Called from Update with mutex_ held, on each pass while the stream runs and once more when it
// has stopped. The callback therefore runs on Update's thread and holds up all of this manager's
// work until it returns, and it must not wait for a request of the same manager.
void Mabrel::OnEventStream(kqwebtools::UrlConnection& connection) {
    const int32_t state = GetConnectionStatus(connection);
    if (state == 2) {
        NotifyEnding(2);
        return;
    }
    // Anything that gets past this test, a failed transfer or a running connection that has no
    // event stream, is reported as kind 3.
    if (state == 1 && connection.IsHandleValid() && connection.HasEventStream()) {
        // Nothing has arrived yet, which is the usual case and not an ending.
        if (!connection.HasPendingEvent())
            return;
        kqwebtools::ServerSentEvent event;
        // At most one event is taken in a pass, so three that arrive together are delivered over
        // three passes, in the order PopEvent gives them. An event without data is taken off and
        // not reported.
        if (connection.PopEvent(event) == 0 && event.HasData())
            Notify(1, event.GetData());
        return;
    }
    NotifyEnding(3);
}

// Picks the class and the relocation rule from the service key. The key must be the one used in
// the table's rows, because Call compares the two and refuses every call when they differ.
std::shared_ptr<CatalogueServiceManager> MakeCatalogueManager(const std::string& serviceKey,
                                                              const std::string& host,
                                                              const std::string& clientId) {
    // Alerts need the class that overrides OnEventStream; in a plain catalogue manager the base
    // hook would ignore the events.
    if (serviceKey == "mabrel")
        return std::make_shared<Mabrel>(host, clientId);
    // The data-centre service sits at a fixed host and the device-id
    // service at the locator's cached entry: neither is located again.
    const bool fixed = serviceKey == "quembo" || serviceKey == "globalDeviceID";
    auto manager = std::make_shared<CatalogueServiceManager>(serviceKey, host, clientId, !fixed);
    if (serviceKey == "tessin") {
        manager->LocateWithCredential(20);
    }
    return manager;
}
