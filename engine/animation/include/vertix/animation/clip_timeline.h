// Clip timelines: the clocks of the animators. A timeline holds the play
// position of the current clip, advances it by the frame's step times its
// speed, wraps or stops it at the ends of the current range, tells its
// listener which stretch of time was crossed (so that event keys fire) and
// calls its end callback. The clip timeline also knows the sub-clip table of
// the played animation (named stretches of one animation, each with start,
// end and reference time) and switches between sub-clips by index or name.
//
// Sub-clip table (inside a scene file's image, little-endian; rel = signed
// 32-bit offset counted from the rel field itself):
//   0  s32 entry count
//   4  rel to the entries (24 bytes each: 0 pointer to the NUL-terminated
//      name, 8 s32 start ms, 12 s32 end ms, 16 s32 reference time ms,
//      20 unused)
//   8  s32 count of the start-ordered index
//   12 rel to the index: u16 entry numbers ordered by start time
// A file's clip library (root 0x54) is such a table.
//
// Timelines are held by counted references and used by the thread that
// animates the node of their animator; nothing here locks.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/animation/clip_time_listener.h"
#include "vertix/collada/collada_database.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/playback_controller.h"

namespace vertix::collada {

// One sub-clip: a named stretch of an animation.
struct SClipTableEntry {
    const char* name = "";
    int32_t start = 0;
    int32_t end = 0;
    int32_t reference = 0;
};

// A sub-clip table read out of a scene file, checked once: an entry whose
// name lies outside the image gets an empty name, an index entry that names
// no entry is dropped. The table keeps its file loaded (names point into the
// image).
class CClipTable : public IRefCounted {
public:
    // The table at `table` in db's image; null when `table` is null. A table
    // whose entries or index leave the image is logged and read as empty.
    static Ref<CClipTable> read(const CColladaDatabase& db, const uint8_t* table);
    // The clip library of the file (root directory 0x54); null without one.
    static Ref<CClipTable> readClipLibrary(const CColladaDatabase& db);
    // A table made in memory (tests, generated content); names are copied.
    static Ref<CClipTable> make(const std::vector<SClipTableEntry>& entries);

    int32_t getCount() const { return int32_t(entries_.size()); }
    // Entry i; an empty entry (name "", times 0) for an index outside.
    const SClipTableEntry& getEntry(int32_t index) const;
    // Entry numbers ordered by start time.
    const std::vector<uint16_t>& getStartIndex() const { return startIndex_; }
    // The entry for time `ms` by the start-ordered index: the entry whose
    // start equals it, else the last one starting before it; the first when
    // the time is before all, the last when it is after all; -1 without
    // entries.
    int32_t findEntryAt(int32_t ms) const;

private:
    CClipTable() = default;

    CColladaDatabase db_;
    std::vector<SClipTableEntry> entries_;
    std::vector<uint16_t> startIndex_;
    // Name storage of tables made in memory.
    std::vector<std::vector<char>> names_;
};

// The clock of an animator player: a range (the current sub-clip's, or one
// set from outside when there is no table), a speed, a loop flag, a
// listener and an end callback. advance(step) runs up to two passes so that
// a step that wraps the range continues into the next lap by its overshoot.
class CClipTimelineController : public scene::CRangePlaybackController {
public:
    CClipTimelineController();

    void advance(float step) override;
    bool willLeaveRange(float step) override;
    void setTime(float t) override;
    // Index must be below getClipCount() when there is a table.
    void setClip(int32_t index) override;
    int32_t setClipByName(const char* name) override;
    // Case-insensitive; 0 without a table; -1 (logged) when no entry matches.
    int32_t findClip(const char* name) override;
    int32_t getClipCount() override;
    float getClipStart(int32_t index) override;
    float getClipEnd(int32_t index) override;
    float getClipLength(int32_t index) override;
    float getCurrentClipStart() override;
    float getCurrentClipEnd() override;
    float getCurrentClipLength() override;
    int32_t getCurrentClip() override { return currentClip_; }
    // The current entry's reference time; 0 without a table.
    float getCurrentClipValue() override;
    const char* getClipName(int32_t index) override;
    void setLooping(bool on) override { loop_ = on; }
    bool isLooping() const override { return loop_; }
    void setSpeed(float speed) override { speed_ = speed; }
    float getSpeed() const override { return speed_; }
    // Without a table sets the range; `apply` then moves the time to its start.
    void setRange(float start, float end, bool apply) override;
    void setTimeListener(scene::IPlaybackTimeListener* listener) override;
    // Kept for the owner (an events callback, say); the update never calls it.
    void setEndCallback(scene::PlaybackEndCallback function, void* userData) override;

    // A table with entries selects sub-clip 0; null or an empty table makes
    // the range [0, 1] (the time stays).
    virtual void setClipTable(const CClipTable* table);
    virtual const CClipTable* getClipTable() const { return table_.get(); }

    // The callback advance calls when the range end (or start, backwards) is
    // crossed: on every wrap when looping, once until the time or clip is set
    // again when not.
    void setRangeEndCallback(scene::PlaybackEndCallback function, void* userData) {
        rangeEndCallback_ = function;
        rangeEndUserData_ = userData;
    }
    scene::IPlaybackTimeListener* getTimeListener() const { return listener_.get(); }
    scene::PlaybackEndCallback getEndCallback() const { return storedCallback_; }
    void* getEndCallbackUserData() const { return storedUserData_; }
    // Whether the last advance crossed the range boundary.
    bool hasCrossedBoundary() const { return crossed_; }
    // Magnitude of the last scaled step.
    float getAbsoluteStep() const { return absoluteStep_; }

protected:
    ~CClipTimelineController() override;

    void notifyAdvanced(float from, float to);
    void notifyReset(float time);

    bool timeSet_ = false;
    bool loop_ = true;
    bool crossed_ = false;
    float absoluteStep_ = 0.0f;
    // Step left over after a wrap, in unscaled ms.
    float carry_ = 0.0f;
    bool endNotified_ = false;
    Ref<const CClipTable> table_;
    Ref<scene::IPlaybackTimeListener> listener_;
    // Resolved once from listener_ when it is a clip-time listener.
    IClipTimeListener* clipListener_ = nullptr;
    scene::PlaybackEndCallback rangeEndCallback_ = nullptr;
    void* rangeEndUserData_ = nullptr;
    scene::PlaybackEndCallback storedCallback_ = nullptr;
    void* storedUserData_ = nullptr;
};

// Every player and blender gets its timeline from here. The engine's object
// factory, which lives above this library, installs itself as the creator so
// that a game's factory can hand out timelines of its own; without a creator
// (or when it makes none) the answer is a new CClipTimelineController.
using TimelineControllerCreator = Ref<CClipTimelineController> (*)();
void setTimelineControllerCreator(TimelineControllerCreator creator);
Ref<CClipTimelineController> createTimelineController();

// A clip timeline driven by position: advance(t) takes t as a time and moves
// there modulo the range length (the range start is not added), so its
// listener is only ever reset.
class CLoopingTimelineController : public CClipTimelineController {
public:
    CLoopingTimelineController() = default;
    void advance(float position) override;

protected:
    ~CLoopingTimelineController() override = default;
};

// Lets one animator read and select clips on another animator's timeline
// without advancing it: advance, the listener and the end callback are
// ignored, every other operation goes to the inner timeline.
class CTimelineControllerProxy : public scene::IPlaybackController {
public:
    explicit CTimelineControllerProxy(scene::IPlaybackController* inner);

    scene::IPlaybackController* getInner() const { return inner_.get(); }

    void advance(float step) override { (void)step; }
    bool willLeaveRange(float step) override;
    float getTime() const override;
    void setTime(float t) override;
    void setClip(int32_t index) override;
    int32_t setClipByName(const char* name) override;
    int32_t findClip(const char* name) override;
    int32_t getClipCount() override;
    float getClipStart(int32_t index) override;
    float getClipEnd(int32_t index) override;
    float getClipLength(int32_t index) override;
    float getCurrentClipStart() override;
    float getCurrentClipEnd() override;
    float getCurrentClipLength() override;
    int32_t getCurrentClip() override;
    float getCurrentClipValue() override;
    const char* getClipName(int32_t index) override;
    void setLooping(bool on) override;
    bool isLooping() const override;
    void setSpeed(float speed) override;
    float getSpeed() const override;
    void setRange(float start, float end, bool apply) override;
    void setTimeListener(scene::IPlaybackTimeListener* listener) override { (void)listener; }
    void setEndCallback(scene::PlaybackEndCallback function, void* userData) override {
        (void)function;
        (void)userData;
    }

protected:
    ~CTimelineControllerProxy() override = default;

private:
    Ref<scene::IPlaybackController> inner_;
};

}  // namespace vertix::collada
