// The key names and fixed values the client's requests, answers and stored
// files share: one constant per text, alive for the whole run. They are
// constant arrays, so no static initialiser of another file can see them unset.
#pragma once

#include <cstddef>

// X(identifier, text), in the client's fixed order.
#define NIMBRA_KEY_NAMES(X)                                                                         \
    X(global_device_id, "global_device_id") X(device_type, "device_type")                          \
    X(device_id_type, "device_id_type") X(device_version, "device_version")                        \
    X(source_version, "source_version") X(idfv, "idfv") X(idfa, "idfa") X(aid, "aid")             \
    X(mac, "mac") X(macw32, "macw32") X(hdidfv, "hdidfv") X(imei, "imei") X(sn, "sn")              \
    X(gdid, "gdid") X(phid, "phid") X(gaid, "gaid") X(waid, "waid") X(username, "username")        \
    X(password, "password") X(credential_type, "credential_type")                                  \
    X(credentialsToLinkTo, "credentialsToLinkTo") X(if_exists, "if_exists")                        \
    X(accountType, "accountType") X(credential, "credential") X(include_fields, "include_fields")  \
    X(resolve_conflicts, "resolve_conflicts") X(X_KQ_mimetype, "X-KQ-mimetype") X(json, "json")   \
    X(client_id, "client_id") X(country, "country") X(datacenter, "datacenter")                    \
    X(automaticDCSelection, "automaticDCSelection") X(old_DC, "old_DC") X(type, "type")            \
    X(gift_type, "gift_type") X(gift, "gift") X(alter_DC, "alter_DC") X(action, "action")          \
    X(reset, "reset") X(switch_, "switch") X(dataCenterName, "dataCenterName")                     \
    X(dataCenter, "dataCenter") X(serviceName, "serviceName") X(birthdate, "birthdate")            \
    X(gamespace, "gamespace") X(time, "time") X(location, "location")                              \
    X(connection_type, "connection_type") X(game, "game")                                          \
    X(seconds_since_last_login, "seconds_since_last_login") X(online, "online")                    \
    X(social, "social") X(count, "count") X(id, "id") X(ver, "ver") X(op_code, "op_code")          \
    X(start_time, "start_time") X(request, "request") X(payload, "payload")                        \
    X(method_type, "method_type") X(header, "header") X(version, "version")                        \
    X(end_time, "end_time") X(raw_response, "raw_response") X(response, "response")                \
    X(http_code, "http_code") X(status_code, "status_code") X(request_id, "request_id")            \
    X(async, "async") X(register_, "register") X(Nimbra, "Nimbra") X(true_, "true")                \
    X(false_, "false") X(age, "age") X(me, "me") X(lat, "lat") X(lon, "lon")                       \
    X(total_playtime, "total_playtime") X(standard_profile, "standard_profile") X(CRM, "CRM")      \
    X(newProfile, "newProfile") X(newProfileField, "newProfileField")                              \
    X(visibility, "visibility") X(selector, "selector") X(merge, "merge")                          \
    X(account_conflicted, "_account_conflicted") X(gender, "gender") X(male, "male")               \
    X(female, "female") X(declined, "declined") X(unspecified, "unspecified")                      \
    X(ban_message, "ban_message") X(language, "language") X(error_response, "error_response")      \
    X(reason, "reason") X(asset_name, "asset_name") X(text_id, "text_id") X(en, "en")              \
    X(access_token, "access_token") X(pointcut_action_id, "pointcut_action_id") X(item, "item")    \
    X(bundle, "bundle") X(quantity, "quantity") X(delivery_type, "delivery_type") X(sort, "sort")  \
    X(name, "name") X(limit, "limit") X(distance, "distance") X(offset, "offset")                  \
    X(tiebreak, "tiebreak") X(tier, "tier") X(leaderboard_ro, "leaderboard_ro")

namespace NimbraKeys {

// Each list entry becomes one array in this namespace: X(switch_, "switch") expands to inline
// constexpr char switch_[] = "switch"; with the semicolon supplied here, since the list has no
// separators. A constant's name can differ from its text where the text is no legal identifier:
// switch, register, true and false are C++ keywords and take a trailing underscore, and the
// hyphens of "X-KQ-mimetype" become underscores. account_conflicted differs too, as its text
// starts with an underscore. What is sent or stored follows the text, so check the second
// argument, not the name. Being inline, each array is a single object shared by every source file
// that includes this header.
#define NIMBRA_DECLARE_KEY(identifier, text) inline constexpr char identifier[] = text;
// This first expansion must come before kAll, whose initialiser names the arrays it defines. Both
// expansions read the same list, so a new key is added in one place and gets its constant and its
// kAll entry together. Using an identifier twice fails to compile as a redefinition, but two
// identifiers with the same text compile and give kAll that text twice.
NIMBRA_KEY_NAMES(NIMBRA_DECLARE_KEY)
#undef NIMBRA_DECLARE_KEY

// Every key in order, for code that walks them (and for the check of the order).
#define NIMBRA_LIST_KEY(identifier, text) identifier,
inline constexpr const char* kAll[] = {NIMBRA_KEY_NAMES(NIMBRA_LIST_KEY)};
#undef NIMBRA_LIST_KEY
// The array's size in bytes over that of one pointer: three entries of 8 bytes would give 24 / 8 =
// 3. This holds only while kAll is a true array; for a plain pointer the division would no longer
// count entries. The comma after the last entry adds no element and there is no closing null, so a
// walk over kAll has to stop at kCount.
inline constexpr size_t kCount = sizeof(kAll) / sizeof(kAll[0]);

}  // namespace NimbraKeys
