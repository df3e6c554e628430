/*
 * Runs the body of a function defined by a script. A call notes how long the environment's arrays
 * of locals and registers are, adds a frame on top, fills it from the flags and the parameters,
 * hands the body to the interpreter and cuts both arrays back to the noted lengths. Nested calls
 * in one environment therefore stack up and come off in reverse order. One depth counter, shared
 * by all script functions, limits the nesting.
 */
#include "ui/script/script_function.h"

#include "ui/script/action_interpreter.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

int32_t gCallDepth = 0;

// The "arguments" object: an array of the call's arguments when the movie
// has the Array class, else a plain object with the same members.
ASValue makeArguments(FunctionCall& call) {
    ASEnvironment* env = call.environment;
    PlayerContext* context = env->context();
    ASValue made;
    ASValue arrayClass;
    if (context != nullptr && context->globalObject() != nullptr) {
        context->globalObject()->getMember(-1, "Array", arrayClass);
    }
    if (ASObject* constructor = arrayClass.getObject(); constructor && constructor->is(6)) {
        // The Array class is called with no arguments; the elements are stored one by one below,
        // by the same loop that fills the plain object.
        ASValue nothing;
        nothing.setObject(nullptr);
        FunctionCall make{&made,   nullptr, &nothing, env, 0, env->stack.size() - 1,
                          "Array", nullptr};
        constructor->call(make);
    }
    RefPtr<ASObject> object(made.getObject());
    if (!object) {
        object = new ASObject(context);
        object->setMember(-1, "length", ASValue::number(call.argumentCount));
        made.setObject(object.get());
    }
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        const ASValue value = call.arg(i);
        object->setMemberByKey(ASValue::number(i), value);
    }
    return made;
}

}  // namespace

// The length of the body is not a parameter here: whoever creates the function sets bodyLength
// afterwards, as installClipEvent does.
ASScriptFunction::ASScriptFunction(PlayerContext* context, const ActionBuffer& buffer,
                                   int32_t bodyStart, const SwfArray<WithStackEntry>& withStack)
    : ASFunction(context), buffer(buffer), bodyStart(bodyStart), withStack(withStack) {}

void ASScriptFunction::call(FunctionCall& call) {
    ASEnvironment* env = call.environment;
    if (env == nullptr) {
        return;
    }
    // A refused call returns before anything is pushed and leaves call.result as the caller set
    // it.
    if (gCallDepth >= kMaxCallDepth) {
        logError("error: calls nested deeper than %d, '%s' is not called\n", kMaxCallDepth,
                 call.memberName ? call.memberName : "");
        return;
    }
    // The body may drop the last other reference to this function, for example by overwriting the
    // variable that holds it, while the interpreter is still reading its buffer.
    RefPtr<ASObject> keep(this);
    ++gCallDepth;
    const int32_t localMark = env->localFrames.size();
    const int32_t registerMark = env->localRegisters.size();

    ASValue thisValue;
    if (call.thisValue != nullptr) {
        thisValue = *call.thisValue;
    }
    // The call's frame of locals starts at a barrier (an entry without a
    // name, made in place).
    env->localFrames.resize(localMark + 1);
    if (!(flags & kSuppressThis)) {
        static const SwfString kThis("this");
        env->addLocal(kThis, thisValue);
    }
    if (frameRegisters) {
        env->localRegisters.resize(registerMark + registerCount);
    }
    // Register n of this call is the element n places from the end.
    const auto reg = [&](int32_t n) -> ASValue* {
        // With registerMark 10 and registerCount 4 the array has 14 elements: register 0 is
        // element 13, register 1 is element 12 and register 3 is element 10. Register 4 gives
        // null, so a call can't reach into its caller's registers.
        const int32_t index = env->localRegisters.size() - 1 - n;
        return frameRegisters && n < registerCount && index >= registerMark
                   ? &env->localRegisters[index]
                   : nullptr;
    };
    if (frameRegisters) {
        // Preloaded values take registers from 1 upwards in the fixed order below, and a flag that
        // is not set uses no number: with only kPreloadThis and kPreloadRoot set, this is in
        // register 1 and the root in register 2. Reordering the blocks would move values away from
        // where the body expects them.
        int32_t next = 1;
        const auto preload = [&](const ASValue& value) {
            if (ASValue* slot = reg(next++)) {
                *slot = value;
            }
        };
        Character* target = env->getTarget();
        if (flags & kPreloadThis) {
            preload(thisValue);
        }
        if (flags & kPreloadArguments) {
            preload(makeArguments(call));
        }
        if (flags & kPreloadSuper) {
            preload(env->getVariableRaw("super", nullptr));
        }
        if (flags & kPreloadRoot) {
            preload(ASValue::object(rootCharacter(target)));
        }
        if (flags & kPreloadParent) {
            Character* parent = target ? target->parent() : nullptr;
            // A missing parent still takes up its register, so that the global object after it
            // keeps its number.
            ASValue v;
            if (parent) {
                v.setObject(parent);
            }
            preload(v);
        }
        if (flags & kPreloadGlobal) {
            PlayerContext* context = env->context();
            preload(ASValue::object(context ? context->globalObject() : nullptr));
        }
    }
    // A function without frame registers gets the named arguments object whatever its flags say;
    // one with registers gets it only when it is neither suppressed nor preloaded.
    if (!frameRegisters || !(flags & (kSuppressArguments | kPreloadArguments))) {
        env->addLocal("arguments", makeArguments(call));
    }
    // Parameters without an argument are set to a default ASValue. Surplus arguments get no name
    // or register of their own and are reached through the arguments object. This runs after the
    // preloads, so a parameter given the same register replaces the preloaded value.
    for (int32_t i = 0; i < parameters.size(); ++i) {
        ASValue value;
        if (i < call.argumentCount) {
            value = call.arg(i);
        }
        const Parameter& p = parameters[i];
        if (p.reg != 0 && frameRegisters) {
            if (ASValue* slot = reg(p.reg)) {
                *slot = value;
            }
        } else {
            env->setLocal(p.name, value);
        }
    }

    ASValue result;
    ActionInterpreter::execute(
        buffer, env, bodyStart, bodyLength, &result, withStack,
        frameRegisters ? ActionInterpreter::kFrameRegisters : ActionInterpreter::kGlobalRegisters);
    // Undoes the three changes made at the start of the call. A return added anywhere between them
    // would have to cut back both arrays and lower the depth as well, or later calls would start
    // from the wrong marks.
    env->localFrames.resize(localMark);
    env->localRegisters.resize(registerMark);
    --gCallDepth;
    if (call.result) {
        *call.result = result;
    }
}

}  // namespace swf
