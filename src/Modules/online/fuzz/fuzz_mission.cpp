// A chapter file and a key section from any bytes, then every request the
// quest layer makes, booked into an in-memory key section. The input is the
// chapter text and the key section's text, split at the first NUL byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mission_protocol.h"
#include "online_json.h"

namespace {

// What every input starts from when its key text is no section: a wallet and
// counters at the top of what a save holds.
const Json::Value& MissionFuzzDefaultSection() {
    static const Json::Value section = [] {
        Json::Value built(Json::objectValue);
        built["_inventory"]["coins"] = 9999000;
        built["_go"]["4"] = 2147483000;
        built["_mic"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < 3; ++i)
            built["_mic"].append(2147483647);
        return built;
    }();
    return section;
}

// The result requests of every chapter pass, in the order they are sent:
// each kind with ids 0 to 9, failed then completed. Built once: every input
// sends the same ones. Two kinds of request answer the same whatever their
// id and are sent for id 0 only: a failed main mission (a reply, nothing
// booked) and a kind no chapter lists (no entry is looked up; the id is only
// kept as the last mission's).
const std::vector<Json::Value>& MissionFuzzResults() {
    static const std::vector<Json::Value> results = [] {
        std::vector<Json::Value> built;
        for (const std::string kind : {"mm", "sm", "prm", "rm", ""}) {
            for (int32_t id = 0; id < 10; ++id) {
                for (int32_t finish = 0; finish < 2; ++finish) {
                    if (id != 0 && (kind.empty() || (kind == "mm" && finish == 0)))
                        continue;
                    Json::Value params(Json::objectValue);
                    params["id"] = id;
                    params["finish"] = finish;
                    params["mission"] = kind;
                    built.push_back(std::move(params));
                }
            }
        }
        return built;
    }();
    return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string chapter = input.substr(0, split);
    const std::string keys = split == std::string::npos ? std::string() : input.substr(split + 1);
    Json::Value section;
    const bool ownSection = !ParseOnlineJson(keys, section, false) || !section.isObject();
    if (ownSection)
        section = MissionFuzzDefaultSection();
    CMission mission;
    // The store keeps the section as a document, as the save game does, and
    // changes it where it lies.
    mission.SetKeyStore({[&] { return section; }, nullptr,
                         [&](const MissionKeyStore::Change& change) { change(section); }});
    mission.SetFileReader([&](const std::string& name, std::string& bytes) {
        bytes = name == CMission::kControlFileName ? R"({"ban": 7, "recover_hp": 150})" : chapter;
        return true;
    });
    int32_t draw = 0;
    mission.SetRandom([&] { return draw++; });
    mission.SetClock([] { return int64_t{1700000000}; });
    mission.SetDailyGoalSource([] { return MissionDailyGoal{1, 4, 3, 2147483647}; });
    mission.LoadMissionFiles();
    // Without a chapter document no request is answered, whatever it asks:
    // each one reloads the section and stores it as it is, so one result
    // request a pass takes every road the full set would. Most mutated
    // chapters do not parse, and sending them all the set cost the target
    // most of its time.
    bool anyChapter = false;
    for (int32_t number = 0; number < CMission::kChapterCount; ++number)
        anyChapter = anyChapter || !mission.Chapter(number).isNull();
    const std::vector<Json::Value>& results = MissionFuzzResults();
    const size_t resultCount = anyChapter ? results.size() : 1;
    const auto ignore = [](const Json::Value&, void*) {};
    for (const char* name : {"ch0", "ch3", "ch8"}) {
        if (!section.isMember("_ca"))
            section["_ca"] = name;
        mission.SetOpcode(CMission::kOpcodeMissionList);
        mission.HandleRequest(Json::Value(), ignore, nullptr);
        for (size_t i = 0; i < resultCount; ++i) {
            mission.SetOpcode(CMission::kOpcodeMissionResult);
            mission.HandleRequest(results[i], ignore, nullptr);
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
