// A quest world that records what quests ask of it, the settings quests
// read, and definition records built in code.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "param_group_set.h"
#include "quest.h"
#include "quest_manager.h"
#include "settings_manager.h"

// Tests seed the plain fields such as objects, texts, hero and revives, run a manager or quest,
// then read the recorded calls back. Calls are appended and nothing is cleared, so sizes add up
// over a test: a second defeat that respawns nobody leaves respawns at size 1.
struct FakeQuestWorld : IQuestWorld {
    struct Line {
        std::string text;
        int32_t mode = 0;
        int32_t ms = 0;
    };
    struct Place {
        float x = 0, y = 0, z = 0;
        // A place put into objects exists by default, while an id without an entry reports traits
        // 0, so a missing object needs no setup.
        int32_t traits = kObjectExists;
    };
    bool HeroPosition(float& x, float& y, float& z) override {
        x = hero[0];
        y = hero[1];
        z = hero[2];
        return true;
    }
    bool ObjectPosition(int32_t id, float& x, float& y, float& z) override {
        auto found = objects.find(id);
        // For an unknown id x, y and z stay as the caller had them, so they count only when the
        // result is true.
        if (found == objects.end()) {
            return false;
        }
        x = found->second.x;
        y = found->second.y;
        z = found->second.z;
        return true;
    }
    int32_t ObjectTraits(int32_t id) override {
        auto found = objects.find(id);
        return found != objects.end() ? found->second.traits : 0;
    }
    // This map holds the last state per id, whereas flagged keeps the order and the repeats.
    void SetMarkerEffect(int32_t id, bool shown) override { markerShown[id] = shown; }
    void FlagMissionObject(int32_t id) override { flagged.push_back(id); }
    void MissionObjectsChanged() override { ++changes; }
    void ShowMissionText(const std::string& text, int32_t mode, int32_t ms) override {
        lines.push_back({text, mode, ms});
    }
    const char* LocalisedText(const std::string& section, const std::string& id) override {
        // The key joins section and id with a slash, as in "UI/UI_Daily_POPUP". The pointer
        // returned belongs to the string in texts, so it holds only until that entry is changed or
        // erased; an unseeded text gives null.
        auto found = texts.find(section + "/" + id);
        return found != texts.end() ? found->second.c_str() : nullptr;
    }

    int32_t OwnedItemCount(const std::string& item) override {
        return item == "Nano_Structure" ? revives : 0;
    }
    void OpenRevivePopup(int32_t ms, int32_t owned) override { popups.push_back({ms, owned}); }
    void RespawnHero(int32_t fadeMs, float share) override { respawns.push_back({fadeMs, share}); }
    void HealHero(float share) override { heals.push_back(share); }

    int32_t revives = 0;
    std::vector<std::pair<int32_t, int32_t>> popups;
    std::vector<std::pair<int32_t, float>> respawns;
    std::vector<float> heals;
    float hero[3] = {0, 0, 0};
    std::map<int32_t, Place> objects;
    std::map<int32_t, bool> markerShown;
    std::vector<int32_t> flagged;
    int32_t changes = 0;
    std::vector<Line> lines;
    std::map<std::string, std::string> texts;
};

// The settings tables the quests read, with the demo's values.
inline void AdoptQuestSettings(CSettingsManager& settings,
                               const std::map<std::string, int32_t>& serverIds) {
    auto config = std::make_unique<CParamGroupSet>();
    CParamBlock& arg = config->GetOrCreateGroup("QuestArg");
    arg.SetInt(FixedString128("TalkDis"), 300);
    arg.SetInt(FixedString128("LennoxHaleChaseMinDis"), 500);
    arg.SetInt(FixedString128("LennoxHaleChaseMaxDis"), 3000);
    arg.SetInt(FixedString128("ShowMission3DEffectDis"), 1000);
    arg.SetInt(FixedString128("BriefingShowTime"), 2500);
    settings.AdoptTable("QuestConfig", std::move(config));
    auto ids = std::make_unique<CParamGroupSet>();
    CParamBlock& list = ids->GetOrCreateGroup("ID_LIST");
    // A quest name left out of serverIds gets no entry, and the manager then reports server id 0
    // for it.
    for (const auto& [name, id] : serverIds) {
        list.SetInt(FixedString128(name.c_str()), id);
    }
    settings.AdoptTable("TransportMissionServerAndClientID", std::move(ids));
}

// Objectives with the same group form one step: with "A" and "B" both in group 4 the two are
// current together, while one left at -1 after them waits its turn.
inline CLevelQuestEntry MakeObjective(const std::string& name, int32_t target, int32_t group = -1,
                                      const std::string& textId = "") {
    CLevelQuestEntry entry;
    entry.objectiveName = name;
    entry.textId = textId;
    entry.targetCount = target;
    entry.stepGroup = group;
    return entry;
}

// The kind is passed on unchecked, so a test can build a record of a kind the manager refuses to
// file, such as 3 or 9.
inline CLevelQuestRecord MakeQuestRecord(const std::string& name, int32_t kind,
                                         std::vector<CLevelQuestEntry> objectives = {}) {
    CLevelQuestRecord record;
    record.name = name;
    record.textSection = "QUEST_" + name;
    record.failureTextId = "fail";
    record.countdownStart = 60000;
    record.despawnDistance = 8000;
    record.percentage = 100;
    record.kind = kind;
    record.objectiveLinking = 1;
    record.objectives = std::move(objectives);
    return record;
}
