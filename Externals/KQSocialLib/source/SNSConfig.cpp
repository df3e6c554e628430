// Reading "snsconfig.json": which networks the current platform's section
// lists, each kept only when a backend for it is registered and the device
// can serve it.
#include <rapidjson/document.h>

#include <cstring>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "KQSocialLib/SocialLibUtils.h"
#include "kqwebtools/json.h"

namespace sociallib {

namespace {

// The file is a few hundred bytes; anything near this is not a
// configuration.
constexpr size_t kMaxConfigBytes = 1u << 20;
constexpr int kMaxConfigDepth = 32;

const char* SectionName(int32_t platform) {
    static const char* const kSections[] = {"Win32",    "iPhone",        "AppleTV",
                                            "Android",  "WindowsPhone8", "WindowsPhone81",
                                            "Windows8", "Windows10"};
    return platform >= 0 && platform < 8 ? kSections[platform] : nullptr;
}

struct KeyRule {
    const char* key;
    int32_t network;  // -1: recognised, adds nothing
};

const KeyRule kKeyRules[] = {
    {"Test", CLIENT_SNS_TEST},
    {"Ldap", CLIENT_SNS_LDAP},
    {"Facebook", CLIENT_SNS_FACEBOOK},
    {"GameAPI", CLIENT_SNS_GAME_API},
    {"GameCenter", CLIENT_SNS_GAME_CENTER},
    {"KQLive", CLIENT_SNS_KQLIVE},
    {"Twitter", CLIENT_SNS_TWITTER},
    {"EmailPhonebook", CLIENT_SNS_EMAIL_PHONEBOOK},
    {"NumberPhonebook", CLIENT_SNS_NUMBER_PHONEBOOK},
    {"SinaWeibo", CLIENT_SNS_SINA_WEIBO},
    {"XboxLIVE", -1},
    {"Steam", -1},
    {"Msn", -1},
};

}  // namespace

bool ClientSNSInterface::parseSnsConfig(const std::string& text, int32_t platform) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::set<int32_t>& supported = s_supportedByPlatform[platform];
    supported.clear();
    // Deep texts are refused by the scan every reader of JSON shares, which
    // skips strings and comments as the readers do.
    if (text.size() > kMaxConfigBytes ||
        kqwebtools::JsonNestingDepth(text.data(), text.size(), kMaxConfigDepth) > kMaxConfigDepth)
        return false;
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject())
        return false;
    // Members are looked up by name and walked by index: RapidJSON's member
    // iterators compare ambiguously under C++20.
    if (!document.HasMember("snsConfig") || !document["snsConfig"].IsObject())
        return false;
    const rapidjson::Value& config = document["snsConfig"];
    const char* sectionName = SectionName(platform);
    if (sectionName == nullptr || !config.HasMember(sectionName) || !config[sectionName].IsObject())
        return false;
    const rapidjson::Value& section = config[sectionName];
    for (rapidjson::SizeType index = 0; index < section.MemberCount(); ++index) {
        const auto& member = section.MemberBegin()[index];
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        const KeyRule* rule = nullptr;
        for (const KeyRule& candidate : kKeyRules)
            if (key == candidate.key) {
                rule = &candidate;
                break;
            }
        if (rule == nullptr || rule->network < 0)
            continue;
        if (rule->network == CLIENT_SNS_GAME_API && platform != 3)
            continue;
        SNSBackendEntry entry;
        const bool registered = FindSNSBackend(rule->network, entry);
        // The device's own test (Game Center, mail, text messages) runs
        // once for each time the key is met.
        if (registered && entry.available && !entry.available())
            continue;
        supported.insert(rule->network);
        if (rule->network != CLIENT_SNS_SINA_WEIBO || platform != 1 || !member.value.IsObject())
            continue;
        for (const char* name : {"appID", "appSecret"}) {
            if (!member.value.HasMember(name))
                continue;
            const rapidjson::Value& value = member.value[name];
            if (!value.IsString() || value.GetStringLength() == 0)
                continue;
            if (registered && entry.configure)
                entry.configure(name, std::string(value.GetString(), value.GetStringLength()));
        }
    }
    return true;
}

}  // namespace sociallib
