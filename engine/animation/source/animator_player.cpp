/*
 * Plays one clip of an animation set: it moves a timeline, finds the key data for the resulting
 * time and writes track values into a caller's buffer or onto bound targets. Choosing a clip
 * settles the clip parts, key-time sharing, timeline range and event track that later evaluations
 * rely on. Evaluation over a binding builds an SPass, whose key block and possibly shared key pair
 * serve the tracks of the binding's current list. With apply overrides present, a delta pass under
 * list mode 1 moves the timeline and absolute values follow under mode 2. Key cursors persist
 * between evaluations, so even sampling changes the player.
 */
#include "vertix/animation/animator_player.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "track_handler_detail.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animation_streaming_manager.h"
#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/animation_values_buffer.h"
#include "vertix/animation/clip_timeline.h"

namespace vertix::collada {

namespace {

// The largest value a handler of this library writes (the texture transform's
// five floats are the widest today); changes handed to an override function
// are built in a stack buffer of this size.
constexpr int kMaxTrackValueSize = 64;

// Key-data blocks whose first word is this carry key-time tables that the
// player may search once for every track.
constexpr int32_t kKeyBlockSearchable = 2;

// Bit 0 of a library's animation flags: its values are already relative.
constexpr uint32_t kAnimationFlagRelative = 1u;

// Whole milliseconds of a time, clamped into the range of an int32 (a NaN
// counts as 0) so that no conversion overflows.
int32_t wholeMs(float time) {
    // NaN is the one float value that differs from itself.
    if (!(time == time)) {
        return 0;
    }
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so what passes both tests fits an
    // int32. The bounds themselves map to the integer limits.
    if (time <= -2147483520.0f) {
        return INT32_MIN;
    }
    if (time >= 2147483520.0f) {
        return INT32_MAX;
    }
    // Truncation goes toward zero: 1.7 becomes 1 and -1.7 becomes -1.
    return int32_t(std::trunc(time));
}

int32_t playerTimeBuffer(const uint8_t* channel, int32_t sampler) {
    return track_detail::load<int32_t>(track_detail::sampler(channel, sampler) +
                                       kSamplerTimeBuffer);
}

int32_t playerTimeEncoding(const uint8_t* channel, int32_t sampler) {
    return track_detail::load<int32_t>(track_detail::sampler(channel, sampler) +
                                       kSamplerTimeEncoding);
}

// Keys of sampler 0 of a channel in a key-data block (0 without keys).
int32_t keyCountIn(const uint8_t* channel, const uint8_t* block) {
    if (block == nullptr) {
        return 0;
    }
    // The channel supplies just the encoding and the buffer index; the keys are in the block. The
    // same channel can therefore have keys in one block and none in another.
    return keyTimeCount(playerTimeEncoding(channel, 0),
                        getKeyBuffer(block, playerTimeBuffer(channel, 0)));
}

IAnimationTrackHandler* channelHandler(const uint8_t* channel) {
    // The handler pointer is stored in the channel record itself. Callers test it for null before
    // they use the channel.
    return track_detail::load<IAnimationTrackHandler*>(channel + kChannelHandlerSlot);
}

// Puts a binding's list mode back when the scope ends.
class CListModeScope {
public:
    // The old mode is read in the initializer list, before the body changes it. Scopes nest: a
    // mode 1 scope inside a mode 2 scope returns to 2, and the outer one then returns to the
    // caller's mode. The binding must be non-null and outlive the scope.
    CListModeScope(CAnimationTargetTable* binding, int32_t mode)
        : binding_(binding), saved_(binding->getListMode()) {
        binding_->setListMode(mode);
    }
    ~CListModeScope() { binding_->setListMode(saved_); }
    CListModeScope(const CListModeScope&) = delete;
    CListModeScope& operator=(const CListModeScope&) = delete;

private:
    CAnimationTargetTable* binding_;
    int32_t saved_;
};

}  // namespace

// What one evaluation at one time shares between its tracks: the key block
// and, when the tracks share their key times, the key pair found once.
struct CSceneNodeAnimatorPlayer::SPass {
    float time = 0.0f;
    const uint8_t* block = nullptr;
    // The key pair below serves every track.
    bool shared = false;
    // Lower key of the pair. With between set, the value lies between key and key + 1 at fraction;
    // otherwise key is read alone and fraction is ignored.
    int32_t key = 0;
    float fraction = 0.0f;
    bool between = false;
    // The key-search record handed to the handlers' own searches.
    SKeyCache cache;
};

// ---- construction and clip selection

CSceneNodeAnimatorPlayer::CSceneNodeAnimatorPlayer(const CColladaDatabase& library) {
    // The set is filled before it is handed over, because setAnimationSet reads its track count
    // and libraries at once. The local reference keeps it alive until the player holds its own.
    Ref<CAnimationSet> set(new CAnimationSet());
    set->addLibrary(library);
    set->buildTracks();
    setAnimationSet(set.get());
}

CSceneNodeAnimatorPlayer::CSceneNodeAnimatorPlayer(CAnimationSet* set) {
    setAnimationSet(set);
}

CSceneNodeAnimatorPlayer::~CSceneNodeAnimatorPlayer() {
    releaseSegment();
}

void CSceneNodeAnimatorPlayer::releaseSegment() {
    if (segment_ == nullptr) {
        return;
    }
    // A chunk goes back to the manager that handed it out; one whose manager
    // was destroyed is simply dropped (that manager left it to its holders).
    if (AnimationStreamingManager* manager = AnimationStreamingManager::getInstance();
        manager != nullptr && manager == segmentOwner_) {
        manager->releaseChunk(segment_);
    }
    // Clearing both members makes a repeated call harmless: the next one returns at the null test.
    segment_ = nullptr;
    segmentOwner_ = nullptr;
}

void CSceneNodeAnimatorPlayer::setAnimationSet(CAnimationSet* set) {
    // The set and the cursors have to be in place before setController, which ends in setAnimation
    // and reads the set there. There is one cursor per track, all starting at key 0; a null set
    // leaves none.
    set_ = Ref<CAnimationSet>(set);
    keyHints_.assign(size_t(set != nullptr ? std::max(set->getTrackCount(), 0) : 0), 0);
    // The engine object factory decides which timeline a player gets.
    setController(createTimelineController().get());
}

CAnimationSet* CSceneNodeAnimatorPlayer::getAnimationSet() const {
    return set_.get();
}

void CSceneNodeAnimatorPlayer::setController(scene::IPlaybackController* controller) {
    if (controller != nullptr) {
        // A null controller is replaced by a looping timeline, so the player is not left without
        // one by this call.
        scene::ISceneNodeAnimator::setController(controller);
    } else {
        scene::ISceneNodeAnimator::setController(
            Ref<scene::IPlaybackController>(new CLoopingTimelineController()).get());
    }
    // The new controller knows nothing of the clip yet. Selecting the current clip again gives it
    // the clip table or range and the event listener, and recomputes the duration.
    setAnimation(clip_);
}

void CSceneNodeAnimatorPlayer::setAnimation(int32_t clip) {
    // An index outside the set, or a player without a set, changes nothing: the previous clip
    // stays selected.
    if (!set_ || clip < 0 || clip >= set_->getLibraryCount()) {
        return;
    }
    const CColladaDatabase& db = set_->getLibrary(clip);
    // With 30 tracks in the set, clip 2 gets the base 60.
    trackBase_ = clip * set_->getTrackCount();
    clip_ = clip;
    // The root can be null. The clip then counts as not relative, has the range 0 to 0 and gets no
    // event block.
    const uint8_t* root = db.getRoot();
    clipIsRelative_ = root != nullptr && (track_detail::load<uint32_t>(root + kRootAnimationFlags) &
                                          kAnimationFlagRelative) != 0
                          ? 1
                          : 0;
    subClips_ = CClipTable::readClipLibrary(db);
    examineKeyTimes(db);
    // The clip changed: the old clip part's segment is no use any more.
    releaseSegment();

    scene::IPlaybackController* timeline = getController().get();
    if (timeline == nullptr) {
        return;
    }
    auto* clipTimeline = dynamic_cast<CClipTimelineController*>(timeline);
    // Clip parts are used only if the file has some and the timeline can handle a clip table. In
    // the other case a table left from the previous clip is removed first, so that it can't
    // compete with the plain range set below.
    if (subClips_ && subClips_->getCount() > 0 && clipTimeline != nullptr) {
        clipTimeline->setClipTable(subClips_.get());
    } else {
        if (clipTimeline != nullptr) {
            clipTimeline->setClipTable(nullptr);
        }
        // The clip's own range: the file's whole timeline.
        const float start =
            root != nullptr ? float(track_detail::load<int32_t>(root + kRootTimelineStart)) : 0.0f;
        const float end =
            root != nullptr ? float(track_detail::load<int32_t>(root + kRootTimelineEnd)) : 0.0f;
        timeline->setRange(start, end, true);
    }
    // Read after the table or range has been set, since it depends on both. A current clip from
    // 500 to 2500 gives 2000.
    duration_ = timeline->getCurrentClipEnd() - timeline->getCurrentClipStart();

    // The clip's event block is its animation record; a block that leaves the
    // image is refused by the events handler, which then fires nothing.
    const uint8_t* events = root != nullptr ? db.resolve(root + kRootAnimationRecord, 24) : nullptr;
    if (!eventsHandler_) {
        eventsHandler_ = Ref<CAnimationEventTrack>(new CAnimationEventTrack());
    }
    // One event track is reused for successive clips, so the new block is followed by a reset
    // before the timeline is given the listener.
    eventsHandler_->setEventBlock(db, events);
    eventsHandler_->reset();
    eventsHandler_->setCallback(
        eventsCallback_ != nullptr ? eventsCallback_ : &defaultEventsCallback, eventsUserData_);
    timeline->setTimeListener(eventsHandler_.get());
}

void CSceneNodeAnimatorPlayer::examineKeyTimes(const CColladaDatabase& db) {
    // Both results are cleared first, so every early return below leaves the tracks to be searched
    // separately.
    keyChannel_ = nullptr;
    sharedKeyTimes_ = false;
    const int32_t channels = db.getChannelCount();
    const uint8_t* root = db.getRoot();
    if (channels <= 0 || root == nullptr) {
        return;
    }
    // Only channels that preparation accepted (they carry their handler) are
    // read; one that was refused makes the clip's key times unshared.
    const uint8_t* first = db.getChannel(0);
    if (first == nullptr || channelHandler(first) == nullptr ||
        track_detail::samplerCount(first) <= 0) {
        return;
    }
    // The first channel is remembered even when the key times turn out not to be shared. The flag,
    // not this pointer, tells whether one search may serve all tracks.
    keyChannel_ = playerTimeBuffer(first, 0) >= 0 ? first : nullptr;
    if (track_detail::load<int32_t>(root + kRootAnimationWord) == 0 || keyChannel_ == nullptr) {
        return;
    }
    // The file says its tracks share one key-time table; one search then
    // serves them all, which is only sound when every sampler of every
    // channel really reads that table. A file that claims it falsely has
    // its tracks searched one by one.
    const int32_t index = playerTimeBuffer(first, 0);
    const int32_t encoding = playerTimeEncoding(first, 0);
    for (int32_t c = 0; c < channels; ++c) {
        const uint8_t* channel = db.getChannel(c);
        if (channel == nullptr || channelHandler(channel) == nullptr) {
            return;
        }
        for (int32_t s = 0; s < track_detail::samplerCount(channel); ++s) {
            // The buffer index and the encoding must both match: the same bytes read under another
            // encoding would give other key times.
            if (playerTimeBuffer(channel, s) != index ||
                playerTimeEncoding(channel, s) != encoding) {
                return;
            }
        }
    }
    sharedKeyTimes_ = true;
}

// ---- key blocks and the key search

const uint8_t* CSceneNodeAnimatorPlayer::keyBlockAt(float time) {
    // Works in three steps: pick the range that holds the time (a clip part or the whole
    // timeline), clamp the time into it, then fetch the block from the image or through the
    // streaming manager. Null means there is no key data now, which keyCountIn turns into a count
    // of 0.
    if (!set_ || clip_ < 0 || clip_ >= set_->getLibraryCount()) {
        return nullptr;
    }
    const CColladaDatabase& db = set_->getLibrary(clip_);
    const uint8_t* root = db.getRoot();
    if (root == nullptr) {
        return nullptr;
    }
    const uint8_t* part = nullptr;
    int32_t start = track_detail::load<int32_t>(root + kRootTimelineStart);
    int32_t end = track_detail::load<int32_t>(root + kRootTimelineEnd);
    if (subClips_ && subClips_->getCount() > 0) {
        int32_t index = -1;
        if (scene::IPlaybackController* timeline = getController().get()) {
            const int32_t current = timeline->getCurrentClip();
            if (current >= 0 && current < subClips_->getCount()) {
                const SClipTableEntry& entry = subClips_->getEntry(current);
                // Both ends are inclusive, so neighbouring parts can share a time. With parts 0 to
                // 1000 and 1000 to 2000, time 1000 fits both, and the part the timeline is playing
                // wins over whatever a search by time would find.
                if (time >= float(entry.start) && time <= float(entry.end)) {
                    index = current;
                }
            }
        }
        if (index < 0) {
            // The timeline's own part doesn't contain the time, as can happen when a caller
            // samples a time of its own choosing, so the part is looked up by time.
            index = subClips_->findEntryAt(wholeMs(time));
        }
        part = db.getClip(index);
        // Without a part record the limits stay those of the whole timeline.
        if (part != nullptr) {
            start = subClips_->getEntry(index).start;
            end = subClips_->getEntry(index).end;
        }
    }
    int32_t ms = wholeMs(time);
    // For a part from 1000 to 2000, a time of 2100.6 becomes 2100 and then 2000, so the request
    // stays inside the part it names.
    ms = ms < start ? start : ms;
    ms = ms > end ? end : ms;

    AnimationStreamingManager* manager = AnimationStreamingManager::getInstance();
    if (manager == nullptr) {
        // Without a manager only key data that lies in the image is played.
        if ((track_detail::load<uint32_t>(root + kRootAnimationFlags) & kAnimationFlagOnDemand) !=
            0) {
            return nullptr;
        }
        const uint8_t* entry = db.findAnimationBlock(ms);
        const SOnDemandBlock* descriptor =
            entry != nullptr
                ? onDemandBlockAt(const_cast<uint8_t*>(entry) + kAnimationBlockDescriptor)
                : nullptr;
        // The acquire load pairs with a release store of the pointer: a thread that sees the new
        // pointer also sees the bytes written before it was published.
        return descriptor != nullptr ? __atomic_load_n(&descriptor->data, __ATOMIC_ACQUIRE)
                                     : nullptr;
    }
    if (segmentOwner_ != manager) {
        // Chunks of a manager that went away are not handed to its successor.
        segment_ = nullptr;
        // Remembering the owner lets releaseSegment hand the chunk back to this manager and to no
        // other.
        segmentOwner_ = manager;
    }
    SSegmentRequest request;
    request.file = db.getFile();
    request.factory = db.getFactory();
    request.clip = part;
    request.time = ms;
    // segment_ goes in as the chunk held so far, or null, and is read back afterwards as the
    // current one. The returned block belongs to that chunk, so a pointer to it should not be kept
    // beyond the pass.
    manager->updateChunk(request, segment_);
    return segment_ != nullptr ? segment_->block : nullptr;
}

void CSceneNodeAnimatorPlayer::beginPass(SPass& pass, float time) {
    // Every field is set again here, so a pass carries nothing over from an earlier time. What
    // does persist is the cursor in keyHints_.
    pass.time = time;
    pass.block = keyBlockAt(time);
    pass.shared = false;
    pass.key = 0;
    pass.fraction = 0.0f;
    pass.between = false;
    pass.cache = SKeyCache{};
    pass.cache.lastTime = -FLT_MAX;
    pass.cache.enabled = sharedKeyTimes_ ? 1 : 0;
    // One search for all tracks needs a block, a cursor to start from, key times proven to be
    // shared and a block marked searchable. If one of these is missing, shared stays false and the
    // tracks search with their own handlers.
    if (pass.block == nullptr || keyHints_.empty() || !sharedKeyTimes_ ||
        track_detail::load<int32_t>(pass.block) != kKeyBlockSearchable) {
        return;
    }
    pass.shared = true;
    // Without keys the pair stays at key 0. That key is not read, because passValue and passApply
    // check the key count of their own channel first.
    if (keyChannel_ != nullptr && keyCountIn(keyChannel_, pass.block) > 0) {
        const STrackView view{keyChannel_, pass.block, nullptr};
        const SKeyBuffer times = getKeyBuffer(pass.block, playerTimeBuffer(keyChannel_, 0));
        pass.between =
            locateKeyFromCursor(view, 0, times, pass.key, pass.fraction, keyHints_[0], time);
    }
    // Without interpolation the lower key is held until the next one is reached. Snapping pulls in
    // only the outer quarters: fraction 0.2 gives key, 0.8 gives key + 1, and 0.5 is still
    // interpolated, as are exactly 0.25 and 0.75. Stepping to key + 1 stays in range because
    // between was true.
    if (interpolationMode_ == kInterpolationNone) {
        pass.between = false;
    } else if (interpolationMode_ == kInterpolationSnap && pass.between) {
        if (pass.fraction < 0.25f) {
            pass.between = false;
        } else if (pass.fraction > 0.75f) {
            pass.between = false;
            pass.key += 1;
        }
    }
    // The next pass starts its search here, which keeps it short while time moves in small steps.
    keyHints_[0] = pass.key;
}

const uint8_t* CSceneNodeAnimatorPlayer::animatedChannel(
    int32_t track, CAnimationTargetTable* binding, const IAnimationTrackHandler*& handler) const {
    const CAnimationSet::SBinding& source = set_->getBinding(clip_, track);
    // Constants also end here with null, so callers deal with them beforehand. The handler
    // argument is meaningful only when a channel is returned.
    if (source.kind != CAnimationSet::kBindingChannel || source.value == nullptr) {
        return nullptr;
    }
    const auto* channel = static_cast<const uint8_t*>(source.value);
    handler = channelHandler(channel);
    // A library whose channel writes more than the binding holds for the
    // target (another library decided the track's value type) is not played
    // for that target.
    if (handler == nullptr || handler->getValueSize() > binding->getValueSize(track)) {
        return nullptr;
    }
    return channel;
}

int32_t* CSceneNodeAnimatorPlayer::hintFor(int32_t track) {
    // Tracks with shared key times would all arrive at the same key, so they use cursor 0
    // together. The pointer leads into keyHints_ and is valid until setAnimationSet fills that
    // vector again.
    const size_t index = sharedKeyTimes_ ? 0 : size_t(track);
    return index < keyHints_.size() ? &keyHints_[index] : nullptr;
}

bool CSceneNodeAnimatorPlayer::passValue(SPass& pass, CAnimationTargetTable* binding, int32_t track,
                                         void* out) {
    const CAnimationSet::SBinding& source = set_->getBinding(clip_, track);
    // Sources are tried in a fixed order: a constant is copied, a shared key pair is read
    // directly, and otherwise the handler searches from the track's cursor. A false result means
    // out was not written, which fillValue and applyAt rely on.
    if (source.kind == CAnimationSet::kBindingConstant && source.value != nullptr) {
        std::memcpy(out, source.value, binding->getValueSize(track));
        return true;
    }
    const IAnimationTrackHandler* handler = nullptr;
    const uint8_t* channel = animatedChannel(track, binding, handler);
    if (channel == nullptr || keyCountIn(channel, pass.block) == 0) {
        return false;
    }
    const STrackView view{channel, pass.block, &pass.cache};
    if (pass.shared) {
        if (pass.between) {
            handler->interpolateKeys(view, pass.key, pass.key + 1, out, pass.fraction);
        } else {
            handler->getKeyValue(view, pass.key, out);
        }
        return true;
    }
    int32_t* hint = hintFor(track);
    if (hint == nullptr) {
        return false;
    }
    handler->sampleFromCursor(view, out, hint, interpolationMode_ != kInterpolationNone, pass.time);
    return true;
}

bool CSceneNodeAnimatorPlayer::passApply(SPass& pass, CAnimationTargetTable* binding,
                                         int32_t track) {
    void* target = binding->getTarget(track);
    const void* argument = binding->getArgument(track);
    const CAnimationSet::SBinding& source = set_->getBinding(clip_, track);
    // Makes the same choices as passValue but lets the handler write straight to the target,
    // without a buffer between. A change to how sources are chosen belongs in both. A constant has
    // no channel to take a handler from, so the set's handler for the track applies it.
    if (source.kind == CAnimationSet::kBindingConstant && source.value != nullptr) {
        set_->getTrackHandler(track)->applyValue(source.value, target, argument);
        return true;
    }
    const IAnimationTrackHandler* handler = nullptr;
    const uint8_t* channel = animatedChannel(track, binding, handler);
    if (channel == nullptr || keyCountIn(channel, pass.block) == 0) {
        return false;
    }
    const STrackView view{channel, pass.block, &pass.cache};
    if (pass.shared) {
        if (pass.between) {
            handler->interpolateKeysAndApply(view, pass.key, pass.key + 1, target, argument,
                                             pass.fraction);
        } else {
            handler->getKeyValueAndApply(view, pass.key, target, argument);
        }
        return true;
    }
    int32_t* hint = hintFor(track);
    if (hint == nullptr) {
        return false;
    }
    handler->sampleFromCursorAndApply(view, target, argument, hint,
                                      interpolationMode_ != kInterpolationNone, pass.time);
    return true;
}

void CSceneNodeAnimatorPlayer::fillValue(SPass& pass, CAnimationTargetTable* binding, int32_t track,
                                         void* out) {
    // A track that yields nothing this frame (no value source, or its keys
    // are missing from the block) contributes the target's current value:
    // a blend then leaves the target where it is and a change is zero,
    // instead of mixing in whatever the scratch buffer held.
    if (!passValue(pass, binding, track, out)) {
        const IAnimationTrackHandler* handler = set_->getTrackHandler(track);
        // The default goes in first, so that anything getTargetValue leaves unwritten still has a
        // defined value.
        handler->getDefaultValue(out);
        handler->getTargetValue(binding->getTarget(track), binding->getArgument(track), out);
    }
}

bool CSceneNodeAnimatorPlayer::playable(CAnimationTargetTable* binding, int32_t track) const {
    // Needs a set and a non-null binding, which callers check. The track must exist in both the
    // set and the binding, since the two counts can differ, and must have a target. No mask means
    // that every track is enabled.
    if (track < 0 || track >= set_->getTrackCount() || track >= binding->getChannelCount() ||
        binding->getTarget(track) == nullptr) {
        return false;
    }
    const CTrackMask* mask = binding->getEnabledMask();
    return mask == nullptr || mask->testBit(track);
}

// ---- evaluation

void CSceneNodeAnimatorPlayer::evaluateValuesAt(CAnimationTargetTable* binding,
                                                const SAnimationOutputSlot& out, float time) {
    // The true flag leaves out tracks whose override asks for changes. In evaluateValues the delta
    // pass has just written the change into their slots, and an absolute value would overwrite it.
    evaluateList(binding, out, time, true);
}

void CSceneNodeAnimatorPlayer::evaluateList(CAnimationTargetTable* binding,
                                            const SAnimationOutputSlot& out, float time,
                                            bool skipDeltas) {
    if (!set_ || binding == nullptr || out.buffer == nullptr || out.buffer->getData() == nullptr) {
        return;
    }
    // A clip whose file marks its values as relative is sampled as it is; subtracting a reference
    // again would remove the offset twice.
    if (relativeMode_ != 0 && clipIsRelative_ == 0) {
        evaluateRelative(binding, out, time, skipDeltas);
        return;
    }
    SPass pass;
    beginPass(pass, time);
    const SAnimationApplyOverrides* overrides = skipDeltas ? binding->getApplyOverrides() : nullptr;
    for (uint16_t track : binding->getCurrentList()) {
        if (!playable(binding, track) ||
            (overrides != nullptr && overrides->getFunction(track) != nullptr &&
             overrides->getMode(track) != 0)) {
            continue;
        }
        fillValue(pass, binding, track, out.valueOf(track));
    }
}

void CSceneNodeAnimatorPlayer::evaluateRelative(CAnimationTargetTable* binding,
                                                const SAnimationOutputSlot& out, float time,
                                                bool skipDeltas) {
    scene::IPlaybackController* timeline = getController().get();
    // The timeline's current clip value serves as a time here: the result is the difference
    // between the pose at that time and the pose at the requested time.
    const float reference = timeline != nullptr ? timeline->getCurrentClipValue() : 0.0f;
    CAnimationValuesBuffer pair(binding, 2);
    // Without memory for the two poses, the output slots stay as they were.
    if (pair.getData() == nullptr) {
        return;
    }
    // evaluateList would come back here while the mode is set, so it is cleared for the two plain
    // samplings and restored afterwards. Nothing may return between the two assignments, or the
    // player would stay in absolute mode.
    relativeMode_ = 0;
    evaluateList(binding, {&pair, 0}, reference, skipDeltas);
    evaluateList(binding, {&pair, 1}, time, skipDeltas);
    relativeMode_ = 1;
    const SAnimationApplyOverrides* overrides = skipDeltas ? binding->getApplyOverrides() : nullptr;
    for (uint16_t track : binding->getCurrentList()) {
        if (!playable(binding, track) ||
            (overrides != nullptr && overrides->getFunction(track) != nullptr &&
             overrides->getMode(track) != 0)) {
            continue;
        }
        // The handler receives both poses of the track, the reference in slot 0 and the requested
        // time in slot 1. Swapping the slots would reverse the change.
        set_->getTrackHandler(track)->getDelta(pair.targetValues(track), out.valueOf(track));
    }
}

void CSceneNodeAnimatorPlayer::applyAt(CAnimationTargetTable* binding, float time) {
    SPass pass;
    beginPass(pass, time);
    const SAnimationApplyOverrides* overrides = binding->getApplyOverrides();
    alignas(16) uint8_t value[kMaxTrackValueSize];
    for (uint16_t track : binding->getCurrentList()) {
        if (!playable(binding, track)) {
            continue;
        }
        const AnimationApplyFunction function =
            overrides != nullptr ? overrides->getFunction(track) : nullptr;
        // Without an override function the value goes straight to the target. With one, only mode
        // 0 is served here, with the absolute value; tracks with another mode got their change in
        // deltaPass and must not be applied a second time.
        if (function == nullptr) {
            passApply(pass, binding, track);
            continue;
        }
        if (overrides->getMode(track) != 0 || binding->getValueSize(track) > kMaxTrackValueSize) {
            continue;
        }
        // passValue is used rather than fillValue, so a track without a value this frame causes no
        // call and its target is left alone.
        if (passValue(pass, binding, track, value)) {
            function(set_->getTrackHandler(track), binding->getTarget(track),
                     binding->getArgument(track), 0, value, overrides->context);
        }
    }
}

int32_t CSceneNodeAnimatorPlayer::takeDeltaSamples(CAnimationTargetTable* binding,
                                                   CAnimationValuesBuffer& samples, float step) {
    scene::IPlaybackController* timeline = getController().get();
    const float t0 = timeline->getTime();
    // Asked before the timeline moves, because the answer depends on the time still being t0.
    const bool wrap = timeline->isLooping() && timeline->willLeaveRange(step);
    // Samples come in pairs, newer before older. Going from 300 to 400 gives two: 400, 300.
    // Looping at speed 1 over 0 to 1000, a step of 200 from 900 ends at 100 and gives four: 1000,
    // 900, 100, 0. The pairs add up to 100 + 100 = 200, where 100 - 900 would give a jump back of
    // 800.
    const int32_t n = wrap ? 4 : 2;
    if (!samples.reset(binding, n)) {
        // The timeline moves even without sample memory, so playback keeps its pace. The 0 tells
        // the caller that there is nothing to combine.
        timeline->advance(step);
        return 0;
    }
    const bool forward = timeline->getSpeed() > 0.0f;
    const float start = timeline->getCurrentClipStart();
    const float end = timeline->getCurrentClipEnd();
    if (wrap) {
        // Taken before the advance, while the timeline still reports the clip part it is leaving;
        // keyBlockAt asks for that part first. Backward playback leaves through the start and
        // comes in again at the end, hence the swapped limits. The false flag keeps the very
        // tracks this sampling is for.
        evaluateList(binding, {&samples, 0}, forward ? end : start, false);
        evaluateList(binding, {&samples, 1}, t0, false);
    }
    timeline->advance(step);
    const float t1 = timeline->getTime();
    if (wrap) {
        evaluateList(binding, {&samples, 2}, t1, false);
        evaluateList(binding, {&samples, 3}, forward ? start : end, false);
    } else {
        evaluateList(binding, {&samples, 0}, t1, false);
        evaluateList(binding, {&samples, 1}, t0, false);
    }
    return n;
}

void CSceneNodeAnimatorPlayer::deltaPass(CAnimationTargetTable* binding,
                                         const SAnimationOutputSlot* out, float step) {
    // The overrides must be non-null, which both callers check. This pass moves the timeline on
    // every path, so a caller must not advance it as well. A non-null out collects the changes in
    // its slots; a null one sends them to the override functions.
    const SAnimationApplyOverrides* overrides = binding->getApplyOverrides();
    CListModeScope deltas(binding, 1);
    bool any = false;
    for (uint16_t track : binding->getCurrentList()) {
        any = any || playable(binding, track);
    }
    // With no playable track the sampling is saved, but the step must still reach the timeline.
    if (!any || getController() == nullptr) {
        advanceTimeline(step);
        return;
    }
    CAnimationValuesBuffer samples(binding, 0);
    const int32_t n = takeDeltaSamples(binding, samples, step);
    if (n == 0) {
        return;
    }
    alignas(16) uint8_t change[kMaxTrackValueSize];
    for (uint16_t track : binding->getCurrentList()) {
        if (!playable(binding, track)) {
            continue;
        }
        const IAnimationTrackHandler* handler = set_->getTrackHandler(track);
        const uint8_t mode = overrides->getMode(track);
        if (out != nullptr) {
            if (uint8_t* slot = out->valueOf(track)) {
                // Cleared first, so that any part of the value the handler doesn't write for this
                // mode reads as no change and not as leftover data.
                std::memset(slot, 0, binding->getValueSize(track));
                handler->getMaskedRelativeValue(samples.targetValues(track), n, mode, slot);
            }
            continue;
        }
        const AnimationApplyFunction function = overrides->getFunction(track);
        if (function == nullptr || binding->getValueSize(track) > kMaxTrackValueSize) {
            continue;
        }
        std::memset(change, 0, sizeof(change));
        handler->getMaskedRelativeValue(samples.targetValues(track), n, mode, change);
        // The mode goes along with the change, so the function can tell it from the absolute value
        // that applyAt passes with mode 0.
        function(handler, binding->getTarget(track), binding->getArgument(track), mode, change,
                 overrides->context);
    }
}

bool CSceneNodeAnimatorPlayer::idle() const {
    // A set without tracks still has work to do when there is an event track, since events depend
    // on the timeline moving.
    return !set_ || (set_->getTrackCount() == 0 && !eventsHandler_);
}

void CSceneNodeAnimatorPlayer::applyValues(CAnimationTargetTable* binding, float step) {
    // Returning here also leaves the timeline where it is: a frame without a binding doesn't count
    // as played time.
    if (binding == nullptr || idle()) {
        return;
    }
    CListModeScope rest(binding, 2);
    // Either branch takes the step exactly once. The absolute pass then reads the time afterwards,
    // so it shows the new position, under mode 2 again because the delta pass has restored it.
    if (binding->getApplyOverrides() != nullptr) {
        deltaPass(binding, nullptr, step);
    } else {
        advanceTimeline(step);
    }
    if (scene::IPlaybackController* timeline = getController().get()) {
        applyAt(binding, timeline->getTime());
    }
}

bool CSceneNodeAnimatorPlayer::evaluateValues(CAnimationTargetTable* binding,
                                              const SAnimationOutputSlot& out, float step) {
    if (binding == nullptr || idle()) {
        return false;
    }
    CListModeScope rest(binding, 2);
    if (binding->getApplyOverrides() != nullptr) {
        deltaPass(binding, &out, step);
    } else {
        advanceTimeline(step);
    }
    if (scene::IPlaybackController* timeline = getController().get()) {
        evaluateValuesAt(binding, out, timeline->getTime());
    }
    // False tells a blending parent to go on; the blenders of this library give up the whole blend
    // when a child returns true.
    return false;
}

bool CSceneNodeAnimatorPlayer::evaluateValuesBetween(CAnimationTargetTable* binding,
                                                     const SAnimationOutputSlot& out, float earlier,
                                                     float time) {
    if (binding == nullptr || !set_) {
        return false;
    }
    // Both times come from the caller, and the timeline is not moved. A loop seam between them is
    // not split into extra samples as takeDeltaSamples does.
    CListModeScope rest(binding, 2);
    if (const SAnimationApplyOverrides* overrides = binding->getApplyOverrides()) {
        CListModeScope deltas(binding, 1);
        bool any = false;
        for (uint16_t track : binding->getCurrentList()) {
            any = any || playable(binding, track);
        }
        // With no playable track, zero slots are requested. The data test below skips the change
        // step then, as it does when memory is refused.
        CAnimationValuesBuffer pair(binding, any ? 2 : 0);
        if (pair.getData() != nullptr) {
            // The later time comes first, the same newer-before-older order that deltaPass gives
            // to getMaskedRelativeValue.
            evaluateList(binding, {&pair, 0}, time, false);
            evaluateList(binding, {&pair, 1}, earlier, false);
            for (uint16_t track : binding->getCurrentList()) {
                uint8_t* slot = out.valueOf(track);
                if (playable(binding, track) && slot != nullptr) {
                    std::memset(slot, 0, binding->getValueSize(track));
                    set_->getTrackHandler(track)->getMaskedRelativeValue(
                        pair.targetValues(track), 2, overrides->getMode(track), slot);
                }
            }
        }
    }
    // The mode 1 scope has ended, so the absolute values are written for the mode 2 list.
    evaluateValuesAt(binding, out, time);
    return false;
}

void CSceneNodeAnimatorPlayer::evaluateTrack(int32_t track, void* destination, float time) {
    // Samples one track without a binding, so masks, overrides and relative mode play no part. The
    // destination must hold the value size of the set's handler for the track, and it stays
    // untouched when the track has no value.
    if (!set_ || destination == nullptr || track < 0 || track >= set_->getTrackCount() ||
        clip_ >= set_->getLibraryCount()) {
        return;
    }
    const CAnimationSet::SBinding& source = set_->getBinding(clip_, track);
    if (source.kind == CAnimationSet::kBindingConstant && source.value != nullptr) {
        std::memcpy(destination, source.value,
                    size_t(set_->getTrackHandler(track)->getValueSize()));
        return;
    }
    if (source.kind != CAnimationSet::kBindingChannel || source.value == nullptr) {
        return;
    }
    const auto* channel = static_cast<const uint8_t*>(source.value);
    const IAnimationTrackHandler* handler = channelHandler(channel);
    // The channel's own handler does the sampling, so its value must fit the size the set promises
    // for the track.
    if (handler == nullptr ||
        handler->getValueSize() > set_->getTrackHandler(track)->getValueSize()) {
        return;
    }
    const uint8_t* block = keyBlockAt(time);
    // This is the cursor normal playback uses, so sampling a distant time moves the starting point
    // of the next frame's search as well.
    int32_t* hint = hintFor(track);
    if (keyCountIn(channel, block) == 0 || hint == nullptr) {
        return;
    }
    SKeyCache cache;
    const STrackView view{channel, block, &cache};
    handler->sampleFromCursor(view, destination, hint, interpolationMode_ != kInterpolationNone,
                              time);
}

void CSceneNodeAnimatorPlayer::bindTargets(scene::ISceneNode* node,
                                           CAnimationTargetTable* binding) {
    (void)node;
    // The player shares ownership of the table, which therefore lives at least as long as this
    // reference.
    binding_ = Ref<CAnimationTargetTable>(binding);
}

void CSceneNodeAnimatorPlayer::unbindTargets(scene::ISceneNode* node,
                                             CAnimationTargetTable* binding) {
    (void)node;
    (void)binding;
}

}  // namespace vertix::collada
