// The AS3 Timer and the event dispatcher it sends through: firings stepped
// by the root's frame list (the clock is stepped, never waited on), the
// repeat count and the members read by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "ui/display/event_dispatcher.h"
#include "ui/display/root.h"
#include "ui/script/interval_timer.h"

namespace swf {
namespace {

using Lines = std::vector<std::string>;

// Records "type count" for each event it receives, the count being the
// target's "currentCount".
struct EventLog {
    static void record(FunctionCall& call) {
        ASObject* event = call.arg(0).getObject();
        ASValue type, target, count;
        event->getMember("type", type);
        event->getMember("target", target);
        target.getObject()->getMemberByName("currentCount", count);
        lines.push_back(std::string(type.getString()) + " " + count.toString().c_str());
    }
    static void stop(FunctionCall& call) {
        static_cast<ASEvent*>(call.arg(0).getObject())->stopImmediate = 1;
        lines.push_back("stop");
    }
    static Lines lines;
};
Lines EventLog::lines;

struct TimerTest : BuiltinsTest {
    TimerTest() {
        root = new Root(ui.context, ui.root, 25);
        ui.context->isAs3 = 1;
        EventLog::lines.clear();
        listener = new ASCppFunction(ui.context, EventLog::record);
    }
    ~TimerTest() override { ui.context->isAs3 = 0; }

    ASValue native(NativeFunction f) {
        RefPtr<ASCppFunction> function(new ASCppFunction(ui.context, f));
        return ASValue::object(function.get());
    }
    // new Timer(args...) with listeners for both events.
    RefPtr<ASTimer> makeTimer(const std::vector<ASValue>& args) {
        RefPtr<ASTimer> timer(static_cast<ASTimer*>(timerInstanceMaker(ui.context)));
        call(native(timerConstructor), ASValue::object(timer.get()), args);
        timer->addListener("timer", ASValue::object(listener.get()), false, 0, false);
        timer->addListener("timerComplete", ASValue::object(listener.get()), false, 0, false);
        return timer;
    }
    // Frames (1-based) in which the timer sent an event.
    std::vector<int> firingFrames(int frames, float seconds) {
        std::vector<int> out;
        for (int frame = 1; frame <= frames; ++frame) {
            const size_t before = EventLog::lines.size();
            root->advanceFrameListeners(seconds);
            if (EventLog::lines.size() != before) {
                out.push_back(frame);
            }
        }
        return out;
    }

    RefPtr<Root> root;
    RefPtr<ASCppFunction> listener;
};

TEST_F(TimerTest, FiresAtMostOncePerFrameWithoutCarryingTimeOver) {
    // 100 ms at 0.04 s per frame: the third frame reaches 0.12 s, and the
    // 0.02 s beyond the delay is dropped, so every third frame fires.
    RefPtr<ASTimer> timer = makeTimer({num(100)});
    EXPECT_TRUE(firingFrames(4, 0.04f).empty());  // not started
    call(native(timerStart), ASValue::object(timer.get()), {});
    EXPECT_EQ(firingFrames(9, 0.04f), (std::vector<int>{3, 6, 9}));

    // Delay 0 fires every frame, once, however long the frame.
    RefPtr<ASTimer> fast = makeTimer({num(0)});
    fast->running = 1;
    timer->running = 0;
    EventLog::lines.clear();
    EXPECT_EQ(firingFrames(3, 5.0f), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(EventLog::lines, (Lines{"timer 1", "timer 2", "timer 3"}));
}

TEST_F(TimerTest, RepeatCountEndsWithOneCompleteEventAndResetRestarts) {
    RefPtr<ASTimer> timer = makeTimer({num(10), num(3)});
    call(native(timerStart), ASValue::object(timer.get()), {});
    firingFrames(6, 0.02f);
    EXPECT_EQ(EventLog::lines, (Lines{"timer 1", "timer 2", "timer 3", "timerComplete 3"}));
    EXPECT_FALSE(root->hasFrameListener(timer.get()));
    ASValue running;
    ASSERT_TRUE(timer->getMemberByName("running", running));
    EXPECT_TRUE(running.getBool());

    // reset: back on the frame list, stopped, from count 0.
    call(native(timerReset), ASValue::object(timer.get()), {});
    EXPECT_TRUE(root->hasFrameListener(timer.get()));
    EventLog::lines.clear();
    EXPECT_TRUE(firingFrames(2, 0.02f).empty());
    call(native(timerStart), ASValue::object(timer.get()), {});
    firingFrames(1, 0.02f);
    EXPECT_EQ(EventLog::lines, Lines{"timer 1"});
    call(native(timerStop), ASValue::object(timer.get()), {});
    EXPECT_TRUE(firingFrames(2, 0.02f).empty());
}

TEST_F(TimerTest, MembersAnswerFromTheFieldsInAnyCase) {
    RefPtr<ASTimer> timer = makeTimer({num(1500), num(4), num(99)});
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case reads[] = {{"delay", "1500"},
                          {"DELAY", "1500"},
                          {"repeatCount", "4"},
                          {"currentcount", "0"},
                          {"running", "false"}};
    for (const Case& c : reads) {
        ASValue out;
        ASSERT_TRUE(timer->getMemberByName(c.name, out)) << c.name;
        EXPECT_EQ(describe(out), c.expected) << c.name;
    }
    ASSERT_TRUE(timer->setMemberByName("delay", num(250.7)));
    ASSERT_TRUE(timer->setMemberByName("RepeatCount", str("7.9")));
    ASValue delay, repeat;
    timer->getMemberByName("delay", delay);
    timer->getMemberByName("repeatCount", repeat);
    EXPECT_EQ(describe(delay), "250");
    EXPECT_EQ(describe(repeat), "7");
    // The constructor with one argument has no repeat limit.
    RefPtr<ASTimer> plain = makeTimer({num(700)});
    plain->getMemberByName("delay", delay);
    EXPECT_EQ(plain->repeatCount, 0);
    EXPECT_EQ(describe(delay), "700");
}

TEST_F(TimerTest, AnAs2IntervalSendsNoEvents) {
    ui.context->isAs3 = 0;
    RefPtr<ASTimer> timer = makeTimer({num(10), num(1)});
    timer->running = 1;
    firingFrames(3, 0.02f);
    EXPECT_TRUE(EventLog::lines.empty());
    EXPECT_EQ(timer->currentCount, 0);
    EXPECT_TRUE(root->hasFrameListener(timer.get()));
}

// Every firing calls the function in an environment as fresh as the
// first, whatever the call before left in it.
TEST_F(TimerTest, EachFiringStartsFromAFreshEnvironment) {
    ui.context->isAs3 = 0;
    static Lines seen;
    seen.clear();
    static Character* target = nullptr;
    target = ui.hud;
    RefPtr<ASTimer> timer(static_cast<ASTimer*>(timerInstanceMaker(ui.context)));
    timer->function = native([](FunctionCall& call) {
        ASEnvironment& env = *call.environment;
        seen.push_back(std::to_string(env.stack.size()) + " " + call.arg(0).toString().c_str() +
                       (env.globalRegisters[0].isUndefined() ? " free" : " set") +
                       (env.getTarget() != nullptr ? " target" : "") + " " +
                       std::to_string(env.localRegisters.size()) +
                       (env.exception.isUndefined() ? "" : " thrown"));
        env.stack.push_back(ASValue::number(1));
        env.globalRegisters[0].setNumber(5);
        env.localRegisters.push_back(ASValue::number(3));
        env.exception.setNumber(4);
        env.setTarget(target);
    });
    timer->extraArguments.push_back(num(9));
    timer->running = 1;
    root->addFrameListener(timer.get());
    root->advanceFrameListeners(0.04f);
    root->advanceFrameListeners(0.04f);
    EXPECT_EQ(seen, (Lines{"1 9 free 0", "1 9 free 0"}));
}

// Timers stepped together in one pass: each call starts from a clean
// environment of the timer's context whatever the one before left, a timer
// taken off by an earlier one's call does not fire, one taken off and put
// back fires once at its new place, and one made during the pass waits for
// the next.
TEST_F(TimerTest, TimersOfOnePassFireInOrderEachFromACleanEnvironment) {
    ui.context->isAs3 = 0;
    static Lines seen;
    static RefPtr<ASTimer> timers[5];
    static Root* theRoot = nullptr;
    static PlayerContext* context = nullptr;
    static Character* target = nullptr;
    seen.clear();
    theRoot = root.get();
    context = ui.context;
    target = ui.hud;
    static const auto record = [](FunctionCall& call, const char* name) {
        ASEnvironment& env = *call.environment;
        const bool clean = env.stack.empty() && env.globalRegisters[0].isUndefined() &&
                           env.getTarget() == nullptr && env.localRegisters.empty() &&
                           env.exception.isUndefined() && env.context() == context;
        seen.push_back(std::string(name) + (clean ? " clean" : " dirty"));
    };
    const NativeFunction functions[5] = {
        [](FunctionCall& call) {
            record(call, "A");
            call.environment->stack.push_back(ASValue::number(1));
            call.environment->globalRegisters[0].setNumber(5);
            call.environment->localRegisters.push_back(ASValue::number(3));
            call.environment->setTarget(target);
        },
        [](FunctionCall& call) {
            record(call, "B");
            if (timers[4].get() == nullptr) {
                cancelTimer(timers[2].get());
                theRoot->removeFrameListener(timers[3].get());
                theRoot->addFrameListener(timers[3].get(), &ASTimer::advanceRun);
                timers[4] = static_cast<ASTimer*>(timerInstanceMaker(context));
                RefPtr<ASCppFunction> last(new ASCppFunction(
                    context, [](FunctionCall& c) { record(c, "E"); }));
                timers[4]->function = ASValue::object(last.get());
                timers[4]->running = 1;
            }
        },
        [](FunctionCall& call) { record(call, "C"); },
        [](FunctionCall& call) { record(call, "D"); },
        nullptr,
    };
    for (int i = 0; i < 4; ++i) {
        timers[i] = static_cast<ASTimer*>(timerInstanceMaker(ui.context));
        timers[i]->function = native(functions[i]);
        timers[i]->running = 1;
    }
    timers[4] = nullptr;
    root->advanceFrameListeners(0.04f);
    EXPECT_EQ(seen, (Lines{"A clean", "B clean", "D clean"}));
    seen.clear();
    root->advanceFrameListeners(0.04f);
    EXPECT_EQ(seen, (Lines{"A clean", "B clean", "D clean", "E clean"}));
    EXPECT_FALSE(root->hasFrameListener(timers[2].get()));
    for (RefPtr<ASTimer>& timer : timers) {
        cancelTimer(timer.get());
        timer = nullptr;
    }
}


// A native function's call may replace the timer's function and free
// itself; the next firing calls what the timer then holds, and a function
// whose class overrides the native call keeps its own.
TEST_F(TimerTest, EachFiringCallsTheFunctionTheTimerHoldsThen) {
    ui.context->isAs3 = 0;
    static Lines seen;
    static ASTimer* theTimer = nullptr;
    static PlayerContext* context = nullptr;
    seen.clear();
    context = ui.context;
    struct Overriding : ASCppFunction {
        explicit Overriding(PlayerContext* c) : ASCppFunction(c, nullptr) {}
        void call(FunctionCall& call) override {
            seen.push_back(std::string("own ") + (call.thisObject != nullptr ? "this" : "none"));
        }
    };
    RefPtr<ASTimer> timer(static_cast<ASTimer*>(timerInstanceMaker(ui.context)));
    theTimer = timer.get();
    timer->function = native([](FunctionCall&) {
        seen.push_back("first");
        // The timer held the only reference: this function goes here.
        RefPtr<ASCppFunction> next(new ASCppFunction(context, [](FunctionCall& call) {
            seen.push_back(std::string("second ") + call.memberName);
        }));
        theTimer->function = ASValue::object(next.get());
    });
    timer->running = 1;
    for (int frame = 0; frame < 3; ++frame) {
        root->advanceFrameListeners(0.04f);
    }
    RefPtr<ASObject> self(new ASObject(ui.context));
    RefPtr<Overriding> own(new Overriding(ui.context));
    timer->function = ASValue::object(own.get());
    timer->thisValue = ASValue::object(self.get());
    root->advanceFrameListeners(0.04f);
    root->advanceFrameListeners(0.04f);
    EXPECT_EQ(seen, (Lines{"first", "second timer", "second timer", "own this", "own this"}));
    cancelTimer(timer.get());
}

TEST_F(TimerTest, ATimerWithoutAContextFiresNothingAmongTimersThatFire) {
    ui.context->isAs3 = 0;
    static Lines seen;
    seen.clear();
    const ASValue note = native([](FunctionCall& call) {
        seen.push_back(call.thisObject != nullptr ? "this" : "none");
    });
    RefPtr<ASObject> self(new ASObject(ui.context));
    RefPtr<ASTimer> timers[3];
    for (int i = 0; i < 3; ++i) {
        // The middle timer belongs to no context: it is stepped in the same
        // run as the others but has no context to call its function in.
        timers[i] = new ASTimer(i == 1 ? nullptr : ui.context);
        timers[i]->function = note;
        timers[i]->thisValue = i == 2 ? ASValue::object(self.get()) : ASValue::object(nullptr);
        timers[i]->running = 1;
        root->addFrameListener(timers[i].get(), &ASTimer::advanceRun);
    }
    root->advanceFrameListeners(0.04f);
    root->advanceFrameListeners(0.04f);
    EXPECT_EQ(seen, (Lines{"none", "this", "none", "this"}));
    for (RefPtr<ASTimer>& timer : timers) {
        root->removeFrameListener(timer.get());
    }
}

// A timer's firing follows every write of its function and this value,
// whichever way it is written: the next firing calls what the timer then
// holds, with the this object it then holds, and a clip off its display
// list as this value ends the timer without a call.
TEST_F(TimerTest, EachFiringFollowsTheLatestWriteOfTheFunctionAndThisValue) {
    ui.context->isAs3 = 0;
    static Lines seen;
    seen.clear();
    const ASValue first = native([](FunctionCall& call) {
        seen.push_back(std::string("first ") + (call.thisObject != nullptr ? "this" : "none"));
    });
    const ASValue second = native([](FunctionCall& call) {
        seen.push_back(std::string("second ") + (call.thisObject != nullptr ? "this" : "none"));
    });
    RefPtr<ASTimer> timer(static_cast<ASTimer*>(timerInstanceMaker(ui.context)));
    timer->running = 1;
    RefPtr<ASObject> self(new ASObject(ui.context));
    // Made under the root and never placed: no display list shows it.
    RefPtr<sprite> offList(new sprite(ui.context, ui.root, 5, ui.root->definition()));
    struct Step {
        void (*write)(ASTimer& timer, const ASValue& first, const ASValue& second, ASObject* self,
                      sprite* clip);
        const char* seen;  // what the firing after the write records, "" for nothing
        bool listed;       // still on the frame list after that firing
    };
    const Step steps[] = {
        {[](ASTimer& t, const ASValue& f, const ASValue&, ASObject*, sprite*) { t.function = f; },
         "first none", true},
        {[](ASTimer& t, const ASValue&, const ASValue&, ASObject* self, sprite*) {
             t.thisValue = ASValue::object(self);
         },
         "first this", true},
        {[](ASTimer& t, const ASValue&, const ASValue& s, ASObject*, sprite*) {
             t.function.setObject(s.getObject());
         },
         "second this", true},
        {[](ASTimer& t, const ASValue&, const ASValue&, ASObject*, sprite*) {
             t.thisValue.setUndefined();
         },
         "second none", true},
        {[](ASTimer& t, const ASValue&, const ASValue&, ASObject*, sprite*) {
             t.function = ASValue::number(3);
         },
         "", true},
        {[](ASTimer& t, const ASValue& f, const ASValue&, ASObject*, sprite* clip) {
             t.function = f;
             t.thisValue.setObject(clip);
         },
         "", false},
    };
    for (const Step& step : steps) {
        seen.clear();
        step.write(*timer, first, second, self.get(), offList.get());
        root->advanceFrameListeners(0.04f);
        EXPECT_EQ(seen, step.seen[0] != 0 ? Lines{step.seen} : Lines{}) << step.seen;
        EXPECT_EQ(root->hasFrameListener(timer.get()), step.listed) << step.seen;
    }
}

// What a lean native saw: its name, "this" for an object this value (else
// "none") and its arguments.
Lines gLeanSeen;
void noteLean(const char* name, const ASValue& self, const NativeArguments& args) {
    std::string line = std::string(name) + (self.isObject() && self.getObject() ? " this" : " none");
    for (int32_t i = 0; i < args.count(); ++i) {
        line += std::string(" ") + args[i].toString().c_str();
    }
    gLeanSeen.push_back(line);
}
ASValue lean(PlayerContext* context, LeanNative native) {
    RefPtr<ASLeanFunction> function(new ASLeanFunction(context, native));
    return ASValue::object(function.get());
}

// Lean natives in one run beside a native given the call record: each is
// called with the timer's this value and extra arguments, in the order of
// the list, whichever road its timer takes (with or without a this object,
// with arguments), and the record native after a lean one that answered
// still finds its result undefined.
TEST_F(TimerTest, LeanNativesFireInOrderWithTheirThisValueAndArguments) {
    ui.context->isAs3 = 0;
    gLeanSeen.clear();
    const ASValue plain = lean(ui.context, [](const ASValue& self, const NativeArguments& args,
                                              ASValue& result) {
        noteLean("L", self, args);
        result.setNumber(5);
    });
    const ASValue record = native([](FunctionCall& call) {
        gLeanSeen.push_back(std::string("R ") + (call.result->isUndefined() ? "fresh" : "used"));
    });
    RefPtr<ASObject> self(new ASObject(ui.context));
    RefPtr<ASTimer> timers[4];
    for (int i = 0; i < 4; ++i) {
        timers[i] = static_cast<ASTimer*>(timerInstanceMaker(ui.context));
        timers[i]->function = i == 2 ? record : plain;
        timers[i]->running = 1;
    }
    timers[1]->thisValue = ASValue::object(self.get());
    timers[3]->extraArguments.push_back(num(9));
    timers[3]->extraArguments.push_back(str("x"));
    root->advanceFrameListeners(0.04f);
    root->advanceFrameListeners(0.04f);
    const Lines once = {"L none", "L this", "R fresh", "L none 9 x"};
    Lines twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(gLeanSeen, twice);
    for (RefPtr<ASTimer>& timer : timers) {
        cancelTimer(timer.get());
    }
}

// A lean timer's road follows every write that changes it: stopping and
// starting, extra arguments added and cleared, its movie turning
// ActionScript 3 (the firing then counts and sends "timer" first) and back,
// with and without a this object, and a new this value and function.
TEST_F(TimerTest, ALeanTimerFollowsEveryWriteThatChangesItsRoad) {
    ui.context->isAs3 = 0;
    gLeanSeen.clear();
    static PlayerContext* context = nullptr;
    context = ui.context;
    RefPtr<ASTimer> timer(static_cast<ASTimer*>(timerInstanceMaker(ui.context)));
    timer->addListener("timer", ASValue::object(listener.get()), false, 0, false);
    timer->function = lean(ui.context, [](const ASValue& self, const NativeArguments& args,
                                          ASValue&) { noteLean("L", self, args); });
    timer->running = 1;
    RefPtr<ASObject> self(new ASObject(ui.context));
    struct Step {
        void (*write)(ASTimer& timer, ASObject* self);
        const char* seen;  // "" for no call
        const char* event;  // the event line the firing sends, "" for none
    };
    const Step steps[] = {
        {[](ASTimer&, ASObject*) {}, "L none", ""},
        {[](ASTimer& t, ASObject*) { t.running = 0; }, "", ""},
        {[](ASTimer& t, ASObject*) { t.running = 1; }, "L none", ""},
        {[](ASTimer& t, ASObject*) { t.extraArguments.push_back(num(4)); }, "L none 4", ""},
        {[](ASTimer& t, ASObject*) { t.extraArguments.clear(); }, "L none", ""},
        {[](ASTimer&, ASObject*) { context->isAs3 = 1; }, "L none", "timer 1"},
        {[](ASTimer&, ASObject*) { context->isAs3 = 0; }, "L none", ""},
        {[](ASTimer& t, ASObject* s) { t.thisValue = ASValue::object(s); }, "L this", ""},
        {[](ASTimer& t, ASObject*) {
             t.function = lean(context, [](const ASValue& self, const NativeArguments& args,
                                           ASValue&) { noteLean("M", self, args); });
         },
         "M this", ""},
        {[](ASTimer&, ASObject*) { context->isAs3 = 1; }, "M this", "timer 2"},
        {[](ASTimer&, ASObject*) { context->isAs3 = 0; }, "M this", ""},
    };
    for (const Step& step : steps) {
        gLeanSeen.clear();
        EventLog::lines.clear();
        step.write(*timer, self.get());
        root->advanceFrameListeners(0.04f);
        EXPECT_EQ(gLeanSeen, step.seen[0] != 0 ? Lines{step.seen} : Lines{}) << step.seen;
        EXPECT_EQ(EventLog::lines, step.event[0] != 0 ? Lines{step.event} : Lines{})
            << step.seen;
    }
    cancelTimer(timer.get());
}

// A lean callback may end another timer of its run or its own, replace
// (and so free) its own function, and add enough timers to move the frame
// list: the run goes on over the moved list, an ended timer does not fire
// again, and the new ones wait for the next frame.
TEST_F(TimerTest, ALeanCallbackMayEndReplaceAndAddTimersDuringItsRun) {
    ui.context->isAs3 = 0;
    gLeanSeen.clear();
    static RefPtr<ASTimer> timers[3];
    static std::vector<RefPtr<ASTimer>> added;
    static PlayerContext* context = nullptr;
    context = ui.context;
    added.clear();
    const LeanNative note = [](const ASValue& self, const NativeArguments& args, ASValue&) {
        noteLean("N", self, args);
    };
    static LeanNative theNote = nullptr;
    theNote = note;
    for (int i = 0; i < 3; ++i) {
        timers[i] = static_cast<ASTimer*>(timerInstanceMaker(ui.context));
        timers[i]->running = 1;
    }
    // The timer holds the only reference to this function.
    timers[0]->function = lean(ui.context, [](const ASValue& self, const NativeArguments& args,
                                              ASValue&) {
        noteLean("A", self, args);
        cancelTimer(timers[1].get());
        for (int i = 0; i < 64; ++i) {
            added.push_back(static_cast<ASTimer*>(timerInstanceMaker(context)));
            added.back()->function = lean(context, theNote);
            added.back()->running = 1;
        }
        timers[0]->function = lean(context, [](const ASValue& self, const NativeArguments& args,
                                               ASValue&) { noteLean("B", self, args); });
    });
    timers[1]->function = lean(ui.context, note);
    // C ends itself at its second call.
    timers[2]->function = lean(ui.context, [](const ASValue& self, const NativeArguments& args,
                                              ASValue&) {
        noteLean("C", self, args);
        static int calls = 0;
        if (++calls == 2) {
            calls = 0;
            cancelTimer(timers[2].get());
        }
    });
    root->advanceFrameListeners(0.04f);
    EXPECT_EQ(gLeanSeen, (Lines{"A none", "C none"}));
    gLeanSeen.clear();
    root->advanceFrameListeners(0.04f);
    Lines second = {"B none", "C none"};
    second.insert(second.end(), 64, "N none");
    EXPECT_EQ(gLeanSeen, second);
    gLeanSeen.clear();
    root->advanceFrameListeners(0.04f);
    second.erase(second.begin() + 1);
    EXPECT_EQ(gLeanSeen, second);
    EXPECT_FALSE(root->hasFrameListener(timers[1].get()));
    EXPECT_FALSE(root->hasFrameListener(timers[2].get()));
    for (RefPtr<ASTimer>& timer : timers) {
        cancelTimer(timer.get());
        timer = nullptr;
    }
    for (RefPtr<ASTimer>& timer : added) {
        cancelTimer(timer.get());
    }
    added.clear();
}

// An object a lean native answers with is let go by the end of the frame's
// run of timers, not held to the next frame.
TEST_F(TimerTest, ALeanNativesAnswerIsLetGoByTheEndOfTheRun) {
    ui.context->isAs3 = 0;
    static ASObject* answer = nullptr;
    RefPtr<ASObject> held(new ASObject(ui.context));
    answer = held.get();
    const int32_t references = held->refCount();
    RefPtr<ASTimer> timer(static_cast<ASTimer*>(timerInstanceMaker(ui.context)));
    timer->function = lean(ui.context, [](const ASValue&, const NativeArguments&, ASValue& result) {
        result.setObject(answer);
    });
    timer->running = 1;
    for (int frame = 0; frame < 2; ++frame) {
        root->advanceFrameListeners(0.04f);
        EXPECT_EQ(held->refCount(), references) << frame;
    }
    cancelTimer(timer.get());
}

// Plain natives given the record, stepped in one run with the timers of a
// second movie between them: each call is in an environment of its own
// timer's movie and is given a fresh record (no answer, no this object, no
// arguments) whatever the call before wrote into its own or left on the
// stack, a call may call into the engine in turn, and a call that turns its
// movie ActionScript 3 sends that movie's next timer down the AS3 road
// (it counts and sends "timer") in the same run.
TEST_F(TimerTest, RecordNativesOfTwoMoviesInOneRunEachGetAFreshCallOfTheirOwn) {
    ui.context->isAs3 = 0;
    static Lines seen;
    static PlayerContext* movies[2] = {};
    static ASObject* made = nullptr;
    static ASValue inner;
    seen.clear();
    movies[0] = ui.context;
    movies[1] = ui.player->createContext();
    ASSERT_NE(movies[1], nullptr);
    RefPtr<ASObject> madeHeld(new ASObject(ui.context));
    made = madeHeld.get();
    static const auto note = [](FunctionCall& call, const char* name) {
        const PlayerContext* movie = call.environment->context();
        const char* which = movie == movies[0] ? " 0" : movie == movies[1] ? " 1" : " ?";
        seen.push_back(std::string(name) + which +
                       (call.result->isUndefined() ? " fresh" : " used") +
                       (call.thisObject != nullptr ? " this" : "") + " " +
                       std::to_string(call.argumentCount) + " " +
                       std::to_string(call.environment->stack.size()));
        // What a constructor does with its record, and an answer.
        call.thisObject = made;
        call.result->setNumber(7);
    };
    inner = native([](FunctionCall& call) {
        seen.push_back("inner " + describe(call.arg(0)));
        call.result->setNumber(8);
    });
    const NativeFunction natives[] = {
        [](FunctionCall& call) { note(call, "A"); },
        [](FunctionCall& call) {
            note(call, "B");
            // Into the engine and back, leaving the call's argument behind.
            ASEnvironment& env = *call.environment;
            env.stack.push_back(num(3));
            call_method(inner, &env, ASValue(), 1, env.stack.size() - 1, "inner");
        },
        [](FunctionCall& call) {
            note(call, "C");
            movies[0]->isAs3 = 1;
        },
        [](FunctionCall& call) { note(call, "D"); },
        [](FunctionCall& call) { note(call, "E"); },
    };
    // Movies 0, 1, 0, 1, 0.
    RefPtr<ASTimer> timers[5];
    for (int i = 0; i < 5; ++i) {
        timers[i] = new ASTimer(movies[i % 2]);
        timers[i]->function = native(natives[i]);
        timers[i]->running = 1;
        root->addFrameListener(timers[i].get(), &ASTimer::advanceRun);
    }
    root->advanceFrameListeners(0.04f);
    EXPECT_EQ(seen, (Lines{"A 0 fresh 0 0", "B 1 fresh 0 0", "inner 3", "C 0 fresh 0 0",
                           "D 1 fresh 0 0", "E 0 fresh 0 0"}));
    EXPECT_EQ(timers[0]->currentCount, 0);
    EXPECT_EQ(timers[4]->currentCount, 1);
    // Back to ActionScript 2: the first timer is on the record road again.
    ui.context->isAs3 = 0;
    seen.clear();
    root->advanceFrameListeners(0.04f);
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(timers[0]->currentCount, 0);
    ui.context->isAs3 = 0;
    for (RefPtr<ASTimer>& timer : timers) {
        root->removeFrameListener(timer.get());
        timer = nullptr;
    }
    inner = ASValue();
}

}  // namespace
}  // namespace swf
