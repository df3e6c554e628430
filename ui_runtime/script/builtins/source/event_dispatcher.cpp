/*
 * Delivers events to script listeners and exposes that to scripts as native methods. A dispatcher
 * holds two maps from event type to an ordered listener list, one for capture and one for the
 * rest, each created by the first listener added to it. Dispatching stamps the event with its
 * target, picks a map by the event's phase and calls a copy of the matching list in order. The
 * natives check the receiver and the argument count, then forward to the dispatcher. Timer and net
 * status events are reused objects kept in the player context.
 */
#include "ui/script/event_dispatcher.h"

#include "call_arguments.h"
#include "ui/script_objects/player_context.h"

namespace swf {

// Names match without regard to case; any name not handled here goes on to the base object.
bool ASEvent::getMemberByName(const SwfString& name, ASValue& out) {
    if (swfStricmp(name.c_str(), "type") == 0) {
        out.setSwfString(type);
        return true;
    }
    if (swfStricmp(name.c_str(), "target") == 0) {
        out.setObject(target.get());
        return true;
    }
    if (swfStricmp(name.c_str(), "currentTarget") == 0) {
        out.setObject(currentTarget.get());
        return true;
    }
    if (swfStricmp(name.c_str(), "bubbles") == 0) {
        out.setBool(bubbles != 0);
        return true;
    }
    if (swfStricmp(name.c_str(), "eventPhase") == 0) {
        out.setNumber(phase);
        return true;
    }
    return ASObject::getMemberByName(name, out);
}

// A type of "timer" gives [Event type="timer"]; the other fields do not show.
SwfString ASEvent::toString() {
    SwfString text("[Event type=\"");
    text.append(type.c_str(), type.length());
    text.append("\"]", 2);
    return text;
}

// Brings a reused event back to its starting state. Phase 1 makes dispatchEvent use the
// non-capture listeners, and dropping both targets releases the objects of the previous dispatch.
void ASEvent::reset(const char* eventType) {
    type = SwfString(eventType);
    bubbles = 0;
    stopped = 0;
    phase = 1;
    target.reset();
    currentTarget.reset();
}

namespace {

// Returns the same object on each call for a given context and kind, so a script that keeps the
// event sees its fields change at the next call. The context's slot owns it; callers get a plain
// pointer.
ASEvent* sharedEvent(PlayerContext* context, int32_t kind, const char* eventType) {
    if (context == nullptr) {
        return nullptr;
    }
    RefPtr<ASObject>& slot = context->sharedEvents[kind];
    if (!slot) {
        slot = new ASEvent(context);
    }
    ASEvent* event = static_cast<ASEvent*>(slot.get());
    event->reset(eventType);
    return event;
}

}  // namespace

ASEvent* sharedTimerEvent(PlayerContext* context, const char* eventType) {
    return sharedEvent(context, 0, eventType);
}

ASEvent* sharedNetStatusEvent(PlayerContext* context, const char* eventType) {
    return sharedEvent(context, 1, eventType);
}

EventDispatcher::~EventDispatcher() {
    releaseListenerMap(captureListeners_);
    releaseListenerMap(listeners_);
}

// Takes the pointer by reference and nulls it, so releaseReferences followed by the destructor
// deletes each map once.
void EventDispatcher::releaseListenerMap(ListenerMap*& map) {
    if (map != nullptr) {
        delete map;
        map = nullptr;
    }
}

// The listener functions are held in the maps, outside the object's ordinary members, so they have
// to be marked here before the base class marks the rest.
void EventDispatcher::markReferences() {
    for (ListenerMap* map : {captureListeners_, listeners_}) {
        if (map != nullptr) {
            map->forEach([](const SwfString&, SwfArray<Listener>& list) {
                for (const Listener& l : list) {
                    markValue(l.function);
                }
            });
        }
    }
    ASObject::markReferences();
}

// Visits the same values as markReferences. The records themselves stay in their lists; only the
// function value in each is handed on for clearing.
void EventDispatcher::clearReferences(int32_t generation) {
    PlayerContext* player = context();
    for (ListenerMap* map : {captureListeners_, listeners_}) {
        if (map != nullptr) {
            map->forEach([&](const SwfString&, SwfArray<Listener>& list) {
                for (Listener& l : list) {
                    clearIfUnreached(l.function, player, generation);
                }
            });
        }
    }
    ASObject::clearReferences(generation);
}

void EventDispatcher::releaseReferences() {
    releaseListenerMap(captureListeners_);
    releaseListenerMap(listeners_);
    ASObject::releaseReferences();
}

namespace {

// Two listener values name the same listener when they hold the same
// function with the same bound this.
bool sameListener(const ASValue& a, const ASValue& b) {
    return a.getObject() == b.getObject() && a.boundThis() == b.boundThis();
}

}  // namespace

// Adding a listener that is already in the list changes nothing: it keeps its first position and
// is called once per dispatch. The same function may still be in both the capture and the other
// map.
void EventDispatcher::addEventListener(const SwfString& type, const ASValue& listener,
                                       bool useCapture) {
    if (!listener.isFunction()) {
        return;
    }
    ListenerMap*& map = useCapture ? captureListeners_ : listeners_;
    if (map == nullptr) {
        map = new ListenerMap();
    }
    SwfArray<Listener>* list = map->find(type);
    // The empty list is stored first and looked up again, because the push below must reach the
    // list inside the map and not a temporary.
    if (list == nullptr) {
        map->set(type, SwfArray<Listener>());
        list = map->find(type);
    }
    for (const Listener& record : *list) {
        if (sameListener(record.function, listener)) {
            return;
        }
    }
    list->push_back(Listener{listener});
}

void EventDispatcher::removeEventListener(const SwfString& type, const ASValue& listener,
                                          bool useCapture) {
    ListenerMap* map = useCapture ? captureListeners_ : listeners_;
    SwfArray<Listener>* list = map ? map->find(type) : nullptr;
    if (list == nullptr) {
        return;
    }
    for (int32_t i = 0; i < list->size(); ++i) {
        if (sameListener((*list)[i].function, listener)) {
            // The later listeners keep their order. The list stays in the map even when this
            // empties it, which is why hasEventListener tests for an empty list as well as a
            // missing one.
            list->remove(i);
            return;
        }
    }
}

bool EventDispatcher::hasEventListener(const SwfString& type) const {
    for (const ListenerMap* map : {captureListeners_, listeners_}) {
        const SwfArray<Listener>* list = map ? map->find(type) : nullptr;
        if (list != nullptr && !list->empty()) {
            return true;
        }
    }
    return false;
}

// Runs the listeners of this object alone; the event does not travel to any parent here.
void EventDispatcher::dispatchEvent(ASEvent* event) {
    if (event == nullptr) {
        return;
    }
    // A listener may drop the last other reference to the dispatcher or the event, and both are
    // still used after each call.
    RefPtr<ASObject> keepSelf(this);
    RefPtr<ASObject> keepEvent(event);
    // Set before the listeners are looked up, so the event names its target even when nobody
    // listens.
    event->target = this;
    event->currentTarget = this;
    ListenerMap* map = event->phase == 0 ? captureListeners_ : listeners_;
    SwfArray<Listener>* list = map ? map->find(event->type) : nullptr;
    if (list == nullptr || list->empty()) {
        return;
    }
    // A snapshot: listeners may add or remove listeners while they run.
    const SwfArray<Listener> snapshot = *list;
    PlayerContext* context = this->context();
    if (context == nullptr) {
        return;
    }
    // With listeners A and B, if A removes B, B still runs in this dispatch; a listener that A
    // adds waits for the next one.
    for (const Listener& record : snapshot) {
        // Tested before each call, so a listener that sets the flag lets itself finish and holds
        // back those after it. An event that arrives already stopped calls none.
        if (event->stopped) {
            break;
        }
        // Each listener gets a fresh stack with the event at index 0, matching the count of 1 and
        // first index of 0 passed to call_method. Nothing a listener leaves on its stack reaches
        // the next.
        ASEnvironment environment(context);
        environment.stack.push_back(ASValue::object(event));
        ASValue self;
        self.setObject(record.function.boundThis());
        call_method(record.function, &environment, self, 1, 0, "dispatchEvent");
    }
}

namespace {

// Gives null when the method was called on something that is not a dispatcher; the type test is
// what makes the cast valid. The natives below then return without acting.
EventDispatcher* dispatcherOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return (self != nullptr && self->is(57)) ? static_cast<EventDispatcher*>(self) : nullptr;
}

}  // namespace

void eventDispatcherAddListener(FunctionCall& call) {
    EventDispatcher* dispatcher = dispatcherOf(call);
    if (dispatcher == nullptr || argumentCount(call) < 2) {
        return;
    }
    // Capture is optional and counts as false when the third argument is missing.
    const bool capture = argumentCount(call) >= 3 && call.arg(2).toBool();
    dispatcher->addEventListener(call.arg(0).toString(), call.arg(1), capture);
}

void eventDispatcherRemoveListener(FunctionCall& call) {
    EventDispatcher* dispatcher = dispatcherOf(call);
    if (dispatcher == nullptr || argumentCount(call) < 2) {
        return;
    }
    const bool capture = argumentCount(call) >= 3 && call.arg(2).toBool();
    dispatcher->removeEventListener(call.arg(0).toString(), call.arg(1), capture);
}

void eventDispatcherHasListener(FunctionCall& call) {
    EventDispatcher* dispatcher = dispatcherOf(call);
    // Returning here leaves call.result as the caller set it up, which differs from answering
    // false.
    if (dispatcher == nullptr || argumentCount(call) < 1) {
        return;
    }
    call.result->setBool(dispatcher->hasEventListener(call.arg(0).toString()));
}

void eventDispatcherDispatch(FunctionCall& call) {
    EventDispatcher* dispatcher = dispatcherOf(call);
    if (dispatcher == nullptr || argumentCount(call) < 1) {
        return;
    }
    ASObject* object = call.arg(0).getObject();
    // An argument that is not an event answers false. True below means that the event was
    // dispatched, not that a listener existed or ran.
    if (object == nullptr || !object->is(ASEvent::kClassId)) {
        call.result->setBool(false);
        return;
    }
    dispatcher->dispatchEvent(static_cast<ASEvent*>(object));
    call.result->setBool(true);
}

// Gives the object its own four function objects, tied to its context, instead of sharing them
// between instances.
void addEventDispatcherMethods(ASObject* object) {
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"addEventListener", eventDispatcherAddListener},
                    {"removeEventListener", eventDispatcherRemoveListener},
                    {"hasEventListener", eventDispatcherHasListener},
                    {"dispatchEvent", eventDispatcherDispatch}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(object->context(), method.function));
        object->addBuiltinMember(method.name, ASValue::object(function.get()));
    }
}

ASObject* eventDispatcherInstanceMaker(PlayerContext* context) {
    EventDispatcher* dispatcher = new EventDispatcher(context);
    addEventDispatcherMethods(dispatcher);
    return dispatcher;
}

ASObject* eventInstanceMaker(PlayerContext* context) {
    return new ASEvent(context);
}

}  // namespace swf
