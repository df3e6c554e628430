#include "ui/script/interval_timer.h"

#include <cmath>
#include <typeinfo>

#include "call_arguments.h"
#include "ui/display/character.h"
#include "ui/display/root.h"
#include "ui/script/host.h"
#include "ui/script/script_budget.h"
#include "ui/script_objects/frame_steps.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

Root* rootOf(ASObject* object) {
    PlayerContext* context = object->context();
    return context ? context->getRoot() : nullptr;
}

// Whether the root may take one more timer (kMaxLiveTimers); the first
// refusal of a root is logged, the later ones would only repeat it.
bool roomForTimer(Root& root, PlayerContext* context) {
    const Root::FrameListener* entries = root.frameListeners();
    int32_t live = 0;
    for (int32_t i = 0, n = root.frameListenerCount(); i < n; ++i) {
        live += entries[i].run == &ASTimer::advanceRun ? 1 : 0;
    }
    if (live < kMaxLiveTimers) {
        return true;
    }
    if (!root.refusedTimers) {
        root.refusedTimers = true;
        logError("%s%s' asked for a timer past the %d a movie may hold: none is made\n",
                 kAbandonedRunLine, scriptMovieName(root.getRootMovie(), context), kMaxLiveTimers);
    }
    return false;
}

}  // namespace

ASTimer::RunEnvironment::~RunEnvironment() {
    ASEnvironment::giveBack(environment);
}

namespace {

// The link of the timers made without a context: it never has one.
PlayerLink gNoContext;

}  // namespace

ASTimer::ASTimer(PlayerContext* context)
    : EventDispatcher(context),
      link_(context != nullptr && context->link() != nullptr ? context->link() : &gNoContext) {}

ASTimer::Plan ASTimer::makePlan() {
    // The tests of the common firing that depend only on the two values
    // and whether there are arguments:
    // an object's class never changes, nor a native function's native, and
    // the values hold what they name, so the answer stands until one of
    // them is written.
    const ASValue& self = thisValue.value();
    const ASValue& callee = function.value();
    ASObject* target = self.getObject();
    ASObject* object = callee.isObject() ? callee.getObject() : nullptr;
    Plan plan = kGeneral;
    native_ = nullptr;
    if ((target == nullptr || !target->is(1)) && object != nullptr && object->is(5) &&
        extraArguments.empty()) {
        const bool withSelf = self.isObject() && target != nullptr;
        // Only the native function classes themselves: a class made from
        // one may call otherwise.
        if (typeid(*object) == typeid(ASLeanFunction)) {
            // A lean function without a native is left to its own call.
            const LeanNative lean = static_cast<ASLeanFunction*>(object)->lean();
            if (lean != nullptr) {
                lean_ = lean;
                plan = withSelf ? kLeanWithSelf : kLean;
                plan_ = plan;
                return plan;
            }
        } else if (typeid(*object) == typeid(ASCppFunction)) {
            native_ = static_cast<ASCppFunction*>(object)->native();
        }
        if (native_ != nullptr) {
            plan = withSelf ? kNativeWithSelf : kNative;
        } else {
            plan = withSelf ? kCallWithSelf : kCall;
        }
    }
    plan_ = plan;
    return plan;
}

namespace {

constexpr NativeArguments kNoArguments{};

// Each call's result starts undefined, as a new value does.
[[gnu::always_inline]] inline void clearResult(ASValue& result) {
    if (result.type() != ASValue::kUndefined || result.flags() != 0) [[unlikely]] {
        result = ASValue();
    }
}

}  // namespace

template <uint8_t kPlan>
[[gnu::always_inline]] inline void ASTimer::stepPlanned(RunEnvironment& run) {
    // The plan stands for the timer running, so its flag is not read. A
    // lean native needs no environment, so none is lent, none is checked
    // after, and no call record is built; its answer is left to the next
    // lean call (each lean native sets its own) and to the run's end.
    // The sum is stored once: a firing's elapsed time restarts at 0.
    const float sum = elapsed + run.seconds;
    if (sum < delay) {
        elapsed = sum;
        return;
    }
    if (link_->liveAs2 != 0) [[likely]] {
        elapsed = 0;
        if constexpr (kPlan == kLean) {
            lean_(thisValue.value(), kNoArguments, run.leanResult);
        } else {
            callNative(run);
        }
        return;
    }
    elapsed = sum;
    fireDue(run);
}

// Inline in the run's loop: a movie may step a thousand timers a frame.
[[gnu::always_inline]] inline void ASTimer::step(RunEnvironment& run) {
    // A native with no this object, lean or given the call record: the
    // common firings, each told by a test of its own so that the lean one
    // pays for no other.
    if (plan_ == kLean) [[likely]] {
        stepPlanned<kLean>(run);
        return;
    }
    if (plan_ == kNative) [[likely]] {
        stepPlanned<kNative>(run);
        return;
    }
    if (!running) {
        return;
    }
    elapsed += run.seconds;
    if (elapsed < delay) {
        return;
    }
    fireDue(run);
}

[[gnu::always_inline]] inline void ASTimer::callNative(RunEnvironment& run) {
    if (run.link.get() != link_) [[unlikely]] {
        lendForRun(run, link_);
    }
    // The call reads the timer's own this value (the timer is held), which
    // no callee writes. A plain native function's call is its native:
    // called straight, it needs no hold of the function, which is not
    // touched again, so a call that drops the timer's function (freeing
    // it) is safe.
    FunctionCall call{&run.result,     nullptr, const_cast<ASValue*>(&thisValue.value()),
                      run.environment, 0,       -1,
                      "timer",         nullptr};
    native_(call);
    if ((run.environment->leftovers() | run.result.type() | run.result.flags()) != 0) [[unlikely]] {
        tidyAfterCall(run);
    }
}

void ASTimer::lendForRun(RunEnvironment& run, PlayerLink* link) {
    ASEnvironment::giveBack(run.environment);
    run.environment = ASEnvironment::lend(link->context);
    run.link = link;
}

void ASTimer::tidyAfterCall(RunEnvironment& run) {
    clearResult(run.result);
    // What the call left behind is cleared as a give-back clears it.
    if (!run.environment->isClean()) {
        ASEnvironment::giveBack(run.environment);
        run.environment = nullptr;
        run.link.reset();
    }
}

void ASTimer::carryFiring() {
    elapsed = 0;
    if (carried_ == 1) {
        return;  // its firing already waits
    }
    carried_ = 1;
    RefPtr<ASTimer> timer(this);
    FrameSteps::carry([timer] {
        timer->carried_ = 0;
        Root* root = rootOf(timer.get());
        if (!timer->running || root == nullptr || !root->hasFrameListener(timer.get())) {
            return;  // cleared meanwhile
        }
        timer->fire();
        timer->carried_ = 2;
    });
}

void ASTimer::fireDue(RunEnvironment& run) {
    if (carried_ != 0 || FrameSteps::spent()) [[unlikely]] {
        if (carried_ == 2) {
            // It fired this frame from the carried runs.
            carried_ = 0;
            elapsed = 0;
            return;
        }
        carryFiring();
        return;
    }
    // The common firing, with nothing of the general one's work to do: no
    // clip as this value, an ActionScript 2 movie, a function object and no
    // arguments to push (the plan tells all but the movie's kind).
    // One test for the planned calls: kUnplanned and kGeneral lie outside
    // kLean .. kCallWithSelf.
    if (static_cast<uint8_t>(plan_ - kLean) > kCallWithSelf - kLean) [[unlikely]] {
        if (plan_ != kUnplanned || makePlan() == kGeneral) {
            fire();
            return;
        }
    }
    const Plan plan = static_cast<Plan>(plan_);
    PlayerContext* context = link_->context;
    if (context == nullptr || context->isAs3) [[unlikely]] {
        fire();
        return;
    }
    elapsed = 0;
    if (plan == kLeanWithSelf) {
        // The this object is held through the call: the native may drop
        // the timer's reference to it.
        RefPtr<ASObject> holdSelf(thisValue.getObject());
        lean_(thisValue.value(), kNoArguments, run.leanResult);
        return;
    }
    if (plan == kLean) {
        lean_(thisValue.value(), kNoArguments, run.leanResult);
        return;
    }
    if (plan == kNative) {
        callNative(run);
        return;
    }
    callWithRecord(run, plan);
}

void ASTimer::callWithRecord(RunEnvironment& run, Plan plan) {
    if (run.link.get() != link_) [[unlikely]] {
        lendForRun(run, link_);
    }
    // The call reads the timer's own this value (the timer is held), which
    // no callee writes.
    ASValue* self = const_cast<ASValue*>(&thisValue.value());
    const uint64_t abandonedBefore = abandonedRunCount();
    if (plan == kNativeWithSelf) {
        RefPtr<ASObject> holdSelf(self->getObject());
        FunctionCall call{&run.result, holdSelf.get(), self,   run.environment, 0,
                          -1,          "timer",        nullptr};
        native_(call);
    } else {
        RefPtr<ASObject> hold(function.getObject());
        RefPtr<ASObject> holdSelf(plan == kCallWithSelf ? self->getObject() : nullptr);
        FunctionCall call{&run.result, holdSelf.get(), self,   run.environment, 0,
                          -1,          "timer",        nullptr};
        hold->call(call);
    }
    tidyAfterCall(run);
    clearIfAbandoned(abandonedBefore);
}

void ASTimer::advance(float seconds) {
    RefPtr<ASObject> keep(this);
    RunEnvironment run;
    run.seconds = seconds;
    step(run);
}

int32_t ASTimer::advanceRun(Root& root, int32_t at, int32_t end, float seconds) {
    RunEnvironment run;
    run.seconds = seconds;
    // The entries stay in place through the pass (a list that grows leaves
    // its old storage with no run steps, so the loop stops there and the
    // pass comes back with the new): the next entry's address does not wait
    // for a reload of the list.
    // One induction, the entry's offset in bytes, for the entry and the end.
    const Root::FrameListener* entries = root.frameListeners();
    constexpr intptr_t kEntry = sizeof(Root::FrameListener);
    const intptr_t first = at * kEntry;
    const intptr_t last = end * kEntry;
    // The timers lie wherever they were made, so the list's order gives the
    // hardware nothing to fetch ahead: the fields a timer's step reads are
    // asked for a few entries before its turn (the last entry's near the
    // end). The entry ahead may hold another kind of listener, so its
    // address is only added to, as a number: a prefetch reads nothing.
    constexpr intptr_t kAhead = 8 * kEntry;
    intptr_t offset = first;
    for (; offset < last; offset += kEntry) {
        const Root::FrameListener& entry = *reinterpret_cast<const Root::FrameListener*>(
            reinterpret_cast<const char*>(entries) + offset);
        if (entry.run != &ASTimer::advanceRun) {
            break;
        }
        ASTimer* timer = static_cast<ASTimer*>(entry.object.get());
        const intptr_t ahead = offset + kAhead < last ? offset + kAhead : last - kEntry;
        const Root::FrameListener& aheadEntry = *reinterpret_cast<const Root::FrameListener*>(
            reinterpret_cast<const char*>(entries) + ahead);
        const uintptr_t aheadObject = reinterpret_cast<uintptr_t>(aheadEntry.object.get());
        const uintptr_t hotOffset =
            reinterpret_cast<uintptr_t>(&timer->elapsed) - reinterpret_cast<uintptr_t>(timer);
        __builtin_prefetch(reinterpret_cast<const void*>(aheadObject + hotOffset));
        // The list's reference keeps the timer through its step: during a
        // pass a listener taken off is only marked.
        timer->step(run);
    }
    return static_cast<int32_t>((offset - first) / kEntry);
}

void ASTimer::clearIfAbandoned(uint64_t abandonedBefore) {
    if (abandonedRunCount() == abandonedBefore) [[likely]] {
        return;
    }
    // Its run passed its budget: it would pass it again at every firing, a
    // budget's time a frame for as long as the movie lives.
    // The first timer a movie loses so is named; the abandoned runs' own
    // lines count the rest.
    RefPtr<ASObject> keep(this);
    Root* root = rootOf(this);
    if (root != nullptr && root->hasFrameListener(this)) {
        if (!root->clearedTimers) {
            root->clearedTimers = true;
            ASObject* self = thisValue.getObject();
            Character* clip =
                self != nullptr && self->is(1) ? static_cast<Character*>(self) : nullptr;
            logError("%s%s' ran past its budget in a timer: the timer is cleared\n",
                     kAbandonedRunLine, scriptMovieName(clip, context()));
        }
        cancelTimer(this);
    }
}

void ASTimer::fire() {
    const uint64_t abandonedBefore = abandonedRunCount();
    fireOnce();
    clearIfAbandoned(abandonedBefore);
}

void ASTimer::fireOnce() {
    RefPtr<ASObject> keep(this);
    ASObject* target = thisValue.getObject();
    if (target != nullptr && target->is(1)) {
        Character* clip = static_cast<Character*>(target);
        if (clip->depth() == 0) {
            const bool liveParent = clip->parent() != nullptr;
            if (liveParent || clip->id() != -1) {
                cancelTimer(this);
                return;
            }
        }
    }
    elapsed = 0;
    PlayerContext* context = this->context();
    if (context == nullptr) {
        return;
    }
    if (context->isAs3) {
        ++currentCount;
        deliverEvent(reuseTimerEvent(context, SwfString("timer")));
        if (repeatCount > 0 && currentCount >= repeatCount) {
            deliverEvent(reuseTimerEvent(context, SwfString("timerComplete")));
            cancelTimer(this);
        }
    }
    if (function.isNull() || function.isUndefined()) {
        return;
    }
    LentEnvironment lent(context);
    ASEnvironment& environment = *lent;
    // Arguments go on the stack last first: argument 0 ends on top.
    for (int32_t i = extraArguments.size() - 1; i >= 0; --i) {
        environment.stack.push_back(extraArguments[i]);
    }
    const int32_t count = extraArguments.size();
    ASObject* callee = function.getObject();
    if (function.type() == ASValue::kObject && callee != nullptr && callee->is(5)) {
        // What call_method does for a function object, holding the function
        // and the this object rather than copying both values: the call may
        // cancel or change the timer. The call reads the timer's own this
        // value (the timer is held), which no callee writes.
        RefPtr<ASObject> hold(callee);
        ASObject* self = thisValue.isObject() ? thisValue.getObject() : nullptr;
        RefPtr<ASObject> holdSelf(self);
        ASValue result;
        FunctionCall call{&result,      self,   const_cast<ASValue*>(&thisValue.value()),
                          &environment, count,  environment.stack.size() - 1,
                          "timer",      nullptr};
        hold->call(call);
    } else {
        // Copies: the call may cancel or change the timer.
        const ASValue method = function;
        const ASValue self = thisValue;
        call_method(method, &environment, self, count, environment.stack.size() - 1, "timer");
    }
}

ASTimer::~ASTimer() = default;

ASTimer* makeIntervalTimer(const ASValue& thisValue, const ASValue& function, FunctionCall& call,
                           int32_t firstExtra, double intervalMs) {
    PlayerContext* context = call.environment->context();
    Root* root = context ? context->getRoot() : nullptr;
    if (root == nullptr || !roomForTimer(*root, context)) {
        return nullptr;
    }
    RefPtr<ASTimer> timer(new ASTimer(context));
    timer->running = 1;
    timer->delay = static_cast<float>(intervalMs / 1000.0);
    timer->thisValue = thisValue;
    if (thisValue.isUndefined()) {
        timer->thisValue.setObject(nullptr);
    }
    timer->function = function;
    for (int32_t i = firstExtra; i < call.argumentCount; ++i) {
        timer->extraArguments.push_back(call.arg(i));
    }
    root->addFrameListener(timer.get(), &ASTimer::advanceRun);
    return timer.get();  // the frame list holds it
}

void cancelTimer(ASTimer* timer) {
    if (timer == nullptr) {
        return;
    }
    if (Root* root = rootOf(timer)) {
        root->removeFrameListener(timer);
    }
}

namespace {

enum TimerMember { kTimerCurrentCount, kTimerDelay, kTimerRepeatCount, kTimerRunning, kTimerOther };

TimerMember timerMember(const SwfString& name) {
    static const char* const kNames[] = {"currentCount", "delay", "repeatCount", "running"};
    for (int32_t i = 0; i < 4; ++i) {
        if (swfStricmp(name.c_str(), kNames[i]) == 0) {
            return static_cast<TimerMember>(i);
        }
    }
    return kTimerOther;
}

ASTimer* timerOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return (self != nullptr && self->is(42)) ? static_cast<ASTimer*>(self) : nullptr;
}

}  // namespace

bool ASTimer::getMemberByName(const SwfString& name, ASValue& out) {
    switch (timerMember(name)) {
        case kTimerCurrentCount:
            out.setNumber(currentCount);
            return true;
        case kTimerDelay:
            // Whole milliseconds: a delay set to 250.7 reads 250.
            out.setNumber(std::trunc(delay * 1000.0f));
            return true;
        case kTimerRepeatCount:
            out.setNumber(repeatCount);
            return true;
        case kTimerRunning:
            out.setBool(running != 0);
            return true;
        case kTimerOther:
            break;
    }
    return EventDispatcher::getMemberByName(name, out);
}

bool ASTimer::setMemberByName(const SwfString& name, const ASValue& value) {
    switch (timerMember(name)) {
        case kTimerDelay:
            delay = static_cast<float>(value.toNumber() / 1000.0);
            return true;
        case kTimerRepeatCount:
            repeatCount = value.toInt();
            return true;
        default:
            break;
    }
    return EventDispatcher::setMemberByName(name, value);
}

ASObject* timerInstanceMaker(PlayerContext* context) {
    ASTimer* timer = new ASTimer(context);
    timer->thisValue.setObject(nullptr);
    timer->function.setObject(nullptr);
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"start", timerStart}, {"stop", timerStop}, {"reset", timerReset}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        timer->addBuiltinMember(method.name, ASValue::object(function.get()));
    }
    // Past the bound the timer is made but never joins the frame list: it
    // does not fire.
    Root* root = context ? context->getRoot() : nullptr;
    if (root != nullptr && roomForTimer(*root, context)) {
        root->addFrameListener(timer, &ASTimer::advanceRun);
    }
    return timer;
}

void timerConstructor(FunctionCall& call) {
    ASTimer* timer = timerOf(call);
    if (timer == nullptr) {
        return;
    }
    const int32_t count = argumentCount(call);
    timer->delay = count >= 1 ? static_cast<float>(call.arg(0).toNumber() / 1000.0) : 0;
    timer->repeatCount = count >= 2 ? call.arg(1).toInt() : 0;
    timer->currentCount = 0;
}

void timerStart(FunctionCall& call) {
    if (ASTimer* timer = timerOf(call)) {
        timer->running = 1;
    }
}

void timerStop(FunctionCall& call) {
    if (ASTimer* timer = timerOf(call)) {
        timer->running = 0;
    }
}

void timerReset(FunctionCall& call) {
    ASTimer* timer = timerOf(call);
    if (timer == nullptr) {
        return;
    }
    timer->elapsed = 0;
    timer->currentCount = 0;
    timer->running = 0;
    if (Root* root = rootOf(timer)) {
        RefPtr<ASObject> keep(timer);
        root->removeFrameListener(timer);
        root->addFrameListener(timer, &ASTimer::advanceRun);
    }
}

}  // namespace swf
