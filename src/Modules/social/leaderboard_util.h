// The leaderboard screen's private helpers: its texts and the typed reads
// of server answers, which never assert on a value of another type.
#pragma once

#include <json/value.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "leaderboard_menu.h"
#include "text_manager.h"

namespace leaderboard {

inline const char* UiText(const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id) : nullptr;
    return text != nullptr ? text : id;
}

inline std::string ShopText(const std::string& id) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("SHOP", id.c_str()) : nullptr;
    return text != nullptr ? text : id;
}

// A time left from a server's event end, in seconds, held to a hundred
// years either way: its milliseconds then always fit in 64 bits.
inline constexpr int64_t kCountdownLimitSeconds = int64_t{100} * 366 * 86400;

inline int64_t CountdownMs(int64_t seconds) {
    if (seconds > kCountdownLimitSeconds)
        seconds = kCountdownLimitSeconds;
    if (seconds < -kCountdownLimitSeconds)
        seconds = -kCountdownLimitSeconds;
    return seconds * 1000;
}

inline int32_t Language() {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetLanguage() : 0;
}

// The language's separators, no decimals, at most 31 characters.
inline std::string FormatCount(double value) {
    char buffer[32] = {};
    const CTextManager* texts = CTextManager::GetInstance();
    if (texts == nullptr ||
        texts->FormatNumber(buffer, sizeof(buffer), 0, static_cast<float>(value)) == 0) {
        std::snprintf(buffer, sizeof(buffer), "%.0f", value);
    }
    return buffer;
}

// A server's number as a 32-bit integer: out-of-range values saturate,
// anything that is not a number reads 0.
inline int32_t IntOf(const Json::Value& value) {
    if (value.isInt()) {
        return value.asInt();
    }
    if (value.isInt64()) {
        return value.asInt64() < 0 ? INT32_MIN : INT32_MAX;
    }
    if (value.isUInt64()) {
        return INT32_MAX;
    }
    if (value.isDouble()) {
        const double d = value.asDouble();
        if (!std::isfinite(d)) {
            return 0;
        }
        return d >= INT32_MAX ? INT32_MAX : d <= INT32_MIN ? INT32_MIN : static_cast<int32_t>(d);
    }
    return 0;
}

inline std::string TextOf(const Json::Value& value) {
    if (value.isString()) {
        return value.asString();
    }
    if (value.isIntegral() || value.isDouble()) {
        return std::to_string(IntOf(value));
    }
    return {};
}

inline const Json::Value& ElementOf(const Json::Value& array, Json::ArrayIndex i) {
    static const Json::Value null;
    return array.isArray() && i < array.size() ? array[i] : null;
}

// The members of a key-to-count object whose count is above 0, in key
// order.
inline void AppendRewards(const Json::Value& object,
                          std::vector<CLeaderBoardMenu::RewardEntry>& out) {
    if (!object.isObject()) {
        return;
    }
    for (const std::string& key : object.getMemberNames()) {
        const int32_t count = IntOf(object[key]);
        if (count > 0) {
            out.push_back({key, count});
        }
    }
}

}  // namespace leaderboard
