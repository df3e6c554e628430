/*
 * Plays short scripts of target changes and elapsed times against CBlendValue and checks the
 * numbers that come out. A table holds the scripts, and one parameterised test runs each from its
 * own copy of a starting value. Steps share that copy, so an expected number depends on the steps
 * before it. A separate test reads the stored curve coefficients directly, because the table sees
 * only the value and the moving result.
 */
#include "blend_value.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One step of a case: a target set (mode, delay, target, seconds) or an
// advance by some milliseconds; after each step the value and the result of
// an advance are checked.
struct Step {
    // Set and Advance below fill this struct by position, so a reordered field would shift their
    // arguments without a compile error where the types agree.
    enum Kind { kSet, kAdvance } kind;
    int32_t mode = 0;
    // Holds the delay for a set and the elapsed time for an advance, both in milliseconds.
    int32_t delayOrMs = 0;
    float target = 0.0f;
    float seconds = 0.0f;
    float value = 0.0f;   // expected value after the step
    bool moving = false;  // expected result of an advance
};

Step Set(int32_t mode, int32_t delay, float target, float seconds, float value) {
    return {Step::kSet, mode, delay, target, seconds, value, false};
}
Step Advance(int32_t ms, float value, bool moving) {
    return {Step::kAdvance, 0, ms, 0.0f, 0.0f, value, moving};
}

struct Case {
    const char* name;
    CBlendValue initial;
    std::vector<Step> steps;
};

// A bound counts only through its flag, so 0 remains usable as a real limit.
CBlendValue Clamped(bool min, float minimum, bool max, float maximum) {
    CBlendValue v;
    v.hasMinimum = min ? 1 : 0;
    v.minimum = minimum;
    v.hasMaximum = max ? 1 : 0;
    v.maximum = maximum;
    return v;
}

// Catmull-Rom through previous start 0, start 10, target 20 (and 20 again)
// at p = 0.5: c0 10, c1 10, c2 (0 - 50 + 60)/2 = 5, c3 (30 - 40 - 0)/2 = -5.
constexpr float kCurveHalf = 10.0f + 10.0f * 0.5f + 5.0f * 0.25f - 5.0f * 0.125f;

const std::vector<Case>& Cases() {
    // Several numbers tell close behaviours apart. Repeating the target 10 at value 5 must give
    // 7.5 after 250 ms; a restart would give 5 + 5 * 0.25 = 6.25. With a 200 ms delay, 199 ms pass
    // without movement, then the 101 ms step counts in full: 101 * 0.01 = 1.01, not the 1.00 left
    // after subtracting the delay. At the maximum of 4 the move is over, so a further 300 ms does
    // not resume it toward 10.
    static const std::vector<Case> cases = {
        {"SnapJumpsAtOnce", {}, {Set(BLEND_SNAP, 0, 7.0f, 1.0f, 7.0f), Advance(16, 7.0f, false)}},
        {"LinearMovesAtItsRate",
         {},
         {Set(BLEND_LINEAR, 0, 10.0f, 1.0f, 0.0f), Advance(250, 2.5f, true),
          Advance(500, 7.5f, true), Advance(250, 10.0f, false)}},
        {"SameTargetEveryFrameKeepsTheFirstRate",
         {},
         {Set(BLEND_LINEAR, 0, 10.0f, 1.0f, 0.0f), Advance(500, 5.0f, true),
          Set(BLEND_LINEAR, 0, 10.0f, 1.0f, 5.0f), Advance(250, 7.5f, true)}},
        {"NewTargetRestartsFromTheCurrentValue",
         {},
         {Set(BLEND_LINEAR, 0, 10.0f, 1.0f, 0.0f), Advance(500, 5.0f, true),
          Set(BLEND_LINEAR, 0, 6.0f, 1.0f, 5.0f), Advance(500, 5.5f, true)}},
        {"SameTargetWithAnotherTimeKeepsTheMoveButAnotherModeRestarts",
         {},
         {Set(BLEND_LINEAR, 0, 10.0f, 1.0f, 0.0f), Advance(500, 5.0f, true),
          Set(BLEND_LINEAR, 0, 10.0f, 4.0f, 5.0f), Advance(250, 7.5f, true),
          Set(BLEND_CURVE, 0, 10.0f, 1.0f, 7.5f), Advance(999, 9.99875f, true),
          Advance(1, 10.0f, false)}},
        // The three ends of a linear move: passing the target, coming closer
        // than one millisecond's change, and having travelled the distance.
        {"LinearEndsPastTheTarget",
         {},
         {Set(BLEND_LINEAR, 0, -4.0f, 0.1f, 0.0f), Advance(150, -4.0f, false)}},
        {"LinearEndsWithinOneStepOfTheTarget",
         {},
         {Set(BLEND_LINEAR, 0, 1.0f, 0.9995f, 0.0f), Advance(999, 1.0f, false)}},
        {"LinearOfZeroSecondsEndsOnTheNextAdvance",
         {},
         {Set(BLEND_LINEAR, 0, 3.0f, 0.0f, 0.0f), Advance(1, 3.0f, false)}},
        {"CurveOfZeroSecondsEndsOnTheNextAdvance",
         {},
         {Set(BLEND_CURVE, 0, 3.0f, 0.0f, 0.0f), Advance(1, 3.0f, false)}},
        {"CurveUsesThePreviousStartAsFirstControlPoint",
         {},
         {Set(BLEND_SNAP, 0, 0.0f, 0.0f, 0.0f), Set(BLEND_LINEAR, 0, 10.0f, 0.0f, 0.0f),
          Advance(1, 10.0f, false), Set(BLEND_CURVE, 0, 20.0f, 1.0f, 10.0f),
          Advance(500, kCurveHalf, true), Advance(500, 20.0f, false)}},
        {"DelayHoldsTheMoveBack",
         {},
         {Set(BLEND_LINEAR, 200, 10.0f, 1.0f, 0.0f), Advance(100, 0.0f, false),
          Advance(99, 0.0f, false), Advance(101, 1.01f, true)}},
        {"MaximumEndsTheMove",
         Clamped(false, 0.0f, true, 4.0f),
         {Set(BLEND_LINEAR, 0, 10.0f, 1.0f, 0.0f), Advance(300, 3.0f, true),
          Advance(300, 4.0f, false), Advance(300, 4.0f, false)}},
        {"SnapIsRaisedToTheMinimum",
         Clamped(true, -2.0f, false, 0.0f),
         {Set(BLEND_SNAP, 0, -9.0f, 0.0f, -2.0f)}},
    };
    return cases;
}

class BlendValueCases : public ::testing::TestWithParam<Case> {};

TEST_P(BlendValueCases, StepsGiveTheValues) {
    const Case& c = GetParam();
    // The table is shared and const, so the steps run on a copy.
    CBlendValue v = c.initial;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        if (s.kind == Step::kSet) {
            v.SetTarget(s.mode, s.delayOrMs, s.target, s.seconds);
        } else {
            EXPECT_EQ(v.Advance(s.delayOrMs), s.moving) << "step " << i;
        }
        // Checked after a set as well, which shows that only a snap changes the value before time
        // advances. The tolerance stays well below the 0.01 that separates the delay results.
        EXPECT_NEAR(v.value, s.value, 1e-4f) << "step " << i;
    }
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(BlendValue, BlendValueCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlendValue, CurveCoefficientsComeFromThePreviousStart) {
    CBlendValue v;
    v.SetTarget(BLEND_SNAP, 0, 2.0f, 0.0f);  // start 2
    v.SetTarget(BLEND_SNAP, 0, 6.0f, 0.0f);  // previous start 2, start 6
    v.SetTarget(BLEND_CURVE, 0, 8.0f, 1.0f);
    // The curve takes the last start, 6, as its previous start; the 2 has already dropped out. The
    // coefficients are then 6, 1, 3 and -2, which sum to the target 8 at the end of the move.
    EXPECT_FLOAT_EQ(v.previousStart, 6.0f);
    EXPECT_FLOAT_EQ(v.c0, 6.0f);
    EXPECT_FLOAT_EQ(v.c1, (8.0f - 6.0f) / 2.0f);
    EXPECT_FLOAT_EQ(v.c2, (2.0f * 6.0f - 5.0f * 6.0f + 3.0f * 8.0f) / 2.0f);
    EXPECT_FLOAT_EQ(v.c3, (3.0f * 6.0f - 2.0f * 8.0f - 6.0f) / 2.0f);
    EXPECT_FLOAT_EQ(v.targetCopy, 8.0f);
    EXPECT_TRUE(v.active);
}

}  // namespace
