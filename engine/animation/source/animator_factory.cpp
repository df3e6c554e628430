/*
 * Supplies the COLLADA factory with its animators and lets one animator follow another's timeline.
 * Creation starts either from a loaded database, which goes straight into a player, or from a
 * set-like object and a kind number, where the object is first reduced to a set. A null reference
 * is the answer when no animator can be made, so callers have to test the result. The functions
 * reach the factory as plain function pointers through installAnimators, which therefore has to
 * run before the factory is asked for them.
 */
#include "vertix/animation/animator_factory.h"

#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_blenders.h"
#include "vertix/animation/animator_cache.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/collada_factory.h"

namespace vertix::collada {

namespace {

// The factory is handed whatever the caller holds: a set, the resource the
// scene database made for an animation-set entry, or a package of one.
CAnimationSet* animationSetOf(IRefCounted* object) {
    if (auto* set = dynamic_cast<CAnimationSet*>(object)) {
        return set;
    }
    if (auto* resource = dynamic_cast<CAnimationSetResource*>(object)) {
        return resource->getSet();
    }
    // A package's animators play the package's set.
    if (auto* package = dynamic_cast<CAnimationPackage*>(object)) {
        return package->getAnimationSet().get();
    }
    return nullptr;
}

}  // namespace

Ref<scene::ISceneNodeAnimator> createAnimatorForLibrary(CColladaDatabase& db) {
    if (!db.isLoaded()) {
        return nullptr;
    }
    return Ref<scene::ISceneNodeAnimator>(new CSceneNodeAnimatorPlayer(db));
}

Ref<scene::ISceneNodeAnimator> createAnimatorOfKind(IRefCounted* animationSet, int32_t kind) {
    CAnimationSet* set = animationSetOf(animationSet);
    // Kinds 2 and 4 are built without a set, so a null or unsuitable object still gives an
    // animator for them. The other known kinds yield null without a set, and 3, 5 and 6 share one
    // class.
    switch (kind) {
        case 0:
            return set != nullptr
                       ? Ref<scene::ISceneNodeAnimator>(new CSceneNodeAnimatorPlayer(set))
                       : nullptr;
        case 1:
            return set != nullptr ? Ref<scene::ISceneNodeAnimator>(new CSceneNodeAnimatorCache(set))
                                  : nullptr;
        case 2:
            return Ref<scene::ISceneNodeAnimator>(new CSceneNodeAnimatorSet());
        case 3:
        case 5:
        case 6:
            return set != nullptr ? Ref<scene::ISceneNodeAnimator>(
                                        new CSceneNodeAnimatorSynchronizedBlender(set))
                                  : nullptr;
        case 4:
            return Ref<scene::ISceneNodeAnimator>(new CSceneNodeAnimatorTrackBlender());
        default:
            return nullptr;
    }
}

void synchronizeAnimators(scene::ISceneNodeAnimator* leader, scene::ISceneNodeAnimator* follower) {
    if (leader == nullptr || follower == nullptr || leader == follower) {
        return;
    }
    const Ref<scene::IPlaybackController> timeline = leader->getController();
    if (!timeline) {
        return;
    }
    // The follower receives a proxy around the leader's controller, not the controller itself. The
    // local reference holds the proxy until setController has returned.
    const Ref<scene::IPlaybackController> proxy(new CTimelineControllerProxy(timeline.get()));
    follower->setController(proxy.get());
}

void installAnimators() {
    CColladaFactory::setAnimatorCreators(&createAnimatorForLibrary, &createAnimatorOfKind);
    CColladaFactory::setAnimatorSynchronizer(&synchronizeAnimators);
}

}  // namespace vertix::collada
