// What the social networks answer about users and their activity: a user's
// free-form fields and picture, a liked page, a published achievement, a
// score row and a leaderboard. Plain records that own their texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "KQSocialLib/MemoryStream.h"

namespace sociallib {

extern const char* const SNS_USER_FIELD_NAME;
extern const char* const SNS_USER_FIELD_ID;
extern const char* const SNS_USER_FIELD_PICTURE;

class SNSUserData {
public:
    SNSUserData() = default;
    explicit SNSUserData(const std::map<std::string, std::string>& fields);
    // The flag is set even for an empty picture.
    SNSUserData(const std::map<std::string, std::string>& fields,
                const CDynamicMemoryStream& picture);

    // The field's text; for an absent field one shared empty text.
    const std::string& getField(const std::string& name) const;
    const std::string& getName() const;
    // The name up to its first blank (0x20 only); empty for an empty name
    // and for a name that begins with a blank.
    std::string getFirstName() const;

    std::map<std::string, std::string> m_fields;
    bool m_hasPicture = false;
    CDynamicMemoryStream m_picture;
};

struct SNSLikeData {
    std::string m_createdTime, m_id, m_name, m_link, m_website;
    bool m_canPost = false;
    std::string m_description, m_category, m_coverId, m_coverSource;
    uint32_t m_coverOffsetY = 0, m_coverOffsetX = 0, m_talkingAboutCount = 0;
};

struct SNSAchievementData {
    std::string m_reserved1, m_reserved2, m_reserved3;
    uint32_t m_reservedNumber = 0;
    bool m_reservedFlag1 = false, m_reservedFlag2 = false;
    std::string m_title, m_id, m_fromId, m_fromName, m_publishTime, m_applicationId,
        m_applicationName, m_achievementId, m_achievementUrl, m_achievementType;
    uint32_t m_likeCount = 0, m_commentCount = 0;
};

struct SNSLeaderboardRowData {
    std::string m_userId, m_userName;
    int64_t m_score = 0;
    int32_t m_rank = 0;
    std::string m_formattedScore;
    std::string m_applicationId, m_applicationName;
    std::string m_extra;
};

struct SNSLeaderboard {
    std::string m_identifier, m_title, m_groupIdentifier;
};

}  // namespace sociallib
