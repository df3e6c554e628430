// The scene database's factory builds the animators once the animation
// library installed its creators: each kind code gives its class, codes
// outside 0 to 6 give nothing, and a database makes a player over its own
// animation library only when the file holds animations.
#include <typeinfo>

#include "kqtools/bdae_library.h"
#include "kqtools/bdae_nodes.h"
#include "scene_source_support.h"
#include "track_test_support.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_blenders.h"
#include "vertix/animation/animator_cache.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"

namespace vertix::collada::test {
namespace {

class AnimatorFactoryTest : public TrackFileTest {
protected:
    void SetUp() override {
        TrackFileTest::SetUp();
        savedCreator_ = CColladaFactory::getAnimatorCreator();
        savedOfKind_ = CColladaFactory::getAnimatorOfKindCreator();
        savedSynchronizer_ = CColladaFactory::getAnimatorSynchronizer();
        installAnimators();
    }
    void TearDown() override {
        CColladaFactory::setAnimatorCreators(savedCreator_, savedOfKind_);
        CColladaFactory::setAnimatorSynchronizer(savedSynchronizer_);
        TrackFileTest::TearDown();
    }

    // A library with one animated position track.
    Ref<CAnimationSet> loadSet() {
        AnimationSource source;
        source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0, 1000},
                       bytesOf(std::vector<float>{0, 0, 0, 1, 2, 3}), 12);
        load(source.animation);
        Ref<CAnimationSet> set(new CAnimationSet());
        set->addLibrary(db_);
        set->buildTracks();
        return set;
    }

    CColladaFactory::AnimatorCreator savedCreator_ = nullptr;
    CColladaFactory::AnimatorOfKindCreator savedOfKind_ = nullptr;
    CColladaFactory::AnimatorSynchronizer savedSynchronizer_ = nullptr;
};

Ref<scene::ISceneNodeAnimator> ofKind(IRefCounted* set, int32_t kind) {
    SAnimatorDescription description;
    description.kind = kind;
    return CColladaFactory::getDefault().createAnimatorOfKind(set, description);
}

TEST_F(AnimatorFactoryTest, EachKindCodeMakesItsAnimator) {
    Ref<CAnimationSet> set = loadSet();
    struct Row {
        int32_t kind;
        const std::type_info& type;
    };
    const Row rows[] = {
        {0, typeid(CSceneNodeAnimatorPlayer)},
        {1, typeid(CSceneNodeAnimatorCache)},
        {2, typeid(CSceneNodeAnimatorSet)},
        {3, typeid(CSceneNodeAnimatorSynchronizedBlender)},
        {4, typeid(CSceneNodeAnimatorTrackBlender)},
        {5, typeid(CSceneNodeAnimatorSynchronizedBlender)},
        {6, typeid(CSceneNodeAnimatorSynchronizedBlender)},
    };
    for (const Row& row : rows) {
        Ref<scene::ISceneNodeAnimator> animator = ofKind(set.get(), row.kind);
        ASSERT_TRUE(animator) << "kind " << row.kind;
        const scene::ISceneNodeAnimator& made = *animator;
        EXPECT_EQ(typeid(made), row.type) << "kind " << row.kind;
    }
    // The player and the cache share the given set.
    Ref<scene::ISceneNodeAnimator> made = ofKind(set.get(), 0);
    auto* player = dynamic_cast<CSceneNodeAnimatorPlayer*>(made.get());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getAnimationSet(), set.get());

    for (int32_t kind : {7, -1, 100}) {
        EXPECT_FALSE(ofKind(set.get(), kind)) << "kind " << kind;
    }
    // Kinds that play the set make nothing without one; the set and the
    // track blender do not need it.
    EXPECT_FALSE(ofKind(nullptr, 0));
    EXPECT_FALSE(ofKind(nullptr, 3));
    EXPECT_TRUE(ofKind(nullptr, 2));
    EXPECT_TRUE(ofKind(nullptr, 4));
}

// An animator record names its kind in the word at offset 8.
TEST_F(AnimatorFactoryTest, AnimatorRecordsChooseByTheirKindWord) {
    Ref<CAnimationSet> set = loadSet();
    CColladaFactory& factory = CColladaFactory::getDefault();
    uint8_t record[16] = {};
    auto fromRecord = [&](int32_t kind) {
        std::memcpy(record + 8, &kind, sizeof(kind));
        return factory.createAnimatorFromRecord(db_, set.get(), record);
    };
    Ref<scene::ISceneNodeAnimator> blender = fromRecord(5);
    ASSERT_TRUE(blender);
    const scene::ISceneNodeAnimator& made = *blender;
    EXPECT_EQ(typeid(made), typeid(CSceneNodeAnimatorSynchronizedBlender));
    EXPECT_TRUE(fromRecord(2));
    EXPECT_FALSE(fromRecord(7));
    EXPECT_FALSE(factory.createAnimatorFromRecord(db_, set.get(), nullptr));
}

TEST_F(AnimatorFactoryTest, DatabaseMakesAPlayerOnlyWithAnimations) {
    loadSet();
    Ref<scene::ISceneNodeAnimator> animator = db_.constructAnimator();
    ASSERT_TRUE(animator);
    const scene::ISceneNodeAnimator& made = *animator;
    EXPECT_EQ(typeid(made), typeid(CSceneNodeAnimatorPlayer));

    kqtools::BdaeSceneWriter writer;
    fileSystem_->add("empty.bdae", build(writer));
    Ref<CBinaryResourceFile> empty = manager_->load("empty.bdae", kLoadDefault);
    ASSERT_TRUE(empty);
    CColladaDatabase none(empty.get());
    EXPECT_FALSE(none.constructAnimator());
    EXPECT_FALSE(CColladaDatabase().constructAnimator());

    // Without installed creators the factory makes nothing.
    CColladaFactory::setAnimatorCreators(nullptr, nullptr);
    EXPECT_FALSE(db_.constructAnimator());
    EXPECT_FALSE(ofKind(nullptr, 2));
}

// The scene of an external file runs on the clock of the scene that
// includes it: its animator reads the including animator's timeline and
// never advances it.
TEST_F(AnimatorFactoryTest, AnExternalScenesAnimatorFollowsTheIncludingScene) {
    // A scene file with a one-second animation, a node and the files it
    // includes.
    auto animatedScene = [](const char* nodeName, const std::vector<std::string>& externals) {
        AnimationSource source;
        source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0, 1000},
                       bytesOf(std::vector<float>{0, 0, 0, 1, 2, 3}), 12);
        kqtools::BdaeSceneWriter writer;
        std::string error;
        EXPECT_TRUE(kqtools::writeAnimation(writer, source.animation, &error)) << error;
        kqtools::writeVisualScenes(writer, {sceneOf({node(nodeName)})});
        kqtools::writeExternalFiles(writer, externals);
        return build(writer);
    };
    fileSystem_->add("main.bdae", animatedScene("body", {"parts.bdae"}));
    fileSystem_->add("parts.bdae", animatedScene("arm", {}));
    CColladaDatabase db = CColladaDatabase::openWithFlags("main.bdae", kLoadDefault);
    ASSERT_TRUE(db.isLoaded());

    struct Built {
        Ref<CRootSceneNode> root;
        scene::ISceneNodeAnimator* leader = nullptr;
        scene::ISceneNodeAnimator* follower = nullptr;
    };
    auto construct = [&]() {
        Built built;
        built.root = constructScene(db, nullptr, kConstructAnimators);
        if (!built.root || built.root->getAnimators().empty()) {
            return built;
        }
        built.leader = built.root->getAnimators().front().get();
        for (scene::ISceneNode* child : childrenOf(built.root.get())) {
            auto* other = dynamic_cast<CRootSceneNode*>(child);
            if (other != nullptr && !other->getAnimators().empty()) {
                built.follower = other->getAnimators().front().get();
            }
        }
        return built;
    };

    Built synced = construct();
    ASSERT_NE(synced.leader, nullptr);
    ASSERT_NE(synced.follower, nullptr);
    auto* proxy = dynamic_cast<CTimelineControllerProxy*>(synced.follower->getController().get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getInner(), synced.leader->getController().get());
    // The follower sees the leader's clock move and cannot move it.
    scene::IPlaybackController* clock = synced.leader->getController().get();
    clock->setRange(0.0f, 1000.0f, true);
    clock->advance(250.0f);
    synced.follower->getController()->advance(400.0f);
    EXPECT_FLOAT_EQ(clock->getTime(), 250.0f);
    EXPECT_FLOAT_EQ(synced.follower->getController()->getTime(), 250.0f);

    // Without the synchroniser each scene keeps its own clock.
    CColladaFactory::setAnimatorSynchronizer(nullptr);
    Built apart = construct();
    ASSERT_NE(apart.follower, nullptr);
    EXPECT_EQ(dynamic_cast<CTimelineControllerProxy*>(apart.follower->getController().get()),
              nullptr);
}

}  // namespace
}  // namespace vertix::collada::test
