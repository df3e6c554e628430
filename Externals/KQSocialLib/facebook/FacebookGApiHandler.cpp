#include "KQSocialLib/FacebookGApiHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include "KQSocialLib/SocialLibUtils.h"

namespace sociallib {

namespace {

// The member `key` of `object`; null when `object` is not an object or has
// no such member. JsonCpp's own lookups assert on other kinds.
const Json::Value* GraphMember(const Json::Value& object, const char* key) {
    if (!object.isObject())
        return nullptr;
    const Json::Value* found = object.find(key, key + std::strlen(key));
    return found != nullptr && !found->isNull() ? found : nullptr;
}

const Json::Value* GraphObject(const Json::Value& object, const char* key) {
    const Json::Value* found = GraphMember(object, key);
    return found != nullptr && found->isObject() ? found : nullptr;
}

const Json::Value* GraphArray(const Json::Value& object, const char* key) {
    const Json::Value* found = GraphMember(object, key);
    return found != nullptr && found->isArray() ? found : nullptr;
}

bool GraphString(const Json::Value& object, const char* key, std::string& out) {
    const Json::Value* found = GraphMember(object, key);
    if (found == nullptr || !found->isString())
        return false;
    out = found->asString();
    return true;
}

// The member's text, empty when it is absent or of another kind.
std::string GraphText(const Json::Value& object, const char* key) {
    std::string text;
    GraphString(object, key, text);
    return text;
}

bool GraphIsNumber(const Json::Value& value) {
    return value.isBool() || value.isNumeric();
}

int32_t GraphInteger(const Json::Value& object, const char* key) {
    const Json::Value* found = GraphMember(object, key);
    return found != nullptr ? FacebookGApiHandler::IntegerOf(*found) : 0;
}

bool GraphRefused(const Json::Value& answer, SNSRequestState* request) {
    if (answer.isObject())
        return false;
    request->setError(kFacebookParseError);
    return true;
}

void GraphFinish(SNSRequestState* request) {
    request->m_state = SNS_REQUEST_STATE_DONE;
}

// What a user-data answer may bring, from the request's own parameters: a
// USER_DATA keeps only the ids it asked for, a FRIENDS_DATA no more users
// than its page size (100, the facade's bound on ids, for a page size of 0
// or less). A request made without parameters is not bounded.
struct GraphUserBounds {
    bool byId = false;
    std::set<std::string> ids;
    size_t cap = SIZE_MAX;
};

constexpr int32_t kGraphPageWithoutSize = 100;

// Graph user ids are decimal numbers; anything else asked for is an alias.
bool IsGraphId(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

GraphUserBounds GraphBoundsOf(SNSRequestState& request) {
    GraphUserBounds bounds;
    const int32_t count = request.rewindAndReadInt();
    if (request.m_requestType == SNS_REQUEST_TYPE_USER_DATA && count >= 1) {
        request.readInt();
        for (std::string& id : request.readStringList())
            bounds.ids.insert(std::move(id));
        bounds.byId = true;
    } else if (request.m_requestType == SNS_REQUEST_TYPE_FRIENDS_DATA && count >= 3) {
        int32_t size = 0;
        for (int i = 0; i < 3; ++i) {
            request.readInt();
            size = request.readInt();
        }
        bounds.cap = static_cast<size_t>(size > 0 ? size : kGraphPageWithoutSize);
    }
    return bounds;
}

}  // namespace

int32_t FacebookGApiHandler::IntegerOf(const Json::Value& value) {
    if (value.isBool())
        return value.asBool() ? 1 : 0;
    if (value.isInt())
        return value.asInt();
    if (value.isInt64())
        return static_cast<int32_t>(static_cast<uint32_t>(value.asInt64()));
    if (value.isUInt64())
        return static_cast<int32_t>(static_cast<uint32_t>(value.asUInt64()));
    if (value.isDouble()) {
        const double number = value.asDouble();
        if (std::isnan(number))
            return 0;
        if (number >= 2147483647.0)
            return INT32_MAX;
        if (number <= -2147483648.0)
            return INT32_MIN;
        return static_cast<int32_t>(number);
    }
    return 0;
}

void FacebookGApiHandler::parseFriendsIdResponse(const Json::Value& answer,
                                                 SNSRequestState* request) {
    if (GraphRefused(answer, request))
        return;
    const Json::Value* data = GraphArray(answer, "data");
    if (data == nullptr) {
        request->setError(kFacebookParseError);
        return;
    }
    for (const Json::Value& friendObject : *data) {
        std::string id;
        if (GraphString(friendObject, "id", id))
            request->m_stringList.push_back(id);
    }
    GraphFinish(request);
}

void FacebookGApiHandler::parseFriendsDataResponse(const Json::Value& answer,
                                                   SNSRequestState* request) {
    if (GraphRefused(answer, request))
        return;
    parseUserData(answer, request);
    GraphFinish(request);
}

void FacebookGApiHandler::parseSpecificFriendsDataResponse(const Json::Value& answer,
                                                           SNSRequestState* request) {
    parseFriendsDataResponse(answer, request);
}

void FacebookGApiHandler::parseUserData(const Json::Value& answer, SNSRequestState* request) {
    // An answer is not trusted to stay within what was asked: every user it
    // names would be kept, and with pictures each one fetched.
    const GraphUserBounds bounds = GraphBoundsOf(*request);
    const size_t before = request->m_userData.size();
    // A user asked for by an alias ("me", a user name: the answer's member
    // name) counts as asked whatever its id. A member named by an asked id
    // is that user: one carrying another id is not kept, or the answer could
    // slip any user (and their picture) in under an asked id.
    auto take = [&](const Json::Value& user, const std::string& key) {
        if (!user.isObject() || request->m_userData.size() - before >= bounds.cap)
            return;
        std::string id;
        if (bounds.byId && !GraphString(user, "id", id))
            return;
        const bool askedAlias = bounds.ids.count(key) != 0 && !IsGraphId(key);
        if (bounds.byId && bounds.ids.count(id) == 0 && !askedAlias)
            return;
        parseUserDataFields(user, request);
    };
    if (const Json::Value* data = GraphArray(answer, "data")) {
        for (const Json::Value& user : *data)
            take(user, std::string());
        return;
    }
    for (auto member = answer.begin(); member != answer.end(); ++member)
        take(*member, member.name());
}

void FacebookGApiHandler::parseUserDataFields(const Json::Value& user, SNSRequestState* request) {
    std::string id;
    if (!GraphString(user, "id", id))
        return;
    std::map<std::string, std::string> fields;
    for (const char* key : {"updated_time", "name", "first_name", "last_name", "gender"})
        fields[key] = GraphText(user, key);
    std::string url;
    if (request->m_boolValue)
        parsePictureInternal(user, url);
    if (request->m_userData.count(id) != 0)
        return;
    if (url.empty())
        request->m_userData.emplace(id, SNSUserData(fields));
    else
        request->m_userData.emplace(id, SNSUserData(fields, SocialLibDownloadUrl(url.c_str())));
}

void FacebookGApiHandler::parsePictureInternal(const Json::Value& object, std::string& url) {
    const Json::Value* picture = GraphObject(object, "picture");
    const Json::Value* data = picture != nullptr ? GraphObject(*picture, "data") : nullptr;
    if (data != nullptr)
        GraphString(*data, "url", url);
}

void FacebookGApiHandler::parseSpecificFriendsNameResponse(const Json::Value& answer,
                                                           SNSRequestState* request) {
    if (GraphRefused(answer, request))
        return;
    for (auto member = answer.begin(); member != answer.end(); ++member) {
        if (!member->isObject())
            continue;
        std::string id, name;
        if (GraphString(*member, "id", id) && GraphString(*member, "name", name))
            request->m_stringMap.emplace(id, name);
    }
    GraphFinish(request);
}

void FacebookGApiHandler::parseNameResponse(const Json::Value& answer, SNSRequestState* request) {
    if (GraphRefused(answer, request))
        return;
    const std::string name = GraphText(answer, "name");
    request->m_resultString = name;
    request->m_stringMap["name"] = name;
    request->m_stringMap["first_name"] = GraphText(answer, "first_name");
    request->m_stringMap["last_name"] = GraphText(answer, "last_name");
    GraphFinish(request);
}

void FacebookGApiHandler::parseLocaleResponse(const Json::Value& answer, SNSRequestState* request) {
    if (GraphRefused(answer, request))
        return;
    GraphString(answer, "locale", request->m_resultString);
    GraphFinish(request);
}

void FacebookGApiHandler::parseAppDetailsResponse(const Json::Value& answer,
                                                  SNSRequestState* request) {
    if (GraphRefused(answer, request))
        return;
    for (auto member = answer.begin(); member != answer.end(); ++member)
        if (member->isString())
            request->m_stringMap.emplace(member.name(), member->asString());
    GraphFinish(request);
}

void FacebookGApiHandler::parseGameRequestResponse(const Json::Value& result,
                                                   SNSRequestState* request) {
    const Json::Value* to = GraphArray(result, "to");
    if (to == nullptr)
        return;
    for (const Json::Value& recipient : *to)
        if (recipient.isString())
            request->m_stringList.push_back(recipient.asString());
}

void FacebookGApiHandler::parsePictureResponse(const Json::Value& answer,
                                               SNSRequestState* request) {
    if (GraphRefused(answer, request))
        return;
    std::string url;
    parsePictureInternal(answer, url);
    if (url.empty()) {
        request->setError(kFacebookParseError);
        return;
    }
    request->m_resultStream = SocialLibDownloadUrl(url.c_str());
    request->m_resultStream.seek(0, 0);
    GraphFinish(request);
}

void FacebookGApiHandler::parseCoverImageResponse(const Json::Value& answer,
                                                  SNSRequestState* request) {
    if (GraphRefused(answer, request))
        return;
    const Json::Value* cover = GraphObject(answer, "cover");
    std::string source;
    if (cover == nullptr || !GraphString(*cover, "source", source)) {
        request->setError(kFacebookParseError);
        return;
    }
    request->m_resultStream = SocialLibDownloadUrl(source.c_str());
    request->m_resultStream.seek(0, 0);
    GraphFinish(request);
}

void FacebookGApiHandler::parseFriendLikesResponse(const Json::Value& answer,
                                                   SNSRequestState* request) {
    const Json::Value* data = answer.isObject() ? GraphArray(answer, "data") : nullptr;
    if (data == nullptr) {
        request->setError(kFacebookParseError);
        return;
    }
    for (const Json::Value& page : *data)
        if (page.isObject())
            parseFriendLikesData(page, request);
    GraphFinish(request);
}

void FacebookGApiHandler::parseFriendLikesData(const Json::Value& page, SNSRequestState* request) {
    SNSLikeData like;
    parseFriendLikesFields(page, like);
    if (const Json::Value* cover = GraphObject(page, "cover"))
        parseFriendLikesCover(*cover, like);
    const Json::Value* canPost = GraphMember(page, "can_post");
    like.m_canPost = canPost != nullptr && GraphIsNumber(*canPost) && IntegerOf(*canPost) != 0;
    request->m_likes.push_back(like);
}

void FacebookGApiHandler::parseFriendLikesFields(const Json::Value& page, SNSLikeData& like) {
    GraphString(page, "id", like.m_id);
    GraphString(page, "name", like.m_name);
    GraphString(page, "created_time", like.m_createdTime);
    GraphString(page, "link", like.m_link);
    GraphString(page, "website", like.m_website);
    GraphString(page, "category", like.m_category);
    GraphString(page, "description", like.m_description);
    like.m_talkingAboutCount = static_cast<uint32_t>(GraphInteger(page, "talking_about_count"));
}

void FacebookGApiHandler::parseFriendLikesCover(const Json::Value& cover, SNSLikeData& like) {
    GraphString(cover, "cover_id", like.m_coverId);
    GraphString(cover, "source", like.m_coverSource);
    like.m_coverOffsetX = static_cast<uint32_t>(GraphInteger(cover, "offset_x"));
    like.m_coverOffsetY = static_cast<uint32_t>(GraphInteger(cover, "offset_y"));
}

void FacebookGApiHandler::parseGetAchievementsResponse(const Json::Value& answer,
                                                       SNSRequestState* request) {
    const Json::Value* data = answer.isObject() ? GraphArray(answer, "data") : nullptr;
    if (data == nullptr) {
        request->setError(kFacebookParseError);
        return;
    }
    for (const Json::Value& achievement : *data)
        if (achievement.isObject())
            parseGetAchievementsData(achievement, request);
    GraphFinish(request);
}

void FacebookGApiHandler::parseGetAchievementsData(const Json::Value& achievement,
                                                   SNSRequestState* request) {
    SNSAchievementData record;
    parseGetAchievementsFields(achievement, record);
    parseGetAchievementsDataFields(achievement, record);
    if (const Json::Value* likes = GraphObject(achievement, "likes"))
        record.m_likeCount = static_cast<uint32_t>(GraphInteger(*likes, "count"));
    if (const Json::Value* comments = GraphObject(achievement, "comments"))
        record.m_commentCount = static_cast<uint32_t>(GraphInteger(*comments, "count"));
    request->m_achievements.push_back(record);
}

void FacebookGApiHandler::parseGetAchievementsFields(const Json::Value& achievement,
                                                     SNSAchievementData& record) {
    record.m_id = GraphText(achievement, "id");
    if (const Json::Value* from = GraphObject(achievement, "from")) {
        record.m_fromId = GraphText(*from, "id");
        record.m_fromName = GraphText(*from, "name");
    }
    record.m_publishTime = GraphText(achievement, "publish_time");
    if (const Json::Value* application = GraphObject(achievement, "application")) {
        record.m_applicationId = GraphText(*application, "id");
        record.m_applicationName = GraphText(*application, "name");
    }
}

void FacebookGApiHandler::parseGetAchievementsDataFields(const Json::Value& achievement,
                                                         SNSAchievementData& record) {
    const Json::Value* data = GraphObject(achievement, "data");
    const Json::Value* inner = data != nullptr ? GraphObject(*data, "achievement") : nullptr;
    if (inner == nullptr)
        return;
    record.m_achievementId = GraphText(*inner, "id");
    record.m_achievementUrl = GraphText(*inner, "url");
    record.m_achievementType = GraphText(*inner, "type");
    record.m_title = GraphText(*inner, "title");
}

void FacebookGApiHandler::parseGetScoreResponse(const Json::Value& answer,
                                                SNSRequestState* request) {
    const Json::Value* data = answer.isObject() ? GraphArray(answer, "data") : nullptr;
    if (data == nullptr) {
        request->setError(kFacebookParseError);
        return;
    }
    for (const Json::Value& score : *data)
        if (score.isObject())
            parseGetScoreData(score, request);
    GraphFinish(request);
}

void FacebookGApiHandler::parseGetScoreData(const Json::Value& score, SNSRequestState* request) {
    SNSLeaderboardRowData row;
    const Json::Value* value = GraphMember(score, "score");
    row.m_score = value != nullptr && GraphIsNumber(*value) ? IntegerOf(*value) : 0;
    if (const Json::Value* user = GraphObject(score, "user")) {
        GraphString(*user, "name", row.m_userName);
        GraphString(*user, "id", row.m_userId);
    }
    if (const Json::Value* application = GraphObject(score, "application")) {
        GraphString(*application, "name", row.m_applicationName);
        GraphString(*application, "id", row.m_applicationId);
    }
    request->m_leaderboardRows.push_back(row);
}

void FacebookGApiHandler::parseLikeObjectResponse(const Json::Value&, SNSRequestState* request) {
    GraphFinish(request);
}

void FacebookGApiHandler::parsePostToWallWithoutDialogResponse(const Json::Value&,
                                                               SNSRequestState* request) {
    GraphFinish(request);
}

void FacebookGApiHandler::parsePostPhotoToWallWithoutDialogResponse(const Json::Value&,
                                                                    SNSRequestState* request) {
    GraphFinish(request);
}

void FacebookGApiHandler::parsePostOpenGraphResponse(const Json::Value&, SNSRequestState* request) {
    GraphFinish(request);
}

void FacebookGApiHandler::parseSetScoreResponse(const Json::Value&, SNSRequestState* request) {
    GraphFinish(request);
}

void FacebookGApiHandler::parseUploadVideoToWallWithoutDialogResponse(const Json::Value&,
                                                                      SNSRequestState* request) {
    GraphFinish(request);
}

}  // namespace sociallib
