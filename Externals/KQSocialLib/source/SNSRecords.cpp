/*
 * Holds a user's fields by name, with an optional picture; the name getters all go through
 * getField, which answers an empty text for a missing field.
 */
#include "KQSocialLib/SNSRecords.h"

namespace sociallib {

const char* const SNS_USER_FIELD_NAME = "name";
const char* const SNS_USER_FIELD_ID = "id";
const char* const SNS_USER_FIELD_PICTURE = "picture";

SNSUserData::SNSUserData(const std::map<std::string, std::string>& fields) : m_fields(fields) {}

SNSUserData::SNSUserData(const std::map<std::string, std::string>& fields,
                         const CDynamicMemoryStream& picture)
    : m_fields(fields), m_hasPicture(true), m_picture(picture) {}

const std::string& SNSUserData::getField(const std::string& name) const {
    // Never freed, so the returned reference stays valid even during shutdown.
    static const std::string* const kEmpty = new std::string();
    auto found = m_fields.find(name);
    return found == m_fields.end() ? *kEmpty : found->second;
}

const std::string& SNSUserData::getName() const {
    return getField(SNS_USER_FIELD_NAME);
}

std::string SNSUserData::getFirstName() const {
    const std::string& name = getName();
    // "Ann Lee" gives "Ann"; without a blank the whole name is returned.
    return name.substr(0, name.find(' '));
}

}  // namespace sociallib
