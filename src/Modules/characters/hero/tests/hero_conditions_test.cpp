// The hero's condition values: which ids it answers and which it hands to
// the base unchanged, what each answers, the values that consume what they
// report, and the combat-move test behind several of them.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "enemy_objects.h"
#include "graph_instance.h"
#include "graph_node_records.h"
#include "hero_conditions.h"
#include "hero_doubles.h"
#include "object_tables.h"
#include "object_type_table.h"
#include "time_scale.h"

namespace {

// A hero whose base answers are recorded: 1000 + id, with the call kept.
class RecordingHero : public CMainCharacter {
public:
    using CMainCharacter::CMainCharacter;
    // Adding 1000 keeps a base answer apart from the small values the hero gives itself, so a test
    // can tell who answered.
    int32_t EvaluateBaseCondition(CGraphState& state, int32_t id,
                                  const std::vector<CVariant>& arguments) override {
        baseCalls.push_back({&state, id, arguments.size()});
        return 1000 + id;
    }
    // The state is kept as a pointer for an identity check; of the arguments only the number is
    // kept.
    struct Call {
        CGraphState* state;
        int32_t id;
        size_t argumentCount;
    };
    std::vector<Call> baseCalls;
};

// A graph state of a node type that may answer its own values.
class TypedState : public CGraphState, public IHeroStateValues {
public:
    // The base receives the address of data before data is constructed, so the node type can only
    // be filled in here in the body.
    explicit TypedState(int32_t type) : CGraphState(&data) { data.nodeType = type; }
    // The -99 exposes a hero that asks a state for an id it was not set up to answer.
    int32_t HeroStateValue(int32_t id) const override { return id == answeredId ? answer : -99; }
    CGraphNodeData data;
    int32_t answeredId = -1;
    int32_t answer = 0;
};

// Every check records its name and says yes. The two that return a number give 3 and 5, so a test
// can tell which one an answer came from.
class RecordingChecks : public IHeroChecks {
public:
    bool CanStartSwing(CMainCharacter&) override { return Note("CanStartSwing"); }
    bool CanDockNow(CMainCharacter&) override { return Note("CanDockNow"); }
    bool TryStartWallRun(CMainCharacter&) override { return Note("TryStartWallRun"); }
    bool TryAirWallAttach(CMainCharacter&) override { return Note("TryAirWallAttach"); }
    bool TryEdgeJump(CMainCharacter&) override { return Note("TryEdgeJump"); }
    bool CheckParkourObstacle(CMainCharacter&) override { return Note("CheckParkourObstacle"); }
    bool CanSwingFromJump(CMainCharacter&) override { return Note("CanSwingFromJump"); }
    int32_t CheckCounter(CMainCharacter&) override { return Note("CheckCounter") ? 3 : 0; }
    int32_t ChooseEnvironmentFinisher(CMainCharacter&) override {
        return Note("ChooseEnvironmentFinisher") ? 5 : 0;
    }
    // The result is always true, so a failed check is tested only by removing the checks
    // altogether.
    bool Note(const char* name) {
        calls.push_back(name);
        return true;
    }
    std::vector<std::string> calls;
};

// Segments toward one point are blocked (an enemy behind a wall).
class WallCollision : public RecordingCollision {
public:
    explicit WallCollision(TestLog& log) : RecordingCollision(log) {}
    bool SegmentHitsIgnoring(const Vec3&, const Vec3& to, int32_t, int32_t, const void*,
                             const void*) override {
        // Only the end point is compared, exactly, so a test hides an enemy by copying its
        // position into hidden.
        return to == hidden;
    }
    // The default lies far outside any position used here, so nothing is hidden until a test sets
    // it.
    Vec3 hidden{1e9f, 0.0f, 0.0f};
};

class HeroConditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory must be in place before the hero is created: the static_cast below relies on
        // the player type producing a RecordingHero. Other types still come from the normal table.
        w.world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == object_type::kPlayer) {
                return std::make_unique<RecordingHero>(typeId);
            }
            return MakeObjectOfType(typeId);
        });
        w.world.manager->Services().collision = &collision;
        hero = static_cast<RecordingHero*>(w.Fighter(object_type::kPlayer, Vec3(), 100.0f));
        hero->motion = std::make_unique<CMotionComponent>(hero);
        // The checks and the time scale are shared by the whole process, so both are set to a
        // known state here and put back in TearDown.
        SetHeroChecks(&checks);
        ResetTimeScale();
    }
    void TearDown() override {
        SetHeroChecks(nullptr);
        ResetTimeScale();
    }
    int32_t Ask(int32_t id, std::vector<CVariant> args = {}) {
        return hero->EvaluateCondition(state, id, args);
    }
    int32_t AskInt(int32_t id, int32_t arg) { return Ask(id, {CVariant(arg)}); }
    // A live enemy (or boss, for 40013) as the hero's target.
    CGameObject* Target(int32_t typeId, const Vec3& where, float hp = 100.0f) {
        CGameObject* target = w.Fighter(typeId, where, hp);
        w.CombatOf(*hero).SetTarget(target->id);
        return target;
    }
    // Appends a row to the world's number table; tests use it to supply limits that conditions
    // read by key.
    void AddNumber(int32_t key, int32_t value) {
        ObjectNumber number;
        number.id = key;
        number.value = value;
        w.world.manager->Numbers().push_back(number);
    }

    HeroWorld w;
    // The initialiser uses the world's log, so this member has to stay declared after w.
    WallCollision collision{w.world.log};
    RecordingChecks checks;
    RecordingHero* hero = nullptr;
    // Type 13 matches none of the node types in the state-value test, so this state always leads
    // to the fallback there.
    TypedState state{13};
};

// Every id the hero answers itself.
const std::set<int32_t>& HeroIds() {
    static const std::set<int32_t> ids = [] {
        std::set<int32_t> s = {105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 117, 119,
                               120, 121, 122, 123, 124, 125, 130, 140, 163, 164, 188, 260, 261,
                               262, 264, 265, 270, 276, 279, 280, 281, 282, 285, 286, 287, 288,
                               289, 291, 292, 342, 387, 388, 389, 390, 409, 480};
        // The range covers 340 to 360 whole. 342 is in the list above as well, which a set
        // absorbs.
        for (int32_t id = 340; id <= 360; ++id) {
            s.insert(id);
        }
        return s;
    }();
    return ids;
}

TEST_F(HeroConditionTest, EveryOtherIdGoesToTheBaseWithItsArgumentsAndItsAnswerComesBack) {
    // The range starts below the hero's first id, 105, and ends above its last, 480, so ids on
    // both sides of the list are tested too.
    for (int32_t id = 100; id <= 485; ++id) {
        // Cleared for each id, so a size of 1 below means exactly one call for this id.
        hero->baseCalls.clear();
        const int32_t answer = Ask(id, {CVariant(7), CVariant(8)});
        if (HeroIds().count(id) != 0) {
            EXPECT_TRUE(hero->baseCalls.empty()) << id;
            continue;
        }
        ASSERT_EQ(hero->baseCalls.size(), 1u) << id;
        EXPECT_EQ(hero->baseCalls[0].id, id);
        EXPECT_EQ(hero->baseCalls[0].state, &state);
        EXPECT_EQ(hero->baseCalls[0].argumentCount, 2u);
        EXPECT_EQ(answer, 1000 + id);
    }
}

// Each id has one node type whose state may answer it. Any other state gets a fixed fallback,
// which is 1 for some ids and 0 for others.
TEST_F(HeroConditionTest, StateValuesComeFromTheirOwnNodeTypeElseTheFallback) {
    struct Case {
        int32_t id;
        int32_t nodeType;
        int32_t fallback;
    };
    const Case cases[] = {{110, 19, 1}, {112, 23, 1}, {113, 24, 0},
                          {117, 28, 1}, {124, 33, 1}, {130, 37, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.id), c.fallback) << c.id;  // asked by an idle state
        TypedState own(c.nodeType);
        own.answeredId = c.id;
        // 42 is neither a fallback nor -99, so it can only have come from the state itself.
        own.answer = 42;
        std::vector<CVariant> none;
        EXPECT_EQ(hero->EvaluateCondition(own, c.id, none), 42) << c.id;
    }
}

TEST_F(HeroConditionTest, TraversalAndCounterChecksRunThroughTheHeroChecks) {
    // Ids 119 and 120 share one check. Comparing the whole call list also shows that no second
    // check ran.
    const std::pair<int32_t, const char*> cases[] = {
        {105, "CanStartSwing"},        {111, "CanDockNow"},       {115, "TryStartWallRun"},
        {119, "TryAirWallAttach"},     {120, "TryAirWallAttach"}, {121, "TryEdgeJump"},
        {122, "CheckParkourObstacle"}, {123, "CanSwingFromJump"},
    };
    for (const auto& [id, name] : cases) {
        checks.calls.clear();
        EXPECT_EQ(Ask(id), 1) << id;
        EXPECT_EQ(checks.calls, std::vector<std::string>{name});
    }
    // Argument 10 runs the counter check and passes on its 3, whereas the plain-field test asks 9
    // and gets a comparison with counterStage.
    EXPECT_EQ(AskInt(286, 10), 3);
    EXPECT_EQ(Ask(287), 5);  // no argument: straight to the finisher choice
    // With no checks registered the same ids answer 0, so a hero without them can still be asked.
    SetHeroChecks(nullptr);
    EXPECT_EQ(Ask(105), 0);
    EXPECT_EQ(AskInt(286, 10), 0);
}

TEST_F(HeroConditionTest, PlainFieldValues) {
    struct Case {
        const char* name;
        // Sets the hero field that the row's condition reads. Fields are not reset afterwards, so
        // a later row sees what earlier rows left.
        std::function<void(CMainCharacter&)> set;
        int32_t id;
        std::vector<CVariant> args;
        int32_t expected;
    };
    // 291 tests for a shared bit: flags 0x40 against 0x41 give 1, against 1 they give 0. 261 turns
    // a counterOpened of 5 into a plain 1. 288 answers 0 for an argument that holds no number,
    // even with a finisher kind set.
    const std::vector<Case> cases = {
        {"289 whatever", [](CMainCharacter& h) { h.stateFlags = 0xFFFFFFFFu; }, 289, {}, 0},
        {"106", [](CMainCharacter& h) { h.swingFromFreeFall = true; }, 106, {}, 1},
        {"107", [](CMainCharacter& h) { h.swingAbort = true; }, 107, {}, 1},
        {"109", [](CMainCharacter& h) { h.swingEndKind = 2; }, 109, {}, 2},
        {"125", [](CMainCharacter& h) { h.turnBackRequested = true; }, 125, {}, 1},
        {"260", [](CMainCharacter& h) { h.rollSwitchBlocked = true; }, 260, {}, 1},
        {"261", [](CMainCharacter& h) { h.counterOpened = 5; }, 261, {}, 1},
        {"270", [](CMainCharacter& h) { h.stateFlags = 1; }, 270, {}, 1},
        {"291 hit", [](CMainCharacter& h) { h.stateFlags = 0x40; }, 291, {CVariant(0x41)}, 1},
        {"291 miss", [](CMainCharacter& h) { h.stateFlags = 0x40; }, 291, {CVariant(1)}, 0},
        {"291 no arg", [](CMainCharacter& h) { h.stateFlags = 0x40; }, 291, {}, 0},
        {"288", [](CMainCharacter& h) { h.finisherKind = 3; }, 288, {CVariant(3)}, 1},
        {"288 text", [](CMainCharacter& h) { h.finisherKind = 3; }, 288, {CVariant()}, 0},
        {"409", [](CMainCharacter& h) { h.finishBossKind = 4; }, 409, {CVariant(4)}, 1},
        {"342", [](CMainCharacter& h) { h.battleStats.battleInAir = true; }, 342, {}, 1},
        {"164 on the ground",
         [](CMainCharacter& h) { h.battleStats.battleInAir = true; },
         164,
         {},
         0},
        {"164 airborne",
         [](CMainCharacter& h) {
             // The flag alone answers 0, as the row before shows; the hero must also have been
             // falling for a while, and 101 ms is enough.
             h.battleStats.battleInAir = true;
             h.motion->fallTimeMs = 101;
         },
         164,
         {},
         1},
        {"285 no target", [](CMainCharacter&) {}, 285, {}, 0},
        {"163 no target", [](CMainCharacter&) {}, 163, {}, 0},
        {"286 stage", [](CMainCharacter& h) { h.counterStage = 9; }, 286, {CVariant(9)}, 1},
        {"286 no arg", [](CMainCharacter& h) { h.counterStage = 9; }, 286, {}, 0},
    };
    // In order on one hero: each row sets what its value reads.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*hero);
        EXPECT_EQ(Ask(c.id, c.args), c.expected);
    }
}

TEST_F(HeroConditionTest, OneShotValuesAreConsumedWhenReported) {
    hero->combatJustStarted = true;
    EXPECT_EQ(Ask(279), 1);
    EXPECT_EQ(Ask(279), 0);
    // Kind 2 is not the one 280 reports, so it answers 0 and leaves the request for the values
    // that do take it. Kind 1 is reported once and reset to 0.
    hero->combatEntryKind = 2;
    EXPECT_EQ(Ask(280), 0);
    EXPECT_EQ(hero->combatEntryKind, 2);
    hero->combatEntryKind = 1;
    EXPECT_EQ(Ask(280), 1);
    EXPECT_EQ(hero->combatEntryKind, 0);
    hero->counterSwipeDir = 2;
    // Asking for the wrong direction must not use up the swipe. The matching question reports it
    // and sets the direction to 4, so it can't match 2 again.
    EXPECT_EQ(AskInt(276, 1), 0);
    EXPECT_EQ(AskInt(276, 2), 1);
    EXPECT_EQ(hero->counterSwipeDir, 4);
    hero->counterStage = 11;
    hero->counterOpened = 0;
    EXPECT_EQ(AskInt(286, 11), 1);
    // The stage is still 11 after the first report. Once a counter is open the same question fails
    // and moves the stage to 8.
    hero->counterOpened = 1;
    EXPECT_EQ(AskInt(286, 11), 0);
    EXPECT_EQ(hero->counterStage, 8);
}

TEST_F(HeroConditionTest, FightEntryRequestIsConsumedByTheAttackValuesEvenWhenTheyFail) {
    // Outside the in-game HUD the value fails but the request is spent.
    IGameScreen* menu = nullptr;
    w.menus.top = menu;
    hero->combatEntryKind = 2;
    EXPECT_EQ(Ask(347), 0);
    EXPECT_EQ(hero->combatEntryKind, 0);
    w.menus.top = &w.hud;
    // Any of the three values spends the request, so the second question finds nothing: whichever
    // a graph asks first takes it.
    for (int32_t id : {347, 348, 349}) {
        hero->combatEntryKind = 2;
        EXPECT_EQ(Ask(id), 1) << id;
        EXPECT_EQ(hero->combatEntryKind, 0);
        EXPECT_EQ(Ask(id), 0) << id;
    }
    // A tap of the layout's attack button answers without a request.
    w.Tap(13, 50);
    EXPECT_EQ(Ask(349), 1);
    EXPECT_EQ(Ask(348), 0);
    EXPECT_EQ(Ask(347), 0);
    // Control 16 answers 347 under layout 1 only. The same tap gives 0 under layouts 0 and 2, so
    // the layout decides which button counts.
    w.Tap(16, 50);
    EXPECT_EQ(Ask(347), 0);
    w.menus.flags.controlLayout = 1;
    EXPECT_EQ(Ask(347), 1);
    w.menus.flags.controlLayout = 2;
    EXPECT_EQ(Ask(347), 0);
}

TEST_F(HeroConditionTest, EngageDistanceIsStrictAndConsumesTheRequest) {
    // Number 31 is the far limit and 32 the near one. Both are excluded: 100 and 1000 fail, 500
    // passes.
    AddNumber(31, 1000);
    AddNumber(32, 100);
    struct Case {
        float distance;
        bool inAir;
        int32_t expected;
    };
    const Case cases[] = {
        {100.0f, false, 0}, {1000.0f, false, 0}, {500.0f, false, 1}, {500.0f, true, 0}};
    for (const Case& c : cases) {
        CGameObject* target = Target(150001, Vec3(c.distance, 0.0f, 0.0f));
        // The target needs its own motion component, since whether it is in the air is read from
        // there.
        target->motion = std::make_unique<CMotionComponent>(target);
        target->motion->falling = c.inAir;
        hero->combatEntryKind = 2;
        EXPECT_EQ(Ask(282), c.expected) << c.distance;
        // Unlike the attack values 347 to 349, this one keeps the request when it fails, so the
        // hero can still engage once the distance fits.
        EXPECT_EQ(hero->combatEntryKind, c.expected == 1 ? 0 : 2);
        EXPECT_EQ(Ask(285), 1);
        EXPECT_EQ(Ask(163), c.inAir ? 1 : 0);
    }
}

TEST_F(HeroConditionTest, ReleaseTimingTakesControl12AndTheLayoutsTimingButton) {
    struct Case {
        int32_t layout;
        int32_t timingMs;
        // The three answers split the press time: 355 below 2000 ms, 356 from 2000 up to 2999, 357
        // from 3000 on. At most one of them is 1.
        int32_t expected[3];  // 355, 356, 357
    };
    // Layout 0 measures control 12 and layout 1 measures control 16. Layout 2 has no timing
    // button, so all three answer 0 even at 3000 ms.
    const Case cases[] = {
        {0, 1999, {1, 0, 0}}, {0, 2000, {0, 1, 0}}, {0, 2999, {0, 1, 0}}, {0, 3000, {0, 0, 1}},
        {1, 1999, {1, 0, 0}}, {1, 2000, {0, 1, 0}}, {1, 3000, {0, 0, 1}}, {2, 3000, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.layout << " " << c.timingMs);
        w.menus.flags.controlLayout = c.layout;
        // Control 12 is released now after a short press; in layout 1 the
        // counter button's press is the one measured.
        w.Tap(12, c.layout == 1 ? 10 : c.timingMs);
        // The button that should not be measured gets a very short press, 5 or 10 ms. Reading the
        // wrong one would turn a 2000 or 3000 ms case into 355.
        w.hud.controls.GetControl(16)->pressDuration = c.layout == 1 ? c.timingMs : 5;
        for (int32_t i = 0; i < 3; ++i) {
            // All three are asked after one release, so none of them may consume it.
            EXPECT_EQ(Ask(355 + i), c.expected[i]) << 355 + i;
        }
    }
    // Without a release of control 12 nothing is timed.
    w.menus.flags.controlLayout = 0;
    // One more update makes the release old, and the values count only a release that has just
    // happened.
    w.hud.controls.Update(16);
    EXPECT_EQ(Ask(355), 0);
    // A missing timing button counts as a 0 ms press.
    w.menus.flags.controlLayout = 1;
    w.hud.controls.Drop(16);
    // Control 12 was held for 3000 ms, yet 355 answers: layout 1 does not fall back to control 12
    // when its own button is gone.
    w.Tap(12, 3000);
    EXPECT_EQ(Ask(355), 1);
}

TEST_F(HeroConditionTest, ButtonValuesReadTheIngameHudsControls) {
    // Holds control 12 for 400 ms; 340 and 345 then report it as active, and 360 returns the time
    // itself.
    w.Hold(12, 400);
    EXPECT_EQ(AskInt(340, 12), 1);
    EXPECT_EQ(AskInt(345, 12), 1);
    EXPECT_EQ(AskInt(360, 12), 400);
    EXPECT_EQ(AskInt(340, 11), 0);  // not active
    // Without an argument there is no control to look up, so the answer is 0.
    EXPECT_EQ(Ask(340), 0);
    // 358 and 359 are one value: the gate, then control 12 held long.
    EXPECT_EQ(Ask(358), 0);
    EXPECT_EQ(Ask(359), 0);
    // Both fields open the gate. Control 12 was already held long enough, so these two lines alone
    // change the answers of 358 and 359.
    hero->switchWindow = 1;
    hero->hitLanded = true;
    EXPECT_EQ(Ask(358), 1);
    EXPECT_EQ(Ask(359), 1);
    EXPECT_EQ(Ask(350), 0);
    w.Hold(8, 16);
    EXPECT_EQ(Ask(350), 1);
    // The touch end takes effect with the update on the next line. After that 341 reports the
    // release and 360 falls to 0.
    w.Touch(kqf::IET_TOUCHPAD_ENDED, 12);
    w.hud.controls.Update(16);
    EXPECT_EQ(AskInt(341, 12), 1);
    EXPECT_EQ(AskInt(360, 12), 0);
    EXPECT_EQ(IsHudControlReleased(12), 1);
    // The pad's two updates ran while control 12 was still held.
    EXPECT_EQ(GetHudControlLastHoldMs(12), 416);
    // The base's queries answer 0 without the in-game HUD.
    w.menus.hud = nullptr;
    EXPECT_EQ(AskInt(341, 12), 0);
    EXPECT_EQ(GetHudControlLastHoldMs(12), 0);
    EXPECT_EQ(IsHudControlTapped(12), 0);
}

TEST_F(HeroConditionTest, MovePadLevelIsTheDeflectionInTenthsOnlyOnTheHud) {
    EXPECT_EQ(Ask(114), 0);
    CControlBtn& pad = *w.hud.controls.GetControl(8);
    ASSERT_TRUE(w.hud.controls.Press(8));
    EXPECT_EQ(Ask(114), 0);  // down, not deflected
    // Far beyond the rim up and right: the knob stays on the rim.
    ASSERT_TRUE(w.hud.controls.Drag(8, 400.0f, -400.0f));
    EXPECT_EQ(Ask(114), 10);
    // Half the radius is a deflection of 0.5, which gives level 5.
    ASSERT_TRUE(w.hud.controls.Drag(8, 0.5f * pad.radius, 0.0f));
    EXPECT_EQ(Ask(114), 5);
    EXPECT_EQ(GetHudMovePad(), &pad);
    TestHudScreen menu;
    menu.screenType = 4;
    // With another screen on top there is no pad at all, so the level is 0 although the finger is
    // still down.
    w.menus.top = &menu;
    EXPECT_EQ(GetHudMovePad(), nullptr);
    EXPECT_EQ(Ask(114), 0);
}

// A stick that answers its own direction, as the HUD movie's pad does.
class FakeStick final : public CControlBtn {
public:
    FakeStick() : CControlBtn(150, 500, 80, 80) {}
    // Returning true tells the caller that the control has a direction of its own, so the finger's
    // position is not needed.
    bool GetStickDirection(float& x, float& y) const override {
        x = stickX;
        y = stickY;
        return true;
    }
    float stickX = 0.0f;
    float stickY = 0.0f;
};

class StickScreen final : public TestHudScreen {
public:
    // Only index 8, the move pad, is replaced. The other controls still come from the base screen.
    CControlBtn* GetControlBtn(int32_t index) override {
        return index == 8 ? &stick : TestHudScreen::GetControlBtn(index);
    }
    FakeStick stick;
};

// A plain button where the pad belongs, centred at (100, 100).
class PlainPadScreen final : public TestHudScreen {
public:
    // Same replacement as in StickScreen, but with a control that does not override
    // GetStickDirection.
    CControlBtn* GetControlBtn(int32_t index) override {
        return index == 8 ? &button : TestHudScreen::GetControlBtn(index);
    }
    CControlBtn button{100, 100, 100, 100};
};

TEST_F(HeroConditionTest, AStickSteersByItsOwnDirectionAndAPlainButtonNotAtAll) {
    StickScreen screen;
    w.menus.top = &screen;
    ASSERT_EQ(GetHudMovePad(), &screen.stick);
    // The stick is marked as held so that the level follows its direction in the cases below.
    screen.stick.held = true;
    struct Case {
        float x, y;
        int32_t level;
    };
    // Each axis of the stick is clamped on its own: its diagonal reaches
    // past the unit circle and still counts as full deflection.
    const Case cases[] = {
        {0.0f, 1.0f, 10}, {0.6f, -0.8f, 10}, {0.3f, 0.0f, 3}, {1.0f, 1.0f, 10}, {0.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        screen.stick.stickX = c.x;
        screen.stick.stickY = c.y;
        EXPECT_EQ(Ask(114), c.level) << c.x << "," << c.y;
        // Starting from 9 shows that the function writes both outputs, even when the direction is
        // zero.
        float x = 9.0f;
        float y = 9.0f;
        ReadHudMovePad(screen.stick, x, y);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
    // A control that is no stick steers nowhere, wherever its finger is.
    PlainPadScreen plain;
    w.menus.top = &plain;
    ASSERT_EQ(GetHudMovePad(), &plain.button);
    plain.button.held = true;
    // The finger is 25 units off the centre on both axes. That would count as a deflection on a
    // pad, but a plain button must give 0.
    plain.button.current = {125, 75};
    EXPECT_EQ(Ask(114), 0);
    float x = 9.0f;
    float y = 9.0f;
    ReadHudMovePad(plain.button, x, y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
}

TEST_F(HeroConditionTest, FinishingSearchSkipsHiddenAndLiveEnemiesUnlessFlagged) {
    // Value 281 searches only during a long hold of this control, so it has to be down before the
    // first question.
    w.Hold(13, 400);
    for (int32_t i = 0; i < 4; ++i) {
        hero->engagedEnemies.insert(w.Fighter(150001, Vec3(), 0.0f));
    }
    // The roles follow the set's order: a distant one, a defeated one
    // behind a wall, a live one and a defeated one in sight.
    auto it = hero->engagedEnemies.begin();
    // The set decides its own order, so roles are dealt out after all four are inserted, not by
    // the order of creation.
    CGameObject* far = *it++;
    CGameObject* hidden = *it++;
    auto* alive = static_cast<CEnemy*>(*it++);
    CGameObject* open = *it;
    // At 400 units this one is defeated and in plain sight, yet it must lose to the one 100 units
    // away.
    far->position = Vec3(400.0f, 0.0f, 0.0f);
    hidden->position = Vec3(100.0f, 0.0f, 0.0f);
    alive->position = Vec3(0.0f, 100.0f, 0.0f);
    w.CombatOf(*alive).hp = 50.0f;
    open->position = Vec3(0.0f, -100.0f, 0.0f);
    // Set only after the positions, because the collision double compares against this exact
    // point.
    collision.hidden = hidden->position;
    EXPECT_EQ(Ask(281), 1);
    EXPECT_EQ(w.CombatOf(*hero).GetTarget(), open);
    EXPECT_TRUE(hero->keepLockTarget);
    // A stunned enemy is taken alive: the status word's stun bit, which the
    // enemy's own hit handling sets.
    alive->stateFlags |= enemy_state::kStunned;
    EXPECT_EQ(Ask(281), 1);
    EXPECT_EQ(w.CombatOf(*hero).GetTarget(), alive);
    // The button drops its long hold with the release: no hold, no search.
    w.Touch(kqf::IET_TOUCHPAD_ENDED, 13);
    EXPECT_EQ(Ask(281), 0);
    // A 10 ms tap is no long hold either, so enemies that still qualify are not picked.
    w.Tap(13, 10);
    EXPECT_EQ(Ask(281), 0);
}

TEST_F(HeroConditionTest, ElectricBossGaugesAndTheTimeScale) {
    CGameObject* boss = Target(40013, Vec3(300.0f, 0.0f, 0.0f));
    auto* asBoss = dynamic_cast<CBossBrimlar*>(boss);
    ASSERT_NE(asBoss, nullptr);
    struct Case {
        int32_t phase;
        int32_t gauge;  // 12 for phase 2, 13 for 1, 14 for 0
        int32_t percent;
        int32_t v388;
        int32_t v389;
        int32_t v390;
    };
    // In phase 2, 388 needs 66 percent and 389 needs 100, while 390 passes at 65 and fails at 32.
    // In phase 1, 388 needs 100. In phase 0, only 390 can pass, and 99 is not enough.
    const Case cases[] = {
        {2, 12, 66, 1, 0, 1},  {2, 12, 65, 0, 0, 1}, {2, 12, 32, 0, 0, 0}, {2, 12, 100, 1, 1, 1},
        {1, 13, 100, 1, 0, 1}, {1, 13, 99, 0, 0, 1}, {0, 14, 99, 0, 0, 0}, {0, 14, 100, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.phase << " " << c.percent);
        asBoss->stage = c.phase;
        for (int32_t g : {12, 13, 14}) {
            // The other two gauges are set to 0, so reading the gauge of another phase would show
            // up as a wrong answer.
            w.widgets.widgets[g].gaugeValue = g == c.gauge ? c.percent : 0;
        }
        EXPECT_EQ(Ask(188), c.phase);
        EXPECT_EQ(Ask(388), c.v388);
        EXPECT_EQ(Ask(389), c.v389);
        // Slowed again in every round, since a 390 that answers 1 restores the normal scale and a
        // 0 must leave it slow.
        SetTimeScale(30, 5000, false);
        EXPECT_EQ(Ask(390), c.v390);
        EXPECT_EQ(IsNormalTimeScale(), c.v390 == 1);
    }
    // Its last stage is cleared once it is defeated (stage 2).
    hero->finishBossKind = 1;
    asBoss->stage = 2;
    EXPECT_EQ(Ask(387), 1);
    asBoss->stage = 1;
    EXPECT_EQ(Ask(387), 0);
}

TEST_F(HeroConditionTest, MeterDecisionsResetTheTimeScaleOnTheHudOnly) {
    // The gauge stands at 40. 264 asks for at least the argument and 265 for less than it, so 40
    // passes 264 and fails 265, while 41 passes 265.
    w.widgets.widgets[12].gaugeValue = 40;
    SetTimeScale(30, 5000, false);
    EXPECT_EQ(AskInt(265, 40), 0);
    EXPECT_FALSE(IsNormalTimeScale());
    EXPECT_EQ(AskInt(264, 40), 1);
    EXPECT_TRUE(IsNormalTimeScale());
    // The scale is slowed again because the yes from 264 has just restored it.
    SetTimeScale(30, 5000, false);
    EXPECT_EQ(AskInt(265, 41), 1);
    EXPECT_TRUE(IsNormalTimeScale());
    EXPECT_EQ(Ask(264), 1);  // no argument compares with 0
    TestHudScreen menu;
    menu.screenType = 4;
    w.menus.top = &menu;
    // Even 40 against 0 fails here, because another screen is on top.
    EXPECT_EQ(AskInt(264, 0), 0);
    EXPECT_EQ(Ask(292), 0);
    // 292 reads the super gauge itself and answers 1 once it is full, with the menu still on top.
    w.widgets.superGauge.AddEnergy(CHudSuperGauge::kFull, 0);
    EXPECT_EQ(Ask(292), 1);
}

TEST_F(HeroConditionTest, CombatMovesFollowSkillsTargetsAndTheAttackRecord) {
    // Row 60 has 0 as its second value and is refused once the enemy's dataFlag20 is set. Row 61
    // has 0 as its third and is refused once dataColumn33 is 4.
    hero->combatInfos = {CombatInfo(0, 1, 1, 0, 0), CombatInfo(60, 0, 1, 0, 0),
                         CombatInfo(61, 1, 0, 0, 0)};
    EXPECT_EQ(hero->CanUseCombatMove(71), 1);  // no target: any move but 77
    EXPECT_EQ(hero->CanUseCombatMove(77), 0);
    auto* enemy = static_cast<CEnemy*>(Target(150001, Vec3(100.0f, 0.0f, 0.0f)));
    EXPECT_EQ(hero->CanUseCombatMove(71), 0);
    // With a target, move 71 needs an owned skill; this set covers 71 but not 73.
    w.skills.owned = {16, 17, 22};
    EXPECT_EQ(hero->CanUseCombatMove(71), 1);
    EXPECT_EQ(hero->CanUseCombatMove(73), 0);  // skill 18 missing
    hero->engagedEnemies = {enemy};
    EXPECT_EQ(hero->CanUseCombatMove(77), 0);  // no super status
    // Move 77 needs this status bit as well as the engaged enemy; the engaged enemy alone was
    // refused just above.
    hero->stateFlags = 0x800;
    EXPECT_EQ(hero->CanUseCombatMove(77), 1);
    enemy->dataFlag20 = 1;
    EXPECT_EQ(hero->CanUseCombatMove(60), 0);
    EXPECT_EQ(hero->CanUseCombatMove(61), 1);
    enemy->dataColumn33 = 4;
    EXPECT_EQ(hero->CanUseCombatMove(61), 0);
    // Bosses take only moves 72 and 73 of the skill moves.
    Target(40013, Vec3(200.0f, 0.0f, 0.0f));
    EXPECT_EQ(hero->CanUseCombatMove(71), 0);
    EXPECT_EQ(hero->CanUseCombatMove(72), 1);
    EXPECT_EQ(hero->CanUseCombatMove(60), 1);
    // 351 asks the move only past the gate.
    hero->switchWindow = 1;
    hero->hitLanded = true;
    w.Tap(12, 10);
    EXPECT_EQ(AskInt(351, 71), 0);
    EXPECT_EQ(AskInt(351, 72), 1);
    EXPECT_EQ(Ask(351), 1);
}

TEST_F(HeroConditionTest, SuperAttackTheBridgeStepWinsOverHitPointsAndCount) {
    // Number 11 is the base of the required count, to which the mission index adds 10 each: at
    // index 1 that is 5 + 10 = 15, so 14 fails and 15 passes.
    AddNumber(11, 5);
    hero->switchWindow = 1;
    hero->hitLanded = true;
    CGameObject* enemy = Target(150001, Vec3(100.0f, 0.0f, 0.0f), 80.0f);
    hero->engagedEnemies = {enemy};
    EXPECT_EQ(Ask(140), 0);  // 80 hit points is above the check's 50
    // 50 is the highest value that passes the hit point check, so from here only the count stands
    // in the way.
    w.CombatOf(*enemy).hp = 50.0f;
    hero->battleStats.battleStatB = 14;
    w.quests.missionIndex = 1;
    EXPECT_EQ(Ask(140), 0);  // needs 5 + 10 x 1
    hero->battleStats.battleStatB = 15;
    EXPECT_EQ(Ask(140), 1);
    // Both ordinary conditions are broken again, count 0 and 80 hit points, so the yes that
    // follows comes from the open objective alone.
    hero->battleStats.battleStatB = 0;
    w.CombatOf(*enemy).hp = 80.0f;
    QuestState* first = w.quests.GetQuest("MainMission001");
    first->objectives["MainMission001_FightOnBridge"].open = 1;
    EXPECT_EQ(Ask(140), 1);
    // The switch outranks even the open objective, so it is turned back on before the next check.
    hero->superAttackEnabled = false;
    EXPECT_EQ(Ask(140), 0);
    hero->superAttackEnabled = true;
    // The hero itself is added only to make a second entry: with two engaged, the answer is 0
    // despite the open objective.
    hero->engagedEnemies.insert(hero);
    EXPECT_EQ(Ask(140), 0);
}

TEST_F(HeroConditionTest, HeldPickupsGraphValue) {
    // With nothing held the value is 0; afterwards it is the scriptValue of the held pickup.
    EXPECT_EQ(Ask(480), 0);
    CGameObject* pickup = w.world.Create(150001);
    pickup->scriptValue = 9;
    hero->SetHeldPickup(*pickup);
    EXPECT_EQ(Ask(480), 9);
}

}  // namespace
