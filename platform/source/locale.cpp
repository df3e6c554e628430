/*
 * Builds the user's locale from settings, with the environment and then fixed defaults behind
 * them. The environment gives a language and perhaps a country, which serve as fallbacks for the
 * settings lookup; the currency symbol and separators do not follow the country. The preferred
 * languages have their own setting and fall back to the current locale's language.
 */
#include "platform/locale.h"

#include <cstdlib>

#include "platform/settings.h"

namespace platform {
namespace {

// Splits "ll_CC.charset@modifier" into its language and country; false for the
// C and POSIX locales and anything that does not look like a locale name.
bool FromEnvironment(std::string& language, std::string& country) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C
        // returns false even if LANG names a usable locale.
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string text(value);
        size_t end = text.find_first_of(".@");
        if (end != std::string::npos) {
            text.resize(end);
        }
        size_t underscore = text.find('_');
        // By now de_DE.UTF-8 is cut to de_DE, which gives de here and DE below. Without an
        // underscore, substr takes the whole text.
        std::string lang = text.substr(0, underscore);
        if (lang.size() < 2 || lang.size() > 3 || lang == "C" || lang == "POSIX") {
            return false;
        }
        for (char c : lang) {
            if (c < 'a' || c > 'z') {
                return false;
            }
        }
        language = lang;
        country = underscore == std::string::npos ? std::string() : text.substr(underscore + 1);
        return true;
    }
    return false;
}

}  // namespace

Locale CurrentLocale() {
    std::string language = "en";
    std::string country = "US";
    std::string envLanguage;
    std::string envCountry;
    if (FromEnvironment(envLanguage, envCountry)) {
        language = envLanguage;
        // A language without a country keeps the default, so LANG=fr gives fr with US.
        if (!envCountry.empty()) {
            country = envCountry;
        }
    }
    Locale locale;
    locale.languageCode = GetSetting("locale.language", language);
    locale.countryCode = GetSetting("locale.country", country);
    locale.currencySymbol = GetSetting("locale.currency", "$");
    locale.groupingSeparator = GetSetting("locale.grouping", ",");
    locale.decimalSeparator = GetSetting("locale.decimal", ".");
    return locale;
}

std::vector<std::string> PreferredLanguages() {
    // "locale.preferredLanguages" lists them (separated by spaces or commas),
    // as the user ordered them in the device's settings.
    std::vector<std::string> languages;
    std::string text = GetSetting("locale.preferredLanguages", "");
    std::string current;
    // The added comma flushes the last entry, and runs of separators add nothing: "de, fr" gives
    // de and fr.
    for (char c : text + ",") {
        if (c == ',' || c == ' ') {
            if (!current.empty())
                languages.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (languages.empty())
        languages.push_back(CurrentLocale().languageCode);
    return languages;
}

}  // namespace platform
