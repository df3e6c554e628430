// A function defined by a script (DefineFunction or DefineFunction2): a
// shared handle on the block of actions that holds its body, the body's
// range, the with-stack in force where it was defined, its parameters and
// registers. Calling it runs the body in the caller's environment with a
// frame of locals of its own.
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/display/character.h"
#include "ui/script/action_buffer.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"

namespace swf {

// Puts "call" in the registries of script and native functions (again
// after a runtime shutdown emptied them). Script functions do it when made.
void registerFunctionCallNatives();

class ASScriptFunction : public ASFunction {
public:
    // DefineFunction2 flags: what the call preloads into registers (from
    // register 1 up, in this order) or leaves out of the locals.
    enum Flags : uint16_t {
        kPreloadThis = 0x01,
        kSuppressThis = 0x02,
        kPreloadArguments = 0x04,
        kSuppressArguments = 0x08,
        kPreloadSuper = 0x10,
        kSuppressSuper = 0x20,
        kPreloadRoot = 0x40,
        kPreloadParent = 0x80,
        kPreloadGlobal = 0x100,
    };
    // Calls nested deeper than this, or past the stack the thread has left
    // (nestingStackRunsLow), are refused with a log line: a script that
    // recurses without end must not exhaust the native stack.
    static constexpr int32_t kMaxCallDepth = 200;

    struct Parameter {
        int32_t reg = 0;  // 0: a local of that name
        SwfString name;
    };

    ASScriptFunction(PlayerContext* context, const ActionBuffer& buffer, int32_t bodyStart,
                     const SwfArray<WithStackEntry>& withStack);

    bool is(int32_t classId) const override { return classId == 7 || ASFunction::is(classId); }
    // The methods every script function answers ("call") come first.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    // Runs the body with the call's arguments as parameters; the value of a
    // Return becomes the call's result.
    void call(FunctionCall& call) override;
    // Whether a call needs its registers alone: a DefineFunction2 body that
    // preloads nothing and keeps neither "this" nor "arguments" (as
    // compilers write most functions).
    bool leanFrame() const {
        constexpr uint16_t kPreloads = kPreloadThis | kPreloadArguments | kPreloadSuper |
                                       kPreloadRoot | kPreloadParent | kPreloadGlobal;
        constexpr uint16_t kSuppressed = kSuppressThis | kSuppressArguments;
        return frameRegisters && (flags & kPreloads) == 0 && (flags & kSuppressed) == kSuppressed;
    }
    // The call of a lean frame on no object, as call() makes it: argument i
    // is env->stack[firstArgument - i]; a Return's value is left in
    // `result`, which is undefined on entry. `name` names the callee in the
    // log line of a call nested too deep. The caller holds the function.
    void callLean(ASEnvironment* env, int32_t argumentCount, int32_t firstArgument, ASValue& result,
                  const char* name);
    void releaseReferences() override {
        withStack.clear();
        ASFunction::releaseReferences();
    }
    void markReferences() override {
        for (WithStackEntry& entry : withStack) {
            markObject(entry.object.get());
        }
        ASFunction::markReferences();
    }
    void clearReferences(int32_t generation) override {
        for (WithStackEntry& entry : withStack) {
            if (isUnreached(entry.object.get(), context(), generation)) {
                entry.object.reset();
            }
        }
        ASFunction::clearReferences(generation);
    }

    ActionBuffer buffer;
    int32_t bodyStart;
    int32_t bodyLength = 0;
    SwfArray<WithStackEntry> withStack;
    bool frameRegisters = false;  // DefineFunction2 bodies
    int32_t registerCount = 0;
    uint16_t flags = 0;
    SwfArray<Parameter> parameters;
    WeakPtr<Character> definingClip;
};

}  // namespace swf
