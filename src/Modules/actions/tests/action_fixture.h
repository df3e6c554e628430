// An object world with recording services (quests included) in which node
// actions run through the objects' own ExecuteAction, as graphs call it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game_object.h"
#include "object_actions.h"
#include "object_doubles.h"
#include "object_manager.h"
#include "progress_service.h"
#include "quest_service.h"
#include "street_mission_double.h"

// A type id the factory does not know: a plain object kept in the grid.
inline constexpr int32_t kPlainType = 99001;

// Records the commands posted to the in-game HUD menu.
class RecordingMenus : public IMenuService {
public:
    explicit RecordingMenus(TestLog& log) : log(log) {}
    void SetPendingCommand(int32_t command) override {
        log.push_back("menus.SetPendingCommand " + std::to_string(command));
    }
    TestLog& log;
};

class ActionTest : public ::testing::Test {
protected:
    ActionTest() : menus(world.log) {
        ObjectServices& services = world.manager->Services();
        services.quests = &quests;
        services.menus = &menus;
        services.progress = &progress;
    }
    CGameObject* Make(int32_t typeId = kPlainType, const Vec3& position = Vec3()) {
        return world.Create(typeId, position);
    }
    CGameObject* MakePlayer(const Vec3& position = Vec3()) {
        return world.Create(object_type::kPlayer, position);
    }
    static void Run(CGameObject& self, int32_t id, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0,
                    const std::string& text = std::string()) {
        self.ExecuteAction(nullptr, id, p1, p2, p3, text);
    }
    // Puts the object in a quest; `random` makes the quest a random one.
    void JoinQuest(CGameObject& object, const std::string& quest, bool random) {
        object.names[2] = FixedString(quest);
        if (random) {
            quests.Mission(quest);
        } else {
            quests.GetQuest(quest)->isRandom = false;
        }
    }
    void SetLocalId(const std::string& quest, int32_t index, int32_t id) {
        quests.Mission(quest).objectCodes[index] = id;
    }
    void SetTarget(const std::string& quest, int32_t id) { quests.GetQuest(quest)->targetId = id; }
    int32_t CountOfType(int32_t typeId) const {
        int32_t count = 0;
        for (const auto& [id, object] : world.manager->Grid().objects) {
            count += object->typeId == typeId ? 1 : 0;
        }
        return count;
    }

    ObjectWorld world;
    StreetMissionQuests quests;
    RecordingMenus menus;
    CGameProgressService progress;
};

inline void ExpectVecNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
