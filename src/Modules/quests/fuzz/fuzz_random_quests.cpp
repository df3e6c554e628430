// The random-quest pool from outside bytes: the first byte picks the
// definition file ("RandomQuestConStructConfig.bin"), the settings' id lists
// ("," places and "|" way points) or a "strID" dialogue line id. The pool's
// first quests are then offered and set up in a world where every place
// stands.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mem_stream.h"
#include "quest_manager.h"
#include "quest_routes.h"
#include "random_quest.h"
#include "random_quest_generator.h"
#include "settings_manager.h"

namespace {

// Every place stands somewhere and every object exists: what the quests'
// set-ups need to run to their end.
class CFuzzQuestWorld final : public IQuestWorld {
public:
    bool HeroPosition(float& x, float& y, float& z) override {
        x = y = z = 0.0f;
        return true;
    }
    bool ObjectPosition(int32_t id, float& x, float& y, float& z) override {
        x = static_cast<float>(id % 1000) * 10.0f;
        y = 100.0f;
        z = 0.0f;
        return true;
    }
    int32_t ObjectTraits(int32_t) override { return kObjectExists; }
    void SetMarkerEffect(int32_t, bool) override {}
    void FlagMissionObject(int32_t) override {}
    void MissionObjectsChanged() override {}
    void ShowMissionText(const std::string&, int32_t, int32_t) override {}
    const char* LocalisedText(const std::string&, const std::string&) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static CSettingsManager settings;
    const uint8_t selector = data[0] % 3;
    if (selector == 0) {
        // A manager per input: a record replacing another frees the earlier.
        CQuestManager manager;
        std::vector<uint8_t> bytes(data + 1, data + size);
        MemStream in(bytes);
        manager.RandomQuests().LoadRandomQuests(in, "fuzz");
        for (const std::string& name : manager.RandomQuests().pool) {
            if (CRandomQuest* quest = manager.RandomQuests().FindRandomQuest(name)) {
                (void)quest->candidatePlaces.size();
            }
        }
        // A few of the quests offered and set up, as the city offers them:
        // one whose objectives are all set up with nothing to do must
        // finish, not wait for ever.
        CFuzzQuestWorld world;
        manager.SetWorld(&world);
        const std::vector<std::string> names(manager.RandomQuests().pool.begin(),
                                             manager.RandomQuests().pool.end());
        for (size_t i = 0; i < names.size() && i < 4; ++i) {
            CRandomQuest* quest = manager.RandomQuests().FindRandomQuest(names[i]);
            if (quest == nullptr || quest->Objectives().empty() ||
                !manager.RandomQuests().Activate(*quest)) {
                continue;
            }
            // A camp or a sniper group set up with no count parameter or no
            // usable enemy types has nothing to do.
            bool done = true;
            for (const auto& objective : quest->Objectives()) {
                const std::string kind = objective->name.c_str();
                done = done && (kind == "DefeatCampEnemy" || kind == "SniperAttack2") &&
                       objective->IsComplete();
            }
            if (done && !quest->IsFinished()) {
                __builtin_trap();
            }
        }
        manager.SetWorld(nullptr);
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (selector == 1) {
        (void)ParseIdList(text).size();
        (void)ParseWayPointIds(text).size();
        return 0;
    }
    DialogueLine line;
    ParseDialogueLineId(text, data[0] % 24, line);
    return 0;
}
