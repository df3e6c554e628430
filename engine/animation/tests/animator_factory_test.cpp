// The scene database's factory builds the animators once the animation
// library installed its creators: each kind code gives its class, codes
// outside 0 to 6 give nothing, and a database makes a player over its own
// animation library only when the file holds animations.
#include <typeinfo>

#include "track_test_support.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_blenders.h"
#include "vertix/animation/animator_cache.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/collada/collada_factory.h"

namespace vertix::collada::test {
namespace {

class AnimatorFactoryTest : public TrackFileTest {
protected:
    void SetUp() override {
        TrackFileTest::SetUp();
        savedCreator_ = CColladaFactory::getAnimatorCreator();
        savedOfKind_ = CColladaFactory::getAnimatorOfKindCreator();
        installAnimators();
    }
    void TearDown() override {
        CColladaFactory::setAnimatorCreators(savedCreator_, savedOfKind_);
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

}  // namespace
}  // namespace vertix::collada::test
