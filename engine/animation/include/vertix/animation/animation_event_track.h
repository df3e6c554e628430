// The named events of a played clip. An animator player keeps one per clip,
// tells it which stretch of clip time has been played, and the track calls
// the events callback once for every event whose key time falls into that
// stretch. A game derives from it for its own name lookup and destructor.
//
// Event block (in the scene file, little-endian; rel = signed 32-bit offset
// counted from the rel field itself):
//   0  u32 key-time encoding: 1 u8 frames, 3 u16 frames, 4 s32 ms; any
//      other value holds no keys
//   8  s32 key count
//   12 rel to the key times (ascending)
//   16 s32 count of the event lists (the key count)
//   20 rel to the event lists: 8 bytes per key, s32 event count and a rel
//      to that many 8-byte pointer fields naming the events
// Frames are at 30 per second. The block is checked against the file's
// image when it is set: a block whose counts or offsets leave the image is
// refused (logged) and the track then has no keys.
#pragma once

#include <cstdint>

#include "vertix/animation/clip_time_listener.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {

class CColladaDatabase;

// Key-time encodings of an event block.
constexpr uint32_t kEventKeysU8Frames = 1;
constexpr uint32_t kEventKeysU16Frames = 3;
constexpr uint32_t kEventKeysMilliseconds = 4;

// What the callback receives for one event.
struct SAnimationEvent {
    // The played time minus the key's time, in ms.
    float timeOffset = 0.0f;
    const char* name = nullptr;
};

using AnimationEventsCallback = void (*)(const SAnimationEvent* event, void* userData,
                                         float timeOffset);

// A clip timeline tells the track the time it plays; see IClipTimeListener.
class CAnimationEventTrack : public IClipTimeListener {
public:
    CAnimationEventTrack() = default;

    // A hook shared with other engine objects; does nothing here.
    virtual void hook() {}
    // Fires the events of the keys that lie exactly at t's frame (or ms).
    virtual void fireAt(float time);
    // Fires the events of the keys played from `from` to `to`, over a loop
    // from `loopStart` to `loopEnd` when `from` > `to`.
    virtual void fireBetween(float from, float to, float loopStart, float loopEnd);
    // The time in ms of the last key holding an event of that name; -1 when
    // none, 0 for an unknown encoding.
    virtual int32_t findEventTime(const char* name);
    // Forgets the last key fired.
    virtual void reset() { lastFired_ = -1; }

    void onTimeAdvanced(float from, float to, float start, float end) override {
        fireBetween(from, to, start, end);
    }
    void onTimeReset(float time) override {
        (void)time;
        reset();
    }

    void setCallback(AnimationEventsCallback callback, void* userData) {
        callback_ = callback;
        userData_ = userData;
    }
    // Sets the event block after checking it against the database's image;
    // false (and no block) when it is refused. A null block clears it.
    bool setEventBlock(const CColladaDatabase& db, const uint8_t* block);
    const uint8_t* getEventBlock() const { return block_; }
    int32_t getLastFired() const { return lastFired_; }

protected:
    ~CAnimationEventTrack() override = default;

private:
    uint32_t encoding() const;
    int32_t keyCount() const;
    int32_t keyAt(int32_t index) const;
    // Frame (or ms) of a time, as keys are compared.
    int64_t keyUnitOf(float time) const;
    float keyTimeMs(int32_t index) const;
    int32_t lastKeyBefore(float time) const;
    int32_t lastKeyAtOrBefore(float time) const;
    void dispatch(int32_t first, int32_t last, float time);

    AnimationEventsCallback callback_ = nullptr;
    void* userData_ = nullptr;
    int32_t lastFired_ = -1;
    const uint8_t* block_ = nullptr;
    // Resolved when the block was checked.
    const uint8_t* keyTimes_ = nullptr;
    const uint8_t* eventLists_ = nullptr;
};

}  // namespace vertix::collada
