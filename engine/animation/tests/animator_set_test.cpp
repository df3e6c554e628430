// The weighted set: weights turned into blend factors (threshold,
// normalisation, raw weights), the single-child shortcut, and the blend of
// every target by its handler, checked against values worked out by hand.
#include "vertix/animation/animator_set.h"

#include "vertix/animation/animator_blenders.h"

#include "blend_test_support.h"

namespace vertix::collada::test {
namespace {

// Stub animators that give a fixed position, rotation and fovy are put under a weighted set, and
// the outcome is read back from the scene nodes or from an output buffer. Weights go in by child
// index after the child is added, and the set turns those above the threshold into a compact list
// of factors. From there applyValues writes the blend to the bound targets, while evaluateValues
// writes it to one slot of the caller's buffer and returns true when it gave no values. The stubs
// record the slots and steps they were called with, which shows which children took part. The last
// tests cover the layout of the values buffer and the callbacks that replace a write.
constexpr float kBlendThreshold = 1.1920929e-7f;

struct BlendWeightCase {
    const char* name;
    std::vector<float> weights;
    bool raw;
    int32_t activeCount;
    // Can hold more entries than activeCount: with nothing active the count is 0, yet the first
    // factor is still expected to be 1.
    std::vector<float> factors;  // the first activeCount blend factors
};

// BlendTest is already a googletest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class BlendWeights : public BlendTest, public ::testing::WithParamInterface<BlendWeightCase> {};

TEST_P(BlendWeights, BecomeFactors) {
    const BlendWeightCase& c = GetParam();
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    for (size_t i = 0; i < c.weights.size(); ++i) {
        set->addAnimator(child({}, {}, 0).get());
    }
    EXPECT_EQ(set->getActiveCount(), 0) << "new children have weight 0";
    for (size_t i = 0; i < c.weights.size(); ++i) {
        set->setWeight(int32_t(i), c.weights[i]);
    }
    set->setRawWeights(c.raw);
    EXPECT_EQ(set->getActiveCount(), c.activeCount);
    // Called by hand because only the factors are read here. The tests that go through applyValues
    // or evaluateValues leave this step to the set.
    set->normalizeWeights();
    // An assert, not an expect, so that the loop below cannot index past the end of a list that is
    // too short.
    ASSERT_GE(set->getActiveWeights().size(), c.factors.size());
    for (size_t i = 0; i < c.factors.size(); ++i) {
        EXPECT_NEAR(set->getActiveWeights()[i], c.factors[i], 1e-6f) << "factor " << i;
    }
}

// Factors are indexed by active child, not by child: 0.3, 0, 0.6 sums to 0.9 and leaves two
// entries, 0.3 / 0.9 = 1/3 and 0.6 / 0.9 = 2/3. A negative weight stays out of the sum as well, so
// -1, 0.25, 0.75 divides by 1 and not by 0. A weight equal to the threshold is inactive; it has to
// be greater. The case names become part of the test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlendWeights,
    ::testing::Values(
        BlendWeightCase{"Halves", {0.5f, 0.5f}, false, 2, {0.5f, 0.5f}},
        BlendWeightCase{"Twos", {2, 2}, false, 2, {0.5f, 0.5f}},
        BlendWeightCase{"TwosRaw", {2, 2}, true, 2, {2, 2}},
        BlendWeightCase{"GapIsCompacted", {0.3f, 0, 0.6f}, false, 2, {1 / 3.f, 2 / 3.f}},
        BlendWeightCase{"ThresholdIsInactive", {kBlendThreshold, 1}, false, 1, {1}},
        BlendWeightCase{"NegativeIsInactive", {-1, 0.25f, 0.75f}, false, 2, {0.25f, 0.75f}},
        BlendWeightCase{"NothingActive", {0, 0}, false, 0, {1}}),
    [](const ::testing::TestParamInfo<BlendWeightCase>& info) { return info.param.name; });

TEST_F(BlendTest, SetWeightKeepsTheActiveCount) {
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    Ref<CStubAnimator> a = child({}, {}, 0);
    set->addAnimator(a.get());
    set->addAnimator(a.get());
    EXPECT_EQ(set->getChildCount(), 2) << "the same animator twice is two children";
    set->setWeight(0, 1);
    // Going from 1 to 0.5 stays above the threshold, so the count must not rise again; only a
    // change between inactive and active may move it.
    set->setWeight(0, 0.5f);
    EXPECT_EQ(set->getActiveCount(), 1);
    set->setWeight(1, 1);
    EXPECT_EQ(set->getActiveCount(), 2);
    // Both ways of becoming inactive, exactly at the threshold and below zero, take the count from
    // 2 back to 0.
    set->setWeight(0, kBlendThreshold);
    set->setWeight(1, -1);
    EXPECT_EQ(set->getActiveCount(), 0);
}

TEST_F(BlendTest, SetBlendsEveryTargetByItsHandler) {
    // Weights (0.3, 0, 0.6): children 0 and 2 fill slots 0 and 1 and mix
    // with factors 1/3 and 2/3.
    Ref<CStubAnimator> a = child({3, 0, 0}, blendAboutZ(0), 30);
    // Values far from those of the other two, so that any share of this child in the blend would
    // show. Its weight is never set and stays at the initial 0.
    Ref<CStubAnimator> b = child({100, 100, 100}, blendAboutZ(170), 99);
    Ref<CStubAnimator> c = child({0, 6, 0}, blendAboutZ(90), 60);
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    set->addAnimator(a.get());
    set->addAnimator(b.get());
    set->addAnimator(c.get());
    set->setWeight(0, 0.3f);
    set->setWeight(2, 0.6f);
    set->bindTargets(root_.get(), binding_.get());

    set->applyValues(binding_.get(), 16.0f);
    // Slots are handed out to active children only: child 2 writes slot 1, the same index its
    // factor has.
    EXPECT_EQ(a->slots, std::vector<int32_t>{0});
    EXPECT_TRUE(b->slots.empty()) << "an inactive child is not evaluated";
    EXPECT_EQ(c->slots, std::vector<int32_t>{1});
    EXPECT_EQ(a->steps, std::vector<float>{16.0f});
    // x is 3 * 1/3 = 1 and y is 6 * 2/3 = 4.
    expectVec3(hip()->getPosition(), {1, 4, 0});
    // Two rotations about z: the slerp at 2/3 of the way from 0 to 90.
    expectQuat(hip()->getRotation(), blendAboutZ(60));
    EXPECT_NEAR(eye()->getFovy(), 30 / 3.f + 60 * 2 / 3.f, 1e-4f);

    // The same blend into an output slot; the unbound target stays as it was.
    CAnimationValuesBuffer out(binding_.get(), 2);
    // The 0xEE fill marks every byte, so the checks below can tell a slot that was left alone from
    // one that was written.
    std::memset(out.getData(), 0xEE, out.getByteSize());
    // False means that values were written. The caller's slot 1 is where the result goes and is
    // unrelated to the slots the children fill.
    EXPECT_FALSE(set->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 1}, 16.0f));
    expectVec3(out.valueOf(position_, 1), {1, 4, 0});
    expectQuat(blendValueAt<BlendQuat>(out.valueOf(rotation_, 1)), blendAboutZ(60));
    EXPECT_NEAR(blendValueAt<float>(out.valueOf(fovy_, 1)), 50, 1e-4f);
    EXPECT_EQ(*out.valueOf(unbound_, 1), 0xEE);
    EXPECT_EQ(*out.valueOf(position_, 0), 0xEE) << "slot 0 is not written";
}

TEST_F(BlendTest, RotationsOfManyChildrenBlendInTurn) {
    // Equal thirds of 0, 60 and 120 degrees about z: 0 and 60 meet at 30,
    // which then goes a third of the way to 120.
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    const float angles[] = {0, 60, 120};
    for (int32_t i = 0; i < 3; ++i) {
        set->addAnimator(child({}, blendAboutZ(angles[i]), 0).get());
        set->setWeight(i, 1);
    }
    set->applyValues(binding_.get(), 0);
    // The first two have equal shares and meet halfway at 30. The third holds 1/3 of the total so
    // far, giving 30 + (120 - 30) / 3 = 60.
    expectQuat(hip()->getRotation(), blendAboutZ(60));
}

TEST_F(BlendTest, RawWeightsUseTheRawBlend) {
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    set->addAnimator(child({1, 0, 0}, blendAboutZ(0), 10).get());
    set->addAnimator(child({0, 1, 0}, blendAboutZ(0), 20).get());
    set->setWeight(0, 2);
    set->setWeight(1, 2);
    set->setRawWeights(true);
    CAnimationValuesBuffer out(binding_.get(), 1);
    EXPECT_FALSE(set->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 0));
    // Each value is multiplied by its weight of 2 and summed without dividing by the total of 4.
    // Normalised weights would give 0.5, 0.5, 0 here, and a fovy of 15 where 10 * 2 + 20 * 2 = 60
    // is expected.
    expectVec3(out.valueOf(position_, 0), {2, 2, 0});
    EXPECT_NEAR(blendValueAt<float>(out.valueOf(fovy_, 0)), 60, 1e-4f);
}

TEST_F(BlendTest, OneActiveChildGetsTheWholeCall) {
    // Weights (0, 0.7): the second child is called with the caller's slot
    // and its values are not scaled by its weight.
    Ref<CStubAnimator> a = child({1, 1, 1}, blendAboutZ(0), 10);
    Ref<CStubAnimator> b = child({4, 0, 0}, blendAboutZ(40), 20);
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    set->addAnimator(a.get());
    set->addAnimator(b.get());
    set->setWeight(1, 0.7f);
    CAnimationValuesBuffer out(binding_.get(), 3);
    EXPECT_FALSE(set->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 2}, 5));
    EXPECT_EQ(b->slots, std::vector<int32_t>{2});
    EXPECT_TRUE(a->slots.empty());
    // Scaling by the weight would give x = 2.8.
    expectVec3(out.valueOf(position_, 2), {4, 0, 0});

    set->applyValues(binding_.get(), 5);
    EXPECT_EQ(b->applyCalls, 1) << "applied by the child itself";
    expectVec3(hip()->getPosition(), {4, 0, 0});

    b->answerNothing = true;
    EXPECT_TRUE(set->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 5))
        << "the child's answer is passed on";
}

TEST_F(BlendTest, NoActiveWeightLeavesTargetsAlone) {
    Ref<CStubAnimator> a = child({5, 5, 5}, blendAboutZ(30), 70);
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    set->addAnimator(a.get());
    set->addAnimator(a.get());
    set->setWeight(0, 0);
    set->setWeight(1, kBlendThreshold);
    hip()->setPosition(core::vector3df(7, 8, 9));
    const float fovy = eye()->getFovy();

    set->applyValues(binding_.get(), 16);
    expectVec3(hip()->getPosition(), {7, 8, 9});
    EXPECT_EQ(eye()->getFovy(), fovy);
    CAnimationValuesBuffer out(binding_.get(), 1);
    EXPECT_TRUE(set->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 16));
    EXPECT_TRUE(a->slots.empty());
    // One line from applyValues and one from evaluateValues. The count is taken before the empty
    // set below is used, so nothing it logs can change the result.
    EXPECT_EQ(linesAt(3).size(), 2u);
    EXPECT_TRUE(loggedError("[VERTIX] - Animation Blender - All blending weigths are null"));

    // A set without children answers like one without weights.
    Ref<CSceneNodeAnimatorSet> empty(new CSceneNodeAnimatorSet());
    empty->applyValues(binding_.get(), 16);
    // With no first child to ask, the duration is 0 and the animation set null.
    EXPECT_EQ(empty->getDuration(), 0.0f);
    EXPECT_EQ(empty->getAnimationSet(), nullptr);
}

TEST_F(BlendTest, AChildWithoutValuesStopsTheBlend) {
    Ref<CStubAnimator> a = child({1, 0, 0}, blendAboutZ(0), 10);
    Ref<CStubAnimator> b = child({0, 1, 0}, blendAboutZ(0), 20);
    Ref<CStubAnimator> c = child({0, 0, 1}, blendAboutZ(0), 30);
    b->answerNothing = true;
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    for (CStubAnimator* stub : {a.get(), b.get(), c.get()}) {
        set->addAnimator(stub);
        // The child just added is the last one, so its index is the count minus one.
        set->setWeight(set->getChildCount() - 1, 1);
    }
    hip()->setPosition(core::vector3df(7, 8, 9));
    set->applyValues(binding_.get(), 0);
    // The first child had already given its values, yet the node keeps its place: targets are
    // written only once every active child has answered.
    expectVec3(hip()->getPosition(), {7, 8, 9});
    EXPECT_TRUE(c->slots.empty()) << "children after the failing one are not asked";

    CAnimationValuesBuffer out(binding_.get(), 1);
    std::memset(out.getData(), 0xEE, out.getByteSize());
    EXPECT_TRUE(set->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 0));
    // The caller's slot is not touched by the failed blend either, so a caller that gets true
    // still has its old bytes.
    EXPECT_EQ(*out.valueOf(position_, 0), 0xEE);
}

TEST_F(BlendTest, SetAsksItsFirstChildAndBindsAllOfThem) {
    Ref<CStubAnimator> a = child({}, {}, 0);
    Ref<CStubAnimator> b = child({}, {}, 0);
    a->duration = 1250;
    b->duration = 40;
    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    set->addAnimator(a.get());
    set->addAnimator(b.get());
    // The first child's 1250, although no weight is set: the answer does not depend on which
    // children are active.
    EXPECT_EQ(set->getDuration(), 1250);
    EXPECT_EQ(set->getAnimationSet(), set_.get());
    set->bindTargets(root_.get(), binding_.get());
    EXPECT_EQ(set->getBinding(), binding_.get());
}

TEST_F(BlendTest, ValuesBuffersKeepTheSlotsOfATargetTogether) {
    for (auto storage :
         {CAnimationValuesBuffer::kFrameTemporary, CAnimationValuesBuffer::kLongLived}) {
        CAnimationValuesBuffer buffer(binding_.get(), 3, storage);
        ASSERT_NE(buffer.getData(), nullptr);
        EXPECT_EQ(buffer.getByteSize(), 3u * uint32_t(binding_->getValueBytesPerSlot()));
        for (int32_t t = 0; t < set_->getTrackCount(); ++t) {
            // All slots of one target lie side by side, so a target's per-slot offset is
            // multiplied by the slot count. With 3 slots, a 4-byte value at offset 12 starts at
            // byte 36 and its slot 2 is at 36 + 4 * 2 = 44.
            const size_t start = size_t(binding_->getValueOffset(t)) * 3;
            EXPECT_EQ(buffer.targetValues(t), buffer.getData() + start);
            for (int32_t slot = 0; slot < 3; ++slot) {
                EXPECT_EQ(buffer.valueOf(t, slot),
                          buffer.getData() + start + size_t(binding_->getValueSize(t)) * slot);
            }
        }
        // Every byte of the last target's last slot lies in the buffer.
        const int32_t last = set_->getTrackCount() - 1;
        EXPECT_LE(buffer.valueOf(last, 2) + binding_->getValueSize(last),
                  buffer.getData() + buffer.getByteSize());
        // Resizing to no slots returns false and drops the storage; the accessors must then give
        // null and not an offset from a null base.
        EXPECT_FALSE(buffer.resize(0));
        EXPECT_EQ(buffer.getData(), nullptr);
        EXPECT_EQ(buffer.valueOf(0, 0), nullptr);
        EXPECT_EQ(SAnimationOutputSlot{}.valueOf(0), nullptr);
    }
    // Sizes come from the binding, so without one there is nothing to allocate, whatever the slot
    // count.
    CAnimationValuesBuffer unbound(nullptr, 4);
    EXPECT_EQ(unbound.getData(), nullptr);
}

// Records what an apply override receives (the position of "hip").
struct BlendOverrideCall {
    uint8_t mode;
    // A copy, so the test can look at the value after the call that passed it has returned.
    BlendVec3 value;
};
void recordBlendOverride(const IAnimationTrackHandler*, void*, const void*, uint8_t mode,
                         const void* value, void* context) {
    // The context arrives untyped, so it must point to exactly this vector type, as the assignment
    // to overrides->context does.
    static_cast<std::vector<BlendOverrideCall>*>(context)->push_back(
        {mode, blendValueAt<BlendVec3>(static_cast<const uint8_t*>(value))});
}

TEST_F(BlendTest, ApplyOverridesReceiveTheBlendedValue) {
    std::vector<BlendOverrideCall> calls;
    Ref<SAnimationApplyOverrides> overrides(new SAnimationApplyOverrides(set_.get()));
    overrides->setOverride(position_, recordBlendOverride, 0);
    overrides->context = &calls;
    binding_->setApplyOverrides(overrides.get());
    prepareBinding(binding_.get());
    hip()->setPosition(core::vector3df(7, 8, 9));

    Ref<CSceneNodeAnimatorSet> set(new CSceneNodeAnimatorSet());
    set->addAnimator(child({2, 0, 0}, blendAboutZ(0), 10).get());
    set->addAnimator(child({0, 4, 0}, blendAboutZ(90), 50).get());
    set->setWeight(0, 1);
    set->setWeight(1, 1);
    set->applyValues(binding_.get(), 0);
    // One call for two children: the override sees the finished blend, half of (2, 0, 0) plus half
    // of (0, 4, 0).
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mode, 0);
    expectVec3(reinterpret_cast<const uint8_t*>(&calls[0].value), {1, 2, 0});
    // The override replaces the write.
    expectVec3(hip()->getPosition(), {7, 8, 9});
    // Only the position has an override, so the rotation is still written to the node, halfway
    // between 0 and 90.
    expectQuat(hip()->getRotation(), blendAboutZ(45));

    // A value only one child of a track blender gives goes the same way.
    Ref<CSceneNodeAnimatorTrackBlender> tracks(new CSceneNodeAnimatorTrackBlender());
    tracks->addAnimator(child({2, 0, 0}, blendAboutZ(0), 10).get());
    tracks->addAnimator(child({0, 4, 0}, blendAboutZ(90), 50).get());
    tracks->bindTargets(root_.get(), binding_.get());
    std::vector<float> factors(size_t(set_->getTrackCount()), 1.0f);
    // One factor per track, indexed by track. At 0 the position comes from the first child alone,
    // so the override gets (2, 0, 0) and not the mix (1, 2, 0), although both weights are 0.5.
    factors[size_t(position_)] = 0.0f;
    tracks->setTargetFactors(factors.data(), int32_t(factors.size()));
    tracks->setWeight(0, 0.5f);
    tracks->setWeight(1, 0.5f);
    tracks->applyValues(binding_.get(), 0);
    // The list still holds the call from the weighted set, so the track blender has added exactly
    // one.
    ASSERT_EQ(calls.size(), 2u);
    expectVec3(reinterpret_cast<const uint8_t*>(&calls[1].value), {2, 0, 0});
    expectVec3(hip()->getPosition(), {7, 8, 9});
}

}  // namespace
}  // namespace vertix::collada::test
