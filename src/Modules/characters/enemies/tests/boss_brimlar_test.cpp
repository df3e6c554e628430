// The electric boss's first phase on the demo's "BossBrimlar" settings, its
// enemy row and its model: hit points held against ordinary hits, the
// shield that only line hits wear down, the bind and its hint, the stages
// and the defeat, the graph's conditions and actions, the laser values,
// the ground current and the body arcs, and a seeded fight driven by its
// authored graph against a golden log (tests/data/brimlar_fight.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "boss_graph_fixture.h"
#include "bosses/boss_brimlar.h"
#include "recording_boss_hud.h"
#include "combat.h"
#include "enemy_table_fixture.h"
#include "game_random.h"
#include "graph_instance.h"
#include "graph_node_records.h"
#include "hit_info.h"
#include "kqtools/bdae_source.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

constexpr const char* kModelSource = "content/demo/brimlar.scene.xml";
// The model's units are metres; the game scales it by 100.
constexpr float kModelScale = 100.0f;

// The model's node tree as empty nodes at their places in the world (the
// boss stands still, so the places are set once).
void AddModelNodes(const std::vector<kqtools::BdaeNode>& nodes, vertix::scene::ISceneNode& parent,
                   const Vec3& at) {
    for (const kqtools::BdaeNode& source : nodes) {
        const Vec3 place =
            at + Vec3(source.position[0], source.position[1], source.position[2]) * kModelScale;
        SceneNodeRef node(new vertix::scene::CEmptySceneNode(0));
        node->setName(source.name);
        // Hung first: hanging a node takes its parent's place.
        parent.addChild(node.get());
        vertix::core::matrix4 placed;
        placed.setTranslation(place);
        node->setAbsoluteMatrix(placed);
        AddModelNodes(source.children, *node, place);
    }
}

class BrimlarBoss : public DemoEnemyTables {
protected:
    void SetUp() override {
        DemoEnemyTables::SetUp();
        settings_.LoadTable("BossBrimlar", false);
        std::string error;
        ASSERT_TRUE(
            kqtools::parseBdaeSource(ReadEnemySource(kModelSource), kModelSource, model_, &error))
            << error;
        hero_ = static_cast<CMainCharacter*>(world_.Create(object_type::kPlayer, Vec3(0, 0, 0)));
        ASSERT_NE(hero_, nullptr);
        auto combat = std::make_unique<CCharacterCombat>(hero_, nullptr);
        combat->hp = 100000.0f;
        combat->maxHp = 100000.0f;
        combat->team = 1;
        hero_->combat = std::move(combat);
        hero_->motion = std::make_unique<CMotionComponent>(hero_);
        hero_->flags |= object_flags::kPlayerTarget;
        // In the fight: the boss does not pull the hero back.
        hero_->stateFlags |= CBossBrimlar::kHeroInFight;
        SeedGameRand(11);
        RecordingBossHud().log.clear();
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        DemoEnemyTables::TearDown();
    }
    CBossBrimlar* Boss(const Vec3& at = Vec3(900, 0, 0)) {
        auto made = std::make_unique<CBossBrimlar>(CBossBrimlar::kTypeId);
        made->id = 900001;
        made->position = at;
        auto combat = std::make_unique<CCharacterCombat>(made.get(), nullptr);
        combat->team = 2;
        made->combat = std::move(combat);
        made->motion = std::make_unique<CMotionComponent>(made.get());
        made->animation = std::make_unique<EventClips>(made.get(), clips_);
        made->sceneNode = MakeNode("brimlar");
        // The model stands where the boss does before its nodes are hung,
        // so that they keep their places when the boss's frame moves it.
        vertix::core::matrix4 placed;
        placed.setTranslation(at);
        made->sceneNode->setAbsoluteMatrix(placed);
        for (const kqtools::BdaeVisualScene& visual : model_.visualScenes) {
            AddModelNodes(visual.nodes, *made->sceneNode, at);
        }
        made->flags |= object_flags::kVisible | object_flags::kPlayerTarget;
        made->homePosition = at;
        made->Init();
        made->engaged = 1;
        return static_cast<CBossBrimlar*>(world_.manager->RegisterObject(std::move(made)));
    }
    static CCharacterCombat& Combat(CGameObject& object) {
        return *static_cast<CCharacterCombat*>(object.combat.get());
    }
    CHitInfo Hit(int32_t kind, float damage) const {
        CHitInfo hit;
        hit.kind = kind;
        hit.damage = damage;
        hit.attackerId = hero_->id;
        return hit;
    }
    // The hit as the combat component lands it: the damage first, then the
    // owner's reaction.
    void Land(CBossBrimlar& boss, int32_t kind, float damage) {
        Combat(boss).hp -= damage;
        boss.OnHurt(Hit(kind, damage));
    }
    // The hero's blow as the game lands it: through the boss's combat
    // component, which takes the damage, sets the hurt kind and the target
    // and hands the hit to the boss's reaction.
    void Strike(CBossBrimlar& boss, int32_t kind, float damage) {
        Combat(boss).ApplyHit(Hit(kind, damage));
    }
    int32_t Condition(CBossBrimlar& boss, int32_t id) {
        return boss.EvaluateCondition(state_, id, {});
    }
    void Act(CBossBrimlar& boss, int32_t id, int32_t a = 0, const std::string& text = "") {
        boss.ExecuteAction(nullptr, id, a, 0, 0, text);
    }
    size_t Spawned(const std::string& effect) const {
        size_t count = 0;
        for (const std::string& line : world_.log) {
            count += line.find("effects.Spawn") == 0 &&
                             line.find(" " + effect + " ") != std::string::npos
                         ? 1
                         : 0;
        }
        return count;
    }
    static bool HudSaid(const std::string& line) {
        const std::vector<std::string>& log = RecordingBossHud().log;
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    kqtools::BdaeScene model_;
    const ModelClips clips_ = ReadModelClips(kModelSource);
    ObjectWorld world_;
    CMainCharacter* hero_ = nullptr;
    CGraphState state_{nullptr};
};

TEST_F(BrimlarBoss, InitReadsEveryKeyAndSetsUpItsNodesAndShield) {
    CBossBrimlar* boss = Boss();
    EXPECT_FALSE(Logged("is missing"));
    EXPECT_EQ(boss->battleRange, 1500);
    EXPECT_EQ(boss->laserSpeeds, (std::vector<int32_t>{600, 800, 900, 500, 700}));
    EXPECT_EQ(boss->healthUnits, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(boss->totalHealthUnits, 2);
    EXPECT_EQ(boss->shieldSizes, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(boss->shieldPoints, 3);
    EXPECT_FLOAT_EQ(boss->ballFlySpeed, 900.0f);
    EXPECT_FLOAT_EQ(boss->ballFloatHeight, 180.0f);
    EXPECT_EQ(Combat(*boss).maxHp, 1.0f);
    EXPECT_EQ(boss->arcNodes.size(), 4u);
    ASSERT_EQ(boss->orbitBallNodes.size(), 2u);
    EXPECT_STREQ(boss->orbitBallNodes[1]->getName(), "EBall_1");
    EXPECT_STREQ(boss->footNodes[3]->getName(), "m_FootEndR");
    EXPECT_STREQ(boss->hintNode->getName(), "BrimlarBossHintNode");
    EXPECT_EQ(boss->textureSwapMaterialFilter, "Default");
    // The record names the electric hit and the hint dummy.
    ASSERT_NE(boss->Record(), nullptr);
    EXPECT_EQ(boss->Record()->Text(enemy_field::kPromptNode), "dummy_hint");
    // The hero reaches it through the template's interface.
    CBoss* asTemplate = boss;
    EXPECT_EQ(asTemplate->GetFightPhase(), 0);
    EXPECT_EQ(asTemplate->battleRange, 1500);
}

// However strong, ordinary hits never defeat it; only line hits wear the
// shield down, one point each, and give back their damage; with the shield
// down nothing changes and the belly sparks.
TEST_F(BrimlarBoss, OnlyLineHitsCountAndOrdinaryHitsNeverDefeatIt) {
    CBossBrimlar* boss = Boss();
    boss->Update(16);
    EXPECT_EQ(Combat(*boss).hp, CBossBrimlar::kHeldHitPoints);
    struct Case {
        int32_t kind;
        bool immune;
        int32_t shieldAfter;
    };
    const Case cases[] = {{4, false, 3}, {11, false, 3}, {29, true, 3}, {29, false, 2}};
    for (const Case& c : cases) {
        boss->combat->SetHitImmune(c.immune ? 1 : 0);
        const float before = Combat(*boss).hp;
        Land(*boss, c.kind, 5000.0f);
        EXPECT_EQ(boss->shieldPoints, c.shieldAfter) << c.kind;
        if (c.shieldAfter < 3) {
            EXPECT_EQ(Combat(*boss).hp, before) << "the line hit's damage is given back";
        }
        boss->Update(16);
        EXPECT_EQ(Combat(*boss).hp, CBossBrimlar::kHeldHitPoints) << c.kind;
    }
    boss->combat->SetHitImmune(0);
    boss->shieldPoints = 0;
    Land(*boss, 29, 10.0f);
    EXPECT_EQ(boss->shieldPoints, 0);
    EXPECT_EQ(Spawned("mccombat_web_hit"), 1u);
}

// With three points the first two line hits show the bubble, which goes 20
// frames after the last; the third breaks the shield and binds the boss.
TEST_F(BrimlarBoss, ThirdLineHitBreaksTheShieldAndBindsIt) {
    CBossBrimlar* boss = Boss();
    Act(*boss, 136, 1);
    Land(*boss, 29, 1.0f);
    for (int32_t frame = 0; frame < 10; ++frame) {
        boss->Update(16);
    }
    Land(*boss, 29, 1.0f);
    EXPECT_EQ(Spawned("vfx_brimlar_shield.bdae"), 1u) << "one bubble while it lasts";
    EXPECT_EQ(Spawned("vfx_brimlar_shield_hurt.bdae"), 2u);
    for (int32_t frame = 0; frame < 9; ++frame) {
        boss->Update(16);
    }
    EXPECT_TRUE(HasModelEffect(*boss, "vfx_brimlar_shield.bdae"));
    boss->Update(16);
    EXPECT_FALSE(HasModelEffect(*boss, "vfx_brimlar_shield.bdae"));
    EXPECT_EQ(Condition(*boss, 186), 0);
    Land(*boss, 29, 1.0f);
    EXPECT_EQ(boss->shieldPoints, 0);
    EXPECT_EQ(boss->bindTimer, 5000);
    EXPECT_EQ(Condition(*boss, 186), 1);
    EXPECT_EQ(Spawned("vfx_brimlar_shield_broken.bdae"), 1u);
    EXPECT_FALSE(boss->blinkOn);
    EXPECT_FALSE(boss->sceneLightLit);
}

// The hint goes at 799 ms left, not at 0; the shield comes back below 1;
// "qtehint" binds for 3000 ms plus 3000 per stage.
TEST_F(BrimlarBoss, BindWithdrawsTheHintEarlyAndRestoresTheShieldAtItsEnd) {
    CBossBrimlar* boss = Boss();
    boss->shieldPoints = 0;
    boss->OnAnimationEvent("qtehint");
    EXPECT_EQ(boss->bindTimer, 3000);
    EXPECT_EQ(Condition(*boss, 301), 1);
    hero_->stateFlags |= CBossBrimlar::kHeroPrompted;
    boss->bindTimer = 816;
    boss->Update(16);
    EXPECT_EQ(boss->bindTimer, 800);
    EXPECT_TRUE(boss->hintShown);
    boss->Update(1);
    EXPECT_FALSE(boss->hintShown);
    EXPECT_EQ(hero_->stateFlags & CBossBrimlar::kHeroPrompted, 0u);
    EXPECT_TRUE(HudSaid("Sight -1 hidden"));
    EXPECT_EQ(boss->shieldPoints, 0);
    boss->Update(798);
    EXPECT_EQ(boss->bindTimer, 1);
    EXPECT_EQ(boss->shieldPoints, 0);
    boss->Update(16);
    EXPECT_EQ(boss->bindTimer, 0);
    EXPECT_EQ(boss->shieldPoints, 3);

    boss->stage = 1;
    boss->OnAnimationEvent("qtehint");
    EXPECT_EQ(boss->bindTimer, 6000);
}

// The first stage's last unit starts the rage at once; the rage's last unit
// defeats it; after that nothing more is taken.
TEST_F(BrimlarBoss, LosingTheLastUnitsStartsTheRageThenDefeatsIt) {
    CBossBrimlar* boss = Boss();
    boss->laserMode = 2;
    boss->bindTimer = 2000;
    // The hero's finishing move ends: the move number matches the stage.
    CBoss* asTemplate = boss;
    asTemplate->SetFinishPose(1);
    EXPECT_EQ(Condition(*boss, 187), 1);
    asTemplate->SetFinishPose(0);
    asTemplate->AdvanceFightPhase();
    EXPECT_EQ(boss->stage, 1);
    EXPECT_EQ(boss->bindTimer, 0);
    EXPECT_EQ(boss->laserMode, 0);
    EXPECT_EQ(boss->shieldPoints, 4);
    EXPECT_EQ(Condition(*boss, 300), 1);
    EXPECT_TRUE(boss->HasEffect("brimlar_current_body_rage"));
    EXPECT_EQ(Spawned("brimlar_stone"), 1u);
    EXPECT_EQ(boss->textureSwapMaterialFilter, "FX0");
    EXPECT_TRUE(HudSaid("BossBar.Percent 50"));
    EXPECT_EQ(Condition(*boss, 299), 0);

    boss->LoseHealthUnit();
    EXPECT_EQ(boss->stage, 2);
    EXPECT_EQ(Condition(*boss, 299), 1);
    EXPECT_TRUE(asTemplate->IsLastPhaseCleared());
    EXPECT_EQ(hero_->bossDoneFlag, 1);
    EXPECT_TRUE(HudSaid("BossBar.Style 0"));
    EXPECT_TRUE(HudSaid("BossWidget.Hide"));
    EXPECT_TRUE(HudSaid("SecondaryBar.Hide"));
    EXPECT_EQ(boss->shieldPoints, 5);
    // Defeated: no more units, and the hit points are no longer held.
    boss->LoseHealthUnit();
    EXPECT_EQ(boss->stage, 2);
    Combat(*boss).hp = 3.0f;
    boss->Update(16);
    EXPECT_EQ(Combat(*boss).hp, 3.0f);
}

TEST_F(BrimlarBoss, GraphConditionsAndActions) {
    CBossBrimlar* boss = Boss();
    // 83 alternates 1 and 2, starting from 1 whatever the mode was.
    const int32_t modes[][2] = {{0, 1}, {1, 2}, {2, 1}, {3, 1}};
    for (const auto& m : modes) {
        boss->laserMode = m[0];
        Act(*boss, 83);
        EXPECT_EQ(boss->laserMode, m[1]) << m[0];
    }
    Act(*boss, 82, 3);
    EXPECT_EQ(boss->laserMode, 3);
    Act(*boss, 84, 1);
    EXPECT_EQ(Condition(*boss, 182), 0);
    EXPECT_EQ(Condition(*boss, 184), 0) << "no thunder prompt in the first stage";
    boss->stage = 1;
    Act(*boss, 84, 0);
    EXPECT_EQ(Condition(*boss, 182), 1);
    EXPECT_EQ(Condition(*boss, 184), 1);
    Act(*boss, 89);
    EXPECT_EQ(Condition(*boss, 184), 0);
    Act(*boss, 85);
    Act(*boss, 85);
    EXPECT_EQ(Condition(*boss, 183), 2);
    Act(*boss, 86);
    EXPECT_EQ(Condition(*boss, 183), 0);
    // The idle timers of the settings, counted down by the frame.
    const std::pair<int32_t, int32_t> idles[] = {
        {141, 1200}, {143, 1500}, {145, 1500}, {146, 1000}};
    for (const auto& [action, ms] : idles) {
        Act(*boss, action);
        EXPECT_EQ(boss->idleTimer, ms) << action;
        EXPECT_EQ(Condition(*boss, 304), 0);
        boss->Update(ms - 1);
        EXPECT_EQ(Condition(*boss, 308), 0);
        boss->Update(1);
        EXPECT_EQ(Condition(*boss, 306), 1) << action;
    }
    boss->thrownBallIds = {1, 2, 3};
    Act(*boss, 144);
    EXPECT_EQ(boss->idleTimer, 3 * 600);
    boss->heldBalls = 2;
    EXPECT_EQ(Condition(*boss, 309), 0);
    Act(*boss, 142);
    EXPECT_EQ(Condition(*boss, 309), 1);
    Act(*boss, 16);
    EXPECT_EQ(Condition(*boss, 299), 1);
    // 99 marks the hero; the prompt shows only while enabled.
    hero_->position = Vec3(10, 20, 0);
    Act(*boss, 99);
    EXPECT_EQ(boss->thunderTarget, Vec3(10, 20, 0));
    EXPECT_EQ(Spawned("brimlar_thunder_prompt"), 0u);
    Act(*boss, 84, 1);
    Act(*boss, 99);
    EXPECT_EQ(Spawned("brimlar_thunder_prompt"), 1u);
    // The evasion's thunder dodge reads the cue the clip gives.
    boss->OnAnimationEvent("thunderattack");
    EXPECT_TRUE(boss->thunderFlag);
}

// The pool hurts a hero who stands close and low once, then the cooldown
// holds; condition 185 answers once per hurt.
TEST_F(BrimlarBoss, GroundCurrentHurtsOnceAndConditionOneEightyFiveReadsItOnce) {
    CBossBrimlar* boss = Boss(Vec3(300, 0, 0));
    boss->Update(16);
    ASSERT_TRUE(boss->groundCurrentOn);
    EXPECT_EQ(Combat(*hero_).hp, 100000.0f - 20.0f);
    EXPECT_EQ(boss->damageCooldown, 1500 - 16);
    EXPECT_EQ(Condition(*boss, 185), 1);
    EXPECT_EQ(Condition(*boss, 185), 0);
    boss->Update(16);
    EXPECT_EQ(Combat(*hero_).hp, 100000.0f - 20.0f) << "the cooldown holds";
    // Outside the radius nothing.
    boss->damageCooldown = 0;
    hero_->position = Vec3(-200, 0, 0);
    boss->Update(16);
    EXPECT_EQ(Combat(*hero_).hp, 100000.0f - 20.0f);
}

// On twice plays its effects and sounds once; off when off does nothing.
TEST_F(BrimlarBoss, GroundCurrentSwitchesOnlyOnAChange) {
    CBossBrimlar* boss = Boss();
    world_.log.clear();
    boss->SetGroundCurrent(true);
    boss->SetGroundCurrent(true);
    EXPECT_EQ(Spawned("vfx_brimlar_current_ground.bdae"), 1u);
    EXPECT_EQ(Spawned("brimlar_current_round"), 1u);
    EXPECT_EQ(Spawned("vfx_brimlar_current_leg_01.bdae"), 1u);
    EXPECT_EQ(boss->sounds.size(), 2u);
    boss->SetGroundCurrent(false);
    EXPECT_FALSE(HasModelEffect(*boss, "vfx_brimlar_current_ground.bdae"));
    EXPECT_FALSE(boss->HasEffect("brimlar_current_round"));
    const size_t logged = world_.log.size();
    boss->SetGroundCurrent(false);
    EXPECT_EQ(world_.log.size(), logged);
}

// The arcs reach between half and eight tenths of the arena, at most
// "VFX_MaxNum" of them; none start while bound or before the earliest time,
// and they start for certain at the latest time.
TEST_F(BrimlarBoss, BodyArcsKeepToTheirTimesCountAndReach) {
    CBossBrimlar* boss = Boss();
    bool found = false;
    const Vec3 body = boss->ModelNodePosition("dummy_releaseElectric_body", &found);
    ASSERT_TRUE(found);
    boss->bindTimer = 100;
    boss->UpdateBodyArcs(5000);
    EXPECT_FALSE(boss->arcsShown) << "bound";
    boss->bindTimer = 0;
    boss->arcTimer = 0;
    boss->UpdateBodyArcs(1499);
    EXPECT_FALSE(boss->arcsShown) << "before the earliest time";
    for (int32_t round = 0; round < 30; ++round) {
        boss->arcTimer = 0;
        boss->arcsShown = false;
        boss->arcEndPoints.clear();
        boss->arcEffectNames.clear();
        boss->UpdateBodyArcs(4000);
        ASSERT_TRUE(boss->arcsShown) << "the latest time starts them";
        ASSERT_GE(boss->arcEndPoints.size(), 1u);
        ASSERT_LE(boss->arcEndPoints.size(), 4u);
        for (const Vec3& end : boss->arcEndPoints) {
            const float reach = std::hypot(end.x - body.x, end.y - body.y);
            EXPECT_GE(reach, 750.0f - 0.5f);
            EXPECT_LT(reach, 1200.0f + 0.5f);
            EXPECT_FLOAT_EQ(end.z, 0.0f) << "dropped to the ground";
        }
    }
    // They stay "VFX_Duration", then go with their effects.
    boss->UpdateBodyArcs(600);
    EXPECT_TRUE(boss->arcsShown);
    boss->UpdateBodyArcs(1);
    EXPECT_FALSE(boss->arcsShown);
    EXPECT_TRUE(boss->arcEndPoints.empty());
}

TEST_F(BrimlarBoss, OrbitingBallsTurnTwoDegreesAFrameWhateverItsLength) {
    CBossBrimlar* boss = Boss(Vec3(0, 0, 0));
    boss->orbitBallNodes[0]->setPosition(Vec3(100, 0, 0));
    for (int32_t dt : {1, 16, 100}) {
        boss->Update(dt);
    }
    const Vec3 at = boss->orbitBallNodes[0]->getPosition();
    EXPECT_NEAR(std::atan2(at.y, at.x) * 180.0f / 3.14159265f, 6.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(at.x, at.y), 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(at.z, 180.0f) << "the footsteps' height plus FloatingH";
}

// "showhint" raises the attack prompt and puts the hint node on the
// record's hint dummy; "qtestart..." shows the quick-time arrow with its
// sound; the blinking light turns every "LightBlinkTime" until 135 stops it.
TEST_F(BrimlarBoss, HintQuickTimeArrowAndBlinkingLight) {
    CBossBrimlar* boss = Boss();
    boss->OnAnimationEvent("showhint");
    EXPECT_NE(boss->stateFlags & enemy_state::kCounterOpen, 0u);
    EXPECT_EQ(hero_->promptIndicator, -1);
    EXPECT_EQ(boss->hintNode->getPosition(), boss->ModelNodePosition("dummy_hint", nullptr));
    EXPECT_EQ(boss->hintNode->getPosition(), Vec3(900, -35, 240));
    boss->OnAnimationEvent("qtestart_up");
    EXPECT_TRUE(HudSaid("QteArrow 1500 1"));
    EXPECT_EQ(std::count_if(world_.log.begin(), world_.log.end(),
                            [](const std::string& line) {
                                return line.rfind("sound.Play ev_sfx_ui_swipe", 0) == 0;
                            }),
              1);

    Act(*boss, 136, 1);
    EXPECT_TRUE(boss->sceneLightLit);
    std::vector<bool> lit;
    for (int32_t frame = 0; frame < 4; ++frame) {
        boss->Update(150);
        lit.push_back(boss->sceneLightLit);
    }
    EXPECT_EQ(lit, (std::vector<bool>{true, false, false, true}));
    Act(*boss, 135, 0);
    boss->Update(1000);
    EXPECT_FALSE(boss->sceneLightLit);
    // The light stands 500 beyond the hero, on the line from the boss.
    EXPECT_EQ(boss->sceneLightPosition, Vec3(-500, 0, 0));
}

// A hero who leaves the fight is held by the boss again: marked as held (the
// hero's arena placement then puts it at the arena's edge), in boss-fight
// mode, stopped, with its boss-done flag cleared and nothing carried.
TEST_F(BrimlarBoss, AHeroOutOfTheFightIsHeldAgain) {
    CBossBrimlar* boss = Boss(Vec3(0, 0, 0));
    hero_->position = Vec3(300, 400, 0);
    hero_->stateFlags |= CBossBrimlar::kHeroPrompted;
    hero_->stateFlags &= ~CBossBrimlar::kHeroInFight;
    hero_->bossDoneFlag = 1;
    hero_->motion->SetSpeed(500.0f);
    boss->Update(16);
    EXPECT_EQ(hero_->finishBossKind, 1);
    EXPECT_EQ(hero_->bossDoneFlag, 0);
    EXPECT_TRUE(hero_->bossFightMode);
    EXPECT_EQ(hero_->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(hero_->stateFlags & CBossBrimlar::kHeroPrompted, 0u);
    // Defeated, it lets the hero be.
    hero_->bossFightMode = false;
    boss->bossDefeated = true;
    boss->Update(16);
    EXPECT_FALSE(hero_->bossFightMode);
}

// Destroyed, the boss takes its nodes out of the scene and puts its
// auxiliary object to sleep.
TEST_F(BrimlarBoss, DestructionReleasesItsNodesAndObjects) {
    const auto hung = [this] {
        size_t count = 0;
        for (vertix::scene::ISceneNode* child : world_.root->getChildren()) {
            count += child != nullptr ? 1 : 0;
        }
        return count;
    };
    const size_t before = hung();
    CBossBrimlar* boss = Boss();
    // Beams, beam ends, hint, arcs, orbiting balls, shield and feet.
    EXPECT_EQ(hung(), before + 2 + 2 + 1 + 4 + 2 + 1 + 4);
    const int32_t aux = boss->auxiliaryObjectId;
    world_.manager->DestroyObject(boss->id);
    world_.manager->FlushDeadObjects();
    EXPECT_EQ(hung(), before);
    if (CGameObject* object = world_.manager->GetObject(aux)) {
        EXPECT_EQ(object->timeBeforeSleep, 0);
    }
}

// Mode 3 takes the double-beam table and the speeds after the three single
// ones while the stage is below 2; past the table's end the last entry
// holds.
TEST_F(BrimlarBoss, LaserDurationsAndSpeedsByModeAndStage) {
    CBossBrimlar* boss = Boss();
    struct Case {
        int32_t mode, stage, duration;
        float speed;
    };
    const Case cases[] = {{1, 0, 4000, 600}, {2, 1, 3500, 800}, {1, 2, 3000, 900},
                          {3, 0, 3000, 500}, {3, 1, 2500, 700}, {3, 2, 2500, 900}};
    for (const Case& c : cases) {
        boss->laserMode = c.mode;
        boss->stage = c.stage;
        EXPECT_EQ(boss->GetLaserDuration(), c.duration) << c.mode << "/" << c.stage;
        EXPECT_EQ(boss->GetLaserSpeed(), c.speed) << c.mode << "/" << c.stage;
    }
}

// The model holds every node the boss looks up and the clips carry the
// events it reads.
TEST_F(BrimlarBoss, ModelHoldsTheNodesAndEventsTheBossReads) {
    std::set<std::string> nodes;
    std::function<void(const std::vector<kqtools::BdaeNode>&)> collect =
        [&](const std::vector<kqtools::BdaeNode>& list) {
            for (const kqtools::BdaeNode& node : list) {
                nodes.insert(node.name);
                collect(node.children);
            }
        };
    for (const kqtools::BdaeVisualScene& visual : model_.visualScenes) {
        collect(visual.nodes);
    }
    for (const char* name :
         {"Bip001_Footsteps", "Bip001_L_Foot", "Bip001_R_Foot", "dummy_L_Foot", "dummy_R_Foot",
          "dummy_electric_body", "dummy_releaseElectric_body", "dummy_hurtpoint_belly",
          "dummy_hint", "dummy_electric_leftHand", "dummy_electric_rightHand",
          "dummy_cast_lefthand", "dummy_cast_righthand", "eball1", "eball2", "eball3", "bottom",
          "BRMLR_fa_01_boss"}) {
        EXPECT_EQ(nodes.count(name), 1u) << name;
    }
    const auto events = [&](const char* clip) {
        std::set<std::string> names;
        for (const auto& [name, at] : clips_.at(clip).events) {
            names.insert(name);
        }
        return names;
    };
    EXPECT_EQ(events("combat_thunder"), std::set<std::string>{"thunderattack"});
    EXPECT_EQ(events("combat_weak"), std::set<std::string>{"qtehint"});
    EXPECT_EQ(events("dash_to_finishmove_01"), (std::set<std::string>{"showhint", "qtestart_up"}));
    EXPECT_EQ(events("combat_eball"), std::set<std::string>{"geball_1_2_3"});
    for (const char* clip : {"finishmove_01", "finishmove_02", "finishmove_03"}) {
        EXPECT_EQ(clips_.count(clip), 1u) << clip;
    }
}

// A seeded fight on the authored graph: the hero's line hits every 4.5 s
// break the shield; when the hint shows it starts its finishing move, which
// ends 1.5 s later and takes the stage's unit as the hero's finishing state
// does. Graph states, the boss's stage, shield, bind, hint and laser mode,
// and the HUD calls are logged against tests/data/brimlar_fight.txt.
TEST_F(BrimlarBoss, SeededFightFollowsTheGoldenLog) {
    AddDemoGraph(*files_, "Enemy_Boss_Brimlar_AI");
    CBossBrimlar* boss = Boss();
    boss->LoadGraph("Enemy_Boss_Brimlar_AI.graphml");
    ASSERT_NE(boss->graph, nullptr);
    boss->flags |= object_flags::kRunGraph;
    CBoss& asTemplate = *boss;

    std::vector<std::string> lines;
    const auto line = [&](int32_t t, const std::string& text) {
        lines.push_back(std::to_string(t) + " " + text);
    };
    std::string lastState;
    struct Seen {
        int32_t stage = 0, shield = -1, laserMode = 0;
        bool bound = false, hint = false, defeated = false;
    } last;
    size_t hudSeen = 0;
    std::map<std::string, std::string> lastHud;
    int32_t finishEndsAt = -1;
    for (int32_t t = 0; t <= 90000; t += 16) {
        // The hero's line hits while the shield is up; its finishing move
        // once the attack prompt shows.
        if (t % 4512 == 0 && t > 0 && boss->shieldPoints > 0 && finishEndsAt < 0 &&
            !boss->bossDefeated) {
            Strike(*boss, 29, 30.0f);
        }
        if (finishEndsAt < 0 && (boss->stateFlags & enemy_state::kCounterOpen) != 0) {
            static const char* const kMoves[] = {"finishmove_01", "finishmove_02", "finishmove_03"};
            boss->PlayAnimation(kMoves[std::min(asTemplate.GetFightPhase(), 2)], false, false, 0);
            asTemplate.SetFinishPose(1);
            finishEndsAt = t + 1500;
            line(t, "hero finishing move " + std::to_string(asTemplate.GetFightPhase() + 1));
        }
        if (finishEndsAt >= 0 && t >= finishEndsAt) {
            asTemplate.SetFinishPose(0);
            boss->ClearAttackPrompts();
            asTemplate.AdvanceFightPhase();
            finishEndsAt = -1;
        }
        boss->Update(16);
        if (CStateGraphInstance* graph = boss->graph.get()) {
            CGraphState* leaf = graph->GetCurrentLeafState();
            const std::string label =
                leaf != nullptr && leaf->node != nullptr ? leaf->node->label : std::string("-");
            if (label != lastState) {
                line(t, "state " + label);
                lastState = label;
            }
        }
        const Seen now{boss->stage,         boss->shieldPoints, boss->laserMode,
                       boss->bindTimer > 0, boss->hintShown,    boss->bossDefeated};
        if (now.stage != last.stage) {
            line(t, "stage " + std::to_string(now.stage));
        }
        if (now.shield != last.shield) {
            line(t, "shield " + std::to_string(now.shield));
        }
        if (now.laserMode != last.laserMode) {
            line(t, "laser mode " + std::to_string(now.laserMode));
        }
        if (now.bound != last.bound) {
            line(t, now.bound ? "bound" : "bind over");
        }
        if (now.hint != last.hint) {
            line(t, now.hint ? "hint shown" : "hint withdrawn");
        }
        if (now.defeated != last.defeated) {
            line(t, "defeated");
        }
        last = now;
        // The bar is set every frame: a call is logged when it changes.
        const std::vector<std::string>& hud = RecordingBossHud().log;
        for (; hudSeen < hud.size(); ++hudSeen) {
            const std::string& call = hud[hudSeen];
            std::string& previous = lastHud[call.substr(0, call.find(' '))];
            if (call != previous) {
                line(t, "hud " + call);
                previous = call;
            }
        }
    }
    EXPECT_TRUE(boss->bossDefeated) << "two finishing moves beat it";
    std::string actual;
    for (const std::string& text : lines) {
        actual += text + "\n";
    }
    for (const char* state : {"state sweep", "state strikes", "state balls", "state rage",
                              "state defeated", "laser mode 3"}) {
        EXPECT_NE(actual.find(state), std::string::npos) << state;
    }
    CompareWithGolden(actual, "brimlar_fight.txt");
}

}  // namespace
