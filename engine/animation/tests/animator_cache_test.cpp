// The animator cache: one evaluation of its sub-animator per binding frame
// shared by every request of that frame, the binding's mask lifted for it
// and put back, cycles answered from the cache, and a buffer that grows with
// the binding it serves.
#include "vertix/animation/animator_cache.h"

#include "kqtools/bdae_animation_sets.h"
#include "scene_source_support.h"
#include "track_test_support.h"
#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/animation_values_buffer.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"

namespace vertix::collada::test {
namespace {

// Writes 100 * evaluation + 10 * target + component into every float of the
// targets of the binding's current list, and remembers what it was given.
class CCountingAnimator : public CSceneNodeAnimator {
public:
    CAnimationSet* getAnimationSet() const override { return nullptr; }
    bool evaluateValues(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                        float /*step*/) override {
        ++evaluations;
        seenList = binding->getCurrentList();
        seenMask = binding->getEnabledMask();
        if (reenter != nullptr) {
            CAnimationValuesBuffer scratch(binding, 1, CAnimationValuesBuffer::kLongLived);
            reenter->evaluateValues(binding, SAnimationOutputSlot{&scratch, 0}, 0.0f);
        }
        for (uint16_t t : seenList) {
            auto* value = reinterpret_cast<float*>(out.valueOf(t));
            for (int i = 0; i < binding->getValueSize(t) / 4; ++i) {
                value[i] = float(100 * evaluations + 10 * t + i);
            }
        }
        return answer;
    }
    void applyValues(CAnimationTargetTable* /*binding*/, float /*step*/) override {}
    void evaluateTrack(int32_t /*track*/, void* /*destination*/, float /*time*/) override {}

    int evaluations = 0;
    std::vector<uint16_t> seenList;
    CTrackMask* seenMask = nullptr;
    bool answer = false;
    CSceneNodeAnimator* reenter = nullptr;
};

class AnimatorCacheTest : public TrackFileTest {
protected:
    // A scene with the nodes a to e, and a set animating the positions of
    // the first `count` of them.
    Ref<CAnimationTargetTable> bindingOf(int count) {
        const char* names[] = {"a", "b", "c", "d", "e"};
        std::vector<std::pair<const char*, int32_t>> channels;
        for (int i = 0; i < count; ++i) {
            channels.emplace_back(names[i], kTargetPosition);
        }
        return bindingOf(channels);
    }

    // The same with a channel of the given target type for each named node.
    Ref<CAnimationTargetTable> bindingOf(
        const std::vector<std::pair<const char*, int32_t>>& channels) {
        if (!root_) {
            SceneSource source;
            source.scenes.push_back(
                sceneOf({node("a"), node("b"), node("c"), node("d"), node("e")}));
            sceneDb_ = test::load(source);
            root_ = constructScene(sceneDb_, nullptr, 0);
        }
        AnimationSource animation;
        for (const auto& [name, type] : channels) {
            const uint16_t size = type == kTargetRotation ? 16 : 12;
            BdaeChannel& channel = animation.channel(type, BdaeTimeEncoding::S32Milliseconds, {0},
                                                     std::vector<uint8_t>(size), size);
            channel.targets[0].name = name;
        }
        load(animation.animation, "anim" + std::to_string(sets_.size()) + ".bdae");
        libraries_.push_back(db_);
        Ref<CAnimationSet> set(new CAnimationSet());
        set->addLibrary(db_);
        set->buildTracks();
        sets_.push_back(set);
        return Ref<CAnimationTargetTable>(new CAnimationTargetTable(root_.get(), set.get()));
    }

    Ref<CSceneNodeAnimatorCache> cacheOf(CAnimationTargetTable* binding, CSceneNodeAnimator* sub) {
        Ref<CSceneNodeAnimatorCache> cache(new CSceneNodeAnimatorCache(binding->getAnimationSet()));
        cache->setSubAnimator(sub);
        cache->bindTargets(root_.get(), binding);
        return cache;
    }

    static float valueAt(const CAnimationValuesBuffer& buffer, int32_t target, int32_t slot,
                         int component = 0) {
        float v;
        std::memcpy(&v, buffer.valueOf(target, slot) + 4 * component, 4);
        return v;
    }

    void TearDown() override {
        root_ = nullptr;
        sets_.clear();
        libraries_.clear();
        sceneDb_ = CColladaDatabase();
        TrackFileTest::TearDown();
    }

    CColladaDatabase sceneDb_;
    Ref<CRootSceneNode> root_;
    std::vector<Ref<CAnimationSet>> sets_;
    std::vector<CColladaDatabase> libraries_;
};

TEST_F(AnimatorCacheTest, OneEvaluationPerBindingFrameServesEveryParent) {
    Ref<CAnimationTargetTable> binding = bindingOf(3);
    Ref<CCountingAnimator> sub(new CCountingAnimator);
    Ref<CSceneNodeAnimatorCache> cache = cacheOf(binding.get(), sub.get());
    prepareBinding(binding.get());

    CAnimationValuesBuffer first(binding.get(), 2, CAnimationValuesBuffer::kLongLived);
    CAnimationValuesBuffer second(binding.get(), 1, CAnimationValuesBuffer::kLongLived);
    binding->incrementFrameCounter();
    EXPECT_FALSE(cache->evaluateValues(binding.get(), {&first, 1}, 16.0f));
    EXPECT_FALSE(cache->evaluateValues(binding.get(), {&second, 0}, 16.0f));
    EXPECT_EQ(sub->evaluations, 1);
    EXPECT_EQ(cache->getGeneration(), binding->getFrameCounter());
    for (int32_t t = 0; t < 3; ++t) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(valueAt(first, t, 1, c), float(100 + 10 * t + c)) << t;
            EXPECT_EQ(valueAt(second, t, 0, c), valueAt(first, t, 1, c)) << t;
        }
    }

    // The next frame evaluates again.
    binding->incrementFrameCounter();
    cache->evaluateValues(binding.get(), {&second, 0}, 16.0f);
    EXPECT_EQ(sub->evaluations, 2);
    EXPECT_EQ(valueAt(second, 2, 0), 220.0f);

    // A sub-animator that produced nothing ends the call; the frame still
    // counts as evaluated.
    sub->answer = true;
    binding->incrementFrameCounter();
    EXPECT_TRUE(cache->evaluateValues(binding.get(), {&second, 0}, 16.0f));
    EXPECT_FALSE(cache->evaluateValues(binding.get(), {&second, 0}, 16.0f));
    EXPECT_EQ(sub->evaluations, 3);
}

TEST_F(AnimatorCacheTest, TheMaskIsLiftedForTheSubAnimatorAndPutBack) {
    Ref<CAnimationTargetTable> binding = bindingOf(3);
    Ref<CCountingAnimator> sub(new CCountingAnimator);
    Ref<CSceneNodeAnimatorCache> cache = cacheOf(binding.get(), sub.get());
    Ref<CTrackMask> mask(new CTrackMask(binding->getAnimationSet()));
    mask->allocateWords();
    mask->setBit(1);
    binding->setEnabledMask(mask.get());
    prepareBinding(binding.get());
    ASSERT_EQ(binding->getCurrentList(), (std::vector<uint16_t>{1}));

    CAnimationValuesBuffer out(binding.get(), 1, CAnimationValuesBuffer::kLongLived);
    std::memset(out.getData(), 0, out.getByteSize());
    binding->incrementFrameCounter();
    cache->evaluateValues(binding.get(), {&out, 0}, 16.0f);
    EXPECT_EQ(sub->seenMask, nullptr);
    EXPECT_EQ(sub->seenList, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(binding->getEnabledMask(), mask.get());
    EXPECT_EQ(binding->getCurrentList(), (std::vector<uint16_t>{1}));
    // The cache holds every target; the caller gets only its enabled one.
    for (int32_t t = 0; t < 3; ++t) {
        EXPECT_EQ(valueAt(cache->getCacheBuffer(), t, 0), float(100 + 10 * t)) << t;
    }
    EXPECT_EQ(valueAt(out, 0, 0), 0.0f);
    EXPECT_EQ(valueAt(out, 1, 0), 110.0f);
    EXPECT_EQ(valueAt(out, 2, 0), 0.0f);
}

TEST_F(AnimatorCacheTest, ACycleThroughTheCacheGetsTheCachedValues) {
    Ref<CAnimationTargetTable> binding = bindingOf(2);
    Ref<CCountingAnimator> sub(new CCountingAnimator);
    Ref<CSceneNodeAnimatorCache> cache = cacheOf(binding.get(), sub.get());
    sub->reenter = cache.get();
    prepareBinding(binding.get());
    CAnimationValuesBuffer out(binding.get(), 1, CAnimationValuesBuffer::kLongLived);
    binding->incrementFrameCounter();
    cache->evaluateValues(binding.get(), {&out, 0}, 16.0f);
    EXPECT_EQ(sub->evaluations, 1);
    EXPECT_EQ(valueAt(out, 1, 0), 110.0f);
}

TEST_F(AnimatorCacheTest, WithoutASubAnimatorTheBufferIsCopied) {
    Ref<CAnimationTargetTable> binding = bindingOf(2);
    Ref<CSceneNodeAnimatorCache> cache = cacheOf(binding.get(), nullptr);
    prepareBinding(binding.get());
    CAnimationValuesBuffer out(binding.get(), 1, CAnimationValuesBuffer::kLongLived);
    std::memset(out.getData(), 0xFF, out.getByteSize());
    binding->incrementFrameCounter();
    EXPECT_FALSE(cache->evaluateValues(binding.get(), {&out, 0}, 16.0f));
    EXPECT_EQ(valueAt(out, 1, 0, 2), 0.0f);
}

TEST_F(AnimatorCacheTest, ApplyWritesTheCachedValuesOntoTheTargets) {
    Ref<CAnimationTargetTable> binding = bindingOf(3);
    Ref<CCountingAnimator> sub(new CCountingAnimator);
    Ref<CSceneNodeAnimatorCache> cache = cacheOf(binding.get(), sub.get());
    binding->setListMode(kBindingListDelta);
    prepareBinding(binding.get());
    binding->incrementFrameCounter();
    cache->applyValues(binding.get(), 16.0f);
    EXPECT_EQ(sub->evaluations, 1);
    EXPECT_EQ(binding->getListMode(), kBindingListDelta);
    // The sub-animator walked the targets that are written absolutely.
    EXPECT_EQ(sub->seenList, (std::vector<uint16_t>{0, 1, 2}));
    for (int32_t t = 0; t < 3; ++t) {
        auto* node = static_cast<scene::ISceneNode*>(binding->getTarget(t));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getPosition(),
                  core::vector3df(float(100 + 10 * t), float(101 + 10 * t), float(102 + 10 * t)))
            << t;
    }
}

// The buffer used to be made for the first binding only: a larger binding
// bound later had its values written past the buffer's end.
TEST_F(AnimatorCacheTest, TheBufferGrowsWithTheBindingItServes) {
    Ref<CAnimationTargetTable> small = bindingOf(1);
    Ref<CAnimationTargetTable> large = bindingOf(5);
    Ref<CCountingAnimator> sub(new CCountingAnimator);
    Ref<CSceneNodeAnimatorCache> cache = cacheOf(small.get(), sub.get());
    EXPECT_EQ(cache->getCacheBuffer().getByteSize(), 12u);

    cache->bindTargets(root_.get(), large.get());
    ASSERT_EQ(cache->getCacheBuffer().getByteSize(), uint32_t(large->getValueBytesPerSlot()));
    prepareBinding(large.get());
    CAnimationValuesBuffer out(large.get(), 1, CAnimationValuesBuffer::kLongLived);
    large->incrementFrameCounter();
    cache->evaluateValues(large.get(), {&out, 0}, 16.0f);
    EXPECT_EQ(valueAt(out, 4, 0, 2), 142.0f);

    // Going back to the smaller binding keeps the larger buffer.
    cache->bindTargets(root_.get(), small.get());
    EXPECT_EQ(cache->getCacheBuffer().getByteSize(), uint32_t(large->getValueBytesPerSlot()));
}

// Two sets of the same byte size whose targets lie at other offsets with
// other sizes: the buffer made for the first used to be kept for the second,
// whose values were then written over each other at the first's offsets and
// read back from there.
TEST_F(AnimatorCacheTest, ABindingOfAnotherLayoutGetsABufferOfItsOwn) {
    Ref<CAnimationTargetTable> first = bindingOf(4);
    Ref<CAnimationTargetTable> second =
        bindingOf({{"a", kTargetRotation}, {"b", kTargetRotation}, {"c", kTargetRotation}});
    ASSERT_EQ(first->getValueBytesPerSlot(), 48);
    ASSERT_EQ(second->getValueBytesPerSlot(), 48);
    Ref<CCountingAnimator> sub(new CCountingAnimator);
    Ref<CSceneNodeAnimatorCache> cache = cacheOf(first.get(), sub.get());
    prepareBinding(first.get());
    CAnimationValuesBuffer firstOut(first.get(), 1, CAnimationValuesBuffer::kLongLived);
    first->incrementFrameCounter();
    cache->evaluateValues(first.get(), {&firstOut, 0}, 16.0f);
    EXPECT_EQ(valueAt(firstOut, 3, 0, 2), 132.0f);

    cache->bindTargets(root_.get(), second.get());
    EXPECT_EQ(cache->getCacheBuffer().getBinding(), second.get());
    prepareBinding(second.get());
    CAnimationValuesBuffer out(second.get(), 1, CAnimationValuesBuffer::kLongLived);
    second->incrementFrameCounter();
    cache->evaluateValues(second.get(), {&out, 0}, 16.0f);
    EXPECT_EQ(sub->evaluations, 2);
    for (int32_t t = 0; t < 3; ++t) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(valueAt(out, t, 0, c), float(200 + 10 * t + c)) << t << " " << c;
        }
    }

    // A binding of the second's set shares the buffer.
    Ref<CAnimationTargetTable> again(new CAnimationTargetTable(root_.get(), sets_.back().get()));
    cache->bindTargets(root_.get(), again.get());
    EXPECT_EQ(cache->getCacheBuffer().getBinding(), second.get());
}

// A set holding one cache twice (two parents of one expensive animator):
// the player behind the cache plays each frame once, not once per parent.
TEST_F(AnimatorCacheTest, ASharedPlayerAdvancesOncePerFrame) {
    bindingOf(1);  // the scene
    // Node a moves along x by 1 per ms over a second.
    AnimationSource source;
    BdaeChannel& channel = source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0, 1000},
                                          bytesOf(std::vector<float>{0, 0, 0, 1000, 0, 0}), 12);
    channel.targets[0].name = "a";
    kqtools::BdaeSceneWriter writer;
    std::string error;
    ASSERT_TRUE(kqtools::writeAnimation(writer, source.animation, &error)) << error;
    kqtools::writeClipLibrary(writer, {}, 0, 1000);
    fileSystem_->add("moving.bdae", build(writer));
    Ref<CBinaryResourceFile> file = manager_->load("moving.bdae", kLoadDefault);
    ASSERT_TRUE(file);
    libraries_.push_back(CColladaDatabase(file.get()));
    Ref<CAnimationSet> set(new CAnimationSet());
    set->addLibrary(libraries_.back());
    set->buildTracks();
    ASSERT_EQ(set->getTrackCount(), 1);

    Ref<CSceneNodeAnimatorPlayer> player(new CSceneNodeAnimatorPlayer(set.get()));
    Ref<CSceneNodeAnimatorCache> cache(new CSceneNodeAnimatorCache(set.get()));
    cache->setSubAnimator(player.get());
    Ref<CSceneNodeAnimatorSet> parents(new CSceneNodeAnimatorSet());
    parents->addAnimator(cache.get());
    parents->addAnimator(cache.get());
    parents->onAnimatorsAdded();
    parents->setWeight(0, 0.5f);
    parents->setWeight(1, 0.5f);
    root_->addAnimator(parents.get());
    Ref<scene::ISceneNode> a = scene::findNodeByUID(root_.get(), "a");
    ASSERT_NE(a, nullptr);
    for (int frame = 1; frame <= 3; ++frame) {
        parents->applyAnimation(root_.get(), 100.0f);
        EXPECT_NEAR(a->getPosition().x, 100.0f * float(frame), 1e-3f) << frame;
    }
    root_->removeAnimator(parents.get());
    file = nullptr;
}

}  // namespace
}  // namespace vertix::collada::test
