// The arena's five tables from arbitrary bytes: the first bytes pick the
// story chapter and where the input is cut into the five files, which then
// go through the manager's loader; every lookup a match makes is asked of
// what was read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arena_world.h"
#include "game_random.h"
#include "ruckvane_manager.h"

namespace {

class CFuzzTablesWorld final : public IArenaWorld {
public:
    std::string_view files[5];
    int32_t chapter = 0;

    bool LoadTable(const char* fileName, CCsvTable& table) override {
        static const char* const kNames[] = {kRuckvaneDifficultyFile, kRuckvaneUnlockFile,
                                             kRuckvaneEnemyFile, kRuckvaneBossFile,
                                             kRuckvaneSpecialFile};
        for (int i = 0; i < 5; ++i) {
            if (std::string_view(fileName) == kNames[i]) {
                table.Parse(files[i]);
                return true;
            }
        }
        return false;
    }
    int32_t StoryChapter() override { return chapter; }
    int32_t CreateObject(int32_t typeId) override { return typeId == 0 ? 0 : ++mNext; }
    bool ObjectExists(int32_t id) override { return id > 0; }
    int32_t ObjectScoreValue(int32_t id) override { return id * 977; }

private:
    int32_t mNext = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    // The tables' text parser has a target of its own for large sizes;
    // what the arena reads from tables shows within 128 KB, and bytes past
    // that would only make every run slower.
    size = std::min<size_t>(size, size_t{1} << 17);
    CFuzzTablesWorld world;
    // A wide range of chapters reaches columns the tables do not have.
    world.chapter = static_cast<int8_t>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);
    // Four cut points, each a share of the rest.
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        size_t end = i == 4 ? text.size() : start + (text.size() - start) * data[1 + i] / 255;
        world.files[i] = text.substr(start, end - start);
        start = end;
    }
    SeedGameRand(data[1]);
    CRuckvaneManager manager(&world);
    // The match reads the tables (as the game's start of a match does):
    // each file of the input is parsed once, then asked what a match asks.
    manager.StartMatch();
    // A match runs only on tables that unlock something to fight.
    const bool fight = std::any_of(manager.Pools().enemies.begin(), manager.Pools().enemies.end(),
                                   [](const RuckvaneEnemyTemplate& e) { return e.typeId != 0; }) ||
                       !manager.Pools().bosses.empty();
    if (manager.IsActive() && !fight) {
        __builtin_trap();
    }
    size_t total = manager.Pools().enemies.size() + manager.Pools().bosses.size();
    int32_t anchor = 0;
    total += static_cast<size_t>(manager.PickSite(anchor) & 1);
    for (int32_t cycle : {0, 1, 15, 16, 1000000, INT32_MAX}) {
        for (int32_t level : {-1, 1, 2, 5, INT32_MAX}) {
            total += static_cast<size_t>(manager.GetDifficultyValue(cycle, level, 3) & 1);
            total += static_cast<size_t>(manager.GetSpecialControl(cycle, level).guestCode);
            total += static_cast<size_t>(manager.GetBossForLevel(level).typeId & 1);
        }
    }
    for (int32_t d : {0, 120, -120, INT32_MAX, INT32_MIN}) {
        total += manager.BuildWave(d, 100).size();
    }
    // A short match on what was read: a few frames, the first wave killed.
    for (int n = 0; n < 40; ++n) {
        manager.Update(1000);
        const std::vector<int32_t> wave = manager.Director().WaveEnemies();
        for (int32_t id : wave) {
            manager.OnEnemyKilled(id);
        }
    }
    manager.EndMatch();
    return total == SIZE_MAX ? 1 : 0;
}
