// Model3D's animation tracks (the players, the per-frame cross-fade and the
// timeline-end event) and the package "kquic.extensions": the natives of
// Model3D, ParticleSystem and Model3DEvent.
#include <algorithm>
#include <cmath>

#include "ui/classlib/class_library.h"
#include "ui/classlib/model3d.h"
#include "ui/display/event_dispatcher.h"
#include "ui/script/as_array.h"
#include "ui/script/swf_string.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/light.h"

namespace swf {

namespace {

using vertix::Ref;
namespace scene = vertix::scene;
namespace collada = vertix::collada;

// The cast yields null for an animator driven by another kind of controller, so callers test one
// pointer for both cases. The result is a borrowed pointer; TimelineLink takes a reference of its
// own because an event can outlast the call.
collada::CClipTimelineController* clipTimelineOf(collada::CSceneNodeAnimator* animator) {
    return animator != nullptr
               ? dynamic_cast<collada::CClipTimelineController*>(animator->getController().get())
               : nullptr;
}

// The animation a player plays; an animator that is no player (a file's own
// animator of another kind) reports 0.
int32_t animationOf(collada::CSceneNodeAnimator* animator) {
    // A null animator passes through the cast as null and also reports 0, so 0 alone does not tell
    // animation 0 from no player.
    auto* player = dynamic_cast<collada::CSceneNodeAnimatorPlayer*>(animator);
    return player != nullptr ? player->getAnimation() : 0;
}

// The timeline stores the track as a bare pointer and takes no reference. That is why
// ~AnimationTrack clears the callback on each of its players: a later range end would otherwise
// call back with a dead track.
void watchTimelineEnd(collada::CSceneNodeAnimator* animator, AnimationTrack* track) {
    if (collada::CClipTimelineController* timeline = clipTimelineOf(animator)) {
        timeline->setRangeEndCallback(&Model3D::onTimelineEnd, track);
    }
}

// The engine timeline that ended, kept while the event names it.
class TimelineLink : public Model3DEvent::Timeline {
public:
    explicit TimelineLink(scene::IPlaybackController* timeline) : timeline_(timeline) {}
    int32_t currentClip() override { return timeline_ ? timeline_->getCurrentClip() : -1; }

private:
    Ref<scene::IPlaybackController> timeline_;
};

}  // namespace

// ---- tracks ------------------------------------------------------------------

void Model3D::setSlotWeight(int32_t slot, float weight) {
    // Slots are child positions in the animator set. Tracks made from the file's own animators
    // have slot numbers but no set, so their weight changes end here without effect.
    if (animatorSet && slot >= 0 && slot < animatorSet->getChildCount()) {
        // The set keeps its count of active weights in step.
        animatorSet->setWeight(slot, weight);
    }
}

// A slot outside the set, or a model without a set, reads as weight 0.
float Model3D::slotWeight(int32_t slot) const {
    return animatorSet && slot >= 0 && slot < animatorSet->getChildCount()
               ? animatorSet->getWeight(slot)
               : 0.0f;
}

// Each track owns two players over the shared animation set, one heard and one waiting, so that a
// new animation can be faded in while the old one still plays.
void Model3D::addTrack() {
    if (!animatorSet || tracks.size() >= kMaxTracks) {
        return;
    }
    RefPtr<AnimationTrack> track(new AnimationTrack());
    track->owner = this;
    // Taken before the track is pushed, so it equals the track's position in the list. Scripts
    // name tracks by this number and the timeline-end event reports it as animatorID.
    track->index = tracks.size();
    for (Ref<collada::CSceneNodeAnimator>& player : track->players) {
        player = Ref<collada::CSceneNodeAnimator>(
            new collada::CSceneNodeAnimatorPlayer(animationSet.get()));
    }
    // Slots must match the order in which players join the set below, two for each track: track 0
    // has slots 0 and 1, track 2 has 4 and 5. Adding any other child to the set would shift these
    // numbers.
    track->activeSlot = 2 * track->index;
    track->idleSlot = 2 * track->index + 1;
    for (const Ref<collada::CSceneNodeAnimator>& player : track->players) {
        watchTimelineEnd(player.get(), track.get());
    }
    tracks.push_back(track);
    for (const Ref<collada::CSceneNodeAnimator>& player : track->players) {
        animatorSet->addAnimator(player.get());
        // A set already attached has bound its first children; later ones
        // get the same targets.
        if (collada::CAnimationTargetTable* binding = animatorSet->getBinding();
            binding != nullptr && modelNode) {
            player->bindTargets(modelNode.get(), binding);
        }
    }
    // Weights come after addAnimator because setSlotWeight ignores a slot the set does not hold
    // yet. The track starts fully on its first player.
    setSlotWeight(track->activeSlot, 1.0f);
    setSlotWeight(track->idleSlot, 0.0f);
}

// Used when load gets no animation list: the animators that came with the model file become
// tracks, so clips, looping and end events work on them. No animator set is made, so cross-fade
// weights do not apply.
void Model3D::addOwnAnimatorTracks() {
    // A copy: the node's list is not ours to walk while tracks are made.
    const std::vector<Ref<scene::ISceneNodeAnimator>> animators = modelNode->getAnimators();
    for (const Ref<scene::ISceneNodeAnimator>& animator : animators) {
        // Animators of other kinds get no track, and the index counts tracks, not list positions:
        // with the second of three skipped, the first and third become tracks 0 and 1.
        auto* own = dynamic_cast<collada::CSceneNodeAnimator*>(animator.get());
        if (own == nullptr) {
            continue;
        }
        RefPtr<AnimationTrack> track(new AnimationTrack());
        track->owner = this;
        track->index = tracks.size();
        track->players[0] = Ref<collada::CSceneNodeAnimator>(own);
        // There is one animator for both places, so when a fade ends and the slots swap, the track
        // still drives the same animator. One end callback therefore covers both.
        track->players[1] = track->players[0];
        track->activeSlot = 2 * track->index;
        track->idleSlot = 2 * track->index + 1;
        watchTimelineEnd(own, track.get());
        tracks.push_back(track);
    }
}

void Model3D::blendTrack(AnimationTrack& track, float seconds) {
    // Clamped so that a long frame cannot push r past 1 and make the active weight negative; a 2 s
    // step on a 0.5 s fade simply ends it.
    track.elapsed = std::min(track.elapsed + seconds, track.transitionTime);
    const float r = track.elapsed / track.transitionTime;
    setSlotWeight(track.activeSlot, (1 - r) * track.weight);
    setSlotWeight(track.idleSlot, r * track.weight);
    if (track.elapsed >= track.transitionTime) {
        // The player just faded in becomes the active one, and the silent one is free to receive
        // the next animation.
        std::swap(track.activeSlot, track.idleSlot);
        track.blending = 0;
    }
}

// Fades run before the engine's animation step so that the step blends with this frame's weights.
// The self reference keeps the model alive if script run on the way drops it.
void Model3D::advance(float seconds) {
    RefPtr<Model3D> keep(this);
    DisplayObjectContainer::advance(seconds);
    // The model animates every frame, whatever its 2D children want.
    wantsAdvance = 1;
    for (int32_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i]->blending) {
            blendTrack(*tracks[i], seconds);
        }
    }
    if (sceneManager) {
        // The engine timer, not the frame time: the timelines and their end
        // events run on it.
        Ref<scene::CSceneManager> scene = sceneManager;
        // A timeline can end inside this call, and its handler may call load or unload. While the
        // flag is set, releaseScene parks the scene in retiredScene_ instead of removing its
        // nodes, since the engine is still walking them; the local reference keeps the manager
        // alive until the walk returns.
        animating_ = 1;
        scene->advanceAnimation(0, scene::kTimeFromTimer);
        animating_ = 0;
        // The walk is over, so the nodes of a scene released during it can now be taken out.
        if (retiredScene_) {
            Ref<scene::CSceneManager> old = std::move(retiredScene_);
            old->getRootSceneNode()->removeAllNow();
        }
    }
}

// Runs from inside the engine's animation step, with user being the track given to
// watchTimelineEnd. A track whose model is gone is ignored.
void Model3D::onTimelineEnd(scene::IPlaybackController* timeline, void* user) {
    auto* track = static_cast<AnimationTrack*>(user);
    Model3D* owner = track != nullptr ? track->owner.get() : nullptr;
    if (owner == nullptr) {
        return;
    }
    // The script handler may unload the model, which clears its tracks; these references hold both
    // objects until delivery has finished.
    RefPtr<Model3D> keepOwner(owner);
    RefPtr<AnimationTrack> keepTrack(track);
    Model3DEvent* event = reuseModel3DEvent(owner->context(), SwfString("timeline_end"));
    if (event == nullptr) {
        return;
    }
    RefPtr<ASObject> keepEvent(event);
    event->animator = new TimelineLink(timeline);
    event->animatorID = track->index;
    collada::CSceneNodeAnimator* a = track->players[0].get();
    // Both players of a track share one callback, so the timeline pointer tells which of them
    // ended. If it is not the first player's, the second player's animation is reported.
    const bool fromA = a != nullptr && clipTimelineOf(a) == timeline;
    event->animationID = animationOf(fromA ? a : track->players[1].get());
    owner->deliverEvent(event);
}

bool Model3D::setMemberByName(const SwfString& name, const ASValue& value) {
    // Names are compared without regard to case. The new scale is only stored here and reaches the
    // node the next time placeModel builds its matrix.
    if (swfStricmp(name.c_str(), "scale") == 0) {
        scale = static_cast<float>(value.toNumber());
        return true;
    }
    // The count only grows: asking for 3 with one track adds two, asking for 1 with three changes
    // nothing, and larger requests stop at kMaxTracks.
    if (swfStricmp(name.c_str(), "animatorCount") == 0) {
        const int32_t wanted = value.toInt();
        // Without an animator set no track can be made: the loop would
        // never end.
        while (animatorSet && tracks.size() < wanted && tracks.size() < kMaxTracks) {
            addTrack();
        }
        return true;
    }
    return DisplayObjectContainer::setMemberByName(name, value);
}

// ---- natives ---------------------------------------------------------------

namespace {

Model3D* thisModel(const FunctionCall& call) {
    ASObject* self = call.thisObject;
    // The class test must come before the static cast, since the object a native is called on need
    // not be a model. Natives treat null as a call to ignore.
    return self != nullptr && self->is(Model3D::kClassId) ? static_cast<Model3D*>(self) : nullptr;
}

Model3D* modelArg(const FunctionCall& call, int32_t i) {
    if (i >= nativeArgumentCount(call)) {
        return nullptr;
    }
    ASObject* object = call.arg(i).getObject();
    return object != nullptr && object->is(Model3D::kClassId) ? static_cast<Model3D*>(object)
                                                              : nullptr;
}

// The track named by argument i (0 when absent), or null.
AnimationTrack* trackArg(Model3D* model, const FunctionCall& call, int32_t i) {
    // The model must not be null; callers test it first.
    return model->track(i < nativeArgumentCount(call) ? call.arg(i).toInt() : 0);
}

// A missing argument reads as NaN, not as 0.
double numberArg(const FunctionCall& call, int32_t i) {
    return i < nativeArgumentCount(call) ? call.arg(i).toNumber() : std::nan("");
}

ASObject* model3DInstanceMaker(PlayerContext* context) {
    return new Model3D(context);
}

ASObject* particleSystemInstanceMaker(PlayerContext* context) {
    return new ParticleSystem(context);
}

ASObject* model3DEventInstanceMaker(PlayerContext* context) {
    return new Model3DEvent(context);
}

// The constructors only test their object; there is nothing to set up.
void model3DConstructor(FunctionCall&) {}
void model3DEventConstructor(FunctionCall&) {}

void model3DLoad(FunctionCall& call) {
    Model3D* self = thisModel(call);
    if (self == nullptr) {
        return;
    }
    const int32_t n = nativeArgumentCount(call);
    const SwfString path =
        n >= 1 && call.arg(0).isString() ? SwfString(call.arg(0).getString()) : SwfString();
    ASObject* list = n >= 2 ? call.arg(1).getObject() : nullptr;
    // Anything but an array is passed on as null, which makes load fall back to the file's own
    // animators.
    self->load(path, list != nullptr && list->is(ASArray::kClassId) ? list : nullptr);
}

void model3DUnload(FunctionCall& call) {
    if (Model3D* self = thisModel(call)) {
        self->unload();
    }
}

void model3DAddChildNode(FunctionCall& call) {
    Model3D* self = thisModel(call);
    if (Model3D* child = modelArg(call, 0); self != nullptr && child != nullptr) {
        self->addChildNode(child);
    }
}

void model3DRemoveChildNode(FunctionCall& call) {
    Model3D* self = thisModel(call);
    if (Model3D* child = modelArg(call, 0); self != nullptr && child != nullptr) {
        self->removeChildNode(child);
    }
}

void model3DSetCurrentAnimation(FunctionCall& call) {
    Model3D* self = thisModel(call);
    AnimationTrack* track = self != nullptr ? trackArg(self, call, 1) : nullptr;
    // Without an animator set there is no second player to fade to, so models using their file's
    // own animators ignore this call.
    if (track == nullptr || !self->animatorSet) {
        return;
    }
    // The new animation goes to the idle player while the active one keeps playing. Until the fade
    // ends and the slots swap, getCurrentAnimation still reports the old animation.
    auto* player =
        dynamic_cast<collada::CSceneNodeAnimatorPlayer*>(track->playerAt(track->idleSlot));
    if (player != nullptr) {
        // An index outside the set is ignored by the player; the fade runs.
        player->setAnimation(nativeArgumentCount(call) >= 1 ? call.arg(0).toInt() : 0);
    }
    // Only starts the fade from its beginning; advance carries it on each frame through
    // blendTrack.
    track->elapsed = 0;
    track->blending = 1;
}

void model3DSetClip(FunctionCall& call) {
    Model3D* self = thisModel(call);
    AnimationTrack* track = self != nullptr ? trackArg(self, call, 1) : nullptr;
    if (track == nullptr) {
        return;
    }
    collada::CSceneNodeAnimator* player = track->playerAt(track->activeSlot);
    scene::IPlaybackController* timeline =
        player != nullptr ? player->getController().get() : nullptr;
    if (timeline != nullptr) {
        const ASValue clip = nativeArgumentCount(call) >= 1 ? call.arg(0) : ASValue();
        // A usable number is taken as a clip index. Everything else, NaN included, goes to the
        // lookup by name, with an empty name when it is not a string.
        if (clip.isNumber() && !std::isnan(clip.getNumber())) {
            // The timeline takes only an index of its clip table: another
            // changes nothing, as an unknown name does.
            const int32_t index = clip.toInt();
            if (index >= 0 && index < timeline->getClipCount()) {
                timeline->setClip(index);
            }
        } else {
            timeline->setClipByName(clip.isString() ? clip.getString() : "");
        }
    }
    track->elapsed = 0;
    track->blending = 1;
}

void model3DSetTransitionTime(FunctionCall& call) {
    Model3D* self = thisModel(call);
    AnimationTrack* track = self != nullptr ? trackArg(self, call, 1) : nullptr;
    if (track != nullptr) {
        const int32_t ms = nativeArgumentCount(call) >= 1 ? call.arg(0).toInt() : 0;
        // At least 1 ms, because blendTrack divides by this value: 250 gives 0.25 s, while 0, a
        // negative or a missing argument gives 0.001 s. A fade already running keeps its elapsed
        // time and is measured against the new length.
        track->transitionTime = float(std::max(ms, 1)) / 1000.0f;
    }
}

void model3DSetLoop(FunctionCall& call) {
    Model3D* self = thisModel(call);
    AnimationTrack* track = self != nullptr ? trackArg(self, call, 1) : nullptr;
    if (track == nullptr) {
        return;
    }
    const bool loop = nativeArgumentCount(call) >= 1 && call.arg(0).toBool();
    // Both slots are set so that the choice still holds after a fade swaps them. A missing
    // argument turns looping off.
    for (int32_t slot : {track->activeSlot, track->idleSlot}) {
        collada::CSceneNodeAnimator* player = track->playerAt(slot);
        if (scene::IPlaybackController* timeline =
                player != nullptr ? player->getController().get() : nullptr) {
            timeline->setLooping(loop);
        }
    }
}

void model3DSetWeight(FunctionCall& call) {
    Model3D* self = thisModel(call);
    AnimationTrack* track = self != nullptr ? trackArg(self, call, 1) : nullptr;
    if (track != nullptr) {
        // Only stored here: blendTrack scales both slots by it on frames when the track is fading.
        track->weight = static_cast<float>(numberArg(call, 0));
    }
}

void model3DGetCurrentAnimation(FunctionCall& call) {
    Model3D* self = thisModel(call);
    AnimationTrack* track = self != nullptr ? trackArg(self, call, 0) : nullptr;
    // Undefined tells script that there is no such track or no animator set, apart from a real
    // animation number, which may be 0.
    if (track == nullptr || !self->animatorSet) {
        call.result->setUndefined();
        return;
    }
    call.result->setNumber(animationOf(track->playerAt(track->activeSlot)));
}

void model3DSetTechnique(FunctionCall& call) {
    Model3D* self = thisModel(call);
    if (self != nullptr && nativeArgumentCount(call) >= 1 && call.arg(0).isString()) {
        self->setTechnique(call.arg(0).getString());
    }
}

void model3DAddLight(FunctionCall& call) {
    if (Model3D* self = thisModel(call)) {
        // The new light's index is not returned to script. Lights are numbered in the order they
        // are added, from 0, and start again at 0 after a load or unload, which clears them.
        self->addLight();
    }
}

// The light named by the first argument (a missing one is light 0), or null.
scene::CLightSceneNode* lightArg(const FunctionCall& call) {
    Model3D* self = thisModel(call);
    // lightAt gives null for a negative or too large index, so the setters ignore an unknown
    // light.
    return self != nullptr ? self->lightAt(nativeArgumentCount(call) >= 1 ? call.arg(0).toInt() : 0)
                           : nullptr;
}

void model3DSetLightPosition(FunctionCall& call) {
    if (scene::CLightSceneNode* light = lightArg(call)) {
        // Argument 0 is the light's index, so the coordinates start at 1. addLight hangs the light
        // below the model's node when there is one.
        light->setPosition(vertix::core::vector3df(
            float(numberArg(call, 1)), float(numberArg(call, 2)), float(numberArg(call, 3))));
    }
}

void model3DSetLightDiffuse(FunctionCall& call) {
    if (scene::CLightSceneNode* light = lightArg(call)) {
        // The four components are stored without clamping, and the ambient colour set by addLight
        // stays as it is.
        light->getLight()->diffuse =
            vertix::video::SColorf(float(numberArg(call, 1)), float(numberArg(call, 2)),
                                   float(numberArg(call, 3)), float(numberArg(call, 4)));
    }
}

}  // namespace

// Registers the classes with the names script calls their natives by. Model3D comes before
// ParticleSystem because the second takes the first as its base class.
void buildExtensionsPackage(ClassRegistry* registry) {
    ASPackage* extensions = registry->findPackage(SwfString("kquic.extensions"), true);
    ASClass* container =
        registry->findClass(SwfString("flash.display"), SwfString("DisplayObjectContainer"), false);
    ASClass* model =
        addNativeClass(extensions, "Model3D", model3DInstanceMaker, model3DConstructor, container,
                       {{"load", model3DLoad},
                        {"unload", model3DUnload},
                        {"addChildNode", model3DAddChildNode},
                        {"removeChildNode", model3DRemoveChildNode},
                        {"setCurrentAnimation", model3DSetCurrentAnimation},
                        {"setClip", model3DSetClip},
                        {"setTransitionTime", model3DSetTransitionTime},
                        {"setLoop", model3DSetLoop},
                        {"setWeight", model3DSetWeight},
                        {"getCurrentAnimation", model3DGetCurrentAnimation},
                        {"setTechnique", model3DSetTechnique},
                        {"addLight", model3DAddLight},
                        {"setLightPosition", model3DSetLightPosition},
                        {"setLightDiffuse", model3DSetLightDiffuse}});
    // No natives of its own are listed; those of Model3D come through the base class.
    addNativeClass(extensions, "ParticleSystem", particleSystemInstanceMaker, model3DConstructor,
                   model);
    ASClass* event = addNativeClass(
        extensions, "Model3DEvent", model3DEventInstanceMaker, model3DEventConstructor,
        registry->findClass(SwfString("flash.events"), SwfString("Event"), false));
    // The value must stay equal to the type string used in onTimelineEnd, or listeners added
    // through this constant would not hear the event.
    addStringConstant(event, "TIMELINE_END", "timeline_end");
}

}  // namespace swf
