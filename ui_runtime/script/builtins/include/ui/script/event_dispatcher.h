// Events of ActionScript 3 movies: the event object and the dispatcher base
// whose listener maps hold, per event type, the functions to call. Timers,
// streams and (later) display objects dispatch through it.
#pragma once

#include <cstdint>

// The call record holds the environment, whose target is a display object
// held by reference: the display object must be complete.
#include "ui/display/character.h"
#include "ui/script/containers.h"
#include "ui/script/function_call.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"

namespace swf {

// An event: its type, the bubbles and stop flags, the phase (0 capture,
// 1 at target, 2 bubbling) and weak links to its target and the object
// whose listeners run now. "type", "target", "currentTarget", "bubbles"
// and "eventPhase" read these; other members are ordinary ("info" of a
// NetStatusEvent).
class ASEvent : public ASObject {
public:
    static constexpr int32_t kClassId = 58;

    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    SwfString toString() override;
    // Makes the event reusable for another dispatch: the type set, the
    // flags, phase, target and current target cleared.
    void reset(const char* eventType);

    SwfString type;
    uint8_t bubbles = 0;
    uint8_t stopped = 0;
    int32_t phase = 1;
    WeakPtr<ASObject> target;
    WeakPtr<ASObject> currentTarget;
};

// The context's one TimerEvent and one NetStatusEvent, reset to the type.
ASEvent* sharedTimerEvent(PlayerContext* context, const char* eventType);
ASEvent* sharedNetStatusEvent(PlayerContext* context, const char* eventType);

// The flash.events base (class test 57). Two listener maps: the capture
// listeners and the listeners of the target and bubbling phases. A record
// keeps the listener value; its function is held for as long as it is
// registered, as the default (strong) registration of scripts expects.
class EventDispatcher : public ASObject {
public:
    using ASObject::ASObject;
    ~EventDispatcher() override;
    bool is(int32_t classId) const override { return classId == 57 || ASObject::is(classId); }

    // Adds the listener once per type and phase table.
    void addEventListener(const SwfString& type, const ASValue& listener, bool useCapture);
    void removeEventListener(const SwfString& type, const ASValue& listener, bool useCapture);
    // Whether either table has a listener for the type.
    bool hasEventListener(const SwfString& type) const;
    // Sets the event's target (and current target), picks the capture table
    // in phase 0 and the other one otherwise, and calls every listener of
    // the event's type on a snapshot of the list, the event as the one
    // argument, until a listener sets the stop flag.
    virtual void dispatchEvent(ASEvent* event);
    void releaseReferences() override;
    void markReferences() override;
    void clearReferences(int32_t generation) override;

private:
    struct Listener {
        ASValue function;
    };
    using ListenerMap = SwfHash<SwfString, SwfArray<Listener>, SwfStringKeyExact>;
    // Frees a map and the listener records it holds.
    static void releaseListenerMap(ListenerMap*& map);
    ListenerMap* captureListeners_ = nullptr;
    ListenerMap* listeners_ = nullptr;
};

// The AS3 methods of EventDispatcher: addEventListener (type, listener,
// [useCapture]), removeEventListener (same), hasEventListener (type) and
// dispatchEvent (event); each does nothing unless this is a dispatcher.
void eventDispatcherAddListener(FunctionCall& call);
void eventDispatcherRemoveListener(FunctionCall& call);
void eventDispatcherHasListener(FunctionCall& call);
void eventDispatcherDispatch(FunctionCall& call);
// Gives an AS3 object those four methods as hidden members (native class
// instances find their methods among their own members).
void addEventDispatcherMethods(ASObject* object);
// The AS3 instance makers of EventDispatcher and of the event classes.
ASObject* eventDispatcherInstanceMaker(PlayerContext* context);
ASObject* eventInstanceMaker(PlayerContext* context);

}  // namespace swf
