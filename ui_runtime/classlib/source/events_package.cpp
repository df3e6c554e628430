// The package "flash.events": the phases, the event classes and the
// dispatcher class. The event objects and the delivery itself live with
// the display objects (ui/display/event_dispatcher.h); this is what
// scripts see of them.
#include "ui/classlib/class_library.h"

#include "ui/display/event_dispatcher.h"

namespace swf {

namespace {

// A native's this, when it answers the tag; natives do nothing otherwise.
template <class T>
T* thisAs(FunctionCall& call, int32_t tag) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(tag) ? static_cast<T*>(self) : nullptr;
}

// Argument i, undefined when the call passed fewer.
const ASValue& argumentOr(FunctionCall& call, int32_t i) {
    static const ASValue kUndefined{};
    return i < nativeArgumentCount(call) ? call.arg(i) : kUndefined;
}

// Only string kinds name a type; anything else is the empty type.
SwfString typeArgument(FunctionCall& call, int32_t i) {
    const ASValue& value = argumentOr(call, i);
    return value.isString() ? SwfString(value.getString()) : SwfString("");
}

// (type, bubbles); further arguments (cancelable) are ignored.
void constructEvent(ASEvent* event, FunctionCall& call) {
    event->type = typeArgument(call, 0);
    event->bubbles = argumentOr(call, 1).toBool() ? 1 : 0;
    event->stopImmediate = 0;
}

void eventConstructor(FunctionCall& call) {
    if (ASEvent* event = thisAs<ASEvent>(call, ASEvent::kClassId)) {
        constructEvent(event, call);
    }
}

void stopPropagation(FunctionCall& call) {
    if (ASEvent* event = thisAs<ASEvent>(call, ASEvent::kClassId)) {
        event->bubbles = 0;
    }
}

void stopImmediatePropagation(FunctionCall& call) {
    if (ASEvent* event = thisAs<ASEvent>(call, ASEvent::kClassId)) {
        event->bubbles = 0;
        event->stopImmediate = 1;
    }
}

// (type, bubbles, cancelable, localX, localY): the coordinates as whole
// numbers; the stage position, button and pointer slot keep the
// instance's values. Unlike the runtime's own, a script's MouseEvent does
// not bubble unless told to.
void mouseEventConstructor(FunctionCall& call) {
    MouseEvent* event = thisAs<MouseEvent>(call, MouseEvent::kClassId);
    if (event == nullptr) {
        return;
    }
    constructEvent(event, call);
    event->localX = static_cast<float>(argumentOr(call, 3).toInt());
    event->localY = static_cast<float>(argumentOr(call, 4).toInt());
}

// Scripts cannot configure the other event classes: only the runtime
// makes meaningful instances of them.
void ignoreArguments(FunctionCall&) {}

void dispatcherConstructor(FunctionCall&) {}

void addEventListener(FunctionCall& call) {
    EventDispatcher* dispatcher = thisAs<EventDispatcher>(call, EventDispatcher::kClassId);
    if (dispatcher == nullptr) {
        return;
    }
    dispatcher->addListener(typeArgument(call, 0), argumentOr(call, 1),
                            argumentOr(call, 2).toBool(), argumentOr(call, 3).toInt(),
                            argumentOr(call, 4).toBool());
}

void removeEventListener(FunctionCall& call) {
    EventDispatcher* dispatcher = thisAs<EventDispatcher>(call, EventDispatcher::kClassId);
    if (dispatcher == nullptr) {
        return;
    }
    dispatcher->removeListener(typeArgument(call, 0), argumentOr(call, 1),
                               argumentOr(call, 2).toBool());
}

// Capture listeners are not counted.
void hasEventListener(FunctionCall& call) {
    EventDispatcher* dispatcher = thisAs<EventDispatcher>(call, EventDispatcher::kClassId);
    if (dispatcher == nullptr) {
        return;
    }
    call.result->setBool(dispatcher->hasTargetListeners(typeArgument(call, 0)));
}

// The event is neither copied nor checked for cancellation: true for any
// event, whether or not a listener ran.
void dispatchEvent(FunctionCall& call) {
    EventDispatcher* dispatcher = thisAs<EventDispatcher>(call, EventDispatcher::kClassId);
    if (dispatcher == nullptr) {
        return;
    }
    const ASValue& argument = argumentOr(call, 0);
    ASObject* object = argument.isObject() ? argument.getObject() : nullptr;
    if (object == nullptr || !object->is(ASEvent::kClassId)) {
        call.result->setBool(false);
        return;
    }
    ASEvent* event = static_cast<ASEvent*>(object);
    if (event->bubbles) {
        EventDispatcher::propagateEvent(dispatcher, event);
    } else {
        dispatcher->deliverEvent(event);
    }
    call.result->setBool(true);
}

template <class T>
ASObject* factory(PlayerContext* context) {
    return new T(context);
}

}  // namespace

void buildEventsPackage(ClassRegistry* registry) {
    ASPackage* events = registry->findPackage(SwfString("flash.events"), true);

    ASClass* phase = addNativeClass(events, "EventPhase", nullptr, nullptr, nullptr);
    addNumberConstant(phase, "CAPTURING_PHASE", 1);
    addNumberConstant(phase, "AT_TARGET", 2);
    addNumberConstant(phase, "BUBBLING_PHASE", 3);

    ASClass* event = addNativeClass(events, "Event", factory<ASEvent>, eventConstructor, nullptr,
                                    {{"stopPropagation", stopPropagation},
                                     {"stopImmediatePropagation", stopImmediatePropagation}});
    static const struct {
        const char* name;
        const char* value;
    } kEventTypes[] = {{"ENTER_FRAME", "enterFrame"},
                       {"ADDED", "added"},
                       {"ADDED_TO_STAGE", "addedToStage"},
                       {"REMOVED", "removed"},
                       {"REMOVED_FROM_STAGE", "removedFromStage"},
                       {"COMPLETE", "complete"},
                       {"RESIZE", "resize"}};
    for (const auto& t : kEventTypes) {
        addStringConstant(event, t.name, t.value);
    }

    // The subclasses find Event in the package being built, and through it
    // the two stop methods.
    ASClass* base = events->findClass(SwfString("Event"));
    ASClass* mouse =
        addNativeClass(events, "MouseEvent", factory<MouseEvent>, mouseEventConstructor, base);
    addStringConstant(mouse, "MOUSE_DOWN", "mouseDown");
    addStringConstant(mouse, "MOUSE_UP", "mouseUp");
    addStringConstant(mouse, "MOUSE_OUT", "mouseOut");
    addStringConstant(mouse, "MOUSE_OVER", "mouseOver");
    addStringConstant(mouse, "MOUSE_MOVE", "mouseMove");
    addStringConstant(mouse, "CLICK", "click");
    ASClass* keyboard =
        addNativeClass(events, "KeyboardEvent", factory<KeyboardEvent>, ignoreArguments, base);
    addStringConstant(keyboard, "KEY_DOWN", "keyDown");
    addStringConstant(keyboard, "KEY_UP", "keyUp");
    ASClass* text = addNativeClass(events, "TextEvent", factory<TextEvent>, ignoreArguments, base);
    addStringConstant(text, "LINK", "link");
    ASClass* timer =
        addNativeClass(events, "TimerEvent", factory<TimerEvent>, ignoreArguments, base);
    addStringConstant(timer, "TIMER", "timer");
    addStringConstant(timer, "TIMER_COMPLETE", "timerComplete");

    addNativeClass(events, "EventDispatcher", factory<EventDispatcher>, dispatcherConstructor,
                   nullptr,
                   {{"addEventListener", addEventListener},
                    {"removeEventListener", removeEventListener},
                    {"hasEventListener", hasEventListener},
                    {"dispatchEvent", dispatchEvent}});

    ASClass* status =
        addNativeClass(events, "NetStatusEvent", factory<NetStatusEvent>, ignoreArguments, base);
    addStringConstant(status, "NET_STATUS", "netStatus");
    ASClass* focus =
        addNativeClass(events, "FocusEvent", factory<FocusEvent>, ignoreArguments, base);
    addStringConstant(focus, "FOCUS_IN", "focusIn");
    addStringConstant(focus, "FOCUS_OUT", "focusOut");
}

}  // namespace swf
