// Infection waves through the actions every object runs, bystanders with
// their timers and conditions, the boss's lost-wave condition, and the
// tracker's lifetime across two bosses.
#include "boss_fixture.h"

namespace {

// Fixture for the tests that need a running tracker. Making a boss brings the tracker into being,
// so the constructor calls MakeBoss before it asks for the instance; the other way round, the wave
// pointer would be null.
class Waves : public BossWorld {
protected:
    Waves() {
        boss = MakeBoss();
        wave = CInfectionWave::GetInstance();
    }

    // A registered bystander with a fixed id, hidden and inactive until a
    // wave brings it in.
    CInfectableBystander* AddBystander(int32_t objectId, int32_t timerMs, int32_t uncounted = 0,
                                       const std::string& texture = std::string()) {
        // Built by hand rather than with world.Create, because the tests write the ids into list
        // strings and need to choose them. The id is set before registration so that the manager
        // can find the bystander by it.
        auto bystander = std::make_unique<CInfectableBystander>(170000);
        bystander->id = objectId;
        bystander->ApplyBystanderRecord(uncounted, timerMs, 5000, texture);
        bystander->Init();
        // Starts at 0 so that a later 1 can only come from the action under test.
        bystander->active = 0;
        // Ownership passes to the manager here; the tests keep only a borrowed pointer. A failed
        // cast is reported but does not stop the test, so the helper can return null.
        auto* raw = dynamic_cast<CInfectableBystander*>(
            world.manager->RegisterObject(std::move(bystander)));
        EXPECT_NE(raw, nullptr);
        return raw;
    }

    // Runs an action as a level object's graph would.
    void Action(int32_t actionId, int32_t param1, const std::string& text = std::string()) {
        // Actions 677 and 23 read an object id from param1, 675 reads its id list from the text,
        // and 676 is given neither.
        hero->ExecuteAction(nullptr, actionId, param1, 0, 0, text);
    }

    bool WaveLost() { return boss->EvaluateCondition(state, 487, std::vector<CVariant>()) != 0; }

    CBossMurex* boss = nullptr;
    // Borrowed: the tracker is deleted with the last boss, so a test that destroys the boss must
    // not use this pointer afterwards.
    CInfectionWave* wave = nullptr;
};

TEST_F(Waves, ListWithAnEmptyPieceAndABlankJoinsInOrderWithTheShortestTimer) {
    CInfectableBystander* a = AddBystander(12, 9000);
    CInfectableBystander* b = AddBystander(15, 6000);
    CInfectableBystander* c = AddBystander(20, 8000);
    Take();
    // Splits at the commas into "12", "", "15" and " 20". The empty piece is dropped and the blank
    // skipped, and the smallest of 9000, 6000 and 8000 becomes the shortest timer.
    Action(675, 0, "12,,15, 20");
    EXPECT_EQ(wave->ids, (std::vector<int32_t>{12, 15, 20}));
    EXPECT_EQ(wave->count, 3);
    EXPECT_EQ(wave->shortestTimer, 6000);
    EXPECT_EQ(Take(), (TestLog{"bar.SetInfectedTotal 0", "bar.Start 6000 restart"}));
    for (CInfectableBystander* bystander : {a, b, c}) {
        EXPECT_EQ(bystander->active, 1);
        EXPECT_TRUE(bystander->IsVisible());
        EXPECT_EQ(bystander->stateId, 1);
    }
    // A second start adds to the running wave.
    AddBystander(21, 7000);
    Action(675, 0, "21");
    EXPECT_EQ(wave->ids, (std::vector<int32_t>{12, 15, 20, 21}));
    EXPECT_EQ(wave->count, 4);
    // Bystander 15 with its 6000 is still in the wave, yet only the ids of the latest list are
    // compared.
    EXPECT_EQ(wave->shortestTimer, 7000);  // reset for the new list
}

TEST_F(Waves, TwoOfThreeInfectedThenTheWaveEnds) {
    CInfectableBystander* a = AddBystander(12, 9000);
    CInfectableBystander* b = AddBystander(15, 6000, 0, "infected.png");
    CInfectableBystander* c = AddBystander(20, 8000);
    Action(675, 0, "12,15,20");
    Take();
    a->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    EXPECT_EQ(Take(), (TestLog{"bar.SetInfectedTotal 1", "bar.Start 6000 restart"}));
    b->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    // The swap settings are filled in on infection only for a bystander whose record names a
    // texture, which is b here and not a.
    EXPECT_EQ(b->textureSwapTechniqueName, "Default");
    EXPECT_EQ(b->textureSwapMaterialFilter, "");
    EXPECT_EQ(a->textureSwapTechniqueName, "");  // no texture named
    EXPECT_FALSE(WaveLost());
    Take();

    Action(676, 0);
    // Saved is the count less the infected, 3 - 2 = 1. Ending the wave clears the ids and both
    // per-wave counters, while the totals and the shortest timer keep their values.
    EXPECT_EQ(Take(), (TestLog{"bar.SetSavedTotal 1", "bar.EndWave"}));
    EXPECT_EQ(wave->infectedTotal, 2);
    EXPECT_EQ(wave->savedTotal, 1);
    EXPECT_EQ(wave->count, 0);
    EXPECT_EQ(wave->infected, 0);
    EXPECT_TRUE(wave->ids.empty());
    EXPECT_EQ(wave->shortestTimer, 6000);
    for (CInfectableBystander* bystander : {a, b, c}) {
        EXPECT_EQ(bystander->secondTimer, 0);
    }
}

TEST_F(Waves, AllInfectedLosesTheWaveAndSavesNobody) {
    std::vector<CInfectableBystander*> bystanders = {AddBystander(12, 9000), AddBystander(15, 6000),
                                                     AddBystander(20, 8000)};
    Action(675, 0, "12,15,20");
    for (CInfectableBystander* bystander : bystanders) {
        EXPECT_FALSE(WaveLost());
        // Empties the log before each infection, so that after the loop it holds the third one's
        // calls alone.
        Take();
        bystander->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    }
    // The infection that brings infected up to count sends AllInfected in place of another Start.
    EXPECT_EQ(Take(), (TestLog{"bar.SetInfectedTotal 3", "bar.AllInfected"}));
    EXPECT_TRUE(WaveLost());
    // The route condition answers the same, whatever condition it names.
    BossTemplateStep step;
    step.values[0] = 999;
    boss->ApplyTemplateRecord("route", {step});
    // Asked before action 676, since ending the wave also ends the lost state.
    EXPECT_EQ(boss->EvaluateCondition(state, 327, {}), 1);

    Action(676, 0);
    // With 3 - 3 = 0 saved, the bar gets no SetSavedTotal call.
    EXPECT_EQ(Take(), TestLog{"bar.EndWave"});
    EXPECT_EQ(wave->savedTotal, 0);
    // Both counters are back at 0 here, so being equal is not enough for a loss: an empty count
    // must answer no.
    EXPECT_FALSE(WaveLost());
}

TEST_F(Waves, UncountedAndOtherKindsJoinWithoutCounting) {
    CInfectableBystander* counted = AddBystander(12, 4000);
    // Its 1000 is below the counted bystander's 4000, so the shortest timer would show it if
    // uncounted members were compared.
    CInfectableBystander* uncounted = AddBystander(15, 1000, 1);
    CGameObject* plain = world.Create(12345);
    plain->active = 0;
    const std::string list = "12,15," + std::to_string(plain->id);
    Action(675, 0, list);
    EXPECT_EQ(wave->count, 1);
    EXPECT_EQ(wave->shortestTimer, 4000);
    EXPECT_EQ(wave->ids.size(), 3u);
    EXPECT_EQ(plain->active, 1);
    EXPECT_EQ(plain->stateId, 1);
    EXPECT_EQ(uncounted->EvaluateCondition(state, 484, {}), 1);
    EXPECT_EQ(counted->EvaluateCondition(state, 484, {}), 0);
    Action(676, 0);
    EXPECT_EQ(uncounted->secondTimer, 0);
    EXPECT_EQ(counted->secondTimer, 0);

    // A wave of uncounted bystanders only: never lost, no shortest timer.
    Action(675, 0, "15");
    EXPECT_EQ(wave->count, 0);
    EXPECT_EQ(wave->shortestTimer, -1);
    uncounted->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    EXPECT_FALSE(WaveLost());
}

TEST_F(Waves, PiecesAreReadLikeAtoi) {
    // 20 and 21 exist so that a misreading of "x20", "-20" or "2 1" would add an id to the wave.
    // Read properly, "2 1" gives 2, which no object here has.
    for (const int32_t objectId : {12, 15, 20, 21}) {
        AddBystander(objectId, 3000);
    }
    // Blanks before a sign, a plus sign, digits up to the first other
    // character; a lone sign, letters and huge numbers name nothing.
    Action(675, 0, " \t+12,15abc,-,x20,99999999999,2 1,-20");
    EXPECT_EQ(wave->ids, (std::vector<int32_t>{12, 15}));
}

TEST_F(Waves, IdsThatNameNothingAreSkippedAndStrangersAreNotCounted) {
    CInfectableBystander* member = AddBystander(12, 3000);
    CInfectableBystander* stranger = AddBystander(30, 3000);
    Action(675, 0, "0,-1,7,12,424242");
    EXPECT_EQ(wave->ids, (std::vector<int32_t>{12}));
    Take();
    // The stranger is of the counted kind, but its id is not in the wave's list, so neither the
    // counters nor the bar may change.
    stranger->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    EXPECT_EQ(Take(), TestLog{});
    EXPECT_EQ(wave->infected, 0);
    // A second infection of the same bystander counts again.
    member->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    member->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    // Infections are not checked for duplicates: one member infected twice gives 2 in a wave whose
    // count is 1.
    EXPECT_EQ(wave->infected, 2);
    EXPECT_EQ(wave->infectedTotal, 2);
}

TEST_F(Waves, StampWritesTheInfectedTotalOnlyWhereTheFieldExists) {
    CInfectableBystander* bystander = AddBystander(12, 3000);
    Action(675, 0, "12");
    bystander->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    bystander->active = 0;
    Action(677, 12);
    EXPECT_EQ(bystander->active, 1);
    // The value written is infectedTotal, 1 after the single infection above.
    EXPECT_EQ(bystander->waveNumber, 1);

    CGameObject* plain = world.Create(12345);
    plain->active = 0;
    const int32_t storedBefore = plain->storedValue;
    Action(677, plain->id);
    EXPECT_EQ(plain->active, 1);
    // An object without a wave number is still activated, but its other stored value must not be
    // written instead.
    EXPECT_EQ(plain->storedValue, storedBefore);
    Action(677, 424242);  // nothing to stamp
}

TEST_F(Waves, BystanderTimersRunOnlyWhileActiveAndVisible) {
    CInfectableBystander* bystander = AddBystander(12, 100);
    bystander->secondTimer = 50;
    bystander->Update(40);
    EXPECT_EQ(bystander->infectionTimer, 100);  // inactive
    // Starting the wave makes the bystander active and visible, which leaves SetVisible(false) as
    // the only thing holding the timers in the next step.
    Action(675, 0, "12");
    bystander->SetVisible(false);
    bystander->Update(40);
    EXPECT_EQ(bystander->infectionTimer, 100);  // hidden
    bystander->SetVisible(true);
    const std::vector<CVariant> none;
    EXPECT_EQ(bystander->EvaluateCondition(state, 483, none), 0);
    bystander->Update(40);
    EXPECT_EQ(bystander->infectionTimer, 60);
    EXPECT_EQ(bystander->secondTimer, 10);
    // Each timer is tested before the step is subtracted, not clamped after it: 60 - 70 = -10 and
    // 10 - 70 = -60. Once below 0 it is left alone.
    bystander->Update(70);
    EXPECT_EQ(bystander->infectionTimer, -10);  // the last step may overshoot
    EXPECT_EQ(bystander->secondTimer, -60);
    EXPECT_EQ(bystander->EvaluateCondition(state, 483, none), 1);
    EXPECT_EQ(bystander->EvaluateCondition(state, 485, none), 1);
    bystander->Update(70);
    EXPECT_EQ(bystander->infectionTimer, -10);  // stops below 0
}

TEST_F(Waves, ActionTwentyThreeHidesTheBarForAnExistingObject) {
    struct Row {
        int32_t param;
        bool hides;
    };
    const Row rows[] = {{0, false}, {-5, false}, {424242, false}, {kPlayerObjectId, true}};
    for (const Row& row : rows) {
        // Drops what the previous row or the setup recorded, so each row sees only its own calls.
        Take();
        Action(23, row.param);
        EXPECT_EQ(Take(), row.hides ? TestLog{"bar.Hide"} : TestLog{}) << row.param;
    }
}

TEST_F(Waves, HudWithoutAnEnergyBarStillCounts) {
    world.hud.hasEnergyBar = false;
    CInfectableBystander* bystander = AddBystander(12, 3000);
    Action(675, 0, "12");
    bystander->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    Action(676, 0);
    EXPECT_EQ(wave->infectedTotal, 1);
    // The log was not emptied earlier in this test, so the whole run, setup included, must record
    // no bar call.
    EXPECT_EQ(Take(), TestLog{});
}

// The tracker outlives every boss but the last: a second boss dying first
// must not take the first boss's wave with it.
TEST_F(BossWorld, TrackerIsDeletedByTheLastBossThatUsesIt) {
    // Runs on BossWorld rather than Waves, whose constructor would already have made a boss and
    // its tracker.
    EXPECT_EQ(CInfectionWave::GetInstance(), nullptr);
    CBossMurex* first = MakeBoss();
    CInfectionWave* wave = CInfectionWave::GetInstance();
    ASSERT_NE(wave, nullptr);
    CBossMurex* second = MakeBoss();
    EXPECT_EQ(CInfectionWave::GetInstance(), wave);
    // A marker value: a tracker deleted and made anew would not be expected to still hold 4.
    wave->infectedTotal = 4;

    Take();
    world.manager->DestroyObject(second->id);
    ASSERT_EQ(CInfectionWave::GetInstance(), wave);
    EXPECT_EQ(wave->infectedTotal, 4);
    EXPECT_EQ(Take(), TestLog{});
    EXPECT_EQ(first->EvaluateCondition(state, 487, {}), 0);

    world.manager->DestroyObject(first->id);
    EXPECT_EQ(CInfectionWave::GetInstance(), nullptr);
    // The bar is hidden along with the tracker, so the second boss's death above had to leave the
    // log empty.
    EXPECT_EQ(Take(), TestLog{"bar.Hide"});
}

TEST_F(BossWorld, WaveActionsDoNothingWithoutATracker) {
    auto bystander = std::make_unique<CInfectableBystander>(170000);
    bystander->id = 12;
    bystander->Init();
    auto* raw =
        dynamic_cast<CInfectableBystander*>(world.manager->RegisterObject(std::move(bystander)));
    ASSERT_NE(raw, nullptr);
    raw->active = 0;
    Take();
    for (const int32_t actionId : {675, 676, 677}) {
        // 12 is passed both as param1 and as text, so each of the three actions is given an
        // existing bystander and only the absent tracker can stop it.
        hero->ExecuteAction(nullptr, actionId, 12, 0, 0, "12");
    }
    raw->ExecuteAction(nullptr, 680, 0, 0, 0, "");
    EXPECT_EQ(Take(), TestLog{});
    // Without a tracker even the activation that 675 and 677 normally perform must not happen.
    EXPECT_EQ(raw->active, 0);
}

}  // namespace
