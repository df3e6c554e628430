// Turns the answer of a Facebook Graph API request into the results of the
// social library's request. Stateless: every operation takes the parsed
// answer and the request it belongs to, copies what the game needs into the
// request and ends it (done, or failed with "Error while parsing"). Shape
// checks come before any write, so a failed request carries no partial
// results. Pictures are fetched at once, one after another, and stored as
// bytes.
#pragma once

#include <json/value.h>

#include <string>

#include "KQSocialLib/SNSRequestState.h"

namespace sociallib {

inline constexpr const char* kFacebookParseError = "Error while parsing";

class FacebookGApiHandler {
public:
    FacebookGApiHandler() = delete;

    static void parseFriendsIdResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseFriendsDataResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseSpecificFriendsDataResponse(const Json::Value& answer,
                                                 SNSRequestState* request);
    static void parseSpecificFriendsNameResponse(const Json::Value& answer,
                                                 SNSRequestState* request);
    static void parseNameResponse(const Json::Value& answer, SNSRequestState* request);
    static void parsePictureResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseCoverImageResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseFriendLikesResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseGetAchievementsResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseGetScoreResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseAppDetailsResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseLocaleResponse(const Json::Value& answer, SNSRequestState* request);
    // Collects the recipients of a game-request dialog; never ends the
    // request and never fails (the caller ends it).
    static void parseGameRequestResponse(const Json::Value& result, SNSRequestState* request);
    // Answers whose content is not kept: they only end the request.
    static void parseLikeObjectResponse(const Json::Value& answer, SNSRequestState* request);
    static void parsePostToWallWithoutDialogResponse(const Json::Value& answer,
                                                     SNSRequestState* request);
    static void parsePostPhotoToWallWithoutDialogResponse(const Json::Value& answer,
                                                          SNSRequestState* request);
    static void parsePostOpenGraphResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseSetScoreResponse(const Json::Value& answer, SNSRequestState* request);
    static void parseUploadVideoToWallWithoutDialogResponse(const Json::Value& answer,
                                                            SNSRequestState* request);

    // The number as a 32-bit signed integer the way the answers are read:
    // true and false count as 1 and 0, a fraction is dropped, a value past
    // the 32-bit range keeps its low 32 bits (an integer) or the nearest
    // bound (a real); anything that is not a number is absent (0).
    static int32_t IntegerOf(const Json::Value& value);

private:
    static void parseUserData(const Json::Value& answer, SNSRequestState* request);
    static void parseUserDataFields(const Json::Value& user, SNSRequestState* request);
    static void parsePictureInternal(const Json::Value& object, std::string& url);
    static void parseFriendLikesData(const Json::Value& page, SNSRequestState* request);
    static void parseFriendLikesFields(const Json::Value& page, SNSLikeData& like);
    static void parseFriendLikesCover(const Json::Value& cover, SNSLikeData& like);
    static void parseGetAchievementsData(const Json::Value& achievement, SNSRequestState* request);
    static void parseGetAchievementsFields(const Json::Value& achievement,
                                           SNSAchievementData& record);
    static void parseGetAchievementsDataFields(const Json::Value& achievement,
                                               SNSAchievementData& record);
    static void parseGetScoreData(const Json::Value& score, SNSRequestState* request);
};

}  // namespace sociallib
