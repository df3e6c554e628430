// Track masks and track callbacks. Animators select the tracks of an
// animation set they work on with a mask (one bit per track); blenders and
// the target binding combine masks. A callback table lets a client attach a
// callback to the tracks of one target and type; its mask says which tracks
// currently have an active callback.
//
// Both work on a track source: the object that knows the track count and
// each track's target record (an animation set, or an animator over one).
// No locks: a mask is changed by one thread at a time (the animation
// thread); the reference counts are atomic.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/ref_counted.h"

namespace vertix::collada {

class ITrackSource : public IRefCounted {
public:
    virtual int32_t getTrackCount() const = 0;
    // The target record (24 bytes: name pointer, s32 type at 8, sub-index
    // byte or parameter name at 16) of track `index`; unchecked.
    virtual const uint8_t* getTrackTargetAt(int32_t index) const = 0;
    // A word the source carries for the callback table (0 by default).
    virtual int32_t getTrackSourceWord() const { return 0; }
};

class CTrackMask : public IRefCounted {
public:
    // No words yet: the creator allocates them (see allocateWords).
    explicit CTrackMask(ITrackSource* source);
    ~CTrackMask() override;
    CTrackMask* self() { return this; }

    // max(1, ceil(track count / 32)).
    int32_t wordCount() const;
    // Allocates wordCount() zeroed words (through MemAlloc).
    void allocateWords();
    uint32_t* getWords() const { return words_; }
    ITrackSource* getSource() const { return source_.get(); }

    // Every track's bit; the bits above the last track stay 0.
    void setAll();
    void copyFrom(const CTrackMask& mask);
    void assign(const CTrackMask& mask);
    void intersect(const CTrackMask& mask);
    // Flips every bit of the used words, unused bits of the last one too.
    void invert();
    bool isEmpty() const;
    void setBit(int32_t track);
    void clearBit(int32_t track);
    bool testBit(int32_t track) const;

private:
    int32_t trackCount() const { return source_ ? source_->getTrackCount() : 0; }
    // ceil(track count / 32): 0 without tracks.
    int32_t usedWords() const { return (trackCount() + 31) / 32; }

    uint32_t* words_ = nullptr;
    Ref<ITrackSource> source_;
};

// What a client attaches to a track; the animation runtime decides what it
// is called with.
using TrackCallback = void*;

class CTrackCallbacks : public IRefCounted {
public:
    explicit CTrackCallbacks(ITrackSource* source);
    ~CTrackCallbacks() override;
    CTrackCallbacks* self() { return this; }

    // Every track gets the callback and the flag.
    void resetAll(TrackCallback callback, bool enabled);
    // The tracks whose target record is `target` and whose type is `type`.
    void setCallback(const uint8_t* target, int32_t type, TrackCallback callback, bool enabled);

    TrackCallback getCallback(int32_t track) const { return callbacks_[size_t(track)]; }
    bool isEnabled(int32_t track) const { return enabled_[size_t(track)] != 0; }
    CTrackMask* getMask() const { return mask_.get(); }
    int32_t getSourceWord() const { return sourceWord_; }

    // The pool of byte arrays the animation runtime fills.
    int32_t poolCounters[3] = {0, 0, 0};
    std::vector<uint8_t*> poolArrays[2];

private:
    void setTrack(size_t track, TrackCallback callback, bool enabled);

    int32_t sourceWord_ = 0;
    std::vector<uint8_t> enabled_;
    std::vector<TrackCallback> callbacks_;
    Ref<ITrackSource> source_;
    Ref<CTrackMask> mask_;
};

}  // namespace vertix::collada
