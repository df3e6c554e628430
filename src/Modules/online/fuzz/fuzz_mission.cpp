// A chapter file and a key section from any bytes, then every request the
// quest layer makes, booked into an in-memory key section. The input is the
// chapter text and the key section's text, split at the first NUL byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mission_protocol.h"
#include "online_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string chapter = input.substr(0, split);
    const std::string keys = split == std::string::npos ? std::string() : input.substr(split + 1);
    Json::Value section;
    const bool ownSection = !ParseOnlineJson(keys, section, false) || !section.isObject();
    if (ownSection) {
        section = Json::Value(Json::objectValue);
        section["_inventory"]["coins"] = 9999000;
        section["_go"]["4"] = 2147483000;
        section["_mic"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < 3; ++i)
            section["_mic"].append(2147483647);
    }
    CMission mission;
    // The store keeps the document it is handed, as the save game does.
    mission.SetKeyStore({[&] { return section; }, [&](Json::Value v) { section = std::move(v); }});
    mission.SetFileReader([&](const std::string& name, std::string& bytes) {
        bytes = name == CMission::kControlFileName ? R"({"ban": 7, "recover_hp": 150})" : chapter;
        return true;
    });
    int32_t draw = 0;
    mission.SetRandom([&] { return draw++; });
    mission.SetClock([] { return int64_t{1700000000}; });
    mission.SetDailyGoalSource([] { return MissionDailyGoal{1, 4, 3, 2147483647}; });
    mission.LoadMissionFiles();
    const auto ignore = [](const Json::Value&, void*) {};
    for (const char* name : {"ch0", "ch3", "ch8"}) {
        if (!section.isMember("_ca"))
            section["_ca"] = name;
        mission.SetOpcode(CMission::kOpcodeMissionList);
        mission.HandleRequest(Json::Value(), ignore, nullptr);
        for (const char* kind : {"mm", "sm", "prm", "rm", ""}) {
            for (int32_t id = 0; id < 10; ++id) {
                for (int32_t finish = 0; finish < 2; ++finish) {
                    Json::Value params(Json::objectValue);
                    params["id"] = id;
                    params["finish"] = finish;
                    params["mission"] = kind;
                    mission.SetOpcode(CMission::kOpcodeMissionResult);
                    mission.HandleRequest(params, ignore, nullptr);
                }
            }
        }
        section["_ca"] = name;
    }
    mission.GetApprovalStatus(ignore, nullptr);
    mission.ClaimApprovalReward(ignore, nullptr);
    // Whatever the chapter says, a wallet that started within what a save
    // holds stays there.
    const Json::Value& coins = section["_inventory"]["coins"];
    if (ownSection &&
        (!coins.isInt64() || coins.asInt64() < 0 || coins.asInt64() > CMission::kCashLimit))
        __builtin_trap();
    return 0;
}
