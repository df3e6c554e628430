// A mission script from any bytes, then the requests the quest layer makes,
// booked into an in-memory key section.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mission_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value section(Json::objectValue);
    // The section starts with a balance and a counter close to their tops: 2147483000 is 647 below
    // the largest 32-bit integer, so adding 648 or more would leave that range.
    section["_ca"] = "ch0";
    section["_inventory"]["coins"] = 9999000;
    section["_go"]["4"] = 2147483000;
    CMission mission;
    // Reading hands out a copy and storing replaces the section, so what one request books is what
    // the next one reads.
    mission.SetKeyStore({[&] { return section; }, [&](const Json::Value& v) { section = v; }});
    if (!mission.LoadMissionScript(text, "fuzz")) {
        return 0;
    }
    const auto ignore = [](const Json::Value&, void*) {};
    for (const std::string& chapter : {"ch0", "ch1"}) {
        section["_ca"] = chapter;
        mission.SetOpcode(CMission::kOpcodeMissionList);
        mission.HandleRequest(Json::Value(), ignore, nullptr);
        // Each chapter gets 4 kinds, 4 ids and 2 finish values, 32 results in all, the failed one
        // ahead of the completed one.
        for (const char* kind : {"mm", "sm", "prm", "rm"}) {
            for (int32_t id = 0; id < 4; ++id) {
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
    }
    mission.GetApprovalStatus(ignore, nullptr);
    mission.ClaimApprovalReward(ignore, nullptr);
    // The second claim runs on the section the first one left.
    mission.ClaimApprovalReward(ignore, nullptr);
    // Whatever the script says, the wallet stays within what the save holds.
    const Json::Value& coins = section["_inventory"]["coins"];
    // The type is tested first because asInt throws on a value it cannot convert.
    if (!coins.isInt() || coins.asInt() < 0 || coins.asInt() > CMission::kCashLimit) {
        __builtin_trap();
    }
    return 0;
}
