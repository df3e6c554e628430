/*
 * Loads a bundled JSON file into the caller's value, which is reset first so that a failed load
 * leaves null there, not the result of an earlier one.
 */
#include "sns_config.h"

#include <string>

#include "kqf/console.h"
#include "online_json.h"
#include "resource_file.h"

bool LoadSnsConfig(Json::Value& config) {
    config = Json::Value();
    std::string text;
    if (!ReadResourceFileToString("snsconfig.json", text)) {
        return false;
    }
    Json::Value parsed;
    if (!ParseOnlineJson(text, parsed, true) || !parsed.isObject()) {
        kqf::Console::Println("[sns] snsconfig.json is not a JSON object");
        return false;
    }
    config = std::move(parsed);
    return true;
}
