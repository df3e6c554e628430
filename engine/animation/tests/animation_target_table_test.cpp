// Animation target binding: the tracks of an animation find the nodes,
// cameras and lights of a scene built from a generated file, by name and
// target type; and the channel lists partitioned by two masks.
#include "vertix/animation/animation_target_table.h"
#include "scene_source_support.h"
#include "track_test_support.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_light_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"

namespace vertix::collada::test {
namespace {

class TargetTableTest : public TrackFileTest {
protected:
    // An animation file with one channel per (type, target name).
    Ref<CAnimationSet> animationOf(const std::vector<std::pair<int32_t, std::string>>& channels) {
        AnimationSource source;
        for (const auto& [type, name] : channels) {
            BdaeChannel& channel = source.channel(type, BdaeTimeEncoding::S32Milliseconds, {0},
                                                  std::vector<uint8_t>(16), 16);
            channel.targets[0].name = name;
        }
        load(source.animation);
        Ref<CAnimationSet> set(new CAnimationSet());
        set->addLibrary(db_);
        set->buildTracks();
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
        BdaeNode group = node("group", {}, {node("hip"), node("arm", {}, {node("hip")})});
        source.scenes.push_back(
            sceneOf({group, node("lampNode", {instance(BdaeInstanceKind::Light, "lamp")}),
                     node("eyeNode", {instance(BdaeInstanceKind::Camera, "eye")})}));
        sceneDb_ = test::load(source);
        return constructScene(sceneDb_, nullptr, 0);
    }

    int32_t trackOf(const CAnimationSet& set, int32_t type, const char* name) {
        for (int32_t k = 0; k < set.getTrackCount(); ++k) {
            int32_t t;
            std::memcpy(&t, set.getTrack(k) + kTrackTargetType, 4);
            if (t == type && std::strcmp(CColladaDatabase::readName(set.getTrack(k)), name) == 0) {
                return k;
            }
        }
        ADD_FAILURE() << "no track " << type << " " << name;
        return 0;
    }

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
    root->addNodeAlias("arm", eyeNode);
    root->addNodeAlias("alias", eyeNode);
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
    Ref<CAnimationTargetTable> table(new CAnimationTargetTable(root.get(), set.get()));
    ASSERT_EQ(table->getChannelCount(), set->getTrackCount());

    const auto top = childrenOf(root.get());
    const auto group = childrenOf(top[0]);
    auto target = [&](int32_t type, const char* name) {
        return table->getTarget(trackOf(*set, type, name));
    };
    // The first "hip" of the walk wins over the one under "arm".
    EXPECT_EQ(target(1, "hip"), group[0]);
    EXPECT_EQ(target(5, "HIP"), nullptr) << "node names match exactly";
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
    EXPECT_EQ(target(19, "lamp"), lamp->getLight());
    EXPECT_EQ(target(20, "LAMP"), nullptr);
    EXPECT_EQ(target(102, "hip"), nullptr) << "types 101 to 122 never bind";
    for (int32_t k = 0; k < table->getChannelCount(); ++k) {
        EXPECT_EQ(table->getArgument(k), nullptr);
    }
}

TEST_F(TargetTableTest, ChannelListsFollowTheMasks) {
    Ref<CRootSceneNode> root = scene();
    Ref<CAnimationSet> set = animationOf({{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}});
    Ref<CAnimationTargetTable> table(new CAnimationTargetTable(root.get(), set.get()));
    EXPECT_EQ(table->getTotalValueSize(), 4u * set->getValueSize(0));
    table->rebuildChannelLists();
    EXPECT_EQ(table->getListA(), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_TRUE(table->getListAB().empty());

    Ref<CTrackMask> a(new CTrackMask(set.get()));
    a->allocateWords();
    a->setBit(0);
    a->setBit(1);
    a->setBit(2);
    Ref<CTrackMask> b(new CTrackMask(set.get()));
    b->allocateWords();
    b->setBit(1);
    b->setBit(3);
    table->setMasks(a.get(), b.get());
    EXPECT_TRUE(table->isDirty());
    table->rebuildChannelLists();
    EXPECT_FALSE(table->isDirty());
    EXPECT_EQ(table->getListA(), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(table->getListAB(), (std::vector<uint16_t>{1}));
    EXPECT_EQ(table->getListANotB(), (std::vector<uint16_t>{0, 2}));

    table->setMasks(nullptr, b.get());
    table->rebuildChannelLists();
    EXPECT_EQ(table->getListA(), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(table->getListAB(), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(table->getListANotB(), (std::vector<uint16_t>{0, 2}));
}

}  // namespace
}  // namespace vertix::collada::test
