// The root of one loaded movie: its root clip, frame rate and the SWF
// version of its file, the pointer slot the player processed last, and the
// frame list of objects (interval timers) that get the elapsed time every
// frame. The movie's context keeps a weak link to it.
#pragma once

#include <cstdint>

#include "ui/display/sprite.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script_objects/as_object.h"

namespace swf {

class Root : public RefCounted {
public:
    // Becomes the context's root.
    Root(PlayerContext* context, sprite* rootMovie, float frameRate);
    ~Root() override;

    sprite* getRootMovie() const { return rootMovie_.get(); }
    // The SWF version byte of the root movie's file.
    uint8_t version() const;
    float frameRate() const { return frameRate_; }
    float frameInterval() const { return 1.0f / frameRate_; }
    // Rates outside 1 .. 120 frames per second are ignored.
    void setFrameRate(float rate);

    // Frame list: each object advanced once per frame in the order added,
    // at most once on the list. The list holds its objects as the
    // collector's roots would: an interval nobody else references still
    // fires until it is cancelled.
    void addFrameListener(ASObject* object);
    void removeFrameListener(ASObject* object);
    bool hasFrameListener(ASObject* object);
    // Advances every listener over a snapshot of the list (a listener may
    // add or remove listeners, itself included).
    void advanceFrameListeners(float seconds);

    // Dragging: one clip at a time follows the pointer; a new drag
    // replaces the old one. The target is a weak link: a clip that dies
    // while dragged ends its drag instead of leaving a dangling pointer.
    void beginDrag(sprite* clip, bool lockCenter, bool bounded, const Rect& bounds);
    void endDrag();
    sprite* dragTarget() { return dragTarget_.get(); }
    bool dragLockCenter() const { return dragLockCenter_ != 0; }
    bool dragBounded() const { return dragBounded_ != 0; }
    const Rect& dragBounds() const { return dragBounds_; }

    // The movie's frame size in whole pixels (the frame rectangle's extent
    // rounded up), which the Stage answers as its width and height.
    void setStageSize(const Rect& frame);
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;

    // Seconds not yet stepped as frames; a movie steps when a whole frame
    // interval has accumulated.
    float accumulator = 0;
    uint8_t firstAdvanceDone = 0;
    // The pointer slot (0 .. 3) whose event the player processed last.
    int32_t lastPointerSlot = 0;

    // The pointer as buttons see it: its last position and button state,
    // the character under it and the one a press went to.
    float pointerX = 0, pointerY = 0;
    uint8_t pointerDown = 0;
    WeakPtr<Character> pointerHover;
    WeakPtr<Character> pointerActive;

    // LocalConnection: the connections named in this movie (weak: a
    // connection nobody holds leaves the list) and the messages sent to
    // every movie, delivered and emptied by the frame step.
    struct LocalMessage {
        SwfString connection;
        SwfString method;
        SwfArray<ASValue> arguments;
    };
    SwfArray<WeakPtr<ASObject>> connections;
    SwfArray<LocalMessage> messages;

    // The collector's schedule: a collection begins when the countdown has
    // run out, the period is positive and enough objects were made since
    // the last one; every advance then gives the running collection its
    // budget of milliseconds.
    int32_t collectPeriodMs = 2000;
    int32_t collectMinObjects = 256;
    int32_t collectBudgetMs = 10;
    double collectCountdownMs = 0;
    // Counts the countdown down by the advance's time, begins a collection
    // when one is due (marking the roots) and runs one collection step
    // with a deadline of the budget after `now` (the clock once the
    // frame's work is done).
    void collectGarbage(float seconds, int64_t now);
    // The collector's roots: the frame list, the pending connection
    // messages, the root clip and what the context keeps. Connections are
    // not roots: one that nothing else holds leaves the list when freed.
    void markRoots();
    // A whole collection now: begins one, marks the roots and steps until
    // the collector is idle again.
    void collectNow();

private:
    RefPtr<sprite> rootMovie_;
    float frameRate_;
    SwfArray<RefPtr<ASObject>> frameList_;
    WeakPtr<sprite> dragTarget_;
    uint8_t dragLockCenter_ = 0;
    uint8_t dragBounded_ = 0;
    Rect dragBounds_;
};

}  // namespace swf
