// The readable form of keyed animation: a compiled source is loaded and
// constructed like any scene, the player the scene gets plays it, and the
// nodes hold the hand-computed values at chosen times (across the end of the
// loop too); malformed channels are refused with their place.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "scene_file_fixture.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"

namespace vertix::collada::test {
namespace {

// Four nodes, one timeline of 1000 ms (from the keys: no clip library):
// "spin" turns half a turn about y (axis given unnormalised), "tilt" from
// the identity to half a turn about z (a quaternion key given unnormalised),
// "mover" moves through three keys and scales in steps.
const char* const kAnimatedSource = R"(<bdae>
  <visual_scene id="s">
    <node id="spin"/>
    <node id="tilt"/>
    <node id="mover"/>
  </visual_scene>
  <animation>
    <channel target="#spin" type="axis_angle" axis="0 2 0">
      <key time="0" value="0"/>
      <key time="1000" value="180"/>
    </channel>
    <channel target="#tilt" type="rotation">
      <key time="0" value="0 0 0 1"/>
      <key time="1000" value="0 0 3 0"/>
    </channel>
  </animation>
  <animation>
    <channel target="#mover" type="position" interpolation="linear">
      <key time="0" value="0 0 0"/>
      <key time="500" value="10 20 -4"/>
      <key time="1000" value="10 0 0"/>
    </channel>
    <channel target="#mover" type="scale" interpolation="step">
      <key time="0" value="1 1 1"/>
      <key time="400" value="2 3 4"/>
    </channel>
  </animation>
</bdae>
)";

// Searches depth first, testing the node itself before its children, and returns the first match
// or null. `node` must not be null, since it is dereferenced at once.
scene::ISceneNode* findByUID(scene::ISceneNode* node, const char* uid) {
    // A node may have no UID, and strcmp must not be given a null pointer.
    if (node->getUID() != nullptr && std::strcmp(node->getUID(), uid) == 0) {
        return node;
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        // A hit ends the search at every level; a null result only moves on to the next child.
        if (scene::ISceneNode* found = findByUID(child, uid)) {
            return found;
        }
    }
    return nullptr;
}

// The rotation by `degrees` about a unit axis.
core::quaternion turn(float degrees, float ax, float ay, float az) {
    // Dividing by 360 instead of 180 converts to radians and halves the angle in one step, as a
    // quaternion needs: 90 degrees gives 0.7854.
    const float half = degrees * 3.14159265f / 360.0f;
    const float s = std::sin(half);
    // The scalar part comes last. A turn of 90 degrees about y gives {0, 0.7071, 0, 0.7071}. The
    // axis is not normalised here, so a longer one would not give a unit quaternion.
    return {ax * s, ay * s, az * s, std::cos(half)};
}

// Compares two rotations to within 1e-4 per component, after bringing `got` to the sign of `want`.
// If `got` is {0, -0.7071, 0, -0.7071} and `want` is its positive twin, their dot product is -1,
// so `got` is negated and the two match.
void expectSameRotation(const core::quaternion& got, const core::quaternion& want) {
    // q and -q are one rotation.
    const float sign =
        got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(got.x * sign, want.x, 1e-4f);
    EXPECT_NEAR(got.y * sign, want.y, 1e-4f);
    EXPECT_NEAR(got.z * sign, want.z, 1e-4f);
    EXPECT_NEAR(got.w * sign, want.w, 1e-4f);
}

// Builds a scene with working animators from source text. The file hooks and animator creators are
// static state that outlives a test, so the fixture saves them before installing its own and puts
// them back afterwards.
class AnimationSourceTest : public SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        // The three saves must come before the install calls; otherwise TearDown could restore the
        // installed versions instead of the earlier ones.
        savedHooks_ = CBinaryResourceFileManager::getHooks();
        savedCreator_ = CColladaFactory::getAnimatorCreator();
        savedOfKind_ = CColladaFactory::getAnimatorOfKindCreator();
        installTrackHandlers();
        installAnimators();
    }

    void TearDown() override {
        // Lets go in the reverse order of construct(): the scene, then the database it was built
        // from, then the file under both. This happens while the installed hooks and creators are
        // still in place.
        root_.reset();
        db_ = CColladaDatabase();
        file_.reset();
        CColladaFactory::setAnimatorCreators(savedCreator_, savedOfKind_);
        CBinaryResourceFileManager::setHooks(savedHooks_);
        // The base fixture goes last, mirroring SetUp, where it comes first.
        SceneFileTest::TearDown();
    }

    // Compiles `text`, loads it as a scene and constructs it with its
    // animators.
    void construct(const char* text) {
        kqtools::BdaeScene scene;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(text, "animated.xml", scene, &error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(scene, {}, bytes, &error)) << error;
        // The file system takes over the bytes under the name that the manager loads next; `bytes`
        // must not be read after the move.
        fileSystem_->add("animated.bdae", std::move(bytes));
        file_ = manager_->load("animated.bdae", kLoadScene);
        ASSERT_TRUE(file_);
        // The file, database and scene are kept in members, not locals, because the tests go on
        // using them after this helper returns.
        db_ = CColladaDatabase(file_.get());
        // The flag asks for the animators as well as the nodes; the playing test relies on the one
        // that this puts on the root.
        root_ = constructScene(db_, nullptr, kConstructAnimators);
        ASSERT_TRUE(root_);
    }

    // Looks up a node of the constructed scene and reports a missing one by its UID. It still
    // returns null then, because a function with a result cannot use ASSERT, so callers must check
    // before dereferencing.
    scene::ISceneNode* node(const char* uid) {
        scene::ISceneNode* found = findByUID(root_.get(), uid);
        EXPECT_NE(found, nullptr) << uid;
        return found;
    }

    // The state found by SetUp, held only so that TearDown can put it back.
    SBinaryFileHooks savedHooks_;
    CColladaFactory::AnimatorCreator savedCreator_ = nullptr;
    CColladaFactory::AnimatorOfKindCreator savedOfKind_ = nullptr;
    // Declared before the database and the scene, so that even implicit destruction would release
    // the file last.
    Ref<CBinaryResourceFile> file_;
    CColladaDatabase db_;
    Ref<CRootSceneNode> root_;
};

// Advances one player through four moments and compares each node with values worked out by hand
// from the keys.
TEST_F(AnimationSourceTest, TheScenesPlayerPlaysTheKeyedChannels) {
    construct(kAnimatedSource);
    // One channel each for "spin" and "tilt", and two for "mover".
    ASSERT_EQ(db_.getChannelCount(), 4);
    // The source has two <animation> elements, yet the root must get a single animator that drives
    // all four channels.
    ASSERT_EQ(root_->getAnimators().size(), 1u);
    auto* player = dynamic_cast<CSceneNodeAnimatorPlayer*>(root_->getAnimators()[0].get());
    ASSERT_NE(player, nullptr);
    scene::ISceneNode* spin = node("spin");
    scene::ISceneNode* tilt = node("tilt");
    scene::ISceneNode* mover = node("mover");
    // node() has already reported any null; this stops the test before the loop dereferences one.
    ASSERT_TRUE(spin && tilt && mover);

    struct Frame {
        // Played so far (ms); 1250 is a quarter into the second lap.
        float time;
        // 180 degrees over 1000 ms is 0.18 degrees per ms, so 250 ms gives 45.
        float spinDegrees;
        // The last key, 0 0 3 0, normalises to 0 0 1 0, which is half a turn about z. Spherical
        // interpolation from the identity therefore gives the same angles as "spin", but about
        // another axis.
        float tiltDegrees;
        // Linear between neighbouring keys. 250 is halfway from 0 0 0 to 10 20 -4, giving 5 10 -2;
        // 750 is halfway from there to 10 0 0, giving 10 10 -2.
        core::vector3df position;
        // Stepped, so there are no values in between: 1 1 1 until 400, then 2 3 4 until the lap
        // ends.
        core::vector3df scale;
    };
    // The last row repeats the first because 1250 - 1000 = 250. Its scale is back at 1 1 1, which
    // shows that the step is undone when the loop starts again.
    const Frame frames[] = {
        {250.0f, 45.0f, 45.0f, {5.0f, 10.0f, -2.0f}, {1.0f, 1.0f, 1.0f}},
        // On a key: its value exactly; the scale has stepped at 400.
        {500.0f, 90.0f, 90.0f, {10.0f, 20.0f, -4.0f}, {2.0f, 3.0f, 4.0f}},
        {750.0f, 135.0f, 135.0f, {10.0f, 10.0f, -2.0f}, {2.0f, 3.0f, 4.0f}},
        {1250.0f, 45.0f, 45.0f, {5.0f, 10.0f, -2.0f}, {1.0f, 1.0f, 1.0f}},
    };
    float played = 0.0f;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.time);
        // advanceAnimation takes the time since the last call, not the absolute time. The steps
        // are 250, 250, 250 and 500, and the last one crosses the loop end at 1000.
        root_->advanceAnimation(frame.time - played);
        played = frame.time;
        // The source gives the axis as 0 2 0; comparing with a turn about the unit axis shows that
        // its length does not affect the angle.
        expectSameRotation(spin->getRotation(), turn(frame.spinDegrees, 0.0f, 1.0f, 0.0f));
        expectSameRotation(tilt->getRotation(), turn(frame.tiltDegrees, 0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(mover->getPosition().x, frame.position.x, 1e-4f);
        EXPECT_NEAR(mover->getPosition().y, frame.position.y, 1e-4f);
        EXPECT_NEAR(mover->getPosition().z, frame.position.z, 1e-4f);
        // Compared without a tolerance, unlike the position, because a stepped value is a key's
        // value with no arithmetic done on it.
        EXPECT_EQ(mover->getScale(), frame.scale);
    }
}

TEST_F(AnimationSourceTest, AClipLibraryKeepsItsOwnTimelineAndMaterialChannelsBind) {
    // The timeline says 0 to 2000 although the keys end at 1000; the
    // material channel's record carries its parameter and width, so the
    // engine finds a handler for it when the file is prepared.
    construct(R"(<bdae>
      <effect id="e"><programmable><param name="Tint" type="colorf">1 1 1 1</param>
        <technique name="main"><pass/></technique></programmable></effect>
      <material id="paint" effect="#e"/>
      <clip_library start="0" end="2000"/>
      <animation>
        <channel target="#paint" type="material" parameter="Tint" components="4">
          <key time="0" value="1 0 0 1"/>
          <key time="1000" value="0 0 1 1"/>
        </channel>
      </animation>
    </bdae>)");
    const uint8_t* root = db_.getRoot();
    ASSERT_NE(root, nullptr);
    int32_t end = 0;
    // Copied out bytewise, since a raw byte pointer into the file promises no alignment for an
    // int32_t.
    std::memcpy(&end, root + kRootTimelineEnd, sizeof end);
    EXPECT_EQ(end, 2000);
    // Must hold before record 0 is fetched below.
    ASSERT_EQ(db_.getChannelCount(), 1);
    const uint8_t* channel = db_.getChannel(0);
    const IAnimationTrackHandler* handler = getAnimationTrackHandler(channel);
    ASSERT_NE(handler, nullptr);
    // Four components of four bytes each.
    EXPECT_EQ(handler->getValueSize(), 16);
    void* bound = nullptr;
    // The slot inside the channel record holds a pointer once the file is prepared. Reading it
    // shows that loading itself bound the handler, and that it is the same one the lookup returns.
    std::memcpy(&bound, channel + kChannelHandlerSlot, sizeof bound);
    EXPECT_EQ(bound, handler);
}

// Needs no fixture, because a refused source never gets as far as being written or loaded.
TEST(AnimationSourceRefusal, MalformedChannelsAreRefusedWithTheirPlace) {
    struct Case {
        const char* channel;
        const char* fault;
    };
    // Targets are checked against the kind that the channel type asks for: "#n" exists, but as a
    // node, so a material channel still refuses it. Key times must rise strictly, so 5 after 5 is
    // a fault. The final case puts a <key> directly under <animation>, so its path ends there and
    // not at a channel.
    const Case cases[] = {
        {R"(<channel target="#ghost" type="position"><key time="0" value="0 0 0"/></channel>)",
         "\"#ghost\" names no node"},
        {R"(<channel target="#n" type="material" parameter="Tint">
              <key time="0" value="1"/></channel>)",
         "\"#n\" names no material"},
        {R"(<channel target="#n" type="spin"><key time="0" value="0"/></channel>)", "\"spin\""},
        {R"(<channel target="#n" type="position"/>)", "a channel needs at least one <key>"},
        {R"(<channel target="#n" type="position"><key time="5" value="0 0 0"/>
              <key time="5" value="1 1 1"/></channel>)",
         "<key>: key times must increase (5 after 5)"},
        {R"(<channel target="#n" type="position"><key time="0" value="1 2"/></channel>)",
         "<key>: \"value\" needs 3 numbers"},
        {R"(<channel target="#n" type="rotation"><key time="0" value="0 0 0 0"/></channel>)",
         "a rotation key needs a quaternion of non-zero length"},
        {R"(<channel target="#n" type="axis_angle"><key time="0" value="0"/></channel>)",
         "missing attribute \"axis\""},
        {R"(<channel target="#n" type="axis_angle" axis="0 0 0"><key time="0" value="0"/>
            </channel>)",
         "\"axis\" needs a direction of non-zero length"},
        {R"(<channel target="#n" type="scale" axis="0 1 0"><key time="0" value="1 1 1"/>
            </channel>)",
         "\"axis\" belongs to an axis_angle channel"},
        {R"(<channel target="#n" type="position" parameter="Tint">
              <key time="0" value="1 1 1"/></channel>)",
         "belong to a material channel"},
        {R"(<channel target="#m" type="material" parameter="Tint" components="5">
              <key time="0" value="1"/></channel>)",
         "\"components\" must be 1 to 4"},
        {R"(<channel target="#n" type="position" interpolation="cubic">
              <key time="0" value="1 1 1"/></channel>)",
         "\"cubic\""},
        {R"(<channel target="#n" type="position"><key time="x" value="1 1 1"/></channel>)",
         "\"time\""},
        {R"(<channel target="#n" type="position"><frame/></channel>)", "unknown element <frame>"},
        {R"(<key time="0" value="0"/>)", "<animation>: unknown element <key>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        kqtools::BdaeScene scene;
        std::string error;
        // Supplies a valid node "n" and material "m" around each channel, so that the mistake in
        // the case is the one reported and not an unresolved target.
        const std::string text = std::string(R"(<bdae>
          <effect id="e"><programmable><technique name="main"><pass/></technique></programmable>
          </effect>
          <material id="m" effect="#e"/>
          <visual_scene id="s"><node id="n"/></visual_scene>
          <animation>)") + c.channel +
                                 "</animation></bdae>";
        EXPECT_FALSE(kqtools::parseBdaeSource(text, "bad.xml", scene, &error));
        // Only a fragment is compared, but several fragments begin with "<key>: " and so also fix
        // the element at which the fault is reported.
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_EQ(error.rfind("bad.xml: ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace vertix::collada::test
