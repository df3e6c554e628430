// Event delivery through the display tree root > hud > bar: the capturing,
// at-target and bubbling phases, priorities, stopping, listeners changing
// during a delivery, weak registrations and the collector, all through the
// dispatcher's script methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib_fixture.h"

namespace swf {
namespace {

std::vector<std::string> gTrace;

// "currentTarget name:type:eventPhase", read as a script reads them.
std::string describe(ASObject* event, const char* who) {
    ASValue type, phase, current;
    event->getMember(-1, SwfString("type"), type);
    event->getMember(-1, SwfString("eventPhase"), phase);
    event->getMember(-1, SwfString("currentTarget"), current);
    std::string name = "?";
    if (ASObject* c = current.getObject(); c != nullptr && c->is(1)) {
        name = static_cast<Character*>(c)->name().c_str();
    }
    return std::string(who) + "@" + name + ":" + type.getString() + ":" + phase.toString().c_str();
}

// Listeners told apart by their native.
template <int N>
void listener(FunctionCall& call) {
    gTrace.push_back(describe(call.arg(0).getObject(), ("L" + std::to_string(N)).c_str()));
}
void stopper(FunctionCall& call) {
    gTrace.push_back(describe(call.arg(0).getObject(), "stop"));
    static_cast<ASEvent*>(call.arg(0).getObject())->bubbles = 0;
}
void immediateStopper(FunctionCall& call) {
    gTrace.push_back(describe(call.arg(0).getObject(), "halt"));
    ASEvent* event = static_cast<ASEvent*>(call.arg(0).getObject());
    event->bubbles = 0;
    event->stopImmediate = 1;
}
// Records the this it was called with.
void thisRecorder(FunctionCall& call) {
    gTrace.push_back(call.thisObject != nullptr ? "this" : "no this");
}

struct EventDispatchTest : ClassLibraryTest {
    EventDispatchTest() {
        gTrace.clear();
        ui.root->setName("root");
    }
    ASValue fn(NativeFunction native) {
        RefPtr<ASObject> function(new ASCppFunction(ui.context, native));
        return ASValue::object(function.get());
    }
    // addEventListener(type, listener, useCapture, priority, weak) through
    // the class's method, on any display object.
    void listen(ASObject* target, const char* type, const ASValue& f, bool capture = false,
                int priority = 0, bool weak = false) {
        callMember(target, "addEventListener",
                   {str(type), f, boolean(capture), num(priority), boolean(weak)});
    }
    // Display objects made natively get their class here, as the display
    // package will do for every display object.
    void bindSprites() {
        ASClass* spriteClass = findClass("flash.display", "Sprite");
        for (sprite* s : {ui.root, ui.hud, ui.bar}) {
            s->setAs3Class(spriteClass, nullptr);
        }
    }
    RefPtr<ASObject> event(const char* type, bool bubbles) {
        return construct("flash.events", "Event", {str(type), boolean(bubbles)});
    }
    bool dispatch(ASObject* target, ASObject* e) {
        return callMember(target, "dispatchEvent", {ASValue::object(e)}).getBool();
    }
};

TEST_F(EventDispatchTest, BubblingEventsCaptureDownThenBubbleUp) {
    bindSprites();
    for (sprite* s : {ui.root, ui.hud, ui.bar}) {
        listen(s, "ping", fn(listener<1>), true);
        listen(s, "ping", fn(listener<2>), false);
    }
    RefPtr<ASObject> e = event("ping", true);
    EXPECT_TRUE(dispatch(ui.bar, e.get()));
    // The target's own capture listener runs in the capturing phase, and
    // never at target.
    EXPECT_EQ(gTrace,
              (std::vector<std::string>{"L1@root:ping:1", "L1@hud:ping:1", "L1@bar:ping:1",
                                        "L2@bar:ping:2", "L2@hud:ping:3", "L2@root:ping:3"}));
    EXPECT_EQ(member(e.get(), "target").getObject(), ui.bar);
    EXPECT_TRUE(member(e.get(), "currentTarget").isNull());

    // Not bubbling: the target alone, no capturing phase.
    gTrace.clear();
    RefPtr<ASObject> plain = event("ping", false);
    EXPECT_TRUE(dispatch(ui.bar, plain.get()));
    EXPECT_EQ(gTrace, std::vector<std::string>{"L2@bar:ping:2"});

    // A second dispatch of a non-bubbling event keeps its first target.
    gTrace.clear();
    EXPECT_TRUE(dispatch(ui.hud, plain.get()));
    EXPECT_EQ(gTrace, std::vector<std::string>{"L2@hud:ping:2"});
    EXPECT_EQ(member(plain.get(), "target").getObject(), ui.bar);
}

TEST_F(EventDispatchTest, StoppingEndsTheDispatchAtTheObjectThatStopped) {
    bindSprites();
    // stopPropagation in a capture listener: the rest of that object's
    // listeners run, nothing after it.
    listen(ui.hud, "go", fn(stopper), true);
    listen(ui.hud, "go", fn(listener<1>), true);
    listen(ui.bar, "go", fn(listener<2>), true);
    listen(ui.bar, "go", fn(listener<3>));
    RefPtr<ASObject> e = event("go", true);
    dispatch(ui.bar, e.get());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"stop@hud:go:1", "L1@hud:go:1"}));

    // stopImmediatePropagation also skips the remaining listeners there.
    gTrace.clear();
    listen(ui.bar, "halt", fn(immediateStopper));
    listen(ui.bar, "halt", fn(listener<1>));
    listen(ui.hud, "halt", fn(listener<2>));
    RefPtr<ASObject> h = event("halt", true);
    dispatch(ui.bar, h.get());
    EXPECT_EQ(gTrace, std::vector<std::string>{"halt@bar:halt:2"});

    // The script methods set the same flags.
    RefPtr<ASObject> s = event("x", true);
    callMember(s.get(), "stopImmediatePropagation", {});
    EXPECT_EQ(static_cast<ASEvent*>(s.get())->bubbles, 0);
    EXPECT_EQ(static_cast<ASEvent*>(s.get())->stopImmediate, 1);
}

TEST_F(EventDispatchTest, PrioritiesSortStablyAndAReAddMovesToTheEndOfItsGroup) {
    bindSprites();
    const ASValue first = fn(listener<1>);
    const ASValue second = fn(listener<2>);
    listen(ui.bar, "p", first, false, 0);
    listen(ui.bar, "p", fn(listener<5>), false, 5);
    listen(ui.bar, "p", second, false, 0);
    RefPtr<ASObject> e = event("p", false);
    dispatch(ui.bar, e.get());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"L5@bar:p:2", "L1@bar:p:2", "L2@bar:p:2"}));

    gTrace.clear();
    listen(ui.bar, "p", first, false, 0);
    dispatch(ui.bar, e.get());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"L5@bar:p:2", "L2@bar:p:2", "L1@bar:p:2"}));

    // A re-add takes the new priority.
    gTrace.clear();
    listen(ui.bar, "p", first, false, 9);
    dispatch(ui.bar, e.get());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"L1@bar:p:2", "L5@bar:p:2", "L2@bar:p:2"}));
}

TEST_F(EventDispatchTest, CaptureListenersAreNeitherCountedNorRemovedAsTargetOnes) {
    bindSprites();
    const ASValue f = fn(listener<1>);
    listen(ui.bar, "c", f, true);
    EXPECT_FALSE(callMember(ui.bar, "hasEventListener", {str("c")}).getBool());
    callMember(ui.bar, "removeEventListener", {str("c"), f, boolean(false)});
    RefPtr<ASObject> e = event("c", true);
    dispatch(ui.bar, e.get());
    EXPECT_EQ(gTrace, std::vector<std::string>{"L1@bar:c:1"});

    listen(ui.bar, "t", f);
    EXPECT_TRUE(callMember(ui.bar, "hasEventListener", {str("t")}).getBool());
    callMember(ui.bar, "removeEventListener", {str("t"), f});
    EXPECT_FALSE(callMember(ui.bar, "hasEventListener", {str("t")}).getBool());

    // A value that is no function is kept, skipped, and removed by itself.
    listen(ui.bar, "n", num(3));
    EXPECT_TRUE(callMember(ui.bar, "hasEventListener", {str("n")}).getBool());
    RefPtr<ASObject> n = event("n", false);
    EXPECT_TRUE(dispatch(ui.bar, n.get()));
    callMember(ui.bar, "removeEventListener", {str("n"), num(3)});
    EXPECT_FALSE(callMember(ui.bar, "hasEventListener", {str("n")}).getBool());
}

// Adds listener<9> to the hud while the bar's delivery runs.
ASObject* gHud = nullptr;
void addingListener(FunctionCall& call) {
    gTrace.push_back(describe(call.arg(0).getObject(), "adder"));
    RefPtr<ASObject> late(new ASCppFunction(call.environment->context(), listener<9>));
    ASEvent* event = static_cast<ASEvent*>(call.arg(0).getObject());
    static_cast<EventDispatcher*>(event->currentTarget.get())
        ->addListener(event->type, ASValue::object(late.get()), false, 0, false);
    static_cast<EventDispatcher*>(gHud)->addListener(event->type, ASValue::object(late.get()),
                                                     false, 0, false);
}

TEST_F(EventDispatchTest, ListenersAddedDuringADeliveryRunOnlyAtLaterObjects) {
    bindSprites();
    gHud = ui.hud;
    listen(ui.bar, "grow", fn(addingListener));
    RefPtr<ASObject> e = event("grow", true);
    dispatch(ui.bar, e.get());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"adder@bar:grow:2", "L9@hud:grow:3"}));
}

TEST_F(EventDispatchTest, DispatchEventRefusesWhatIsNoEventAndThisThatIsNoDispatcher) {
    bindSprites();
    RefPtr<ASObject> e = event("quiet", false);
    EXPECT_TRUE(dispatch(ui.bar, e.get()));  // no listener ran
    EXPECT_EQ(member(e.get(), "target").getObject(), ui.bar);
    RefPtr<ASObject> plain(new ASObject(ui.context));
    EXPECT_FALSE(dispatch(ui.bar, plain.get()));
    EXPECT_FALSE(callMember(ui.bar, "dispatchEvent", {}).getBool());
    EXPECT_FALSE(callMember(ui.bar, "dispatchEvent", {str("quiet")}).getBool());
    // The dispatcher's natives do nothing for another this.
    ASValue add = member(findClass("flash.events", "EventDispatcher"), "addEventListener");
    ASValue result = callValue(add, plain.get(), {str("x"), fn(listener<1>)});
    EXPECT_TRUE(result.isUndefined());
    ASValue dispatchMethod = member(findClass("flash.events", "EventDispatcher"), "dispatchEvent");
    EXPECT_TRUE(callValue(dispatchMethod, plain.get(), {ASValue::object(e.get())}).isUndefined());
}

TEST_F(EventDispatchTest, AScriptMadeDispatcherDeliversWithoutBubbling) {
    RefPtr<ASObject> dispatcher = construct("flash.events", "EventDispatcher", {num(1)});
    ASSERT_TRUE(dispatcher && dispatcher->is(57));
    listen(dispatcher.get(), "d", fn(listener<1>), true);
    listen(dispatcher.get(), "d", fn(listener<2>));
    RefPtr<ASObject> e = event("d", true);
    dispatch(dispatcher.get(), e.get());
    // Not a display object: its capture listeners do not run.
    EXPECT_EQ(gTrace, std::vector<std::string>{"L2@?:d:2"});
}

TEST_F(EventDispatchTest, WeakAndStrongRegistrationsAcrossACollection) {
    bindSprites();
    RefPtr<ASObject> target(ui.bar);
    {
        // Only the heap and the registration know these functions.
        listen(ui.bar, "w", fn(listener<1>), false, 0, true);   // weak, no this
        listen(ui.bar, "w", fn(listener<2>), false, 0, false);  // strong
        ASValue bound;
        bound.setBoundFunction(fn(thisRecorder).getObject(), ui.hud);
        listen(ui.bar, "w", bound, false, 0, true);  // weak, bound to a live object
    }
    RefPtr<ASObject> e = event("w", false);
    dispatch(ui.bar, e.get());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"L2@bar:w:2", "this"}));

    // The strong listener outlives a collection that reaches the bar; the
    // weak one without this is dropped.
    ui.collect({e.get()});
    gTrace.clear();
    dispatch(ui.bar, e.get());
    const SwfArray<ListenerRecord>* records =
        const_cast<EventDispatcher::ListenerTable*>(ui.bar->targetListeners())
            ->find(SwfString("w"));
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->size(), 2);
    // The weak bound method's function was collected: its record stays,
    // skipped.
    EXPECT_EQ(gTrace, std::vector<std::string>{"L2@bar:w:2"});
}

// Notes what the event looked like when the propagation told it first.
struct WatchingDispatcher : EventDispatcher {
    using EventDispatcher::EventDispatcher;
    void beforeDispatch(ASEvent* event) override {
        seen = "phase " + std::to_string(event->phase) +
               (event->target.get() == this ? " at me" : " elsewhere") + " after " +
               std::to_string(gTrace.size()) + " listeners";
    }
    std::string seen;
};

TEST_F(EventDispatchTest, PropagationTellsTheTargetBeforeAnyListenerRuns) {
    RefPtr<WatchingDispatcher> watcher(new WatchingDispatcher(ui.context));
    watcher->addListener(SwfString("w"), fn(listener<1>), true, 0, false);
    watcher->addListener(SwfString("w"), fn(listener<2>), false, 0, false);
    RefPtr<ASObject> e = event("w", true);
    // An earlier target is replaced.
    static_cast<ASEvent*>(e.get())->target = ui.hud;
    EventDispatcher::propagateEvent(watcher.get(), static_cast<ASEvent*>(e.get()));
    EXPECT_EQ(watcher->seen, "phase 0 at me after 0 listeners");
    EXPECT_EQ(gTrace, std::vector<std::string>{"L2@?:w:2"});
}

// A listener that, inside a delivery nested in another of the same type,
// removes a later listener, adds one and makes the table grow: both
// deliveries still run what they started with. It also renames the event,
// which the later listeners' member name does not follow.
ASValue gRemoved, gAdded;
int gChangerDepth = 0;
bool gNestOnce = false;
EventDispatcher* gChanged = nullptr;
void changingListener(FunctionCall& call) {
    ASEvent* event = static_cast<ASEvent*>(call.arg(0).getObject());
    gTrace.push_back(gChangerDepth > 0 ? "changer inner" : "changer");
    EventDispatcher* target = gChanged;
    if (gChangerDepth == 0 && gNestOnce) {
        gNestOnce = false;
        ++gChangerDepth;
        target->deliverEvent(event);
        --gChangerDepth;
    } else if (gChangerDepth > 0) {
        target->removeListener(SwfString("ping"), gRemoved, false);
        target->addListener(SwfString("ping"), gAdded, false, 0, false);
        for (int i = 0; i < 20; ++i) {
            target->addListener(SwfString(("more" + std::to_string(i)).c_str()), gAdded, false, 0,
                                false);
        }
    }
    event->type = SwfString("pong");
}
void secondListener(FunctionCall& call) {
    gTrace.push_back(std::string("second ") + call.memberName);
}
void removedListener(FunctionCall&) {
    gTrace.push_back("removed");
}
void addedListener(FunctionCall&) {
    gTrace.push_back("added");
}

TEST_F(EventDispatchTest, ListenersChangedDuringADeliveryChangeOnlyLaterOnes) {
    gRemoved = fn(removedListener);
    gAdded = fn(addedListener);
    gNestOnce = true;
    gChanged = ui.bar;
    ui.bar->addListener(SwfString("ping"), fn(changingListener), false, 0, false);
    ui.bar->addListener(SwfString("ping"), fn(secondListener), false, 0, false);
    ui.bar->addListener(SwfString("ping"), gRemoved, false, 0, false);
    RefPtr<ASEvent> ping(new ASEvent(ui.context));
    ping->reset(SwfString("ping"));
    ui.bar->deliverEvent(ping.get());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"changer", "changer inner", "second ping",
                                                "removed", "second ping", "removed"}));
    gTrace.clear();
    ping->reset(SwfString("ping"));
    ui.bar->deliverEvent(ping.get());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"changer", "second ping", "added"}));
    gRemoved.setUndefined();
    gAdded.setUndefined();
}

// Each listener of each delivery, nested ones too, runs in an environment
// as fresh as a new one, whatever the call before left in it: a listener
// that leaves it untouched, one that only replaces its argument, and one
// that leaves values everywhere.
std::vector<std::string> gEnvironments;
Character* gDirtyTarget = nullptr;
std::string environmentState(FunctionCall& call) {
    ASEnvironment& env = *call.environment;
    return std::to_string(env.stack.size()) + (call.arg(0).isObject() ? " event" : " other") +
           (env.globalRegisters[0].isUndefined() ? " free" : " set") +
           (env.getTarget() != nullptr ? " target" : "") + " " +
           std::to_string(env.localRegisters.size()) +
           (env.exception.isUndefined() ? "" : " thrown");
}
void tidyRecorder(FunctionCall& call) {
    gEnvironments.push_back(environmentState(call));
}
void argumentReplacer(FunctionCall& call) {
    gEnvironments.push_back(environmentState(call));
    call.arg(0).setNumber(7);
}
void environmentRecorder(FunctionCall& call) {
    gEnvironments.push_back(environmentState(call));
    ASEnvironment& env = *call.environment;
    env.stack.push_back(ASValue::number(1));
    env.globalRegisters[0].setNumber(5);
    env.localRegisters.push_back(ASValue::number(3));
    env.exception.setNumber(4);
    env.setTarget(gDirtyTarget);
}
RefPtr<ASEvent> gInnerEvent;
void nestingRecorder(FunctionCall& call) {
    environmentRecorder(call);
    if (gInnerEvent && gEnvironments.size() < 6) {
        gDirtyTarget->deliverEvent(gInnerEvent.get());
    }
}

TEST_F(EventDispatchTest, EveryListenerStartsFromAFreshEnvironment) {
    gEnvironments.clear();
    gDirtyTarget = ui.hud;
    for (NativeFunction native :
         {tidyRecorder, argumentReplacer, environmentRecorder, nestingRecorder, tidyRecorder}) {
        ui.bar->addListener(SwfString("ping"), fn(native), false, 0, false);
    }
    ui.hud->addListener(SwfString("inner"), fn(environmentRecorder), false, 0, false);
    RefPtr<ASEvent> ping(new ASEvent(ui.context));
    gInnerEvent = new ASEvent(ui.context);
    gInnerEvent->reset(SwfString("inner"));
    for (int delivery = 0; delivery < 2; ++delivery) {
        ping->reset(SwfString("ping"));
        ui.bar->deliverEvent(ping.get());
    }
    gInnerEvent.reset();
    // Five listeners twice, and the one inner delivery.
    EXPECT_EQ(gEnvironments, std::vector<std::string>(11, "1 event free 0"));
}

TEST_F(EventDispatchTest, StageEventsReachListenersThroughTheReusableEvent) {
    bindSprites();
    listen(ui.bar, "removedFromStage", fn(listener<1>));
    listen(ui.bar, "addedToStage", fn(listener<2>));
    ui.bar->setOnStage(true);
    ui.bar->setOnStage(false);
    EXPECT_EQ(gTrace,
              (std::vector<std::string>{"L2@bar:addedToStage:2", "L1@bar:removedFromStage:2"}));
}

}  // namespace
}  // namespace swf
