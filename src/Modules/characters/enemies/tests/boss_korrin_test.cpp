// The flying boss on the demo's boss rows, "BossParams", model and graphs:
// the satellite fan and its turns, the volleys and the wall, the shared
// chase time and the chase's screen effect, the instrument phase's hurt
// rules, black hole and arrow, the rings' condition, and a seeded fight
// against the hero logged against tests/data/korrin_fight.txt
// (KQ_WRITE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "boss_graph_fixture.h"
#include "bosses/boss_korrin.h"
#include "bosses/boss_objects.h"

namespace {

// Two type numbers for one class: the tests make both as CBossKorrin, and the second is the one
// used for the instrument phase.
constexpr int32_t kKorrinType = 40022;
constexpr int32_t kInstrumentFight = 40031;

// A ring of the ring challenge as the boss's graph asks it.
class TestRing : public CGameObject, public IChaseRing {
public:
    TestRing() : CGameObject(20001) {}
    bool IsPassed() const override { return passed; }
    bool passed = false;
};

class KorrinBoss : public DemoBossFight {
protected:
    KorrinBoss() : DemoBossFight("content/demo/korrin_boss.scene.xml") {
        extraGraphs_ = {"Enemy_Boss_Korrin_ChooseSkill"};
        // These names and the start position are set in the constructor, ahead of SetUp(). The
        // start is the point at which Korrin() places the boss too.
        chaseGraph_ = "Enemy_Boss_Korrin_Chase";
        fightStart_ = Vec3(900.0f, 0.0f, 300.0f);
    }
    void SetUp() override {
        DemoBossFight::SetUp();
        // Chase time and chase objects belong to the class and not to one boss, so they would
        // carry over into the next test. They are reset before and after each one.
        CBossKorrin::ResetChase();
        // The numbered values the chase reads: the save bar's delay, the
        // most chase time and the save bar's hit points.
        ObjectNumber delay;
        delay.id = CBossKorrin::kSaveBarDelayKey;
        delay.value = 2000;
        ObjectNumber most;
        most.id = CBossKorrin::kMaxChaseTimeKey;
        most.value = 8000;
        ObjectNumber bar;
        bar.id = CBossKorrin::kSaveBarHpKey;
        bar.value = 3000;
        // The assignment replaces the whole table, so these three numbers are the only ones a test
        // finds.
        world_.manager->Numbers() = {delay, most, bar};
        // The black hole tests read the pull from the hero's motion component, so one is added if
        // the hero has none.
        if (hero_->motion == nullptr) {
            hero_->motion = std::make_unique<CMotionComponent>(hero_);
        }
    }
    void TearDown() override {
        CBossKorrin::ResetChase();
        DemoBossFight::TearDown();
    }
    CBossKorrin* Korrin(int32_t typeId = kKorrinType) {
        return Make<CBossKorrin>(typeId, Vec3(900.0f, 0.0f, 300.0f));
    }
    // The instrument fight with its phase on and two instruments.
    CBossKorrin* InstrumentFight(std::vector<CBossInstrument*>& out) {
        CBossKorrin* korrin = Korrin(kInstrumentFight);
        // The flag goes up before InitBossTemplate(), which is where the phase is decided; set
        // afterwards it would come too late.
        korrin->SetFlags(object_flags::kPlayerTarget, true);
        korrin->InitBossTemplate();
        // The average of the two places is (1500, 300, 0), the centre of the black hole in the
        // tests below.
        for (const Vec3& at : {Vec3(1500.0f, 0.0f, 0.0f), Vec3(1500.0f, 600.0f, 0.0f)}) {
            auto* instrument = static_cast<CBossInstrument*>(
                world_.manager->CreateObject(CBossInstrument::kType));
            instrument->SetPosition(at);
            // The boss gets the ids and the caller the pointers, in the same order, so
            // instruments[0] is the first one in both.
            korrin->instruments.push_back(instrument->id);
            out.push_back(instrument);
        }
        return korrin;
    }
    std::vector<CBossSatellite*> Satellites(const CBossKorrin& korrin) {
        std::vector<CBossSatellite*> out;
        // The list's own order is kept. The fan tests depend on it, since they take the index as
        // the place in the fan.
        for (int32_t satelliteId : korrin.satellites) {
            out.push_back(static_cast<CBossSatellite*>(world_.manager->GetObject(satelliteId)));
        }
        return out;
    }
    bool EffectsSaid(const std::string& line) const {
        // The whole line has to match, so the effect's name, its state and the time in it are all
        // part of the check.
        return std::find(world_.log.begin(), world_.log.end(), line) != world_.log.end();
    }
};

TEST_F(KorrinBoss, ReadsItsGroupAndStartsTheInstrumentPhaseOnlyWhenFlagged) {
    CBossKorrin* korrin = Korrin();
    EXPECT_EQ(korrin->boundHitCount, 3);
    EXPECT_EQ(korrin->blackHoleStrength, 600);
    EXPECT_EQ(korrin->blackHoleObject, -1);
    EXPECT_EQ(korrin->LoadActiveSubGraph(CBoss::kBehaviourChooseSkill),
              "Enemy_Boss_Korrin_ChooseSkill.graphml");
    // An arrow target equal to the boss's own id means that the arrow points at no instrument.
    EXPECT_EQ(korrin->arrowTarget, korrin->id);
    EXPECT_EQ(korrin->instrumentMode, 0);
    EXPECT_TRUE(korrin->IsSpecialSkill(45) && korrin->IsSpecialSkill(46));
    EXPECT_FALSE(korrin->IsSpecialSkill(48));

    std::vector<CBossInstrument*> instruments;
    CBossKorrin* phased = InstrumentFight(instruments);
    EXPECT_EQ(phased->instrumentMode, 1);
    EXPECT_EQ(phased->forcedSkill, 90);
    std::vector<int32_t> kept;
    for (const CBossSkillRecord* skill : phased->skills) {
        kept.push_back(skill->SkillId());
    }
    // 52 is not allowed in the instrument phase; the rest keep their order.
    EXPECT_EQ(kept, (std::vector<int32_t>{90, 47, 91, 51, 48, 50}));
    // The full list of 7, the six above and 52, is set aside so that it can return when the phase
    // ends.
    EXPECT_EQ(phased->savedSkills.size(), 7u);
}

// --- Attacks ---

TEST_F(KorrinBoss, FanElevationsUseTheIntegerStepAndThePriorityComesBackWithTheLast) {
    struct Case {
        int32_t n;
        int32_t step;
    };
    // The step is 180 / (n - 1) in whole degrees: 180 / 7 gives 25 for 8 satellites and 180 / 180
    // gives 1 for 181. A single satellite has no gap to divide by and gets 0.
    for (const Case& c : {Case{1, 0}, Case{2, 180}, Case{3, 90}, Case{8, 25}, Case{181, 1}}) {
        EXPECT_EQ(CBossKorrin::FanStepDegrees(c.n), c.step) << c.n;
    }

    CBossKorrin* korrin = Korrin();
    // The heading is fixed at +y with z up, so the elevation of a satellite can be read from the y
    // and z of its direction.
    korrin->SetOrientation(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), 0);
    ASSERT_TRUE(korrin->TrySelectSkill(50));
    // The priority is read before the launch, because launching the fan sets it to 0.
    const int32_t priority = korrin->CurrentSkill()->Int(boss_skill_field::kPriority);
    korrin->LaunchSatelliteFan(3);
    std::vector<CBossSatellite*> fan = Satellites(*korrin);
    ASSERT_EQ(fan.size(), 3u);
    const float elevations[] = {0.0f, 90.0f, 180.0f};
    for (size_t i = 0; i < fan.size(); ++i) {
        ASSERT_NE(fan[i]->motion, nullptr);
        const Vec3 dir = fan[i]->motion->GetMoveDirection();
        // Facing +y: the fan goes from straight ahead over the top to behind.
        EXPECT_NEAR(dir.z, std::sin(elevations[i] * 3.14159265f / 180.0f), 1e-4f) << i;
        EXPECT_NEAR(dir.y, std::cos(elevations[i] * 3.14159265f / 180.0f), 1e-4f) << i;
        // The boss is at y = 0 and faces +y, so -50 means that the satellites start 50 behind it.
        EXPECT_NEAR(fan[i]->position.y, -50.0f, 1e-3f);
        EXPECT_EQ(fan[i]->hit.attackerId, korrin->id);
    }
    EXPECT_EQ(korrin->CurrentSkill()->Int(boss_skill_field::kPriority), 0);
    // They are removed one at a time. With one satellite left the priority has to stay 0, and it
    // is restored with the last.
    korrin->RemoveSatellite(fan[0]->id);
    korrin->RemoveSatellite(fan[1]->id);
    EXPECT_EQ(korrin->CurrentSkill()->Int(boss_skill_field::kPriority), 0);
    korrin->RemoveSatellite(fan[2]->id);
    EXPECT_EQ(korrin->CurrentSkill()->Int(boss_skill_field::kPriority), priority);

    // Eight: 0, 25, ..., 175 degrees; the last does not point straight back.
    korrin->satellites.clear();
    korrin->LaunchSatelliteFan(8);
    fan = Satellites(*korrin);
    ASSERT_EQ(fan.size(), 8u);
    EXPECT_NEAR(fan[7]->motion->GetMoveDirection().z, std::sin(175.0f * 3.14159265f / 180.0f), 1e-4f);
    korrin->satellites.clear();
    // Nothing is checked afterwards: the call itself has to cope with an empty list and an id that
    // belongs to no satellite.
    korrin->RemoveSatellite(-1);
}

TEST_F(KorrinBoss, VolleyRunsAlongTheLineOfFireAndTheWallLeavesOneGap) {
    const Vec3 hero(100.0f, 0.0f, 0.0f);
    const Vec3 dir(1.0f, 0.0f, 0.0f);
    std::vector<float> along;
    // Three points lie 400 apart with the middle one on the hero: 100 - 400, 100 and 100 + 400.
    for (const Vec3& p : CBossKorrin::VolleyAlongPoints(hero, dir, 3)) {
        along.push_back(p.x);
    }
    EXPECT_EQ(along, (std::vector<float>{-300.0f, 100.0f, 500.0f}));
    struct Case {
        int32_t gap;
        std::vector<float> across;
    };
    // Three items share four places 200 apart, at 400, 200, 0 and -200, and the gap is the index
    // of the place left free. Gap 2 drops 0 and leaves 400, 200 and -200; gaps 0 and 3 drop the
    // two ends.
    for (const Case& c : {Case{0, {200, 0, -200}}, Case{2, {400, 200, -200}},
                          Case{3, {400, 200, 0}}}) {
        std::vector<float> across;
        for (const Vec3& p : CBossKorrin::WallAcrossPoints(hero, dir, 3, c.gap)) {
            across.push_back(p.y);
            EXPECT_EQ(p.x, 100.0f);
        }
        EXPECT_EQ(across, c.across) << c.gap;
    }

    // The attack moments launch the skills' own cast items at those points.
    CBossKorrin* korrin = Korrin();
    // Skill 48 launches item 61 and skill 52 item 62. The items of the first attack are still in
    // the world at the second, so they are told apart by castId.
    ASSERT_TRUE(korrin->TrySelectSkill(48));
    korrin->OnAttackEvent();
    ASSERT_TRUE(korrin->TrySelectSkill(52));
    korrin->OnAttackEvent();
    std::vector<int32_t> ids;
    for (CSkillCastItem* item : CastItems()) {
        ids.push_back(item->castId);
    }
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 61), 3);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 62), 3);
}

TEST_F(KorrinBoss, SurfWaveAimsHalfwayOnTheGroundAndTheSurfFliesPastTheHero) {
    CBossKorrin* korrin = Korrin();
    hero_->SetPosition(Vec3(100.0f, 0.0f, 0.0f));
    ASSERT_TRUE(korrin->TrySelectSkill(49));
    korrin->OnAttackEvent();
    std::vector<CSkillCastItem*> items = CastItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->castId, 63);
    // Halfway between 900 and 100 is 500. The boss flies 300 above the hero, yet the direction is
    // a full -1 along x, so the height is left out of it.
    EXPECT_NEAR(items[0]->targetPoint.x, 500.0f, 1e-3f);
    EXPECT_NEAR(items[0]->direction.x, -1.0f, 1e-5f);

    // Not the last pass: 800 beyond the hero at Korrin's own height.
    korrin->PlayAnimation("combat_surf", false, true, 0);
    korrin->OnAnimationEvent("movestart");
    // The template's "movestart" turns the destination into a speed over
    // the clip's move: 1600 units in 750 ms.
    EXPECT_NEAR(korrin->motion->GetMoveDirection().x, -1.0f, 1e-4f);
    // The destination is 800 past the hero at 100, so x = -700, and 900 + 700 makes the 1600
    // units. 1600 x 1000 / 750 is about 2133 per second.
    EXPECT_NEAR(korrin->motion->GetSpeed(), 1600.0f * 1000.0f / 750.0f, 0.5f);
    EXPECT_NE(korrin->stateFlags & enemy_state::kKeepFacing, 0u);
    korrin->stepIndex = 1;
    // The target is spoiled on purpose, so the check after "moveend" shows that the event itself
    // sets it back to the boss.
    korrin->arrowTarget = -1;
    korrin->OnAnimationEvent("moveend");
    EXPECT_EQ(korrin->stateFlags & enemy_state::kKeepFacing, 0u);
    EXPECT_EQ(korrin->arrowTarget, korrin->id);
}

TEST_F(KorrinBoss, SatelliteTurnsPickOnlyAHoveringOneAndTheAttackEventSplitsTheFan) {
    CBossKorrin* korrin = Korrin();
    ASSERT_TRUE(korrin->TrySelectSkill(50));
    korrin->LaunchSatelliteFan(4);
    std::vector<CBossSatellite*> fan = Satellites(*korrin);
    ASSERT_EQ(fan.size(), 4u);
    korrin->OnAnimationEvent("satellite_attack");
    // The modes are kept as well as checked: they are the reference for the update that must
    // change nothing.
    std::vector<int32_t> modes;
    for (CBossSatellite* satellite : fan) {
        modes.push_back(satellite->mode);
    }
    // Four: index 4 / 2 - 1 = 1 leads and 4 / 2 + 1 = 3 returns with it.
    EXPECT_EQ(modes, (std::vector<int32_t>{3, 1, 3, 1}));
    EXPECT_EQ(fan[1]->leader, 1);
    EXPECT_EQ(fan[3]->leader, 0);

    // None hovers: nothing is chosen (and nothing divides by zero).
    SeedGameRand(5);
    korrin->Update(16);
    for (size_t i = 0; i < fan.size(); ++i) {
        EXPECT_EQ(fan[i]->mode, modes[i]);
    }
    // One hovers and none fires: it is sent to chase or to fire.
    fan[0]->mode = CBossSatellite::kHover;
    korrin->Update(16);
    EXPECT_TRUE(fan[0]->mode == CBossSatellite::kChase || fan[0]->mode == CBossSatellite::kFire);
}

// --- The chase ---

TEST_F(KorrinBoss, RingsGiveChaseTimeAfreshWhenSpentAndNeverAboveTheMost) {
    Korrin();
    struct Case {
        int32_t before;
        int32_t ms;
        int32_t after;
    };
    // Time that has run out is dropped and not made up for: -1500 + 4000 gives 4000, not 2500.
    // 7000 + 4000 is held at 8000. The last case would overflow 32 bits if the sum were formed
    // before the limit is applied.
    for (const Case& c : {Case{-1500, 4000, 4000}, Case{1000, 2000, 3000}, Case{7000, 4000, 8000},
                          Case{0, 500, 500}, Case{INT32_MAX - 1, 1000, 8000}}) {
        CBossKorrin::SetChaseTime(c.before);
        CBossKorrin::AddChaseTime(c.ms);
        EXPECT_EQ(CBossKorrin::ChaseTime(), c.after) << c.before << " + " << c.ms;
    }
    CBossKorrin::RegisterChaseObject(7);
    CBossKorrin::RegisterChaseObject(9);
    // An id registered twice is kept once, at its first place.
    CBossKorrin::RegisterChaseObject(7);
    EXPECT_EQ(CBossKorrin::ChaseObjectIds(), (std::vector<int32_t>{7, 9}));
}

TEST_F(KorrinBoss, ChaseTimeDrivesTheScreenEffectTheVelocityMapAndTheSaveBar) {
    CBossKorrin* korrin = Korrin();
    auto ring = std::make_unique<TestRing>();
    ring->id = 555;
    CGameObject* placed = world_.manager->RegisterObject(std::move(ring));
    CBossKorrin::RegisterChaseObject(placed->id);
    CBossKorrin::RegisterChaseObject(556);  // never placed
    // The colour is set before Disengage(), which saves it for the end of the effect.
    world_.effects.sceneColour = {0.25f, 0.5f, 0.75f, 1.0f};
    korrin->Disengage();
    EXPECT_EQ(korrin->engagement, 2);
    // Of the two registered ids the boss takes over the one whose object exists, and 556 is
    // dropped.
    EXPECT_EQ(korrin->chaseObjects, (std::vector<int32_t>{555}));

    korrin->Update(16);  // 0 -> -16: no time yet, the map waits a frame
    EXPECT_EQ(korrin->velocityMapOn, 0);
    korrin->Update(16);  // -16 -> -32
    EXPECT_EQ(korrin->velocityMapOn, 1);
    EXPECT_EQ(korrin->chaseEffectOn, 0);

    // The time stands at -32 and becomes the full 1000, not 968, which is why the effect below is
    // announced with 1000.
    CBossKorrin::AddChaseTime(1000);
    korrin->Update(16);
    EXPECT_EQ(korrin->velocityMapOn, 0);
    EXPECT_EQ(korrin->chaseEffectOn, 1);
    EXPECT_TRUE(EffectsSaid("effects.ColoredTwist PP_Twisted_Colored1 on 1000"));
    EXPECT_EQ(world_.effects.sceneColour, (std::array<float, 4>{0.5f, 0.5f, 0.0f, 1.0f}));

    // The loop runs 63 frames, 1008 in all, after the 16 already spent. 1000 - 16 - 1008 leaves
    // -24, so the time has just run out and the effect is over.
    for (int32_t t = 0; t < 1000; t += 16) {
        korrin->Update(16);
    }
    EXPECT_EQ(korrin->chaseEffectOn, 0);
    // The colour saved when it disengaged comes back.
    EXPECT_EQ(world_.effects.sceneColour, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    // At -24 the delay of 2000 is far from reached. At exactly -2000 the bar is wanted, so the
    // limit itself counts.
    EXPECT_FALSE(korrin->WantsSaveBar(true));
    CGraphState state(nullptr);
    EXPECT_EQ(korrin->EvaluateCondition(state, 333, {}), 0);
    CBossKorrin::SetChaseTime(-2000);
    EXPECT_TRUE(korrin->WantsSaveBar(true));
    EXPECT_EQ(korrin->EvaluateCondition(state, 333, {}), 0);
    CBossKorrin::SetChaseTime(-5001);
    EXPECT_EQ(korrin->EvaluateCondition(state, 333, {}), 1);
    // Spent time pulses the boss's fade with a 10 s period: 0 half way.
    CBossKorrin::SetChaseTime(-4984);
    korrin->Update(16);
    EXPECT_NEAR(korrin->alphaTarget, 0.0f, 1e-4f);
    CBossKorrin::SetChaseTime(-9984);
    korrin->Update(16);
    EXPECT_NEAR(korrin->alphaTarget, 1.0f, 1e-4f);
    korrin->ShowSaveBar(true, 1);
    // 3000 is the number the fixture stored under kSaveBarHpKey.
    EXPECT_TRUE(HudSaid("SaveBar.Show 3000"));

    // The next phase ends the chase and its effects.
    korrin->StartNextPhase();
    EXPECT_EQ(CBossKorrin::ChaseTime(), 0);
    EXPECT_EQ(korrin->velocityMapOn, 0);
    EXPECT_TRUE(korrin->chaseObjects.empty());
}

TEST_F(KorrinBoss, RingConditionNeedsAnIntegerAndAPassedRing) {
    CBossKorrin* korrin = Korrin();
    auto ring = std::make_unique<TestRing>();
    ring->id = 777;
    auto* placed = static_cast<TestRing*>(world_.manager->RegisterObject(std::move(ring)));
    CGraphState state(nullptr);
    // The ring is there but has not been passed, so finding the object is not enough.
    EXPECT_EQ(korrin->EvaluateCondition(state, 334, {CVariant(777)}), 0);
    placed->passed = true;
    EXPECT_EQ(korrin->EvaluateCondition(state, 334, {CVariant(777)}), 1);
    // No object has the id 778. The cases after it give the number as text, which is not
    // converted, and no argument at all; the answer is 0 for both.
    EXPECT_EQ(korrin->EvaluateCondition(state, 334, {CVariant(778)}), 0);
    CVariant text;
    text.SetString("777");
    EXPECT_EQ(korrin->EvaluateCondition(state, 334, {text}), 0);
    EXPECT_EQ(korrin->EvaluateCondition(state, 334, {}), 0);
    // A plain object is no ring.
    EXPECT_EQ(korrin->EvaluateCondition(state, 334, {CVariant(hero_->id)}), 0);
}

// --- Hurt ---

TEST_F(KorrinBoss, InstrumentPhaseShrugsOffHitsUntilTheInstrumentsAreDone) {
    std::vector<CBossInstrument*> instruments;
    CBossKorrin* korrin = InstrumentFight(instruments);
    // Clips played while the phase was starting are thrown away, so an empty list means that the
    // hits played none.
    Clips(*korrin).played.clear();
    korrin->OnHurt(Hit(4));
    korrin->OnHurt(Hit(hit_kind::kWeb));
    EXPECT_TRUE(Clips(*korrin).played.empty());

    // Done: the hurt entry goes on even where the hurt code refuses it, and
    // the boss takes the hit without reacting.
    korrin->instrumentsDone = 1;
    // A skill's weak behaviour: its hurt code 1 refuses ordinary hits.
    ASSERT_TRUE(korrin->TrySelectSkill(48));
    korrin->activeBehaviour = CBoss::kBehaviourWeak;
    // Confirms that this hit would be refused by the ordinary rule. Without that, the clip played
    // below would prove nothing about the phase's own rule.
    ASSERT_FALSE(korrin->AcceptHurt(Hit(4)));
    // A value other than 0 is put in so that its clearing can be seen.
    Combat(*korrin).hitFlags = 5;
    korrin->OnHurt(Hit(4));
    ASSERT_FALSE(Clips(*korrin).played.empty());
    EXPECT_EQ(Clips(*korrin).played.back(), "combat_hurt01");
    EXPECT_EQ(Combat(*korrin).hitFlags, 0);
    korrin->OnHurt(Hit(4));
    // The second hit finds "combat_hurt01" playing and moves on to the other clip.
    EXPECT_EQ(Clips(*korrin).played.back(), "combat_hurt02");

    // Below half its hit points the whole skill list returns.
    Combat(*korrin).hp = 400.0f;
    korrin->OnHurt(Hit(4));
    EXPECT_EQ(korrin->instrumentMode, 0);
    // 7 is the size of the list saved at the start of the phase, so skill 52 is back among them.
    EXPECT_EQ(korrin->skills.size(), 7u);
}

TEST_F(KorrinBoss, LineHitPlaysNoClipButStillStopsTurnsAndKnocksBack) {
    CBossKorrin* korrin = Korrin();
    // The hero is placed at the boss's own height, so both the turn and the push lie along x.
    hero_->SetPosition(Vec3(0.0f, 0.0f, 300.0f));
    korrin->combat->SetTarget(hero_);
    // A known speed is set first; that it is no longer 300 at the end shows that the hit stopped
    // the old movement.
    korrin->motion->SetSpeed(300.0f);
    Clips(*korrin).played.clear();
    CHitInfo hit = Hit(hit_kind::kWeb);
    hit.hurtDistance = 120.0f;
    korrin->OnHurt(hit);
    EXPECT_TRUE(Clips(*korrin).played.empty());
    // It faces the hero (-x) and is pushed away along +x.
    EXPECT_NEAR(korrin->GetPlanarHeading().x, -1.0f, 1e-4f);
    // The way the boss looks and the way it moves are opposite here: the push must not turn it
    // away from the hero.
    EXPECT_NEAR(korrin->motion->GetMoveDirection().x, 1.0f, 1e-4f);
    // Slid back over what is left of the clip, or walked there by its move.
    EXPECT_TRUE(korrin->motion->GetSpeed() > 0.0f || korrin->moveDestination.x > 1000.0f);
    EXPECT_NE(korrin->motion->GetSpeed(), 300.0f);
}

// --- The black hole and the arrow ---

TEST_F(KorrinBoss, BlackHolePullsOnlyWithinReachAndEndsWithTheInstruments) {
    std::vector<CBossInstrument*> instruments;
    CBossKorrin* korrin = InstrumentFight(instruments);
    // The centre is the instruments' average: (1500, 300, 0).
    world_.camera.position = Vec3(1500.0f, -2000.0f, 500.0f);
    // The hero is 500 from the centre, well within reach. Instrument 0 is 200 away and instrument
    // 1 is 800 away, which settles the arrow's choice below.
    hero_->SetPosition(Vec3(1500.0f, -200.0f, 0.0f));
    korrin->Update(16);
    EXPECT_TRUE(hero_->motion->pullOn);
    EXPECT_EQ(hero_->motion->pullStrength, 600.0f);
    EXPECT_EQ(korrin->blackHoleOn, 1);
    EXPECT_EQ(korrin->blackHolePoint, Vec3(1500.0f, 300.0f, 0.0f));
    // The arrow points at the nearer instrument in view.
    EXPECT_EQ(korrin->arrowTarget, instruments[0]->id);
    EXPECT_TRUE(HudSaid("Arrow.Target " + std::to_string(instruments[0]->id) + " 0"));

    // At 5000 or more: no pull, the effect stays, the arrow keeps its aim.
    hero_->SetPosition(Vec3(1500.0f, 5300.0f, 0.0f));
    korrin->Update(16);
    EXPECT_FALSE(hero_->motion->pullOn);
    EXPECT_EQ(korrin->blackHoleOn, 1);
    EXPECT_EQ(korrin->arrowTarget, instruments[0]->id);

    // Every instrument finished: the phase's end.
    hero_->SetPosition(Vec3(1500.0f, -200.0f, 0.0f));
    korrin->Update(16);
    for (CBossInstrument* instrument : instruments) {
        // A running cooldown marks an instrument as finished; both need one before the phase can
        // end.
        instrument->cooldown = 3000;
    }
    // The phase began with a forced skill, so it is cleared to show that the end of the phase puts
    // in 91.
    korrin->forcedSkill = -1;
    korrin->Update(16);
    EXPECT_EQ(korrin->instrumentsDone, 1);
    EXPECT_EQ(korrin->forcedSkill, 91);
    EXPECT_EQ(korrin->blackHoleOn, 0);
    EXPECT_FALSE(hero_->motion->pullOn);
    for (CBossInstrument* instrument : instruments) {
        EXPECT_EQ(instrument->mode, CBossInstrument::kLinked);
    }
}

TEST_F(KorrinBoss, CloseHeroForcesTheStrikeAndActionFortyFourResetsTheInstruments) {
    std::vector<CBossInstrument*> instruments;
    CBossKorrin* korrin = InstrumentFight(instruments);
    korrin->forcedSkill = -1;
    // On the ground plane the hero is now 900 - 400 = 500 from the boss, near enough for the
    // strike.
    hero_->SetPosition(Vec3(400.0f, 0.0f, 0.0f));
    korrin->Update(16);
    EXPECT_EQ(korrin->forcedSkill, 47);
    EXPECT_EQ(korrin->bossFlag, 1);

    CGraphState state(nullptr);
    // Far and at home height: no approach; closer or off its height: move.
    hero_->SetPosition(Vec3(3000.0f, 0.0f, 0.0f));
    // The hero is 3000 - 900 = 2100 away and the boss at its own height. Raising it by 60 then
    // turns the answer without any change in the plane distance.
    EXPECT_EQ(korrin->EvaluateCondition(state, 75, {}), 0);
    korrin->position.z += 60.0f;
    EXPECT_EQ(korrin->EvaluateCondition(state, 43, {}), 1);
    EXPECT_EQ(korrin->EvaluateCondition(state, 75, {}), 1);

    korrin->ExecuteAction(nullptr, 44, 0, 0, 0, "");
    EXPECT_EQ(instruments[0]->mode, CBossInstrument::kOff);
    // The same action is run again with fewer hit points: what it does to the instruments depends
    // on them, and at 499 the second one goes to mode 3.
    Combat(*korrin).hp = 499.0f;
    korrin->ExecuteAction(nullptr, 44, 0, 0, 0, "");
    EXPECT_EQ(instruments[1]->mode, 3);
}

TEST_F(KorrinBoss, HeroIsLetGoWhenTheBossWithItsBlackHoleGoes) {
    std::vector<CBossInstrument*> instruments;
    CBossKorrin* korrin = InstrumentFight(instruments);
    hero_->SetPosition(Vec3(1500.0f, -200.0f, 0.0f));
    korrin->Update(16);
    // The pull is stored in the hero's motion and not in the boss, so it would outlast the boss if
    // nothing took it off.
    ASSERT_TRUE(hero_->motion->pullOn);
    world_.manager->DestroyObject(korrin->id);
    // No update and no flush comes between the destruction and this check, so the release has to
    // happen within DestroyObject() itself.
    EXPECT_FALSE(hero_->motion->pullOn);
    // Its instruments are put to sleep with it.
    EXPECT_EQ(instruments[0]->timeBeforeSleep, 0);
}

// --- The model ---

TEST_F(KorrinBoss, ModelHoldsTheClipsAndEventsTheBossReads) {
    // Steps name a skill but no boss type, so the skills of both type numbers are gathered first.
    std::set<int32_t> skillIds;
    for (const CBossSkillRecord& row : tables_->bossSkills) {
        if (row.BossTypeId() == kKorrinType || row.BossTypeId() == kInstrumentFight) {
            skillIds.insert(row.SkillId());
        }
    }
    const auto hasEvent = [&](const std::string& clip, const char* event) {
        const auto found = clips_.find(clip);
        // An unknown clip answers false here, so it is reported as a failed check with the clip's
        // name and the remaining steps are still looked at.
        return found != clips_.end() &&
               std::any_of(found->second.events.begin(), found->second.events.end(),
                           [&](const auto& e) { return e.first == event; });
    };
    for (const CBossStepRecord& step : tables_->steps) {
        if (skillIds.count(step.SkillId()) != 0) {
            // There is no exception among this boss's clips: the one played by each step has to
            // carry the strike event.
            EXPECT_TRUE(hasEvent(step.Text(boss_step_field::kAnimations), "attack"))
                << step.Text(boss_step_field::kAnimations);
        }
    }
    EXPECT_TRUE(hasEvent("combat_surf", "movestart"));
    EXPECT_TRUE(hasEvent("combat_surf", "moveend"));
    EXPECT_TRUE(hasEvent("combat_satellite", "satellite_attack"));
    EXPECT_TRUE(hasEvent("combat_cast_line", "VoidHint_L"));
    for (const char* clip : {"combat_forwardmove_loop", "combat_idle_loop", "combat_hurt01",
                             "combat_hurt02", "combat_hurt_liedown", "combat_weak_loop"}) {
        EXPECT_EQ(clips_.count(clip), 1u) << clip;
    }
}

// --- A seeded fight against the hero ---

TEST_F(KorrinBoss, SeededFightFollowsTheGoldenLog) {
    auto* korrin = StartFight<CBossKorrin>(kKorrinType, "Enemy_Boss_Korrin_ChooseSkill", 70);
    // Shown: its save bar may show while it is disengaged.
    korrin->flags |= object_flags::kVisible;
    // The ring is registered before the fight starts, because the boss collects its chase objects
    // when it disengages.
    auto ring = std::make_unique<TestRing>();
    ring->id = 888;
    world_.manager->RegisterObject(std::move(ring));
    CBossKorrin::RegisterChaseObject(888);

    std::vector<std::string> lines;
    const auto line = [&](int32_t t, const std::string& text) {
        lines.push_back(std::to_string(t) + " " + text);
    };
    int32_t skill = -1;
    // The values start as the fight does, so the log holds changes and no opening state. A line
    // "engagement 1" therefore means that the boss came back.
    int32_t engagement = 1;
    int32_t phaseMode = 0;
    size_t satellites = 0;
    bool effect = false;
    std::set<int32_t> seenItems;
    HudCallsPerFrame hud;
    bool ringPassed = false;
    for (int32_t t = 0; t < 40000; t += 16) {
        gBossFightNowMs += 16;
        StrikeNow(*korrin, t, 50.0f);
        // The hero flies through the ring a second into the chase.
        if (korrin->engagement == 2 && !ringPassed && CBossKorrin::ChaseTime() < -1000) {
            ringPassed = true;
            // The spent time is dropped, so the log reads 3000 here and not about 2000. The ring's
            // own passed flag is left alone; the hero's flight is played by this call.
            CBossKorrin::AddChaseTime(3000);
            line(t, "ring passed: chase time " + std::to_string(CBossKorrin::ChaseTime()));
        }
        world_.manager->BeginFrame();
        korrin->Update(16);
        // The loop walks over a copy: a satellite may be taken out of the boss's list during its
        // update, which would break an iteration over the list itself.
        for (int32_t id : std::vector<int32_t>(korrin->satellites)) {
            if (CGameObject* satellite = world_.manager->GetObject(id)) {
                satellite->Update(16);
            }
        }
        // Dead objects are flushed before the lines are written, so the log shows the state left
        // at the end of the frame.
        world_.manager->FlushDeadObjects();
        if (korrin->currentSkill != skill && korrin->currentSkill >= 0) {
            line(t, "skill " + std::to_string(korrin->currentSkill));
        }
        // Remembered even when it is -1, so the same skill chosen again after a pause without one
        // gets a new line.
        skill = korrin->currentSkill;
        if (korrin->engagement != engagement) {
            line(t, "engagement " + std::to_string(korrin->engagement));
            engagement = korrin->engagement;
        }
        if (korrin->phaseMode != phaseMode) {
            line(t, "phase mode " + std::to_string(korrin->phaseMode));
            phaseMode = korrin->phaseMode;
        }
        if (korrin->satellites.size() != satellites) {
            line(t, "satellites " + std::to_string(korrin->satellites.size()));
            satellites = korrin->satellites.size();
        }
        if ((korrin->chaseEffectOn != 0) != effect) {
            effect = korrin->chaseEffectOn != 0;
            line(t, effect ? "chase effect on" : "chase effect off");
        }
        for (CSkillCastItem* item : CastItems()) {
            // An item lives for many frames but is logged in the first one that finds it.
            if (seenItems.insert(item->id).second) {
                char text[96];
                // Whole units keep tiny differences in the floats out of the golden text.
                // snprintf() cuts a longer line at the buffer's end instead of writing past it.
                std::snprintf(text, sizeof(text), "cast item %d to (%.0f, %.0f)", item->castId,
                              item->targetPoint.x, item->targetPoint.y);
                line(t, text);
            }
        }
        for (const std::string& call : hud.Next()) {
            line(t, "hud " + call);
        }
    }
    std::string text;
    for (const std::string& l : lines) {
        text += l + "\n";
    }
    // Counts lines that contain the text anywhere, so the time at the front of each line does not
    // matter.
    const auto count = [&](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    };
    // What the fight must show whatever the golden says.
    EXPECT_GE(count("skill 48"), 1);
    // One volley of skill 48 launches three of these, so at least one complete volley has to come.
    EXPECT_GE(count("cast item 61"), 3);
    EXPECT_GE(count("skill 50"), 1);
    EXPECT_GE(count("satellites 3"), 1);
    EXPECT_GE(count("engagement 2"), 1);
    EXPECT_GE(count("chase effect on"), 1);
    // On and off are both asked for: the ring gives chase time, and that time has to run out again
    // before the fight ends.
    EXPECT_GE(count("chase effect off"), 1);
    EXPECT_GE(count("engagement 1"), 1);
    EXPECT_GE(count("hud SaveBar.Show 3000"), 1);
    CompareWithGolden(text, "korrin_fight.txt");
}

}  // namespace
