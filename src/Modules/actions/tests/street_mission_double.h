// A street mission as the graphs see it, and a quest catalogue that keeps
// such missions beside its plain quests, for the worlds of the behaviour
// tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quest_service.h"

// Serves plain fields, which a test can set directly, through the street mission interface, so one
// object is both the quest state and the mission that StreetMission() returns. The catalogue below
// keeps such objects in a map by name. Its lookups by name try that map first and fall back to the
// base service, while its queries about running quests combine both sources. A name counts as a
// mission only once it has an entry in the map, which Mission() creates.
struct StreetMissionDouble : QuestState, IStreetMission {
    IStreetMission* StreetMission() override { return this; }
    const IStreetMission* StreetMission() const override { return this; }
    int32_t StartPlace() const override { return startPlace; }
    int32_t DialogueVariant() const override { return dialogueVariant; }
    int32_t QuestNumber() const override { return questNumber; }
    bool DefinitionFlag() const override { return definitionFlag; }
    const std::vector<int32_t>& SpawnedIds() const override { return spawnedIds; }
    // A code without an entry yields -1, and asking for it adds nothing to the map.
    int32_t GetObjectCode(int32_t code) const override {
        auto found = objectCodes.find(code);
        return found != objectCodes.end() ? found->second : -1;
    }
    void SetObjectCode(int32_t code, int32_t objectId) override { objectCodes[code] = objectId; }
    void ClearObjectCodes() override { objectCodes.clear(); }

    int32_t startPlace = -1;
    int32_t dialogueVariant = 1;
    int32_t questNumber = 1;
    bool definitionFlag = false;
    std::vector<int32_t> spawnedIds;
    std::map<int32_t, int32_t> objectCodes;
};

// A name made a street mission is found as that mission from then on; the
// plain quest of the name, if any, is no longer found.
class StreetMissionQuests : public CQuestService {
public:
    // A second call with the same name returns the same mission with its other fields kept, but
    // sets isRandom to true again. The reference stays valid while more missions are added,
    // because std::map does not move its elements.
    StreetMissionDouble& Mission(const std::string& name) {
        StreetMissionDouble& mission = missions[name];
        mission.name = name;
        mission.isRandom = true;
        return mission;
    }
    QuestState* FindQuest(const std::string& name) override {
        auto found = missions.find(name);
        return found != missions.end() ? &found->second : CQuestService::FindQuest(name);
    }
    QuestState* GetQuest(const std::string& name) override {
        auto found = missions.find(name);
        return found != missions.end() ? &found->second : CQuestService::GetQuest(name);
    }
    bool IsRandomQuest(const std::string& name) const override {
        auto found = missions.find(name);
        return found != missions.end() ? found->second.isRandom : CQuestService::IsRandomQuest(name);
    }
    int32_t GetQuestTargetId(const std::string& name) const override {
        auto found = missions.find(name);
        return found != missions.end() ? found->second.targetId
                                        : CQuestService::GetQuestTargetId(name);
    }
    // The local index is used as the object code, so an index never set on the mission gives -1.
    int32_t GetLocalObjectId(const std::string& name, int32_t localIndex) const override {
        auto found = missions.find(name);
        return found != missions.end() ? found->second.GetObjectCode(localIndex)
                                        : CQuestService::GetLocalObjectId(name, localIndex);
    }

    // The running quests of both kinds, first name first.
    QuestState* GetRunningQuest() override {
        QuestState* plain = CQuestService::GetRunningQuest();
        // The map is sorted by name, so the first running mission has the smallest name and is the
        // only one to compare with the plain quest. With plain "B" and running missions "C" and
        // "D", "B" is returned; on equal names the mission wins.
        for (auto& [name, mission] : missions) {
            if (mission.running) {
                return plain != nullptr && plain->name < name ? plain : &mission;
            }
        }
        return plain;
    }
    bool IsAnyQuestRunning() override { return GetRunningQuest() != nullptr; }
    uint32_t GetRunningQuestBits() override {
        uint32_t bits = CQuestService::GetRunningQuestBits();
        for (const auto& [name, mission] : missions) {
            // Bits are united: 1 from the base and 4 from a running mission give 5.
            bits |= mission.running ? mission.stateBits : 0u;
        }
        return bits;
    }
    bool GetAbilityMasks(uint32_t& forbidden, uint32_t& forced) override {
        bool any = CQuestService::GetAbilityMasks(forbidden, forced);
        for (const auto& [name, mission] : missions) {
            if (mission.running) {
                // A running mission makes the result true even when both its masks are zero.
                any = true;
                forbidden |= mission.forbiddenAbilities;
                forced |= mission.forcedAbilities;
            }
        }
        return any;
    }

    std::map<std::string, StreetMissionDouble> missions;
};
