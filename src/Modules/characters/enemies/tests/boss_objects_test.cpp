// The boss fight's small objects made through the object factory in a world
// of recording services: the fist that passes hits to its boss, the
// instrument and its beam, and the satellite's modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "bosses/boss_objects.h"
#include "bosses/skill_cast_item.h"
#include "enemy_world_fixture.h"
#include "graph_instance.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "sound_throttle.h"

namespace {

// Drives the fist, instrument and satellite by direct calls to frames, hits, actions and animation
// events, then reads their public fields and a text log of the service calls they caused. A base
// fixture swaps the clock of the global sound throttle for a plain variable; one derived fixture
// adds a master and its settings table, another an owner and cast item records. Owner and object
// find each other by id, so the fixtures must create the owner first and set the links before a
// test runs. Object time advances only through the milliseconds given to Update, throttle time
// only by assigning the fake clock.
int64_t gFakeNow = 0;
int64_t FakeClock() {
    return gFakeNow;
}

CHitInfo Damage(float amount) {
    CHitInfo hit;
    hit.damage = amount;
    return hit;
}

// Searching backwards from position 0 can match only at the start of the line, so this is a
// starts-with test. Arguments logged after the prefix do not matter.
int32_t Count(const TestLog& log, const std::string& prefix) {
    return static_cast<int32_t>(std::count_if(
        log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class BossObjects : public EnemyWorld {
protected:
    void SetUp() override {
        EnemyWorld::SetUp();
        gFakeNow = 100000;
        // The throttle is shared by the whole process. A sound played by an earlier test could
        // otherwise still be inside its waiting time here.
        CSoundThrottle::Global().Clear();
        CSoundThrottle::Global().SetClock(FakeClock);
    }
    void TearDown() override {
        // The fake clock stands still between tests, so it must not stay installed for later tests
        // that use the throttle.
        CSoundThrottle::Global().SetClock(nullptr);
        CSoundThrottle::Global().Clear();
        EnemyWorld::TearDown();
    }
    // The cast is unchecked: the object must carry a CCharacterCombat, as those made by Fighter
    // here do.
    float Hp(CGameObject* object) {
        return static_cast<CCharacterCombat*>(object->combat.get())->hp;
    }

    // A null owner becomes id -1. The owner needs no "hand" node as long as the test sends only
    // hits and events and never updates the fist.
    CBossFist* FistOf(CGameObject* owner) {
        auto* fist = static_cast<CBossFist*>(Fighter(CBossFist::kType, Vec3(), 2));
        fist->SetOwner(owner != nullptr ? owner->id : -1, "hand");
        return fist;
    }
};

// dynamic_cast gives null both for a failed creation and for an object of another class, so each
// line checks the two together.
TEST_F(BossObjects, TheFactoryMakesTheBossObjectClasses) {
    EXPECT_NE(dynamic_cast<CMarkerObject*>(world_.Create(40015)), nullptr);
    EXPECT_NE(dynamic_cast<CBossSatellite*>(world_.Create(40025)), nullptr);
    EXPECT_NE(dynamic_cast<CBossFist*>(world_.Create(40030)), nullptr);
    EXPECT_NE(dynamic_cast<CBossInstrument*>(world_.Create(40032)), nullptr);
}

TEST_F(BossObjects, TheFistHidesItsModelAndFollowsItsOwnersNode) {
    CGameObject* boss = Fighter(40026, Vec3(0.0f, 0.0f, 0.0f), 2);
    SceneNodeRef hand = MakeNode("hand");
    hand->setPosition(Vec3(30.0f, 40.0f, 50.0f));
    boss->sceneNode->addChild(hand.get());
    // No scene frame runs here, so the absolute transform is computed by hand once the node has
    // its parent. With the boss at the origin it equals the local position.
    hand->recomputeAbsoluteTransform(true, true);
    auto* fist = static_cast<CBossFist*>(Fighter(CBossFist::kType, Vec3(), 2));
    SceneNodeRef cylinder = MakeNode("Cylinder001");
    fist->sceneNode->addChild(cylinder.get());
    // The cylinder has to be attached before this call: the model is expected to be hidden right
    // after it, before any Update.
    fist->SetOwner(boss->id, "hand");
    EXPECT_FALSE(cylinder->isVisible());

    fist->Update(16);
    EXPECT_EQ(fist->position, Vec3(30.0f, 40.0f, 50.0f));
    // A node the owner lacks leaves the fist where it is.
    fist->SetOwner(boss->id, "no_such_node");
    // A point unlike both the origin and the old hand position, so a fist that still followed
    // either would be noticed.
    fist->SetPosition(Vec3(1.0f, 2.0f, 3.0f));
    fist->Update(16);
    EXPECT_EQ(fist->position, Vec3(1.0f, 2.0f, 3.0f));
}

TEST_F(BossObjects, TheFistPassesHitsOnlyToALiveIdleOwner) {
    struct Case {
        const char* name;
        bool busy;
        float ownerHp;
        float ownerHpAfter;
    };
    const Case cases[] = {
        {"idle", false, 100.0f, 75.0f},
        {"busy", true, 100.0f, 100.0f},
        {"defeated", false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hit of 25 takes an idle owner from 100 to 75. A busy owner stays at 100, and a
        // defeated one stays at 0 instead of going negative.
        CGameObject* boss = Fighter(40026, Vec3(), 2, c.ownerHp);
        boss->combat->busy = c.busy ? 1 : 0;
        CBossFist* fist = FistOf(boss);
        // Less than the damage of the hit, so a fist that kept the loss itself would fall. The
        // expected 100 shows that OnHurt refills it, even when the owner takes nothing.
        static_cast<CCharacterCombat*>(fist->combat.get())->hp = 10.0f;
        CHitInfo hit;
        hit.damage = 25.0f;
        fist->OnHurt(hit);
        EXPECT_FLOAT_EQ(Hp(boss), c.ownerHpAfter);
        // The fist never falls, whatever its owner does.
        EXPECT_FLOAT_EQ(Hp(fist), 100.0f);
        // The flash belongs to damage that landed: 500 when the owner lost hit points, 0 for the
        // busy and the defeated owner.
        EXPECT_EQ(static_cast<CBossBorax*>(boss)->hurtFlashTimer,
                  c.ownerHpAfter < c.ownerHp ? 500 : 0);
    }
}

TEST_F(BossObjects, OnlyABoraxOwnerFlashesItsHurtPoint) {
    // A Korrin boss is an enemy with hit points but no hurt points: it
    // takes the damage and flashes nothing.
    CGameObject* korrin = Fighter(40022, Vec3(), 2);
    FistOf(korrin)->OnHurt(Damage(10.0f));
    EXPECT_FLOAT_EQ(Hp(korrin), 90.0f);

    // The other tests use type 40026; this one shows that 40027 is a Borax boss with the same
    // flash.
    auto* borax = static_cast<CBossBorax*>(Fighter(40027, Vec3(), 2));
    FistOf(borax)->OnHurt(Damage(10.0f));
    EXPECT_EQ(borax->hurtFlashColour, Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(borax->hurtFlashRate, 4.0f);
    EXPECT_EQ(borax->hurtFlashTimer, 500);
}

TEST_F(BossObjects, ALineHitOnTheFistPlaysTheVoiceAtMostEveryTenSeconds) {
    CGameObject* boss = Fighter(40026, Vec3(), 2, 1000.0f);
    CBossFist* fist = FistOf(boss);
    CHitInfo line;
    line.kind = 29;
    line.damage = 1.0f;
    // The first hit plays, 5000 ms later is too early, 10000 ms is still too early, and 10001 ms
    // plays again: two sounds from four hits.
    const int64_t times[] = {100000, 105000, 110000, 110001};
    for (int64_t t : times) {
        gFakeNow = t;
        fist->OnHurt(line);
    }
    // At 110000 exactly ten seconds have passed: not yet.
    EXPECT_EQ(Count(world_.log, "sound.Play EV_VO_BORAX_WEBHIT"), 2);
    CHitInfo punch;
    punch.kind = 4;
    // Far more than ten seconds after the last voice, so the throttle cannot explain the silence;
    // it must come from the kind, 4 instead of 29.
    gFakeNow = 200000;
    fist->OnHurt(punch);
    EXPECT_EQ(Count(world_.log, "sound.Play EV_VO_BORAX_WEBHIT"), 2);
}

TEST_F(BossObjects, TheFistPassesAnimationEventsOnlyToALiveIdleOwner) {
    auto* boss = static_cast<CEnemy*>(Fighter(40026, Vec3(), 2));
    // Animation events reach only an engaged boss, so the flag is needed to see what the fist
    // hands on.
    boss->engaged = 1;
    CBossFist* fist = FistOf(boss);
    fist->OnAnimationEvent("fist_event");
    EXPECT_EQ(boss->lastAnimationEvent, "fist_event");
    boss->combat->busy = 1;
    fist->OnAnimationEvent("second_event");
    EXPECT_EQ(boss->lastAnimationEvent, "fist_event");
    // An event the busy owner does not get is dropped, not kept by the fist as its own.
    EXPECT_NE(fist->lastAnimationEvent, "second_event");
}

class BossInstrumentTest : public BossObjects {
protected:
    void SetUp() override {
        BossObjects::SetUp();
        // Created before the table because its id is written there. It stands 1000 along y from
        // the instrument, which gives the beam a length that is easy to check.
        master_ = Fighter(40022, Vec3(0.0f, 1000.0f, 0.0f), 2);
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& group = table->GetOrCreateGroup("KorrinInstrument");
        group.SetInt(FixedString128("MasterId"), master_->id);
        group.SetInt(FixedString128("CoolDownTime"), 3000);
        settings_.AdoptTable("BossParams", std::move(table));
        instrument_ = static_cast<CBossInstrument*>(Fighter(CBossInstrument::kType, Vec3(), 2));
    }
    CSettingsManager settings_;
    CGameObject* master_ = nullptr;
    CBossInstrument* instrument_ = nullptr;
};

TEST_F(BossInstrumentTest, TheCooldownActionTakesTheSettingAndRunningOutSwitchesOff) {
    instrument_->ExecuteAction(nullptr, 46, 0, 0, 0, "");
    EXPECT_EQ(instrument_->mode, CBossInstrument::kOn);
    EXPECT_TRUE(instrument_->HasFlags(object_flags::kInitialised));
    // Argument 1 loads CoolDownTime from the table. From 3000, a frame of 2999 leaves 1 ms and the
    // mode stays on; the next millisecond reaches 0 and switches it off.
    instrument_->ExecuteAction(nullptr, 43, 1, 0, 0, "");
    EXPECT_EQ(instrument_->cooldown, 3000);
    instrument_->Update(2999);
    EXPECT_EQ(instrument_->mode, CBossInstrument::kOn);
    instrument_->Update(1);
    EXPECT_EQ(instrument_->mode, CBossInstrument::kOff);
    instrument_->ExecuteAction(nullptr, 43, 5, 0, 0, "");
    instrument_->ExecuteAction(nullptr, 43, 0, 0, 0, "");
    EXPECT_EQ(instrument_->cooldown, 0);
}

TEST_F(BossInstrumentTest, ALinkedInstrumentStretchesItsBeamToTheMasterUntilItFalls) {
    instrument_->ExecuteAction(nullptr, 45, 2, 0, 0, "");
    // Two frames but one spawn: the beam effect is made once and then only placed again.
    instrument_->Update(16);
    instrument_->Update(16);
    EXPECT_EQ(Count(world_.log, "effects.Spawn model vfx_brimlar_electric_shock01.bdae"), 1);
    // Only the y scale follows the distance, one unit for each 200: 1000 gives 5, and 400 gives 2
    // further down.
    EXPECT_EQ(instrument_->linkNode->getScale(), Vec3(0.5f, 5.0f, 0.5f));

    // The master falls: the beam is placed once more, then the link ends.
    static_cast<CCharacterCombat*>(master_->combat.get())->hp = 0.0f;
    // Moved and defeated before the same frame, so that one Update shows both the last placement
    // and the change of mode.
    master_->SetPosition(Vec3(0.0f, 400.0f, 0.0f));
    instrument_->Update(16);
    EXPECT_EQ(instrument_->linkNode->getScale(), Vec3(0.5f, 2.0f, 0.5f));
    EXPECT_EQ(instrument_->mode, CBossInstrument::kOff);
    // The link node is still there in the frame that switches the mode off; the effects are
    // expected to be gone one frame later.
    instrument_->Update(16);
    EXPECT_TRUE(instrument_->linkEffect.empty());
    EXPECT_TRUE(instrument_->modelEffects.empty());
}

TEST_F(BossInstrumentTest, TheAttackEventStrikesOnlyAHeroWithinReach) {
    const float heroHp = Hp(hero_);
    hero_->SetPosition(Vec3(250.0f, 0.0f, 0.0f));
    instrument_->OnAnimationEvent("attack");
    EXPECT_FLOAT_EQ(Hp(hero_), heroHp);
    hero_->SetPosition(Vec3(150.0f, 0.0f, 0.0f));
    // The reach ends somewhere between 150 and 250. Only a loss of hit points is checked, so the
    // test does not depend on the damage value.
    instrument_->OnAnimationEvent("attack");
    EXPECT_LT(Hp(hero_), heroHp);
    EXPECT_EQ(instrument_->lastAnimationEvent, "attack");
}

TEST_F(BossInstrumentTest, WithoutAMasterSettingNoMasterIsFound) {
    // Replaces the table from SetUp under the same name. The master object still exists, so the
    // null result comes from the missing setting alone.
    settings_.AdoptTable("BossParams", std::make_unique<CParamGroupSet>());
    EXPECT_EQ(instrument_->Master(), nullptr);
    instrument_->ExecuteAction(nullptr, 45, 2, 0, 0, "");
    // A master that cannot be found leaves the instrument linked, unlike a fallen one, which
    // switches it off.
    instrument_->Update(16);
    EXPECT_EQ(instrument_->mode, CBossInstrument::kLinked);
}

class BossSatelliteTest : public BossObjects {
protected:
    void SetUp() override {
        BossObjects::SetUp();
        CSkillCastItemRecord laser;
        laser.id = CBossSatellite::kLaserItem;
        // The satellite takes its firing time from this value, so a laser lasts 300 ms in these
        // tests.
        laser.life = 300;
        CSkillCastItemRecord blast;
        blast.id = CBossSatellite::kExplosionItem;
        table_.records = {laser, blast};
        owner_ = static_cast<CBossKorrin*>(Fighter(40022, Vec3(), 2));
        satellite_ = static_cast<CBossSatellite*>(
            Fighter(CBossSatellite::kType, Vec3(800.0f, 0.0f, 0.0f), 2));
        // The satellite finds its owner through the attacker id of its hit, and the owner lists
        // the satellite by id. Both directions must be set.
        satellite_->hit.attackerId = owner_->id;
        owner_->satellites.push_back(satellite_->id);
        hero_->SetPosition(Vec3(1000.0f, 0.0f, 0.0f));
    }
    // Collects the cast items from the objects the world holds. The pointers are borrowed, and
    // their order is that of the container.
    std::vector<CSkillCastItem*> Items() {
        std::vector<CSkillCastItem*> items;
        for (const auto& [id, object] : world_.manager->Grid().objects) {
            if (auto* item = dynamic_cast<CSkillCastItem*>(object.get())) {
                items.push_back(item);
            }
        }
        return items;
    }
    SkillCastItemTable table_;
    CBossKorrin* owner_ = nullptr;
    CBossSatellite* satellite_ = nullptr;
};

TEST_F(BossSatelliteTest, AReturningSatelliteHalvesItsDistanceThenHoversWithoutMoving) {
    satellite_->mode = CBossSatellite::kReturn;
    const float xs[] = {400.0f, 200.0f, 100.0f, 50.0f, 25.0f};
    for (float x : xs) {
        satellite_->ReturnToOwner();
        EXPECT_FLOAT_EQ(satellite_->position.x, x);
        EXPECT_EQ(satellite_->mode, CBossSatellite::kReturn);
    }
    // At 50 the satellite still moved, to 25; at 25 it changes its mode and stays where it is.
    satellite_->ReturnToOwner();
    EXPECT_EQ(satellite_->mode, CBossSatellite::kHover);
    EXPECT_FLOAT_EQ(satellite_->position.x, 25.0f);
}

TEST_F(BossSatelliteTest, TheSatelliteRunsTheObjectsFrameNotTheEnemys) {
    // The hero is 200 away, so a measured distance could not be mistaken for the untouched 0.
    satellite_->Update(16);
    // The enemy's frame would have measured the hero's distance.
    EXPECT_FLOAT_EQ(satellite_->distanceToHero, 0.0f);
    EXPECT_EQ(satellite_->timeBeforeSleep, -1);
}

TEST_F(BossSatelliteTest, AFiringSatelliteLaunchesOneLaserForItsLifeThenHovers) {
    satellite_->mode = CBossSatellite::kFire;
    satellite_->Update(16);
    // It hovers 100 before its owner, facing the hero.
    EXPECT_EQ(satellite_->position, Vec3(100.0f, 0.0f, 0.0f));
    std::vector<CSkillCastItem*> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->castId, CBossSatellite::kLaserItem);
    EXPECT_EQ(items[0]->hit.attackerId, satellite_->id);
    EXPECT_EQ(items[0]->direction, Vec3(1.0f, 0.0f, 0.0f));
    // The beam ends 400 beyond the satellite at 100, not at the hero, who stands at 1000.
    EXPECT_FLOAT_EQ(items[0]->targetPoint.x, 500.0f);
    EXPECT_EQ(satellite_->laserItem, items[0]->id);
    // The launching frame of 16 ms is not taken off. Two frames of 100 leave 100 and the mode
    // stays; the third reaches 0 and ends the firing.
    EXPECT_EQ(satellite_->fireTimer, 300);
    EXPECT_EQ(Count(world_.log, "sound.Play sfx_korrin_laser"), 1);
    for (int i = 0; i < 2; ++i) {
        satellite_->Update(100);
        EXPECT_EQ(satellite_->mode, CBossSatellite::kFire);
    }
    satellite_->Update(100);
    EXPECT_EQ(satellite_->mode, CBossSatellite::kHover);
    // A hovering satellite launches nothing more, so the count stays at one.
    satellite_->Update(100);
    EXPECT_EQ(Items().size(), 1u);
}

TEST_F(BossSatelliteTest, AnEngagedSatelliteNearTheGroundExplodesIntoItsBlast) {
    world_.collision.hasGround = true;
    satellite_->motion = std::make_unique<CMotionComponent>(satellite_);
    satellite_->SetPosition(Vec3(800.0f, 0.0f, 60.0f));
    satellite_->engaged = 1;
    satellite_->mode = CBossSatellite::kChase;
    // At height 60 nothing happens; at 15 it explodes, so the limit lies between the two.
    satellite_->Update(16);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(satellite_->timeBeforeSleep, -1);

    satellite_->SetPosition(Vec3(800.0f, 0.0f, 15.0f));
    // The ground is measured from the model, which follows at once here.
    satellite_->SyncSceneNode(true);
    satellite_->Update(16);
    std::vector<CSkillCastItem*> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->castId, CBossSatellite::kExplosionItem);
    EXPECT_EQ(items[0]->position, satellite_->position);
    // The change from -1 to 0 marks the satellite as finished.
    EXPECT_EQ(satellite_->timeBeforeSleep, 0);
    EXPECT_EQ(Count(world_.log, "effects.Spawn visual combat_machine_explosive"), 1);
}

TEST_F(BossSatelliteTest, ConditionsAndTheModeAction) {
    CGraphState state{nullptr};
    satellite_->ExecuteAction(&state, 110, 3, 0, 0, "");
    EXPECT_EQ(satellite_->mode, CBossSatellite::kChase);
    EXPECT_EQ(satellite_->EvaluateCondition(state, 61, {CVariant(3)}), 1);
    EXPECT_EQ(satellite_->EvaluateCondition(state, 61, {CVariant(2)}), 0);
    EXPECT_EQ(satellite_->EvaluateCondition(state, 58, {}), 0);
    satellite_->leader = 1;
    EXPECT_EQ(satellite_->EvaluateCondition(state, 58, {}), 1);
    // The distance to the owner, truncated; 0 once the owner is gone.
    satellite_->SetPosition(Vec3(0.0f, 300.7f, 0.0f));
    EXPECT_EQ(satellite_->EvaluateCondition(state, 60, {}), 300);
    // No object has this id, so the owner can no longer be found.
    satellite_->hit.attackerId = 123;
    EXPECT_EQ(satellite_->EvaluateCondition(state, 60, {}), 0);
}

TEST_F(BossSatelliteTest, ReleaseLeavesTheOwnersListAndEndsTheLastLaser) {
    satellite_->mode = CBossSatellite::kFire;
    satellite_->Update(16);
    // Fetched before the release, which ends the laser by its sleep time; the object itself can
    // still be read afterwards.
    CSkillCastItem* laser = Items().at(0);
    satellite_->Release();
    EXPECT_TRUE(owner_->satellites.empty());
    EXPECT_EQ(laser->timeBeforeSleep, 0);
    EXPECT_EQ(satellite_->startNode, nullptr);
}

TEST_F(BossSatelliteTest, APickAmongHoveringSatellitesWithNoneChoosesNothing) {
    // The list holds one satellite, but it is not hovering.
    EXPECT_EQ(CBossSatellite::PickHovering(owner_->satellites), nullptr);
    EXPECT_EQ(CBossSatellite::PickHovering({}), nullptr);
    auto* second = static_cast<CBossSatellite*>(Fighter(CBossSatellite::kType, Vec3(), 2));
    owner_->satellites.push_back(second->id);
    second->mode = CBossSatellite::kHover;
    // Repeated so that a pick that sometimes took the other satellite would be likely to show.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(CBossSatellite::PickHovering(owner_->satellites), second);
    }
}

}  // namespace
