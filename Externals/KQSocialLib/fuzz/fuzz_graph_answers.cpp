// The Graph API's answers as every parser reads them: any bytes that parse
// as JSON end the request as answered or as failed with its text, a failed
// request carries no partial results, and nothing crashes. Pictures are not
// fetched (the users' parser is run without them; the own picture and cover
// parsers only with answers that name no fetchable URL).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KQSocialLib/FacebookGApiHandler.h"
#include "kqwebtools/json.h"

namespace {

using Parser = void (*)(const Json::Value&, sociallib::SNSRequestState*);

bool NamesAUrl(const std::string& text) {
    return text.find("http") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using sociallib::FacebookGApiHandler;
    Json::Value answer;
    if (kqwebtools::ParseJson(reinterpret_cast<const char*>(data), size, answer) != 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Parser parsers[] = {
        &FacebookGApiHandler::parseFriendsIdResponse,
        &FacebookGApiHandler::parseFriendsDataResponse,
        &FacebookGApiHandler::parseSpecificFriendsDataResponse,
        &FacebookGApiHandler::parseSpecificFriendsNameResponse,
        &FacebookGApiHandler::parseNameResponse,
        &FacebookGApiHandler::parseFriendLikesResponse,
        &FacebookGApiHandler::parseGetAchievementsResponse,
        &FacebookGApiHandler::parseGetScoreResponse,
        &FacebookGApiHandler::parseAppDetailsResponse,
        &FacebookGApiHandler::parseLocaleResponse,
        &FacebookGApiHandler::parseSetScoreResponse,
    };
    for (Parser parser : parsers) {
        sociallib::SNSRequestState request(sociallib::CLIENT_SNS_FACEBOOK, nullptr,
                                           sociallib::SNS_REQUEST_TYPE_FRIENDS,
                                           sociallib::SNS_RESPONSE_NONE,
                                           sociallib::SNS_REQUEST_STATE_RUNNING);
        parser(answer, &request);
        if (request.m_state == sociallib::SNS_REQUEST_STATE_ERROR) {
            if (request.m_resultString != sociallib::kFacebookParseError ||
                !request.m_stringList.empty() || !request.m_stringMap.empty() ||
                !request.m_userData.empty() || !request.m_likes.empty() ||
                !request.m_achievements.empty() || !request.m_leaderboardRows.empty())
                std::abort();
        } else if (request.m_state != sociallib::SNS_REQUEST_STATE_DONE) {
            std::abort();
        }
    }
    if (!NamesAUrl(text)) {
        for (Parser parser : {&FacebookGApiHandler::parsePictureResponse,
                              &FacebookGApiHandler::parseCoverImageResponse}) {
            sociallib::SNSRequestState request(sociallib::CLIENT_SNS_FACEBOOK, nullptr,
                                               sociallib::SNS_REQUEST_TYPE_AVATAR,
                                               sociallib::SNS_RESPONSE_NONE,
                                               sociallib::SNS_REQUEST_STATE_RUNNING);
            parser(answer, &request);
        }
    }
    sociallib::SNSRequestState dialog(sociallib::CLIENT_SNS_FACEBOOK, nullptr,
                                      sociallib::SNS_REQUEST_TYPE_GAME_REQUEST,
                                      sociallib::SNS_RESPONSE_NONE,
                                      sociallib::SNS_REQUEST_STATE_RUNNING);
    FacebookGApiHandler::parseGameRequestResponse(answer, &dialog);
    if (dialog.m_state != sociallib::SNS_REQUEST_STATE_RUNNING)
        std::abort();
    return 0;
}
