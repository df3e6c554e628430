// The track blender: a second child whose share differs per target. Targets
// only one child contributes to take that child's value; the others are
// blended with the factors (1 - x, x), x = factor(target) x second weight.
#include "blend_test_support.h"
#include "vertix/animation/animator_blenders.h"

namespace vertix::collada::test {
namespace {

// Blends two stub children with known values through a track blender, then checks both the values
// written into one slot of a buffer and the values applied to the scene nodes. A table row gives
// the child weights and a factor for each of three targets, followed by the expected results and
// the tracks that each child should be asked for. The fixture builds the blender and turns the
// row's flags into track lists. The later tests reuse that setup without a row for the
// single-child path, a mask set by the caller, a child that fails, and blenders that refuse to
// run.
struct TrackBlendCase {
    const char* name;
    float w0, w1;
    // True uses the weights as given, so they need not sum to 1: with 1 and 0.3 the field of view
    // is 1 x 10 + 0.3 x 50 = 25.
    bool raw;
    float factors[3];  // position, rotation, field of view
    BlendVec3 position;
    // Angle about Z. Child 0 stands at 0 degrees and child 1 at 90, so an equal blend gives 45.
    float degrees;
    float fovy;
    bool firstAsked[3];   // whether child 0 was asked for each target
    bool secondAsked[3];  // and child 1
};

// Also used by the TEST_F tests below. Those run without a parameter, so they must not call
// GetParam().
class TrackBlend : public BlendTest, public ::testing::WithParamInterface<TrackBlendCase> {
protected:
    // Adds the children first, then announces them and binds the targets. No weight is set here:
    // callers do that afterwards, and two tests below rely on a weight that was never set counting
    // as zero.
    Ref<CSceneNodeAnimatorTrackBlender> makeBlender(CStubAnimator* a, CStubAnimator* b) {
        Ref<CSceneNodeAnimatorTrackBlender> blender(new CSceneNodeAnimatorTrackBlender());
        blender->addAnimator(a);
        blender->addAnimator(b);
        blender->onAnimatorsAdded();
        blender->bindTargets(root_.get(), binding_.get());
        return blender;
    }

    std::vector<int32_t> targetsOf(const bool (&asked)[3]) const {
        std::vector<int32_t> list;
        // Same order as the factors and the asked flags of a row. Changing one order means
        // changing all of them.
        const int32_t tracks[3] = {position_, rotation_, fovy_};
        for (int32_t i = 0; i < 3; ++i) {
            if (asked[i]) {
                list.push_back(tracks[i]);
            }
        }
        // Track numbers need not follow the order position, rotation, field of view, so both sides
        // of the comparison are sorted.
        std::sort(list.begin(), list.end());
        return list;
    }

    // Takes the list by value, so sorting leaves the stub's own record as it was.
    static std::vector<int32_t> sorted(std::vector<int32_t> list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    // A member, so the array behind the raw pointer given to setTargetFactors lives until the test
    // is over.
    std::vector<float> factors_;
};

TEST_P(TrackBlend, MixesEachTargetByItsFactor) {
    const TrackBlendCase& c = GetParam();
    // The children move along different axes, so x shows the share of child 0 and y that of child
    // 1: halves give (1, 2, 0).
    Ref<CStubAnimator> a = child({2, 0, 0}, blendAboutZ(0), 10);
    Ref<CStubAnimator> b = child({0, 4, 0}, blendAboutZ(90), 50);
    Ref<CSceneNodeAnimatorTrackBlender> blender = makeBlender(a.get(), b.get());
    // One factor per track of the set, indexed by track number. Tracks the row does not mention,
    // such as unbound_, keep a factor of 1.
    factors_.assign(size_t(set_->getTrackCount()), 1.0f);
    factors_[size_t(position_)] = c.factors[0];
    factors_[size_t(rotation_)] = c.factors[1];
    factors_[size_t(fovy_)] = c.factors[2];
    blender->setTargetFactors(factors_.data(), int32_t(factors_.size()));
    blender->setWeight(0, c.w0);
    blender->setWeight(1, c.w1);
    blender->setRawWeights(c.raw);

    // Two slots, with only slot 1 written, so that a write to the wrong slot shows up in slot 0.
    CAnimationValuesBuffer out(binding_.get(), 2);
    // A fill pattern that makes bytes nobody wrote recognisable afterwards.
    std::memset(out.getData(), 0xEE, out.getByteSize());
    // False means the values were produced; the tests below expect true when the blender cannot
    // evaluate.
    ASSERT_FALSE(blender->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 1}, 8));
    expectVec3(out.valueOf(position_, 1), c.position);
    expectQuat(blendValueAt<BlendQuat>(out.valueOf(rotation_, 1)), blendAboutZ(c.degrees));
    EXPECT_NEAR(blendValueAt<float>(out.valueOf(fovy_, 1)), c.fovy, 1e-4f);
    // A factor of 1 is not enough to get a value written: this track keeps the fill.
    EXPECT_EQ(*out.valueOf(unbound_, 1), 0xEE);
    EXPECT_EQ(*out.valueOf(position_, 0), 0xEE);
    // One evaluation may ask a child once at most. This is an ASSERT because only the first
    // request is compared below.
    ASSERT_LE(a->asked.size(), 1u);
    ASSERT_LE(b->asked.size(), 1u);
    // A child that was never called counts as asked for nothing, which matches a row whose flags
    // are all false.
    EXPECT_EQ(a->asked.empty() ? std::vector<int32_t>{} : sorted(a->asked[0]),
              targetsOf(c.firstAsked));
    EXPECT_EQ(b->asked.empty() ? std::vector<int32_t>{} : sorted(b->asked[0]),
              targetsOf(c.secondAsked));
    EXPECT_EQ(binding_->getEnabledMask(), nullptr) << "the binding's mask is put back";

    // Applied onto the targets: the same values.
    blender->applyValues(binding_.get(), 8);
    expectVec3(hip()->getPosition(), c.position);
    expectQuat(hip()->getRotation(), blendAboutZ(c.degrees));
    EXPECT_NEAR(eye()->getFovy(), c.fovy, 1e-4f);
}

// The lambda at the end makes the row's name part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackBlend,
    ::testing::Values(TrackBlendCase{"EqualHalves",
                                     0.5f,
                                     0.5f,
                                     false,
                                     {1, 1, 1},
                                     {1, 2, 0},
                                     45,
                                     30,
                                     {true, true, true},
                                     {true, true, true}},
                      // Position: x = 0, so child 1 is masked out and child 0's value
                      // stands; field of view: x = 0.25, 0.75 x 10 + 0.25 x 50.
                      TrackBlendCase{"ZeroFactorTakesTheFirstChild",
                                     0.5f,
                                     0.5f,
                                     false,
                                     {0, 1, 0.5f},
                                     {2, 0, 0},
                                     45,
                                     20,
                                     {true, true, true},
                                     {false, true, true}},
                      // (0, 0.7) normalises to (0, 1): 1 - x = 0 where the factor is 1.
                      TrackBlendCase{"FullSecondWeightTakesTheSecondChild",
                                     0.0f,
                                     0.7f,
                                     false,
                                     {1, 1, 0.5f},
                                     {0, 4, 0},
                                     90,
                                     30,
                                     {false, false, true},
                                     {true, true, true}},
                      // Raw: factors (1, 0.3); the rotation adds 0.3 of 90 degrees.
                      TrackBlendCase{"RawWeights",
                                     1.0f,
                                     0.3f,
                                     true,
                                     {1, 1, 1},
                                     {2, 1.2f, 0},
                                     27,
                                     25,
                                     {true, true, true},
                                     {true, true, true}},
                      // (0.7, 0): one active weight and the second exactly 0: child 0 alone.
                      TrackBlendCase{"SecondWeightZeroCallsTheFirstChild",
                                     0.7f,
                                     0.0f,
                                     false,
                                     {1, 1, 1},
                                     {2, 0, 0},
                                     0,
                                     10,
                                     {true, true, true},
                                     {false, false, false}}),
    [](const ::testing::TestParamInfo<TrackBlendCase>& info) { return info.param.name; });

// With one active child the blender hands the request straight on instead of blending.
TEST_F(TrackBlend, ShortcutPassesTheCallersSlot) {
    Ref<CStubAnimator> a = child({2, 0, 0}, blendAboutZ(0), 10);
    Ref<CStubAnimator> b = child({0, 4, 0}, blendAboutZ(90), 50);
    Ref<CSceneNodeAnimatorTrackBlender> blender = makeBlender(a.get(), b.get());
    // The second weight stays unset, which leaves child 0 as the only active one.
    blender->setWeight(0, 0.7f);
    CAnimationValuesBuffer out(binding_.get(), 3);
    EXPECT_FALSE(blender->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 2}, 8));
    // The child saw slot 2, the caller's own slot, and not one of an intermediate buffer.
    EXPECT_EQ(a->slots, std::vector<int32_t>{2});
    blender->applyValues(binding_.get(), 8);
    // Applying takes the same short path: exactly one apply call reaches the child.
    EXPECT_EQ(a->applyCalls, 1);
}

TEST_F(TrackBlend, TheCallersMaskLimitsEveryTarget) {
    Ref<CStubAnimator> a = child({2, 0, 0}, blendAboutZ(0), 10);
    Ref<CStubAnimator> b = child({0, 4, 0}, blendAboutZ(90), 50);
    Ref<CSceneNodeAnimatorTrackBlender> blender = makeBlender(a.get(), b.get());
    factors_.assign(size_t(set_->getTrackCount()), 1.0f);
    // Position now comes from child 0 alone while field of view is blended, so the mask below is
    // tested against both kinds of target.
    factors_[size_t(position_)] = 0;
    blender->setTargetFactors(factors_.data(), int32_t(factors_.size()));
    blender->setWeight(0, 0.5f);
    blender->setWeight(1, 0.5f);
    Ref<CTrackMask> mask(new CTrackMask(set_.get()));
    // The words must be allocated before bits are set or cleared.
    mask->allocateWords();
    mask->setAll();
    mask->clearBit(position_);
    mask->clearBit(fovy_);
    binding_->setEnabledMask(mask.get());

    CAnimationValuesBuffer out(binding_.get(), 1);
    std::memset(out.getData(), 0xEE, out.getByteSize());
    ASSERT_FALSE(blender->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 8));
    // Without the mask this would hold child 0's position, and the next one a blend of 10 and 50.
    EXPECT_EQ(*out.valueOf(position_, 0), 0xEE);
    EXPECT_EQ(*out.valueOf(fovy_, 0), 0xEE);
    expectQuat(blendValueAt<BlendQuat>(out.valueOf(rotation_, 0)), blendAboutZ(45));
    // The blender works with masks of its own while it evaluates, so the caller's must be back on
    // the binding, as the same object.
    EXPECT_EQ(binding_->getEnabledMask(), mask.get());
}

TEST_F(TrackBlend, AFailingSecondChildKeepsWhatTheFirstApplied) {
    Ref<CStubAnimator> a = child({2, 0, 0}, blendAboutZ(0), 10);
    Ref<CStubAnimator> b = child({0, 4, 0}, blendAboutZ(90), 50);
    // Makes the second child fail, while the first still delivers its values.
    b->answerNothing = true;
    Ref<CSceneNodeAnimatorTrackBlender> blender = makeBlender(a.get(), b.get());
    factors_.assign(size_t(set_->getTrackCount()), 1.0f);
    // Position has x = 0 and needs only child 0; rotation and field of view need both children.
    factors_[size_t(position_)] = 0;
    blender->setTargetFactors(factors_.data(), int32_t(factors_.size()));
    blender->setWeight(0, 0.5f);
    blender->setWeight(1, 0.5f);
    // Starts at 0 degrees, so a blend towards the second child's 90 would be visible.
    hip()->setRotation(core::quaternion(0, 0, 0, 1));
    const float fovy = eye()->getFovy();

    blender->applyValues(binding_.get(), 8);
    // The target that needs only child 0 was applied although the call as a whole failed.
    expectVec3(hip()->getPosition(), {2, 0, 0});
    expectQuat(hip()->getRotation(), blendAboutZ(0));
    EXPECT_EQ(eye()->getFovy(), fovy);
    CAnimationValuesBuffer out(binding_.get(), 1);
    EXPECT_TRUE(blender->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 8));
    // The mask is put back on the failing path as well.
    EXPECT_EQ(binding_->getEnabledMask(), nullptr);
}

TEST_F(TrackBlend, OnlyTwoChildrenWithAWeightCanBeBlended) {
    const char* message =
        "A CSceneNodeAnimatorTrackBlender can't be evaluated. See "
        "CSceneNodeAnimatorTrackBlender::applyAnimationValues(...)";
    Ref<CStubAnimator> a = child({2, 0, 0}, blendAboutZ(0), 10);
    // A position no child would produce, so that any write to the node shows.
    hip()->setPosition(core::vector3df(7, 8, 9));
    CAnimationValuesBuffer out(binding_.get(), 1);

    Ref<CSceneNodeAnimatorTrackBlender> three(new CSceneNodeAnimatorTrackBlender());
    // Every child gets a weight here, so missing weights cannot be what stops this blender.
    for (int32_t i = 0; i < 3; ++i) {
        three->addAnimator(a.get());
        three->setWeight(i, 1);
    }
    three->applyValues(binding_.get(), 8);
    EXPECT_TRUE(three->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 8));

    // Two children, but neither has a weight.
    Ref<CSceneNodeAnimatorTrackBlender> idle = makeBlender(a.get(), a.get());
    idle->applyValues(binding_.get(), 8);
    EXPECT_TRUE(idle->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 8));

    EXPECT_TRUE(a->asked.empty());
    EXPECT_EQ(a->applyCalls, 0);
    expectVec3(hip()->getPosition(), {7, 8, 9});
    // Two blenders, each called once to apply and once to evaluate, log one error per call: 2 x 2
    // = 4.
    EXPECT_EQ(linesAt(3).size(), 4u);
    EXPECT_TRUE(loggedError(message));
}

}  // namespace
}  // namespace vertix::collada::test
