/*
 * Checks a block of timed events once, then calls the client's callback for the keys playback
 * reaches. setEventBlock does the bounds checks and caches the key times and event lists; the
 * searches, dispatch and findEventTime read through those pointers unchecked. Keys count frames or
 * milliseconds, so a search first converts its time to the key unit. Both fire methods turn times
 * into a range of key indices for dispatch, and fireBetween keeps the last fired key in lastFired_
 * so that adjoining intervals do not repeat it.
 */
#include "vertix/animation/animation_event_track.h"

#include <cstring>

#include "vertix/collada/collada_database.h"
#include "vertix/logger.h"

namespace vertix::collada {

namespace {

// One frame at 30 frames per second, as keys store them, and the divisor of
// the frame search.
constexpr float kEventFrameMs = 33.333332f;
constexpr double kEventFrameDivisor = 33.33333206176758;

template <class T>
T eventLoad(const uint8_t* at) {
    T value;
    // Copying the bytes avoids an aligned read: fields in the block may sit at addresses the type
    // does not allow.
    std::memcpy(&value, at, sizeof(T));
    return value;
}

uint32_t eventKeyWidth(uint32_t encoding) {
    switch (encoding) {
        case kEventKeysU8Frames:
            return 1;
        case kEventKeysU16Frames:
            return 2;
        case kEventKeysMilliseconds:
            return 4;
        default:
            // Width 0 also serves as the mark for an encoding that holds no keys.
            return 0;
    }
}

// The target of a rel field, unchecked (the block was checked when set).
const uint8_t* eventRel(const uint8_t* field) {
    // The offset counts from the field's own address, not from the start of the block.
    return field + eventLoad<int32_t>(field);
}

bool refuseEventBlock(const CColladaDatabase& db, const char* why) {
    vertix::logf(ELL_ERROR, "Animation event block of %s refused: %s", db.getName(), why);
    return false;
}

}  // namespace

bool CAnimationEventTrack::setEventBlock(const CColladaDatabase& db, const uint8_t* block) {
    // Cleared before the checks, so a refused block leaves the track empty instead of on its
    // previous block.
    block_ = keyTimes_ = eventLists_ = nullptr;
    lastFired_ = -1;
    if (block == nullptr) {
        return true;
    }
    // The block's own fields must lie in the image.
    const SBinaryImage* image = db.getImage();
    // The lower bound is tested first, so the difference below is not negative when it is cast to
    // unsigned. 24 bytes cover the fields up to the event list reference at 20.
    if (image == nullptr || block < image->image ||
        uint64_t(block - image->image) + 24 > image->imageSize()) {
        return refuseEventBlock(db, "the block lies outside the file");
    }
    const uint32_t width = eventKeyWidth(eventLoad<uint32_t>(block));
    if (width == 0) {
        // Holds no keys: nothing to check.
        block_ = block;
        return true;
    }
    const int32_t count = eventLoad<int32_t>(block + 8);
    const int32_t listCount = eventLoad<int32_t>(block + 16);
    // Keys and event lists are parallel arrays with one index, so their counts must agree.
    if (count < 0 || listCount != count) {
        return refuseEventBlock(db, "bad key count");
    }
    if (count == 0) {
        block_ = block;
        return true;
    }
    // Computed in 64 bits: 0x20000000 keys times 8 would wrap to 0 in 32 bits, and the sizes
    // passed to resolve below are 32-bit products.
    if (uint64_t(count) * 8 > image->imageSize()) {
        return refuseEventBlock(db, "key count beyond the file");
    }
    const uint8_t* times = db.resolve(block + 12, uint32_t(count) * width);
    const uint8_t* lists = db.resolve(block + 20, uint32_t(count) * 8);
    if (times == nullptr || lists == nullptr) {
        return refuseEventBlock(db, "key times or event lists outside the file");
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* list = lists + size_t(i) * 8;
        const int32_t events = eventLoad<int32_t>(list);
        if (events < 0 || uint64_t(events) * 8 > image->imageSize()) {
            return refuseEventBlock(db, "bad event count");
        }
        if (events == 0) {
            continue;
        }
        const uint8_t* names = db.resolve(list + 4, uint32_t(events) * 8);
        if (names == nullptr) {
            return refuseEventBlock(db, "event names outside the file");
        }
        for (int32_t e = 0; e < events; ++e) {
            // dispatch and findEventTime later read these names without a check, so one bad name
            // refuses the whole block.
            if (db.getText(names + size_t(e) * 8) == nullptr) {
                return refuseEventBlock(db, "an event name outside the file");
            }
        }
    }
    // Set only after the last check. A block without keys leaves keyTimes_ null, which is how
    // keyCount knows to return 0.
    block_ = block;
    keyTimes_ = times;
    eventLists_ = lists;
    return true;
}

uint32_t CAnimationEventTrack::encoding() const {
    return block_ != nullptr ? eventLoad<uint32_t>(block_) : 0;
}

int32_t CAnimationEventTrack::keyCount() const {
    return keyTimes_ != nullptr ? eventLoad<int32_t>(block_ + 8) : 0;
}

// The index must lie in 0 to keyCount() - 1. The default case is the millisecond encoding, since
// other values leave no key times to read.
int32_t CAnimationEventTrack::keyAt(int32_t index) const {
    switch (encoding()) {
        case kEventKeysU8Frames:
            return keyTimes_[index];
        case kEventKeysU16Frames:
            return eventLoad<uint16_t>(keyTimes_ + size_t(index) * 2);
        default:
            return eventLoad<int32_t>(keyTimes_ + size_t(index) * 4);
    }
}

int64_t CAnimationEventTrack::keyUnitOf(float time) const {
    if (encoding() == kEventKeysMilliseconds) {
        return static_cast<int64_t>(double(time) + 0.5);
    }
    // The half millisecond absorbs float rounding before the cut to a whole frame: 33 ms gives
    // 33.5 / 33.33, frame 1, while 32 ms still gives frame 0.
    return static_cast<int64_t>((double(time) + 0.5) / kEventFrameDivisor);
}

float CAnimationEventTrack::keyTimeMs(int32_t index) const {
    const int32_t key = keyAt(index);
    return encoding() == kEventKeysMilliseconds ? float(key) : kEventFrameMs * float(key);
}

// Lower bound over ascending keys; -1 when none is earlier. With frame keys 0, 10, 10, 20 and time
// 333.3 the unit is 10 and the result is 0, where lastKeyAtOrBefore gives 2; the keys at that time
// are 1 to 2.
int32_t CAnimationEventTrack::lastKeyBefore(float time) const {
    const int64_t unit = keyUnitOf(time);
    int32_t low = 0;
    int32_t count = keyCount();
    while (count > 0) {
        const int32_t half = count / 2;
        if (keyAt(low + half) < unit) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low - 1;
}

int32_t CAnimationEventTrack::lastKeyAtOrBefore(float time) const {
    const int64_t unit = keyUnitOf(time);
    int32_t low = 0;
    int32_t count = keyCount();
    while (count > 0) {
        const int32_t half = count / 2;
        if (keyAt(low + half) <= unit) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low - 1;
}

void CAnimationEventTrack::dispatch(int32_t first, int32_t last, float time) {
    // keyCount() is read again on each pass because a callback can change the block.
    for (int32_t i = first; i <= last && i < keyCount(); ++i) {
        if (i < 0) {
            continue;
        }
        const float offset = time - keyTimeMs(i);
        const uint8_t* list = eventLists_ + size_t(i) * 8;
        for (int32_t e = 0; e < eventLoad<int32_t>(list) && callback_ != nullptr; ++e) {
            SAnimationEvent event;
            event.timeOffset = offset;
            event.name = CColladaDatabase::readName(eventRel(list + 4) + size_t(e) * 8);
            callback_(&event, userData_, offset);
            // The callback may have cleared or replaced the block.
            if (eventLists_ == nullptr) {
                return;
            }
            list = eventLists_ + size_t(i) * 8;
        }
    }
}

void CAnimationEventTrack::fireAt(float time) {
    if (callback_ == nullptr || block_ == nullptr) {
        return;
    }
    // Holds a reference while callbacks run, since one of them may release the last other
    // reference to this track.
    Ref<CAnimationEventTrack> keep(this);
    // The range covers the keys whose unit equals that of the time. With frame keys, 40 ms falls
    // in frame 1 and fires its key with an offset of about 6.67 ms.
    dispatch(lastKeyBefore(time) + 1, lastKeyAtOrBefore(time), time);
}

void CAnimationEventTrack::fireBetween(float from, float to, float loopStart, float loopEnd) {
    if (from == to || callback_ == nullptr || block_ == nullptr) {
        return;
    }
    Ref<CAnimationEventTrack> keep(this);
    int32_t start = lastKeyBefore(from) + 1;
    // Both ends of the interval are inclusive, so the key that ended the last call would otherwise
    // open this one.
    if (start == lastFired_) {
        ++start;
    }
    const int32_t end = lastKeyAtOrBefore(to);
    if (from > to) {
        // Playback wrapped: first the keys up to the loop's end, with the time continued past it.
        // In a loop from 0 to 1000, going from 900 to 50 gives 1050, so a key at 950 gets offset
        // 100.
        dispatch(start, lastKeyAtOrBefore(loopEnd), to - loopStart + loopEnd);
        start = lastKeyBefore(loopStart) + 1;
    }
    if (start <= end) {
        dispatch(start, end, to);
        lastFired_ = end;
    } else if (to >= loopEnd) {
        // Nothing left to fire and the loop's end is reached: forget the last key so that it can
        // fire again on the next pass.
        lastFired_ = -1;
    }
}

int32_t CAnimationEventTrack::findEventTime(const char* name) {
    if (eventKeyWidth(encoding()) == 0) {
        return 0;
    }
    if (name == nullptr || keyCount() <= 0) {
        return -1;
    }
    int32_t found = -1;
    for (int32_t i = 0; i < keyCount(); ++i) {
        const uint8_t* list = eventLists_ + size_t(i) * 8;
        const int32_t events = eventLoad<int32_t>(list);
        for (int32_t e = 0; e < events; ++e) {
            const char* text = CColladaDatabase::readName(eventRel(list + 4) + size_t(e) * 8);
            if (text != nullptr && std::strcmp(text, name) == 0) {
                // The search goes on after a match, so the last key with the name wins.
                found = i;
            }
        }
    }
    if (found < 0) {
        return -1;
    }
    // Frame keys are converted to milliseconds and cut to an integer: frame 10 gives 333.
    return encoding() == kEventKeysMilliseconds ? keyAt(found)
                                                : int32_t(kEventFrameMs * float(keyAt(found)));
}

}  // namespace vertix::collada
