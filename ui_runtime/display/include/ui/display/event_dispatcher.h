// ActionScript 3 events and their delivery: the event object and its
// subclasses the runtime fills (pointer, key, text, timer, stream status,
// focus, 3D-model events), and the dispatcher base whose two listener
// tables every display object, timer and stream carries.
//
// They live with the display objects because every display object is a
// dispatcher and bubbling walks the display tree; the classes scripts see
// (constructors, methods, constants) are registered by the class library.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/player_context.h"

namespace swf {

// An event: its type, the bubbles flag (which is also what lets a
// propagation go on: stopPropagation clears it), the stop-immediate flag,
// the phase (0 capturing, 1 at target, 2 bubbling; scripts read phase + 1)
// and weak links to the target and to the object whose listeners run.
class ASEvent : public ASObject {
public:
    static constexpr int32_t kClassId = 50;

    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    // "type", "target", "currentTarget" and "eventPhase"; nothing else.
    bool getStandardMember(int32_t id, ASValue& out) override;
    // The fields are the runtime's: scripts cannot write them.
    bool setStandardMember(int32_t, const ASValue&) override { return false; }
    SwfString toString() override;
    void releaseReferences() override;
    // Makes a reused instance ready for the next dispatch: the type set,
    // bubbles and stopImmediate cleared, at target, no targets. Subclasses
    // whose runtime senders bubble set bubbles again.
    virtual void reset(const SwfString& eventType);

    SwfString type;
    uint8_t bubbles = 0;
    uint8_t stopImmediate = 0;
    int32_t phase = 1;
    WeakPtr<ASObject> target;
    WeakPtr<ASObject> currentTarget;
};

class MouseEvent : public ASEvent {
public:
    static constexpr int32_t kClassId = 51;
    explicit MouseEvent(PlayerContext* context) : ASEvent(context) { bubbles = 1; }
    bool is(int32_t classId) const override { return classId == kClassId || ASEvent::is(classId); }
    // "buttonDown", "localX", "localY", "stageX", "stageY" (whole numbers,
    // truncated toward zero) and "controllerID".
    bool getStandardMember(int32_t id, ASValue& out) override;
    void reset(const SwfString& eventType) override;

    float localX = 0;
    float localY = 0;
    float stageX = 0;
    float stageY = 0;
    uint8_t buttonDown = 0;
    // The pointer slot (0-3) that produced the event.
    int32_t controllerID = 0;
};

class KeyboardEvent : public ASEvent {
public:
    static constexpr int32_t kClassId = 52;
    explicit KeyboardEvent(PlayerContext* context) : ASEvent(context) { bubbles = 1; }
    bool is(int32_t classId) const override { return classId == kClassId || ASEvent::is(classId); }
    // "charCode", "keyCode" and the three modifier bytes, all as numbers.
    bool getStandardMember(int32_t id, ASValue& out) override;
    void reset(const SwfString& eventType) override;

    int32_t charCode = 0;
    int32_t keyCode = 0;
    uint8_t altKey = 0;
    uint8_t ctrlKey = 0;
    uint8_t shiftKey = 0;
};

class TextEvent : public ASEvent {
public:
    static constexpr int32_t kClassId = 54;
    using ASEvent::ASEvent;
    bool is(int32_t classId) const override { return classId == kClassId || ASEvent::is(classId); }
    bool getStandardMember(int32_t id, ASValue& out) override;
    void reset(const SwfString& eventType) override;

    SwfString text;
};

class TimerEvent : public ASEvent {
public:
    static constexpr int32_t kClassId = 53;
    using ASEvent::ASEvent;
    bool is(int32_t classId) const override { return classId == kClassId || ASEvent::is(classId); }
};

// Its sender puts the status record in an ordinary member "info".
class NetStatusEvent : public ASEvent {
public:
    static constexpr int32_t kClassId = 55;
    using ASEvent::ASEvent;
    bool is(int32_t classId) const override { return classId == kClassId || ASEvent::is(classId); }
};

class FocusEvent : public ASEvent {
public:
    static constexpr int32_t kClassId = 56;
    explicit FocusEvent(PlayerContext* context) : ASEvent(context) { bubbles = 1; }
    bool is(int32_t classId) const override { return classId == kClassId || ASEvent::is(classId); }
    // "relatedObject": null when unset or dead.
    bool getStandardMember(int32_t id, ASValue& out) override;
    void reset(const SwfString& eventType) override;
    void releaseReferences() override;

    WeakPtr<ASObject> relatedObject;
};

// The event of the 3D-model extension: which track's timeline ended and
// the animation it played. The timeline itself belongs to the engine; the
// model library hands it in behind `Timeline`, which keeps it alive while
// the event refers to it.
class Model3DEvent : public ASEvent {
public:
    static constexpr int32_t kClassId = 69;
    class Timeline : public RefCounted {
    public:
        virtual int32_t currentClip() = 0;
    };

    using ASEvent::ASEvent;
    bool is(int32_t classId) const override { return classId == kClassId || ASEvent::is(classId); }
    // "animatorID", "animationID" and "currentClipIndex" (undefined without
    // a timeline, as in an event a script made); the rest as for any event.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    void releaseReferences() override;

    RefPtr<Timeline> animator;
    int32_t animatorID = 0;
    int32_t animationID = 0;
};

// The reusable instances the runtime's own senders dispatch, one per event
// class (and a LoaderInfo), in this order. The class library makes them
// through the movie's classes; a context without one (an ActionScript 2
// movie, a test) gets a plain native instance on first use.
enum ReusableEvent : int32_t {
    kReuseEvent = 0,
    kReuseMouseEvent,
    kReuseKeyboardEvent,
    kReuseTextEvent,
    kReuseTimerEvent,
    kReuseNetStatusEvent,
    kReuseFocusEvent,
    kReuseModel3DEvent,
    kReuseLoaderInfo,
    kReusableInstanceCount
};
static_assert(kReusableInstanceCount == PlayerContext::kReusableInstanceCount);

// The context's reusable event of that kind, reset to the type; null
// without a context (or for the LoaderInfo slot, which holds no event).
ASEvent* reuseEvent(PlayerContext* context, ReusableEvent kind, const SwfString& type);
MouseEvent* reuseMouseEvent(PlayerContext* context, const SwfString& type);
KeyboardEvent* reuseKeyboardEvent(PlayerContext* context, const SwfString& type);
TextEvent* reuseTextEvent(PlayerContext* context, const SwfString& type);
TimerEvent* reuseTimerEvent(PlayerContext* context, const SwfString& type);
NetStatusEvent* reuseNetStatusEvent(PlayerContext* context, const SwfString& type);
FocusEvent* reuseFocusEvent(PlayerContext* context, const SwfString& type);
Model3DEvent* reuseModel3DEvent(PlayerContext* context, const SwfString& type);

// One registration. Both links are weak: what keeps a strong listener's
// function and this-object alive is the dispatcher marking them for the
// collector; a weak registration is not marked.
struct ListenerRecord {
    WeakPtr<ASObject> function;
    WeakPtr<ASObject> self;
    int32_t priority = 0;
    uint8_t useWeakReference = 0;
};

// The dispatcher base (class test 57): listeners added with useCapture in
// one table, the at-target and bubbling listeners in the other, each a map
// from event type to records sorted by priority, higher first, equal
// priorities in registration order. Tables are made on the first add.
class EventDispatcher : public ASObject {
public:
    static constexpr int32_t kClassId = 57;
    using ListenerTable = SwfHash<SwfString, SwfArray<ListenerRecord>, SwfStringKeyExact>;

    using ASObject::ASObject;
    ~EventDispatcher() override;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }

    // Drops an equal registration of that phase, appends the new one and
    // re-sorts, so a re-add moves to the end of its priority group. A value
    // that is no function is kept with a null function, which deliveries
    // skip. Tells the object the type is listened to (onMemberSet).
    void addListener(const SwfString& type, const ASValue& listener, bool useCapture,
                     int32_t priority, bool useWeakReference);
    // Removes the first registration of that phase with the same function
    // and this-object.
    void removeListener(const SwfString& type, const ASValue& listener, bool useCapture);
    bool hasTargetListeners(const SwfString& type) const;
    bool hasCaptureListeners(const SwfString& type) const;
    // Whether either table holds any record.
    bool hasAnyListener() const;

    // Runs this object's listeners of the event's type for the event's
    // phase, on a snapshot taken before the first runs. Display objects
    // bubble on from here.
    virtual void deliverEvent(ASEvent* event);
    // Called on the target before a capturing phase.
    virtual void beforeDispatch(ASEvent* /*event*/) {}
    // A bubbling event: the capturing phase down the target's ancestors
    // that hold capture listeners (the target included), then delivery at
    // the target, which bubbles.
    static void propagateEvent(EventDispatcher* target, ASEvent* event);

    void releaseReferences() override;
    void markReferences() override;
    void clearReferences(int32_t generation) override;

    const ListenerTable* captureListeners() const { return captureListeners_; }
    const ListenerTable* targetListeners() const { return targetListeners_; }

private:
    // A delivery in progress on this dispatcher, innermost first. It runs
    // the records in place: the first change to this dispatcher's records
    // while it runs copies them for it beforehand, so that every delivery
    // runs the records it started with, as a copy made at its start would.
    struct Delivery;
    void beforeRecordsChange();

    ListenerTable* captureListeners_ = nullptr;
    ListenerTable* targetListeners_ = nullptr;
    Delivery* deliveries_ = nullptr;
};

}  // namespace swf
