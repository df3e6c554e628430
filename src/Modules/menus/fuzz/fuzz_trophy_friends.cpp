// Hands the friends' trophy levels any JSON a server could answer, parsed
// as the online session parses its answers: members that are no arrays,
// arrays of other values, names past "t84".
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "online_json.h"
#include "trophy_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json::Value value;
    if (!ParseOnlineJson(std::string(reinterpret_cast<const char*>(data), size), value, false,
                         false)) {
        return 0;
    }
    const int32_t points = CTrophyManager::ComputeFriendPoints(value, nullptr);
    // 80 points a trophy at most.
    if (points < 0 || points > CTrophyManager::kTrophyCount * 80) {
        __builtin_trap();
    }
    return 0;
}
