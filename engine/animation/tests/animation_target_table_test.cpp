// Animation target binding: the tracks of an animation find the nodes,
// cameras and lights of a scene built from a generated file, by name and
// target type; and the channel lists partitioned by two masks.
#include "vertix/animation/animation_target_table.h"

#include <algorithm>
#include <cmath>

#include "scene_source_support.h"
#include "track_test_support.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/node_transform_companion.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_light_scene_node.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/particles/particle_emitter_node.h"

namespace vertix::collada::test {
namespace {

// The fixture works with two databases: load() fills the base class's db_ with the animation,
// while sceneDb_ holds the scene. Each test builds both, joins them through a target table and
// then checks which object, if any, each track reached.
class TargetTableTest : public TrackFileTest {
protected:
    // An animation file with one channel per (type, target name).
    Ref<CAnimationSet> animationOf(const std::vector<std::pair<int32_t, std::string>>& channels) {
        AnimationSource source;
        for (const auto& [type, name] : channels) {
            // One key at time 0 and 16 zero bytes are enough here, because the tests look at how
            // tracks bind and not at the values they play.
            BdaeChannel& channel = source.channel(type, BdaeTimeEncoding::S32Milliseconds, {0},
                                                  std::vector<uint8_t>(16), 16);
            channel.targets[0].name = name;
        }
        load(source.animation);
        Ref<CAnimationSet> set(new CAnimationSet());
        // The library has to be in the set before buildTracks(), which makes the tracks from the
        // libraries added so far.
        set->addLibrary(db_);
        set->buildTracks();
        // An EXPECT is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns one.
        EXPECT_EQ(set->getTrackCount(), int32_t(channels.size()));
        return set;
    }

    // group > {hip, hip (a second node of that UID)}, lampNode > lamp,
    // eyeNode > eye.
    Ref<CRootSceneNode> scene() {
        SceneSource source;
        BdaeLight light;
        light.id = "lamp";
        light.kind = 1;
        source.lights.push_back(light);
        BdaeCamera camera;
        camera.id = "eye";
        source.cameras.push_back(camera);
        // The second "hip" hangs under "arm", so the children of "group" are {hip, arm}. A walk
        // meets the direct child first, which is what the duplicate-name check relies on.
        BdaeNode group = node("group", {}, {node("hip"), node("arm", {}, {node("hip")})});
        source.scenes.push_back(
            sceneOf({group, node("lampNode", {instance(BdaeInstanceKind::Light, "lamp")}),
                     node("eyeNode", {instance(BdaeInstanceKind::Camera, "eye")})}));
        // The database goes into a member so that it outlives this helper while the caller uses
        // the scene. The call is qualified because a plain load() would find the fixture's own
        // member, which reads animations.
        sceneDb_ = test::load(source);
        return constructScene(sceneDb_, nullptr, 0);
    }

    // Finds a track by type and name, so that the tests need not assume the order of tracks in the
    // set. The name must be spelled as in the channel, including case: a channel made as "HIP" is
    // not found as "hip", even where binding ignores case.
    int32_t trackOf(const CAnimationSet& set, int32_t type, const char* name) {
        for (int32_t k = 0; k < set.getTrackCount(); ++k) {
            int32_t t;
            // The type is read out of the raw track record by copying its bytes, which needs no
            // alignment of the record.
            std::memcpy(&t, set.getTrack(k) + kTrackTargetType, 4);
            if (t == type && std::strcmp(CColladaDatabase::readName(set.getTrack(k)), name) == 0) {
                return k;
            }
        }
        // The failure is recorded without stopping the test. Index 0 is returned so that the
        // caller goes on with a usable index, and later expectations may then fail as well.
        ADD_FAILURE() << "no track " << type << " " << name;
        return 0;
    }

    // The test body's references to the scene and tables are already gone when this runs. The
    // scene database is dropped first, then the base class cleans up its own state.
    void TearDown() override {
        sceneDb_ = CColladaDatabase();
        TrackFileTest::TearDown();
    }

    CColladaDatabase sceneDb_;
};

TEST_F(TargetTableTest, TracksBindToTheSceneNodesCamerasAndLights) {
    Ref<CRootSceneNode> root = scene();
    ASSERT_TRUE(root);
    // A collapsed instance's alias comes after the subtree's nodes.
    scene::ISceneNode* eyeNode = root->findCamera("eye");
    // "arm" is now both a real node and an alias of the camera's node, so the result for that name
    // shows which of the two wins. Aliases must be added before the table is constructed, since
    // that is when they are used up.
    root->addNodeAlias("arm", eyeNode);
    root->addNodeAlias("alias", eyeNode);
    // Types 1 and 5 are looked up among nodes, 14 among cameras, 19 and 20 among lights. The names
    // mix exact, wrong-case, aliased and unknown spellings to cover the outcomes of each lookup.
    Ref<CAnimationSet> set = animationOf({{1, "hip"},
                                          {5, "HIP"},
                                          {1, "Vertix_MotionNode-node"},
                                          {5, "arm"},
                                          {1, "nowhere"},
                                          {1, "alias"},
                                          {14, "EYE"},
                                          {19, "lamp"},
                                          {20, "LAMP"},
                                          {102, "hip"}});
    // The constructor does the whole binding; the targets can be read right after it with no
    // further call.
    Ref<CAnimationTargetTable> table(new CAnimationTargetTable(root.get(), set.get()));
    // A track that finds nothing still keeps its slot, with a null target, so an index means the
    // same track in the set and in the table.
    ASSERT_EQ(table->getChannelCount(), set->getTrackCount());

    const auto top = childrenOf(root.get());
    const auto group = childrenOf(top[0]);
    auto target = [&](int32_t type, const char* name) {
        return table->getTarget(trackOf(*set, type, name));
    };
    // The first "hip" of the walk wins over the one under "arm".
    EXPECT_EQ(target(1, "hip"), group[0]);
    EXPECT_EQ(target(5, "HIP"), nullptr) << "node names match exactly";
    // This name reaches the root itself. Targets are untyped pointers, so the expected address
    // must be that of the ISceneNode base, which can differ from the address of the whole object.
    EXPECT_EQ(target(1, "Vertix_MotionNode-node"), static_cast<scene::ISceneNode*>(root.get()));
    EXPECT_EQ(target(5, "arm"), group[1]) << "the subtree wins over an alias";
    EXPECT_EQ(target(1, "nowhere"), nullptr);
    EXPECT_EQ(target(1, "alias"), eyeNode);
    EXPECT_TRUE(root->getNodeAliases().empty()) << "binding empties the aliases";
    // Cameras match in any case, lights exactly.
    EXPECT_EQ(target(14, "EYE"),
              static_cast<scene::ICameraSceneNode*>(static_cast<CCameraSceneNode*>(
                  eyeNode->getObjectOfType(core::registerTypeName("collada::CCameraSceneNode")))));
    auto* lamp = static_cast<CLightSceneNode*>(root->findLight("lamp")->getObjectOfType(
        core::registerTypeName("collada::CLightSceneNode")));
    ASSERT_NE(lamp, nullptr);
    // A light channel targets the light object held by the node, not the node.
    EXPECT_EQ(target(19, "lamp"), lamp->getLight());
    EXPECT_EQ(target(20, "LAMP"), nullptr);
    // A node named "hip" exists, so the null result comes from the type and not from the name.
    EXPECT_EQ(target(102, "hip"), nullptr) << "types 101 to 122 never bind";
    for (int32_t k = 0; k < table->getChannelCount(); ++k) {
        EXPECT_EQ(table->getArgument(k), nullptr);
    }
}

// Emitter channels write into the emitter's particle parameters (unless a
// guarding parameter already holds a value), the emitter-link channel hands
// the emitter the animator, and constraint weights bind to their node by UID
// in any case, carrying the target index.
TEST_F(TargetTableTest, EmitterAndConstraintChannelsFindTheirObjects) {
    // Done before constructScene(), which has to create the emitter node that findEmitter()
    // returns below.
    particles::installParticleNodes();
    SceneSource source;
    source.emitters = {kqtools::BdaeEmitter("smoke")};
    source.scenes.push_back(
        sceneOf({node("hip"), node("fx", {instance(BdaeInstanceKind::ParticleSystem, "smoke")})}));
    sceneDb_ = test::load(source);
    Ref<CRootSceneNode> root = constructScene(sceneDb_, nullptr, 0);
    ASSERT_TRUE(root);
    auto* smoke = IParticleEmitterSceneNode::from(root->findEmitter("smoke"));
    ASSERT_NE(smoke, nullptr);
    *static_cast<int32_t*>(smoke->getParameterPointer(59)) = 1;  // guards 57 (type 55)

    AnimationSource animation;
    // Type 38 appears twice, once with a known and once with an unknown emitter, so type and name
    // together identify a track.
    const std::vector<std::pair<int32_t, const char*>> channels = {
        {37, "SMOKE"}, {38, "smoke"}, {41, "Smoke"}, {49, "smoke"},  {55, "smoke"},
        {85, "smoke"}, {96, "smoke"}, {129, "HIP"},  {38, "nowhere"}};
    for (const auto& [type, name] : channels) {
        BdaeChannel& channel = animation.channel(type, BdaeTimeEncoding::S32Milliseconds, {0},
                                                 std::vector<uint8_t>(20), 20);
        channel.targets[0].name = name;
        // This index comes back at the end of the test as the argument of the constraint channel.
        channel.targets[0].subIndex = 2;
        setDefault(channel, std::vector<uint8_t>(20));
    }
    load(animation.animation);
    Ref<CAnimationSet> set(new CAnimationSet());
    set->addLibrary(db_);
    set->buildTracks();
    ASSERT_EQ(set->getTrackCount(), int32_t(channels.size()));
    // The player must exist before the binding is made, because the emitter receives it during
    // binding.
    Ref<CSceneNodeAnimatorPlayer> player(new CSceneNodeAnimatorPlayer(set.get()));
    Ref<CAnimationTargetTable> table = makeAnimationBinding(root.get(), set.get(), player.get());

    auto target = [&](int32_t type, const char* name) {
        return table->getTarget(trackOf(*set, type, name));
    };
    EXPECT_EQ(smoke->getAnimator(), player.get()) << "the emitter-link channel";
    EXPECT_EQ(target(37, "SMOKE"), nullptr) << "which itself writes nothing";
    // The target is the address of the parameter's own storage, so a value written there lands
    // directly in the emitter.
    EXPECT_EQ(target(38, "smoke"), smoke->getParameterPointer(12));
    EXPECT_EQ(target(41, "Smoke"), smoke->getParameterPointer(17)) << "emitters match in any case";
    EXPECT_EQ(target(49, "smoke"), smoke->getParameterPointer(22)) << "its guard (24) reads 0";
    EXPECT_EQ(target(55, "smoke"), nullptr) << "its guard (59) holds a value";
    EXPECT_EQ(target(85, "smoke"), nullptr);
    EXPECT_EQ(target(96, "smoke"), smoke->getParameterPointer(33));
    EXPECT_EQ(target(38, "nowhere"), nullptr);
    const int32_t constraint = trackOf(*set, 129, "HIP");
    // The track says "HIP" and the node is "hip": this type ignores case, unlike the type 5
    // channel in the previous test.
    EXPECT_EQ(table->getTarget(constraint), childrenOf(root.get())[0]);
    ASSERT_NE(table->getArgument(constraint), nullptr);
    EXPECT_EQ(static_cast<const SConstraintArgument*>(table->getArgument(constraint))->index, 2);
}

TEST_F(TargetTableTest, ChannelListsFollowTheMasks) {
    Ref<CRootSceneNode> root = scene();
    // No node in the scene has these names. The tracks still appear in the lists, which depend on
    // the masks and not on whether a target was found.
    Ref<CAnimationSet> set = animationOf({{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}});
    Ref<CAnimationTargetTable> table(new CAnimationTargetTable(root.get(), set.get()));
    EXPECT_EQ(table->getTotalValueSize(), 4u * set->getValueSize(0));
    table->rebuildChannelLists();
    EXPECT_EQ(table->getListA(), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_TRUE(table->getListAB().empty());

    Ref<CTrackMask> a(new CTrackMask(set.get()));
    // allocateWords() comes before any setBit(), as it provides the words that hold the bits.
    a->allocateWords();
    a->setBit(0);
    a->setBit(1);
    a->setBit(2);
    Ref<CTrackMask> b(new CTrackMask(set.get()));
    b->allocateWords();
    // The masks are now a = {0, 1, 2} and b = {1, 3}. Track 1 is in both, 0 and 2 are only in a,
    // and 3 is missing from a, so it ends up in none of the lists.
    b->setBit(1);
    b->setBit(3);
    // Setting masks only marks the table dirty; the lists change at the next rebuild.
    table->setMasks(a.get(), b.get());
    EXPECT_TRUE(table->isDirty());
    table->rebuildChannelLists();
    EXPECT_FALSE(table->isDirty());
    EXPECT_EQ(table->getListA(), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(table->getListAB(), (std::vector<uint16_t>{1}));
    EXPECT_EQ(table->getListANotB(), (std::vector<uint16_t>{0, 2}));

    // A null first mask lets all tracks through, so b alone splits them: {1, 3} inside and {0, 2}
    // outside. A null second mask, as at the start, leaves the combined list empty.
    table->setMasks(nullptr, b.get());
    table->rebuildChannelLists();
    EXPECT_EQ(table->getListA(), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(table->getListAB(), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(table->getListANotB(), (std::vector<uint16_t>{0, 2}));
}

// The lists evaluations walk follow the enabled mask and the overrides'
// delta mask; the list mode picks one; the per-target buffer layout is the
// set's.
TEST_F(TargetTableTest, BindingListsFollowTheEnabledMaskAndTheDeltaOverrides) {
    Ref<CRootSceneNode> root = scene();
    Ref<CAnimationSet> set = animationOf({{1, "hip"}, {1, "b"}, {1, "c"}, {1, "d"}});
    Ref<CAnimationTargetTable> binding = makeAnimationBinding(root.get(), set.get());
    ASSERT_EQ(binding->getAnimationSet(), set.get());
    prepareBinding(binding.get());
    EXPECT_FALSE(binding->isDirty());
    // Without overrides every enabled target is an absolute one.
    EXPECT_EQ(binding->getList(kBindingListAbsolute), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_TRUE(binding->getList(kBindingListDelta).empty());

    Ref<CTrackMask> enabled(new CTrackMask(set.get()));
    enabled->allocateWords();
    enabled->setAll();
    // Enabled is now {0, 1, 2}; track 3 is switched off although it gets an override below.
    enabled->clearBit(3);
    binding->setEnabledMask(enabled.get());
    Ref<SAnimationApplyOverrides> overrides(new SAnimationApplyOverrides(set.get()));
    // The function does nothing, since only its being registered matters here. It captures
    // nothing, which lets it convert to a plain function pointer.
    auto apply = [](const IAnimationTrackHandler*, void*, const void*, uint8_t, const void*,
                    void*) {};
    // A nonzero mode makes a track a delta target: 1 and 3 become delta, 0 stays absolute, and 2
    // has no override and counts as absolute. With 3 disabled, the delta list is {1} and the
    // absolute list {0, 2}.
    overrides->setOverride(0, apply, 0);
    overrides->setOverride(1, apply, 1);
    overrides->setOverride(3, apply, 2);
    overrides->setOverride(9, apply, 1);  // outside: ignored
    binding->setApplyOverrides(overrides.get());
    EXPECT_TRUE(binding->isDirty());
    prepareBinding(binding.get());
    EXPECT_EQ(binding->getList(kBindingListEnabled), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(binding->getList(kBindingListDelta), (std::vector<uint16_t>{1}));
    EXPECT_EQ(binding->getList(kBindingListAbsolute), (std::vector<uint16_t>{0, 2}));
    binding->setListMode(kBindingListDelta);
    // Addresses are compared to show that the mode selects one of the existing lists and makes no
    // copy.
    EXPECT_EQ(&binding->getCurrentList(), &binding->getList(kBindingListDelta));
    // The delta mask records track 3 even though it is disabled; the enabled mask is applied only
    // when the lists are built.
    EXPECT_TRUE(overrides->getDeltaMask()->testBit(3));
    EXPECT_FALSE(overrides->getDeltaMask()->testBit(0)) << "mode 0 is absolute";
    EXPECT_EQ(overrides->getFunction(2), nullptr);
    EXPECT_EQ(overrides->getMode(3), 2);
    EXPECT_EQ(overrides->getMode(9), 0);
    EXPECT_FALSE(binding->isEnabled(3));

    // Buffer layout and binding state.
    EXPECT_EQ(binding->getValueBytesPerSlot(), int32_t(binding->getTotalValueSize()));
    // Values lie back to back in track order. The four tracks have equal sizes, so with size s the
    // offsets are 0, s, 2s and 3s, and a slot takes 4s bytes.
    EXPECT_EQ(binding->getValueOffset(2), 2 * binding->getValueSize(0));
    EXPECT_EQ(binding->getTrackHandler(1), set->getTrackHandler(1));
    const int32_t hip = trackOf(*set, 1, "hip");
    EXPECT_TRUE(binding->isBound(hip));
    EXPECT_FALSE(binding->isBound(trackOf(*set, 1, "b")));
    // Index 4 is one past the last track and reads as unbound.
    EXPECT_FALSE(binding->isBound(4));
    binding->incrementFrameCounter();
    binding->incrementFrameCounter();
    EXPECT_EQ(binding->getFrameCounter(), 2);

    // Below a node that is not a scene-file root nothing binds.
    Ref<CAnimationTargetTable> loose = makeAnimationBinding(childrenOf(root.get())[0], set.get());
    // "hip" is a direct child of the node passed in, so the kind of the starting node prevents the
    // binding, not a missing name.
    EXPECT_FALSE(loose->isBound(hip));
}

// The companion turns the root's own position and rotation tracks into delta
// targets and moves the root by the changes it is handed.
TEST_F(TargetTableTest, TransformCompanionMovesTheRootByTheChange) {
    Ref<CRootSceneNode> root = scene();
    Ref<CAnimationSet> set = animationOf({{1, "Vertix_MotionNode-node"},
                                          {5, "Vertix_MotionNode-node"},
                                          {10, "Vertix_MotionNode-node"},
                                          {1, "hip"}});
    Ref<CAnimationTargetTable> binding = makeAnimationBinding(root.get(), set.get());
    const int32_t position = trackOf(*set, 1, "Vertix_MotionNode-node");
    const int32_t rotation = trackOf(*set, 5, "Vertix_MotionNode-node");
    // The rotation step below is passed as four floats, which take 16 bytes.
    ASSERT_GE(int32_t(binding->getValueSize(rotation)), 16);

    // Attaching registers the companion's functions as overrides on the binding and stores the
    // companion in the root. The last argument asks for changes to be applied at once, which the
    // absolute matrix check depends on.
    Ref<CNodeTransformCompanion> companion =
        CNodeTransformCompanion::attach(root.get(), binding.get(), true);
    ASSERT_TRUE(companion);
    EXPECT_EQ(root->getRootMotionBinding(), companion.get()) << "the root keeps it";
    EXPECT_EQ(companion->getTargets().size(), 2u) << "scale and other nodes stay";
    SAnimationApplyOverrides* overrides = binding->getApplyOverrides();
    ASSERT_NE(overrides, nullptr);
    // The context is passed as the last argument of each apply call, and it is how the function
    // reaches its companion.
    EXPECT_EQ(overrides->getContext(), companion.get());
    // Every component of the position arrives as a change.
    EXPECT_EQ(overrides->getMode(position), 0x15);
    EXPECT_NE(overrides->getMode(rotation), 0);
    // The new overrides show up in the lists only after the binding is prepared again.
    prepareBinding(binding.get());
    // Both sides are sorted because neither the order of the tracks nor that of the list is part
    // of the check.
    std::vector<uint16_t> delta = binding->getList(kBindingListDelta);
    std::sort(delta.begin(), delta.end());
    std::vector<uint16_t> expected{uint16_t(position), uint16_t(rotation)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(delta, expected);

    root->setPosition({10, 0, 0});
    // The step is a change and not a destination: from (10, 0, 0), two steps of (1, 2, 3) give
    // (12, 4, 6). Treated as an absolute value it would leave the root at (1, 2, 3).
    const float step[3] = {1, 2, 3};
    for (int i = 0; i < 2; ++i) {
        // The function is called by hand with the handler, target, mode, value and context taken
        // from the binding, so no evaluation is needed.
        overrides->getFunction(position)(binding->getTrackHandler(position),
                                         binding->getTarget(position), nullptr, 0x15, step,
                                         overrides->getContext());
    }
    EXPECT_EQ(root->getPosition(), core::vector3df(12, 4, 6));
    // Immediate application: the absolute transformation already follows.
    EXPECT_FLOAT_EQ(root->getAbsoluteMatrix()(3, 0), 12.0f);

    // A quarter turn about z, twice: a half turn.
    const float half = std::sqrt(0.5f);
    // The quaternion is in x, y, z, w order, with sine and cosine of 45 degrees in z and w.
    // Applied twice, z becomes 2 * 0.5 = 1 and w becomes 0.5 - 0.5 = 0.
    const float quarter[4] = {0, 0, half, half};
    for (int i = 0; i < 2; ++i) {
        overrides->getFunction(rotation)(binding->getTrackHandler(rotation),
                                         binding->getTarget(rotation), nullptr, 0x15, quarter,
                                         overrides->getContext());
    }
    // The sign of z is ignored because a quaternion and its negative describe the same rotation.
    EXPECT_NEAR(std::fabs(root->getRotation().z), 1.0f, 1e-5f);
    EXPECT_NEAR(root->getRotation().w, 0.0f, 1e-5f);

    // Nothing to register without a binding or on a node no track targets.
    EXPECT_EQ(companion->registerTargets(nullptr), 0);
    // Child 1 of the root is "lampNode", which no track in this set names. Created without a
    // binding the companion has no targets, and registering with a real binding still adds none.
    Ref<CNodeTransformCompanion> other(
        new CNodeTransformCompanion(childrenOf(root.get())[1], nullptr, false));
    EXPECT_TRUE(other->getTargets().empty());
    EXPECT_EQ(other->registerTargets(binding.get()), 0);
}

}  // namespace
}  // namespace vertix::collada::test
