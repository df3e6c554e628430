// Timers: the object setInterval and the AS3 class "Timer" make. It sits on
// its movie's frame list and, once its period has elapsed, sends the
// "timer" events of AS3 movies and calls its function with its this value
// and the extra arguments it kept.
#pragma once

#include <cstdint>

#include "ui/display/event_dispatcher.h"
#include "ui/script/containers.h"
#include "ui/script/function_call.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class ASEnvironment;
class Root;

// A value a timer's firing plans on (its function and its this value):
// read as an ASValue, while every write goes through here and drops the
// timer's plan, so that a firing checks what the value is only after it
// changed rather than at every period.
class TimerValue {
public:
    explicit TimerValue(uint8_t& plan) : plan_(&plan) {}
    TimerValue(const TimerValue&) = delete;
    TimerValue& operator=(const TimerValue& other) { return *this = other.value_; }
    TimerValue& operator=(const ASValue& value) {
        value_ = value;
        *plan_ = 0;
        return *this;
    }
    TimerValue& operator=(ASValue&& value) {
        value_ = static_cast<ASValue&&>(value);
        *plan_ = 0;
        return *this;
    }
    operator const ASValue&() const { return value_; }
    const ASValue& value() const { return value_; }
    ASValue::Type type() const { return value_.type(); }
    bool isUndefined() const { return value_.isUndefined(); }
    bool isNull() const { return value_.isNull(); }
    bool isObject() const { return value_.isObject(); }
    ASObject* getObject() const { return value_.getObject(); }
    void setUndefined() { edit().setUndefined(); }
    void setObject(ASObject* object) { edit().setObject(object); }
    // The value to change in place; the plan is dropped first (and the
    // next firing makes it again from whatever the value then is).
    ASValue& edit() {
        *plan_ = 0;
        return value_;
    }

private:
    ASValue value_;
    uint8_t* plan_;
};

// A timer's running flag: read as a byte, while every write drops the
// timer's plan, which counts on the timer running.
class TimerFlag {
public:
    explicit TimerFlag(uint8_t& plan) : plan_(&plan) {}
    TimerFlag(const TimerFlag&) = delete;
    TimerFlag& operator=(const TimerFlag&) = delete;
    TimerFlag& operator=(uint8_t value) {
        value_ = value;
        *plan_ = 0;
        return *this;
    }
    operator uint8_t() const { return value_; }

private:
    uint8_t value_ = 0;
    uint8_t* plan_;
};

// The extra arguments a timer passes: an array whose writes that change its
// length (push_back, clear) drop the timer's plan, which counts on there
// being none. Elements may be changed in place.
class TimerArguments {
public:
    explicit TimerArguments(uint8_t& plan) : plan_(&plan) {}
    TimerArguments(const TimerArguments&) = delete;
    TimerArguments& operator=(const TimerArguments&) = delete;
    void push_back(const ASValue& value) {
        values_.push_back(value);
        *plan_ = 0;
    }
    void clear() {
        values_.clear();
        *plan_ = 0;
    }
    int32_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    ASValue& operator[](int32_t i) { return values_[i]; }
    const ASValue& operator[](int32_t i) const { return values_[i]; }
    ASValue* begin() { return values_.begin(); }
    ASValue* end() { return values_.end(); }
    const ASValue* begin() const { return values_.begin(); }
    const ASValue* end() const { return values_.end(); }

private:
    SwfArray<ASValue> values_;
    uint8_t* plan_;
};

// Class tests 42 (timer) and 57 (event dispatcher).
class ASTimer : public EventDispatcher {
public:
    explicit ASTimer(PlayerContext* context);
    ~ASTimer() override;
    bool is(int32_t classId) const override {
        return classId == 42 || EventDispatcher::is(classId);
    }
    // "currentCount", "delay" (whole milliseconds), "repeatCount" and
    // "running" (any case) answer from the fields before the ordinary
    // members; "delay" and "repeatCount" are also written to them.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;
    // The frame step: time accumulates while running; a due timer whose
    // this value is a clip taken off its display list leaves the frame list
    // without firing; otherwise the elapsed time restarts at 0 (the excess
    // is dropped, so a timer fires at most once per frame) and the function
    // is called in a fresh environment of the timer's context. In an AS3
    // movie each firing first counts and sends "timer", and the firing that
    // reaches a repeat count above 0 sends "timerComplete" and leaves the
    // frame list.
    void advance(float seconds) override;
    // The frame list's run step for timers (Root::FrameRunStep): each timer
    // of the run advances as above, and the firings that call a function
    // object with no arguments share one environment while each call leaves
    // it clean.
    static int32_t advanceRun(Root& root, int32_t at, int32_t end, float seconds);
    // Closing the context: the values the timer holds go too, so that a
    // timer and the objects that hold it (its this value keeping its id, a
    // common script idiom) free each other.
    void releaseReferences() override {
        extraArguments.clear();
        function.setUndefined();
        thisValue.setUndefined();
        EventDispatcher::releaseReferences();
    }
    void markReferences() override {
        markValue(thisValue);
        markValue(function);
        for (const ASValue& v : extraArguments) {
            markValue(v);
        }
        EventDispatcher::markReferences();
    }
    void clearReferences(int32_t generation) override {
        clearIfUnreached(thisValue.edit(), context(), generation);
        clearIfUnreached(function.edit(), context(), generation);
        for (ASValue& v : extraArguments) {
            clearIfUnreached(v, context(), generation);
        }
        EventDispatcher::clearReferences(generation);
    }

private:
    // What every frame's step reads comes first, together in one cache line
    // for the common firing: a movie may run a thousand timers.
    // The link to the context the object holds from its making to its end
    // (context() reads it), kept here too so that a firing finds its
    // context beside the fields it reads rather than a cache line away; a
    // timer made without a context has a shared link to none.
    PlayerLink* const link_;
    // The native the plan calls straight: a lean one (kLean, kLeanWithSelf)
    // or one given the call record (kNative, kNativeWithSelf).
    union {
        LeanNative lean_;
        NativeFunction native_ = nullptr;
    };
    // What the function and the this value make of a firing, worked out at
    // the first firing after either was written (TimerValue drops it, and
    // so do TimerArguments and TimerFlag: a plan is made only while the
    // timer runs, and stands for that too):
    // kUnplanned, a call of a function object with or without a this
    // object (the native of a lean or plain native function kept above, to
    // be called straight), or the general road (fire) for anything else: a
    // clip as this value, no function object, extra arguments.
    enum Plan : uint8_t {
        kUnplanned = 0,
        kLean,
        kLeanWithSelf,
        kNative,
        kNativeWithSelf,
        kCall,
        kCallWithSelf,
        kGeneral,
    };
    uint8_t plan_ = kUnplanned;

public:
    float delay = 0;  // seconds
    float elapsed = 0;
    TimerFlag running{plan_};
    TimerArguments extraArguments{plan_};
    int32_t repeatCount = 0;
    int32_t currentCount = 0;
    TimerValue thisValue{plan_};
    TimerValue function{plan_};

private:
    // The environment a run of firings shares: lent at the first that needs
    // one, for its context, and given back when a call leaves anything in it
    // or the run ends; the result value the run's calls given the record
    // write, left undefined after each; and the one its lean natives write,
    // where an answer waits for the next lean call or the run's end.
    struct RunEnvironment {
        ASEnvironment* environment = nullptr;
        // The link of the context the environment was lent for, held so
        // that no other context's link takes its address during the run;
        // null while there is no environment to share. A timer's own link
        // equal to it, with its context live (the firing has tested that),
        // tells in one comparison that the firing may take the environment.
        RefPtr<PlayerLink> link;
        ASValue result;
        ASValue leanResult;
        // The frame's step, read from here at each use: a call between
        // leaves no register holding it.
        float seconds = 0;
        RunEnvironment() = default;
        RunEnvironment(const RunEnvironment&) = delete;
        RunEnvironment& operator=(const RunEnvironment&) = delete;
        ~RunEnvironment();
    };
    // 1 while a firing waits among the runs a frame carried (the timer's
    // next turns pass until it ran), 2 once it ran from there, so that its
    // own turn in that frame passes.
    uint8_t carried_ = 0;
    // Hands a due firing to the next frame: this one's steps are spent.
    void carryFiring();
    // The frame step of one timer, which its caller holds.
    void step(RunEnvironment& run);
    // The step of a timer planned kLean or kNative.
    template <uint8_t kPlan>
    void stepPlanned(RunEnvironment& run);
    // The rest of a due timer's step, out of the run's loop so that the
    // loop keeps its registers for the lean firing.
    [[gnu::noinline]] void fireDue(RunEnvironment& run);
    // A due firing's call of a planned function given the call record, in
    // an environment of the run and left clean.
    void callWithRecord(RunEnvironment& run, Plan plan);
    // The same for a plain native with no this object, the common firing
    // of a native given the record, inline in the run's loop.
    void callNative(RunEnvironment& run);
    // The run's environment made the timer's context's: the one it had
    // given back, a new one lent.
    [[gnu::noinline]] static void lendForRun(RunEnvironment& run, PlayerLink* link);
    // After a call given the record: the result made undefined again, and
    // an environment the call left anything in given back (the next
    // firing is lent another).
    [[gnu::noinline]] static void tidyAfterCall(RunEnvironment& run);
    // Works out plan_ from the function and this value as they are now.
    [[gnu::noinline]] Plan makePlan();
    // A due firing by the general road: a clip as this value, the events
    // of an ActionScript 3 movie, arguments or a callee of another kind.
    [[gnu::noinline]] void fire();
    void fireOnce();
    // Takes the timer off the frame list, with a line, when a run was
    // abandoned since `abandonedBefore` (abandonedRunCount).
    void clearIfAbandoned(uint64_t abandonedBefore);
};

// A running timer of the call's context: the function with its this value,
// the call's arguments from `firstExtra` on as its arguments, a period of
// `intervalMs` / 1000 seconds; it joins its root's frame list. Null when the
// context or its root is gone.
ASTimer* makeIntervalTimer(const ASValue& thisValue, const ASValue& function, FunctionCall& call,
                           int32_t firstExtra, double intervalMs);
// Takes the timer off its root's frame list; it stops firing.
void cancelTimer(ASTimer* timer);

// The AS3 class "Timer": the instance maker (a stopped timer on its root's
// frame list), the constructor function (delay in milliseconds, [repeat
// count]) and the methods "start", "stop" and "reset" (back to count 0,
// stopped, and on the frame list again).
ASObject* timerInstanceMaker(PlayerContext* context);
void timerConstructor(FunctionCall& call);
void timerStart(FunctionCall& call);
void timerStop(FunctionCall& call);
void timerReset(FunctionCall& call);

}  // namespace swf
