/*
 * Calls a script function repeatedly from the frame steps of a movie's root. Creating a timer puts
 * it on the root's frame list, which owns it, and cancelling takes it off again. Each step adds
 * its time until the delay is reached, then the function runs with the stored this value and
 * arguments.
 */
#include "ui/script/interval_timer.h"

#include "ui/display/character.h"
#include "ui/display/root.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

Root* rootOf(ASObject* object) {
    PlayerContext* context = object->context();
    return context ? context->getRoot() : nullptr;
}

}  // namespace

void ASTimer::advance(float seconds) {
    if (!running) {
        return;
    }
    elapsed += seconds;
    if (elapsed < delay) {
        return;
    }
    // Cancelling, here or from the called function, may drop the frame list's reference while this
    // method is still running.
    RefPtr<ASObject> keep(this);
    ASObject* target = thisValue.getObject();
    if (target != nullptr && target->is(1)) {
        Character* clip = static_cast<Character*>(target);
        // A timer bound to a clip at depth 0 cancels itself if the clip has a parent or an id
        // other than -1. A clip at depth 0 with neither keeps its timer.
        if (clip->depth() == 0) {
            const bool liveParent = clip->parent() != nullptr;
            if (liveParent || clip->id() != -1) {
                cancelTimer(this);
                return;
            }
        }
    }
    // The excess is dropped, so a step makes at most one call: with a delay of 0.1, steps of 0.04
    // fire at the third (0.12) and counting restarts from 0.
    elapsed = 0;
    if (function.isNull() || function.isUndefined()) {
        return;
    }
    PlayerContext* context = this->context();
    if (context == nullptr) {
        return;
    }
    ASEnvironment environment(context);
    // Arguments go on the stack last first: argument 0 ends on top.
    for (int32_t i = extraArguments.size() - 1; i >= 0; --i) {
        environment.stack.push_back(extraArguments[i]);
    }
    // Copies: the call may cancel or change the timer.
    const ASValue callee = function;
    const ASValue self = thisValue;
    call_method(callee, &environment, self, extraArguments.size(), environment.stack.size() - 1,
                "timer");
}

ASTimer* makeIntervalTimer(const ASValue& thisValue, const ASValue& function, FunctionCall& call,
                           int32_t firstExtra, double intervalMs) {
    PlayerContext* context = call.environment->context();
    Root* root = context ? context->getRoot() : nullptr;
    if (root == nullptr) {
        return nullptr;
    }
    RefPtr<ASTimer> timer(new ASTimer(context));
    timer->running = 1;
    timer->delay = static_cast<float>(intervalMs / 1000.0);
    timer->thisValue = thisValue;
    // An undefined this becomes a null object, so advance finds no target and skips its clip test.
    if (thisValue.isUndefined()) {
        timer->thisValue.setObject(nullptr);
    }
    timer->function = function;
    for (int32_t i = firstExtra; i < call.argumentCount; ++i) {
        timer->extraArguments.push_back(call.arg(i));
    }
    root->addFrameListener(timer.get());
    return timer.get();  // the frame list holds it
}

// Leaves the timer's own fields as they are; what stops it is that the root no longer steps it.
void cancelTimer(ASTimer* timer) {
    if (timer == nullptr) {
        return;
    }
    if (Root* root = rootOf(timer)) {
        root->removeFrameListener(timer);
    }
}

}  // namespace swf
