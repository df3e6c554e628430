// The synchronized blender on generated clip files: one timeline over the
// weighted length of its children, its phase mapped onto every child's
// range (kept when weights change), children added and dropped, delta
// targets across a wrap of the lap, events of the first child, and a
// parametric controller's pairs as child clips and weights.
#include <cstring>

#include "kqtools/bdae_animation_sets.h"
#include "kqtools/bdae_parametric.h"
#include "scene_source_support.h"
#include "track_test_support.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/animation_values_buffer.h"
#include "vertix/animation/animator_blenders.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"

namespace vertix::collada::test {
namespace {

constexpr uint32_t kSyncRootWord = 0x20;
constexpr uint32_t kSyncRootEvents = 0x48;

struct SyncClip {
    // The hip moves from the origin along this direction by 1 per ms.
    float dx = 0, dy = 0;
    int32_t length = 1000;
    std::vector<kqtools::BdaeEventKey> events;
};

std::vector<uint8_t> syncClipBytes(const SyncClip& clip) {
    kqtools::BdaeSceneWriter writer;
    kqtools::BdaeAnimation animation;
    kqtools::BdaeKeyData block;
    block.word = 2;
    const float end[3] = {clip.dx * float(clip.length), clip.dy * float(clip.length), 0};
    std::vector<float> values = {0, 0, 0, end[0], end[1], end[2]};
    block.buffers = {kqtools::bdaeKeyTimes(BdaeTimeEncoding::S32Milliseconds, {0, clip.length}),
                     bytesOf(values)};
    animation.keyData.push_back(block);
    animation.channels.push_back(singleSamplerChannel("hip-position", "hip", kTargetPosition,
                                                      BdaeTimeEncoding::S32Milliseconds, 0, 1, 12));
    std::string error;
    EXPECT_TRUE(kqtools::writeAnimation(writer, animation, &error)) << error;
    kqtools::writeClipLibrary(writer, {}, 0, clip.length);
    kqtools::BdaeBuilder& b = writer.builder();
    b.rootU32(kSyncRootWord, 1u);
    if (!clip.events.empty()) {
        b.align(8);
        const kqtools::BdaeBuilder::Label events = b.here();
        kqtools::writeAnimationEvents(writer, {4, clip.events});
        b.rootRel32(kSyncRootEvents, events);
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.build(bytes, &error)) << error;
    return bytes;
}

// Records the events the first child fires.
std::vector<std::string>* gSyncEvents = nullptr;
void recordSyncEvent(const SAnimationEvent* event, void*, float) {
    if (gSyncEvents != nullptr) {
        gSyncEvents->push_back(event->name);
    }
}

// Records what an apply override receives.
struct SyncOverrideCall {
    uint8_t mode;
    float value[3];
};
void recordSyncOverride(const IAnimationTrackHandler*, void*, const void*, uint8_t mode,
                        const void* value, void* context) {
    SyncOverrideCall call{mode, {}};
    std::memcpy(call.value, value, sizeof(call.value));
    static_cast<std::vector<SyncOverrideCall>*>(context)->push_back(call);
}

// Clip number n of a controller is clip n (sub-clip 0) of the set.
class SyncClipSource : public IParametricAnimationSource {
public:
    explicit SyncClipSource(CAnimationSet* set) : set_(set) {}
    IRefCounted* getAnimation(uint32_t clip) override {
        animations_.push_back(
            Ref<CClipAnimation>(new CClipAnimation(set_, SClipReference{int32_t(clip), 0})));
        return animations_.back().get();
    }

private:
    Ref<CAnimationSet> set_;
    std::vector<Ref<CClipAnimation>> animations_;
};

class SynchronizedBlendTest : public TrackFileTest {
protected:
    void TearDown() override {
        gSyncEvents = nullptr;
        controllerDb_ = CColladaDatabase();
        blender_.reset();
        binding_.reset();
        root_.reset();
        set_.reset();
        libraries_.clear();
        sceneDb_ = CColladaDatabase();
        TrackFileTest::TearDown();
    }

    // A set of the clips (clip i = library i), a scene with the node "hip",
    // a blender over the set bound to that scene.
    void make(const std::vector<SyncClip>& clips) {
        set_ = Ref<CAnimationSet>(new CAnimationSet());
        for (size_t i = 0; i < clips.size(); ++i) {
            const std::string name = "clip" + std::to_string(i) + ".bdae";
            fileSystem_->add(name, syncClipBytes(clips[i]));
            Ref<CBinaryResourceFile> file = manager_->load(name.c_str(), kLoadDefault);
            ASSERT_TRUE(file);
            libraries_.emplace_back(file.get());
            set_->addLibrary(libraries_.back());
        }
        set_->buildTracks();
        ASSERT_EQ(set_->getTrackCount(), 1);
        SceneSource scene;
        scene.scenes.push_back(sceneOf({node("hip")}));
        sceneDb_ = test::load(scene);
        root_ = constructScene(sceneDb_, nullptr, 0);
        ASSERT_TRUE(root_);
        binding_ = makeAnimationBinding(root_.get(), set_.get());
        ASSERT_TRUE(binding_);
        ASSERT_NE(binding_->getTarget(0), nullptr);
        prepareBinding(binding_.get());
        blender_ = Ref<CSceneNodeAnimatorSynchronizedBlender>(
            new CSceneNodeAnimatorSynchronizedBlender(set_.get()));
        blender_->bindTargets(root_.get(), binding_.get());
    }

    scene::IPlaybackController* timeline() const { return blender_->getController().get(); }
    float rangeEnd() const {
        return static_cast<scene::CRangePlaybackController*>(timeline())->getRangeEnd();
    }

    // The hip's blended position after a frame of `step`.
    core::vector3df evaluate(float step) {
        CAnimationValuesBuffer out(binding_.get(), 1);
        EXPECT_FALSE(blender_->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, step));
        float v[3];
        std::memcpy(v, out.valueOf(0, 0), sizeof(v));
        return {v[0], v[1], v[2]};
    }

    static void expectNear(const core::vector3df& v, float x, float y) {
        EXPECT_NEAR(v.x, x, 1e-2f);
        EXPECT_NEAR(v.y, y, 1e-2f);
        EXPECT_NEAR(v.z, 0.0f, 1e-4f);
    }

    // Walk (x, 1000 ms) and run (y, 600 ms) with weights 0.5 and 0.5.
    void walkAndRun(std::vector<kqtools::BdaeEventKey> walkEvents = {}) {
        make({{1, 0, 1000, std::move(walkEvents)}, {0, 1, 600, {}}});
        blender_->setChildCount(2);
        blender_->setChildClip(0, 0, 0);
        blender_->setChildClip(1, 1, 0);
        blender_->setWeight(0, 0.5f);
        blender_->setWeight(1, 0.5f);
    }

    CColladaDatabase controllerDb_;
    Ref<CAnimationSet> set_;
    std::vector<CColladaDatabase> libraries_;
    CColladaDatabase sceneDb_;
    Ref<CRootSceneNode> root_;
    Ref<CAnimationTargetTable> binding_;
    Ref<CSceneNodeAnimatorSynchronizedBlender> blender_;
};

TEST_F(SynchronizedBlendTest, PhaseIsMappedOntoEveryChildsRange) {
    walkAndRun();
    EXPECT_FLOAT_EQ(blender_->getTotalLength(), 800);
    EXPECT_FLOAT_EQ(blender_->getDuration(), 800);
    EXPECT_FLOAT_EQ(rangeEnd(), 800);
    timeline()->setTime(400);
    // Phase 0.5: walk at 500, run at 300, mixed half and half.
    expectNear(evaluate(0), 250, 150);

    // Raising the run's weight keeps the phase: 400 of 800 becomes 550 of
    // 1100; the children are sampled where they were.
    blender_->setWeight(1, 1.0f);
    EXPECT_FLOAT_EQ(blender_->getTotalLength(), 1100);
    EXPECT_FLOAT_EQ(timeline()->getTime(), 550);
    expectNear(evaluate(0), 500 / 3.f, 300 * 2 / 3.f);

    // 110 ms more is a tenth of the lap: walk at 600, run at 360.
    expectNear(evaluate(110), 600 / 3.f, 360 * 2 / 3.f);
    EXPECT_FLOAT_EQ(timeline()->getTime(), 660);

    // Another clip on child 1 changes the length by its weight.
    blender_->setChildClip(1, 0, 0);
    EXPECT_FLOAT_EQ(blender_->getTotalLength(), 1500);
    EXPECT_FLOAT_EQ(timeline()->getTime(), 900);
}

TEST_F(SynchronizedBlendTest, ChildrenComeAndGoWithTheirLength) {
    make({{1, 0, 1000, {}}, {0, 1, 600, {}}});
    blender_->setChildCount(3);
    EXPECT_EQ(blender_->getChildCount(), 3);
    EXPECT_EQ(blender_->getActiveCount(), 0);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(blender_->getPlayer(i), nullptr);
        EXPECT_EQ(blender_->getPlayer(i)->getAnimation(), 0) << "new children play clip 0";
    }
    blender_->setChildClip(1, 1, 0);
    for (int32_t i = 0; i < 3; ++i) {
        blender_->setWeight(i, 0.5f);
    }
    EXPECT_FLOAT_EQ(blender_->getTotalLength(), 1300);
    timeline()->setTime(650);

    blender_->setChildCount(1);
    EXPECT_EQ(blender_->getChildCount(), 1);
    EXPECT_EQ(blender_->getActiveCount(), 1);
    EXPECT_FLOAT_EQ(blender_->getTotalLength(), 500);
    EXPECT_FLOAT_EQ(timeline()->getTime(), 250) << "the phase stays 0.5";
    // No shortcut for one child: its values still go through the blend.
    expectNear(evaluate(0), 500, 0);
}

TEST_F(SynchronizedBlendTest, NoActiveWeightLeavesTargetsAlone) {
    walkAndRun();
    blender_->setWeight(0, 0);
    blender_->setWeight(1, 1.1920929e-7f);
    auto* hip = static_cast<scene::ISceneNode*>(binding_->getTarget(0));
    hip->setPosition({7, 8, 9});
    blender_->applyValues(binding_.get(), 16);
    EXPECT_EQ(hip->getPosition(), core::vector3df(7, 8, 9));
    CAnimationValuesBuffer out(binding_.get(), 1);
    EXPECT_TRUE(blender_->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 16));
    EXPECT_TRUE(logged("[VERTIX] - Animation Blender - All blending weigths are null"));

    // A blender without children has nothing to map: every child time is 0.
    Ref<CSceneNodeAnimatorSynchronizedBlender> empty(
        new CSceneNodeAnimatorSynchronizedBlender(set_.get()));
    EXPECT_EQ(empty->getTotalLength(), 0.0f);
    empty->applyValues(binding_.get(), 16);
    EXPECT_EQ(hip->getPosition(), core::vector3df(7, 8, 9));
}

TEST_F(SynchronizedBlendTest, AppliedValuesReachTheTargets) {
    walkAndRun();
    timeline()->setTime(200);
    blender_->applyAnimation(root_.get(), 200);
    auto* hip = static_cast<scene::ISceneNode*>(binding_->getTarget(0));
    // Time 400 of 800.
    expectNear(hip->getPosition(), 250, 150);
}

TEST_F(SynchronizedBlendTest, DeltaTargetsGetTheChangeAcrossAWrap) {
    walkAndRun();
    std::vector<SyncOverrideCall> calls;
    Ref<SAnimationApplyOverrides> overrides(new SAnimationApplyOverrides(set_.get()));
    // Every component of the position is a change (two bits per axis).
    overrides->setOverride(0, recordSyncOverride, 0x15);
    overrides->context = &calls;
    binding_->setApplyOverrides(overrides.get());
    prepareBinding(binding_.get());

    // From 700 (phase 0.875) by 200 ms: over the end of the 800 ms lap to
    // 100 (phase 0.125). Each child moves a quarter of its own length:
    // walk (1000 - 875) + (125 - 0), run (600 - 525) + (75 - 0).
    timeline()->setTime(700);
    blender_->applyValues(binding_.get(), 200);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mode, 0x15);
    EXPECT_NEAR(calls[0].value[0], 0.5f * 250, 1e-2f);
    EXPECT_NEAR(calls[0].value[1], 0.5f * 150, 1e-2f);
    EXPECT_FLOAT_EQ(timeline()->getTime(), 100);

    // Without a wrap: 100 to 300 is another quarter.
    blender_->applyValues(binding_.get(), 200);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NEAR(calls[1].value[0], 0.5f * 250, 1e-2f);
    EXPECT_NEAR(calls[1].value[1], 0.5f * 150, 1e-2f);

    // Into an output slot the change is the target's value.
    CAnimationValuesBuffer out(binding_.get(), 1);
    EXPECT_FALSE(blender_->evaluateValues(binding_.get(), SAnimationOutputSlot{&out, 0}, 400));
    float change[3];
    std::memcpy(change, out.valueOf(0, 0), sizeof(change));
    EXPECT_NEAR(change[0], 0.5f * 500, 1e-2f);
    EXPECT_NEAR(change[1], 0.5f * 300, 1e-2f);

    // Played backwards from 100 by 200 ms: over the start of the lap to 700.
    // Walk (0 - 125) + (875 - 1000), run (0 - 75) + (525 - 600).
    timeline()->setSpeed(-1.0f);
    timeline()->setTime(100);
    blender_->applyValues(binding_.get(), 200);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NEAR(calls[2].value[0], -0.5f * 250, 1e-2f);
    EXPECT_NEAR(calls[2].value[1], -0.5f * 150, 1e-2f);
    EXPECT_FLOAT_EQ(timeline()->getTime(), 700);
}

TEST_F(SynchronizedBlendTest, TheFirstChildsEventsFireOverTheWholeLap) {
    walkAndRun({{100, {"early"}}, {950, {"late"}}});
    std::vector<std::string> events;
    gSyncEvents = &events;
    blender_->getPlayer(0)->setEventsCallback(recordSyncEvent, nullptr);

    // 0 to 400 is walk 0 to 500: "early" only.
    blender_->applyValues(binding_.get(), 400);
    EXPECT_EQ(events, std::vector<std::string>{"early"});
    // 400 to 700 is walk 500 to 875: nothing.
    blender_->applyValues(binding_.get(), 300);
    EXPECT_EQ(events.size(), 1u);
    // 700 over the end to 100 is walk 875 over 1000 to 125: the key at 950
    // before the lap ends, then the one at 100 after it begins.
    blender_->applyValues(binding_.get(), 200);
    EXPECT_EQ(events, (std::vector<std::string>{"early", "late", "early"}));
}

TEST_F(SynchronizedBlendTest, ClipAnimationsBecomeChildClips) {
    make({{1, 0, 1000, {}}, {0, 1, 600, {}}});
    blender_->setChildCount(1);
    blender_->setWeight(0, 1);
    Ref<CClipAnimation> run(new CClipAnimation(set_, SClipReference{1, 0}));
    blender_->setInput(0, run.get());
    EXPECT_EQ(blender_->getPlayer(0)->getAnimation(), 1);
    EXPECT_FLOAT_EQ(blender_->getTotalLength(), 600);
    blender_->setInput(0, nullptr);
    EXPECT_EQ(blender_->getPlayer(0)->getAnimation(), 1) << "no clip: unchanged";
}

TEST_F(SynchronizedBlendTest, AParametricControllerChoosesClipsAndWeights) {
    make({{1, 0, 1000, {}}, {0, 1, 600, {}}});
    // Walk at 0 and run at 1 along x.
    kqtools::BdaeParametricController speed;
    speed.name = "speed";
    speed.type = kParametricAxis;
    speed.frame = {1, 0, 0};
    speed.keys = {{0, 0.0f}, {1, 1.0f}};
    kqtools::BdaeSceneWriter writer;
    const uint32_t position = kqtools::writeParametricControllers(writer, {speed});
    fileSystem_->add("speed.bdae", build(writer));
    controllerDb_ = CColladaDatabase("speed.bdae");
    ASSERT_TRUE(controllerDb_.isLoaded());
    const uint8_t* record = controllerDb_.getRoot() + kqtools::kBdaeRecordsFromRoot + position;
    Ref<SyncClipSource> source(new SyncClipSource(set_.get()));
    Ref<CParametricController> controller =
        createParametricController(controllerDb_, record, source.get());
    ASSERT_TRUE(controller);

    Ref<CParametricBlendController> driver(
        new CParametricBlendController(controller.get(), blender_.get()));
    ASSERT_TRUE(driver->setParameter(core::vector3df(0.25f, 0, 0)));
    ASSERT_EQ(blender_->getChildCount(), 2);
    EXPECT_EQ(blender_->getPlayer(0)->getAnimation(), 0);
    EXPECT_EQ(blender_->getPlayer(1)->getAnimation(), 1);
    EXPECT_NEAR(blender_->getWeight(0), 0.75f, 1e-5f);
    EXPECT_NEAR(blender_->getWeight(1), 0.25f, 1e-5f);
    EXPECT_EQ(blender_->getActiveCount(), 2);
    EXPECT_NEAR(blender_->getTotalLength(), 750 + 150, 1e-3f);

    // At the run's key the walk drops out.
    ASSERT_TRUE(driver->setParameter(core::vector3df(1, 0, 0)));
    EXPECT_EQ(blender_->getActiveCount(), 1);
    EXPECT_NEAR(blender_->getTotalLength(), 600, 1e-3f);
}

}  // namespace
}  // namespace vertix::collada::test
