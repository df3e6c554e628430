// A skinned bar (hip and knee joints) in a generated scene file, animated by
// an animator set that blends two players of one animation set: clip A bends
// the knee to +90 degrees over a second, clip B to -90 degrees, each with
// event keys. Drawn on a real OpenGL ES 3.0 context frame by frame while the
// weights move from clip A to clip B: the strip of frames is compared with a
// golden picture (VERTIX_WRITE_GOLDEN=1 writes it anew), the knee's rotation
// with the hand-computed blend and the events fired with the expected list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kqtools/bdae_animation.h"
#include "kqtools/bdae_animation_sets.h"
#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "scene_gl_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "skinned_bar_scene.h"
#include "track_test_support.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/collada/scene_construction.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

const std::string kDataFolder = VERTIX_ANIMATION_TEST_DATA;

constexpr uint32_t kRootEvents = 0x48;
constexpr float kPi = 3.14159265f;

// The knee turned by `degrees` about z.
std::vector<float> kneeTurn(float degrees) {
    const float half = degrees * kPi / 360.0f;
    return {0.0f, 0.0f, std::sin(half), std::cos(half)};
}

// A clip of one second: the knee turns from 0 to `degrees` (keys at 0 and
// 1000 ms); its event keys in ms.
std::vector<uint8_t> clipFile(float degrees, const std::vector<kqtools::BdaeEventKey>& events) {
    kqtools::BdaeAnimation animation;
    animation.keyData.resize(1);
    std::vector<float> keys = kneeTurn(0.0f);
    const std::vector<float> end = kneeTurn(degrees);
    keys.insert(keys.end(), end.begin(), end.end());
    animation.keyData[0].buffers = {
        kqtools::bdaeKeyTimes(kqtools::BdaeTimeEncoding::S32Milliseconds, {0, 1000}),
        kqtools::bdaeKeyFloats(keys)};
    animation.channels.push_back(
        test::singleSamplerChannel("knee-rotation", "knee", kTargetRotation,
                                   kqtools::BdaeTimeEncoding::S32Milliseconds, 0, 1, 16));

    kqtools::BdaeSceneWriter writer;
    std::string error;
    EXPECT_TRUE(kqtools::writeAnimation(writer, animation, &error)) << error;
    kqtools::writeClipLibrary(writer, {}, 0, 1000);
    kqtools::BdaeBuilder& b = writer.builder();
    b.align(8);
    const kqtools::BdaeBuilder::Label block = b.here();
    kqtools::writeAnimationEvents(writer, {4, events});
    b.rootRel32(kRootEvents, block);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.build(bytes, &error)) << error;
    return bytes;
}

// "A:name" for every event of clip A's player, "B:name" for clip B's.
struct SEventLog {
    std::vector<std::string> lines;
};

void logEventA(const SAnimationEvent* event, void* log, float /*offset*/) {
    static_cast<SEventLog*>(log)->lines.push_back(std::string("A:") + event->name);
}

void logEventB(const SAnimationEvent* event, void* log, float /*offset*/) {
    static_cast<SEventLog*>(log)->lines.push_back(std::string("B:") + event->name);
}

class AnimatorBlendGL : public test::SceneFileGLFixture {
protected:
    AnimatorBlendGL() : SceneFileGLFixture("vertix-animation-blend") {}

    void SetUp() override {
        SceneFileGLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        installTrackHandlers();
        kqtools::ShaderPakWriter shaders;
        addFlatShader(shaders, test::kBarVertexShader, test::kBarFragmentShader);
        ASSERT_TRUE(shaders.write(pakRoot_));

        kqtools::BdaeScene source;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(test::skinnedBarSource("0.3 0.8 1 1"), "blend.xml",
                                             source, &error))
            << error;
        test::addBarSkin(source);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(source, {}, bytes, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(writeSceneFile("character.bdae", bytes));

        ASSERT_NO_FATAL_FAILURE(writeSceneFile(
            "clipA.bdae",
            clipFile(90.0f, {{0, {"A-start"}}, {300, {"A-step"}}, {900, {"A-late"}}})));
        ASSERT_NO_FATAL_FAILURE(writeSceneFile(
            "clipB.bdae", clipFile(-90.0f, {{100, {"B-start", "B-lift"}}, {500, {"B-step"}}})));
    }
};

// The weights of clip A and clip B per frame, each frame 200 ms after the
// last; a player with weight 0 is not evaluated and its clip stands still.
struct SBlendFrame {
    float weightA;
    float weightB;
    // The knee's expected turn: each clip's angle at its own clip time, mixed
    // by the share of B.
    float kneeDegrees;
};

TEST_F(AnimatorBlendGL, ASetBlendsFromOneClipToTheOtherAndFiresTheirEvents) {
    const SBlendFrame frames[] = {
        {1.0f, 0.0f, 18.0f},                // A at 200 ms
        {2.0f / 3.0f, 1.0f / 3.0f, 18.0f},  // A at 400 ms (36), B at 200 ms (-18)
        {1.0f / 3.0f, 2.0f / 3.0f, -6.0f},  // A at 600 ms (54), B at 400 ms (-36)
        {0.0f, 1.0f, -54.0f},               // B at 600 ms
    };
    constexpr int kFrames = 4;
    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "character.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    Ref<scene::ISceneNode> knee = scene::findNodeByScopeID(root.get(), "knee");
    ASSERT_NE(knee, nullptr);

    Ref<CAnimationSet> set(new CAnimationSet());
    ASSERT_EQ(set->addAnimationLibrary("clipA.bdae"), 0) << logger_->all();
    ASSERT_EQ(set->addAnimationLibrary("clipB.bdae"), 1) << logger_->all();
    set->buildTracks();
    ASSERT_EQ(set->getTrackCount(), 1);

    SEventLog log;
    Ref<CSceneNodeAnimatorSet> blend(new CSceneNodeAnimatorSet());
    Ref<CSceneNodeAnimatorPlayer> playerA(new CSceneNodeAnimatorPlayer(set.get()));
    Ref<CSceneNodeAnimatorPlayer> playerB(new CSceneNodeAnimatorPlayer(set.get()));
    playerB->setAnimation(1);
    playerA->setEventsCallback(&logEventA, &log);
    playerB->setEventsCallback(&logEventB, &log);
    blend->addAnimator(playerA.get());
    blend->addAnimator(playerB.get());
    blend->onAnimatorsAdded();
    blend->setWeight(0, 1.0f);
    root->addAnimator(blend.get());

    ASSERT_TRUE(lookThrough(root.get(), "eye"));
    drawLinkingFrame();
    EXPECT_TRUE(log.lines.empty()) << "a frame of 0 ms plays no event";
    std::vector<uint32_t> strip(size_t(kFrames) * kSize * kSize);
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        blend->setWeight(0, frames[i].weightA);
        blend->setWeight(1, frames[i].weightB);
        drawSceneFrame(200.0f);
        putFrame(strip, kFrames, i, screenshot());
        const core::quaternion turn = knee->getRotation();
        const std::vector<float> expected = kneeTurn(frames[i].kneeDegrees);
        // q and -q are the same turn.
        const float sign = turn.w * expected[3] < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * turn.x, expected[0], 1e-3f);
        EXPECT_NEAR(sign * turn.y, expected[1], 1e-3f);
        EXPECT_NEAR(sign * turn.z, expected[2], 1e-3f);
        EXPECT_NEAR(sign * turn.w, expected[3], 1e-3f);
    }
    // Clip A plays 0 to 600 ms, clip B 0 to 600 ms from the second frame on;
    // within a frame the children play in order, a key's names in order.
    const std::vector<std::string> expected = {"A:A-start", "A:A-step", "B:B-start", "B:B-lift",
                                               "B:B-step"};
    EXPECT_EQ(log.lines, expected);

    scenes_->setCurrentCamera(nullptr);
    root->removeAnimator(blend.get());
    root->removeNow();
    video::test::ExpectLikeGolden(kDataFolder + "/blended_knee_strip.png", strip, kFrames * kSize,
                                  kSize, kFrames * kSize * kSize / 50);
}

}  // namespace
}  // namespace vertix::collada
