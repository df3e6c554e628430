// The federation back end's answer shapes: the messages, friend requests
// and friend pages the screens read, and the alert stream's kick event.
// Every input here is a server's answer, so any member may be missing or of
// another type; such a member reads as the empty text.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// A JSON scalar as text ("" for null, arrays and objects).
std::string FedText(const Json::Value& value);
// `object[key]` as text; "" when `object` is no object.
std::string FedMember(const Json::Value& object, const char* key);

// One member per message, named by its sender id; a later message of the
// same sender replaces an earlier one. Elements that are no object become
// messages of empty texts.
Json::Value BuildMessageList(const std::vector<Json::Value>& messages);
// One member per received friend request, named by the requester's
// credential.
Json::Value BuildFriendRequestList(const std::vector<Json::Value>& requests);
// Members `offset` .. `offset + count` of the list as {"Credential": c};
// null for a count of 0 or an offset at or past the end. Offsets and counts
// are the caller's ints, so negative ones give null too.
Json::Value BuildFriendPage(const std::vector<std::string>& credentials, int64_t offset,
                            int64_t count);
// The alert stream's event data: only {"type":"connection"} logs the
// player out.
bool IsKickAlert(const std::string& data);
// A coupon answer's bytes as JSON (comments allowed); null when they are
// not JSON.
Json::Value ParseCouponAnswer(const std::string& bytes);
