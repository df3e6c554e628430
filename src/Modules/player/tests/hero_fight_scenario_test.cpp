// A seeded headless fight of the hero against two target dummies, run frame
// by frame through the object manager: the attack button starts the fight,
// the lock-on picks the dummies in turn, the hero strikes its target on a
// fixed beat (where its fight states will strike), the dummies strike back,
// and once both are down the fight is settled. The hit-point trace, the
// trophy calls, the coins in the save and the sound events are compared
// with tests/data/hero_fight.trace.txt; scripts/update_fight_golden rewrites
// it after a deliberate change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fight_doubles.h"
#include "game_random.h"
#include "object_manager.h"
#include "save_game.h"
#include "target_dummy.h"
#include "time_scale.h"
#include "vertix/scene/empty_scene_node.h"

#include <json/json.h>

namespace {

constexpr int32_t kFrameMs = 16;
constexpr int32_t kFrames = 900;
constexpr int32_t kStrikeEveryMs = 900;
constexpr int32_t kStrikeMove = 1;
constexpr float kStrikeReach = 150.0f;

// The in-game HUD with its own clock: the game has run a while.
class ScenarioScreen : public TestHudScreen {
public:
    int64_t GetClockMs() const override { return clockMs; }
    int64_t clockMs = 20000;
};

std::string Hp(const CGameObject& object) {
    const auto& combat = static_cast<const CCharacterCombat&>(*object.combat);
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", combat.hp);
    return text;
}

TEST(HeroFightScenario, TwoDummiesFoughtToTheEndMatchTheGoldenTrace) {
    std::vector<std::string> trace;
    HeroWorld w;
    FightHud hud(trace);
    FightMenus menus(hud, trace);
    ScenarioScreen screen;
    menus.hud = &w.hud;
    menus.top = &screen;
    ObjectServices& services = w.world.manager->Services();
    services.menus = &menus;
    services.hud = &hud;
    w.hud.controls.SetControl(10, 1000.0f, 500.0f, 80.0f, 80.0f);
    ResetTimeScale();
    SeedGameRand(45);

    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "hero_fight_scenario";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CSaveManager save(folder.string());
    Json::Value inventory(Json::objectValue);
    inventory["coins"] = 100;
    save.JsonSection().SetValue("_inventory", inventory);

    AdoptFightSettings(w.settings);

    // The dummies' blow: damage-info record 12, a 400-unit sphere of 15.
    ObjectDamageInfo blow;
    blow.columns = {0, -1, 400, 8, 1, 1, 15, 0, 4, 0, 12, 1, 0, 0};
    w.world.manager->DamageInfos().push_back(blow);

    auto* hero = static_cast<CMainCharacter*>(w.Fighter(object_type::kPlayer, Vec3(), 200.0f));
    CCharacterCombat& own = w.CombatOf(*hero);
    own.maxHp = 200.0f;
    own.team = 1;
    hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
    hero->sceneNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(-1));
    hero->SetFlags(object_flags::kVisible | 0xC0, true);
    MCCombatInfo strike;
    strike.name = "punch";
    strike.combatId = kStrikeMove;
    strike.damage = 25;
    strike.range = 300;
    strike.arc = 90;
    strike.height = -1;
    strike.rangeShape = 8;
    strike.hitKind = 4;
    strike.singleTarget = 1;
    strike.comboHits = 1;
    strike.superEnergy = 50;
    strike.soundClass = 1;
    strike.killTrophyKind = 1;
    hero->combatInfos = {strike};

    CGameObject* dummies[2] = {};
    const Vec3 places[2] = {Vec3(0, 250, 0), Vec3(200, 280, 0)};
    for (int32_t i = 0; i < 2; ++i) {
        CGameObject* dummy = w.world.Create(CTargetDummy::kTypeId, places[i]);
        ASSERT_NE(dynamic_cast<CTargetDummy*>(dummy), nullptr);
        auto combat = std::make_unique<CCharacterCombat>(dummy, nullptr);
        // A takes four blows and strikes back once; B falls after three.
        combat->hp = i == 0 ? 100.0f : 75.0f;
        combat->maxHp = combat->hp;
        combat->team = 2;
        dummy->combat = std::move(combat);
        // Hits find only objects that show a model.
        dummy->sceneNode = SceneNodeRef(new vertix::scene::CEmptySceneNode(-1));
        dummy->SetFlags(object_flags::kVisible | 0xC0, true);
        dummies[i] = dummy;
    }
    const auto name = [&dummies](const CGameObject* object) -> std::string {
        return object == dummies[0] ? "A" : object == dummies[1] ? "B" : "-";
    };

    std::string last;
    int32_t sinceStrike = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const int32_t t = frame * kFrameMs;
        if (t == 160) {
            w.Tap(10, 0);
            trace.push_back("t=" + std::to_string(t) + " attack tap");
        } else {
            w.hud.controls.Update(kFrameMs);
        }
        screen.clockMs += kFrameMs;
        w.world.manager->BeginFrame();
        w.world.manager->UpdateObjects(kFrameMs);
        w.world.manager->EndFrame();
        UpdateTimeScale(kFrameMs);

        CGameObject* target = hero->combat->GetTarget();
        sinceStrike += kFrameMs;
        if ((hero->stateFlags & 0x1u) != 0 && target != nullptr && sinceStrike >= kStrikeEveryMs) {
            sinceStrike = 0;
            // The hero closes to striking distance and faces its target, as
            // the fight states' approach does.
            Vec3 toward = target->position - hero->position;
            toward.z = 0.0f;
            toward.normalize();
            if (hero->GetDistanceTo(*target) > kStrikeReach) {
                hero->SetPosition(target->position - toward * kStrikeReach);
            }
            hero->SetOrientation(toward, Vec3(0, 0, 1), 0);
            hero->currentCombatInfoId = kStrikeMove;
            const bool landed = own.Attack();
            trace.push_back("t=" + std::to_string(t) + " strike " + name(target) +
                            (landed ? " landed" : " missed"));
            hero->ProcessDefeatedEnemies(true);
        }
        // The fight's counts follow the HUD's combo counter, and the
        // counter's widget shows while it counts.
        hero->battleStats.battleStatB = hud.combo.hits;
        hero->battleStats.battleStatC = hud.combo.hits;
        hud.widgets[0].visible = hud.combo.visible ? 1 : 0;
        const std::string state = "hero " + Hp(*hero) + " A " + Hp(*dummies[0]) + " B " +
                                  Hp(*dummies[1]) + " target " + name(hero->combat->GetTarget()) +
                                  ((hero->stateFlags & 0x1u) != 0 ? " fighting" : "");
        if (state != last) {
            trace.push_back("t=" + std::to_string(t) + " " + state);
            last = state;
        }
    }
    const Json::Value coins = save.JsonSection().GetValue("_inventory")["coins"];
    trace.push_back("save coins " + std::to_string(coins.asInt()));
    trace.push_back("defeated " + std::to_string(hero->defeatedCount));
    for (const std::string& line : w.world.log) {
        if (line.rfind("sound.", 0) == 0) {
            trace.push_back(line);
        }
    }

    std::string actual;
    for (const std::string& line : trace) {
        actual += line + "\n";
    }
    if (const char* out = std::getenv("KQ_WRITE_GOLDEN")) {
        std::ofstream(out, std::ios::binary) << actual;
    }
    std::ifstream in(KQ_PLAYER_TEST_DATA "/hero_fight.trace.txt", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    if (actual != golden.str()) {
        const std::string path = ::testing::TempDir() + "hero_fight.trace.txt.actual";
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE()
            << "The fight differs from tests/data/hero_fight.trace.txt; the run's trace is "
            << path;
    }
    // Whatever the golden says, the fight must have ended with both dummies
    // down and the hero out of it.
    EXPECT_EQ(hero->defeatedCount, 2u);
    EXPECT_EQ(hero->stateFlags & 0x1u, 0u);
    ResetTimeScale();
    std::filesystem::remove_all(folder);
}

}  // namespace
