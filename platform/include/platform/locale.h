// The user's locale. A headless host has only its LANG variable, so the
// country and language come from the settings "locale.country" and
// "locale.language" when set, else from LANG ("de_AT.UTF-8" gives "AT" and
// "de"), else "US" and "en"; the number symbols come from "locale.currency"
// ("$"), "locale.grouping" (",") and "locale.decimal" (".").
#pragma once

#include <string>
#include <vector>

namespace platform {

struct Locale {
    std::string countryCode;
    std::string languageCode;
    std::string currencySymbol;
    std::string groupingSeparator;
    std::string decimalSeparator;
};

Locale CurrentLocale();
// The user's languages in order of preference ("locale.preferredLanguages",
// else the locale's language); never empty.
std::vector<std::string> PreferredLanguages();

}  // namespace platform
