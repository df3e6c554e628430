/*
 * Turns network and request type numbers into names through two tables that are filled once and
 * then only read. The lookups return references into these tables, or to one shared empty text, so
 * callers may keep them without copying.
 */
#include "KQSocialLib/SNSTypes.h"

#include <array>

namespace sociallib {

namespace {

// Built once, before any other code of the library runs; read-only after.
const std::array<std::string, CLIENT_SNS_COUNT>& NetworkNames() {
    // A local static is built on first use, so a static initialiser elsewhere may ask for a name
    // before this file's own initialisation has run. Networks without a row here keep an empty
    // name.
    static const std::array<std::string, CLIENT_SNS_COUNT> names = [] {
        std::array<std::string, CLIENT_SNS_COUNT> table;
        table[CLIENT_SNS_FACEBOOK] = "CLIENT_SNS_FACEBOOK";
        table[CLIENT_SNS_GAME_CENTER] = "CLIENT_SNS_GAME_CENTER";
        table[CLIENT_SNS_KQLIVE] = "CLIENT_SNS_KQLIVE";
        table[CLIENT_SNS_TWITTER] = "CLIENT_SNS_TWITTER";
        table[CLIENT_SNS_NUMBER_PHONEBOOK] = "CLIENT_SNS_NUMBER_PHONEBOOK";
        table[CLIENT_SNS_SINA_WEIBO] = "CLIENT_SNS_SINA_WEIBO";
        table[CLIENT_SNS_GAME_API] = "CLIENT_SNS_GAME_API";
        return table;
    }();
    return names;
}

const std::array<std::string, SNS_REQUEST_TYPE_COUNT>& TypeNames() {
    // The position in the list is the request type: 0 is "Request Queue Empty", 2 is "UID". The
    // empty strings hold the places of types without a name; removing one would shift every later
    // name to the wrong type.
    static const std::array<std::string, SNS_REQUEST_TYPE_COUNT> names = [] {
        static const char* const kNames[SNS_REQUEST_TYPE_COUNT] = {
            "Request Queue Empty",
            "ERROR",
            "UID",
            "FRIENDS",
            "",
            "FRIENDS_NOT_PLAYING",
            "FRIENDS DATA",
            "FRIENDS_NOT_PLAYING_DATA",
            "USER_DATA",
            "USER_NAMES",
            "NAME",
            "AVATAR",
            "USER_AVATAR",
            "",
            "APP_ID",
            "ADD_FRIEND",
            "LIKE",
            "LIKE_OBJECT",
            "",
            "POST_TO_WALL",
            "LOGIN",
            "LOGOUT",
            "HAS_PERMISSION",
            "REQUEST_PERMISSIONS",
            "RETREIVE_PASSWORD",
            "INIT",
            "POST_TO_WALL_WITHOUT_DIALOG",
            "POST_PHOTO_TO_WALL_WITHOUT_DIALOG",
            "POST_TO_FRIENDS_WALL",
            "POST_TO_FRIENDS_WALL_WITHOUTDIALOG",
            "POST_OPEN_GRAPH_ACTION",
            "SEND_MESSAGE_TO",
            "POST_REVIEW",
            "ISSUE_ACHIEVEMENT_CHALLENGE",
            "SELECT_ACHIEVEMENT_CHALLENGEABLE_PLAYERS",
            "GOT_ACHIEVEMENT",
            "GOT_MULTIPLE_ACHIEVEMENTS",
            "ISSUE_LEADERBOARD_CHALLENGE",
            "SELECT_LEADERBOARD_CHALLENGEABLE_PLAYERS",
            "GET_LEADERBOARD_ROWS",
            "POST_LEADERBOARD_SCORE",
            "GET_USER_LEADERBOARD_RANK",
            "GET_USER_LEADERBOARD_SCORE",
            "GET_LEADERBOARDS",
            "USER_SCORE",
            "APP_SCORES",
            "UPDATE_USER_SCORE",
            "DELETE_USER_SCORE",
            "GAME_REQUEST",
            "GET_COUNTRY",
            "APP",
            "SHOW_ACHIVEMENTS",
            "SHOW_LEADEARBOARD_BY_ID",
            "INCREMENT_ACHIEVEMENT",
            "",
            "RESET_ACHIEVEMENTS",
            "RESET_ACHIEVEMENT",
            "GET_USER_ACHIEVEMENTS",
            "UPLOAD_PHOTO",
            "GET_ALL_ACHIEVEMENTS",
            "NUMBER_OF_MATCHES",
            "SAVE_ON_CLOUD",
            "GET_FROM_CLOUD",
            "ON_NEW_CLOUD_DATA",
            "BILATERAL_FRIENDS_DATA",
            "BILATERAL_FRIENDS",
            "UPLOAD_VIDEO",
            "GET_USER_LOCALE",
            "",
            "",
            "TRIGGER_AUTO_LOGIN",
            "AUTHORIZATION_CODE",
            "GAMER_ID",
        };
        std::array<std::string, SNS_REQUEST_TYPE_COUNT> table;
        // Each entry must be non-null. A list shorter than SNS_REQUEST_TYPE_COUNT would still
        // compile but end in null pointers, from which no std::string can be made. A new type
        // therefore needs its entry at the matching place.
        for (int32_t i = 0; i < SNS_REQUEST_TYPE_COUNT; ++i)
            table[i] = kNames[i];
        return table;
    }();
    return names;
}

// Allocated once and never freed, so references to it outlive the destruction of static objects.
const std::string& Empty() {
    static const std::string* const empty = new std::string();
    return *empty;
}

// Built during static initialisation, before any thread reaches them.
[[maybe_unused]] const bool gTablesBuilt = (NetworkNames(), TypeNames(), true);

}  // namespace

// A number out of range and a network without a name both give an empty text, so the result alone
// does not tell them apart.
const std::string& getSNSName(int32_t network) {
    if (network < 0 || network >= CLIENT_SNS_COUNT)
        return Empty();
    return NetworkNames()[network];
}

// Type -1 is out of range and type 4 has an empty entry; both return an empty text.
const std::string& getRequestTypeName(int32_t type) {
    if (type < 0 || type >= SNS_REQUEST_TYPE_COUNT)
        return Empty();
    return TypeNames()[type];
}

}  // namespace sociallib
