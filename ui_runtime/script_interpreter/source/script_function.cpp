#include "ui/script/script_function.h"

#include <utility>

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

// The call's "this": the object called on, a plain value a method was
// called on, else the environment's target (or null).
ASValue thisOf(const FunctionCall& call, ASEnvironment* env) {
    if (call.thisObject != nullptr) {
        return call.thisValue != nullptr ? *call.thisValue : ASValue::object(call.thisObject);
    }
    if (call.thisValue != nullptr && !call.thisValue->isUndefined() && !call.thisValue->isNull()) {
        // A method called on a plain value (a string, a number) keeps it.
        return *call.thisValue;
    }
    return ASValue::object(env->getTarget());
}

}  // namespace

ASScriptFunction::ASScriptFunction(PlayerContext* context, const ActionBuffer& buffer,
                                   int32_t bodyStart, const SwfArray<WithStackEntry>& withStack)
    : ASFunction(context), buffer(buffer), bodyStart(bodyStart), withStack(withStack) {
    registerFunctionCallNatives();
}

bool ASScriptFunction::getMemberByName(const SwfString& name, ASValue& out) {
    if (findBuiltinMethod(kRegistryScriptFunction, name, &out)) {
        return true;
    }
    return ASFunction::getMemberByName(name, out);
}

namespace {

// The clip a function was defined on, held for the call while it lives. A
// function defined on a clip still placed (or on a movie's root) runs in
// that clip's environment, with the clip as its target; one whose clip was
// taken off its list runs where it was called. Most calls are made where
// the clip already is the target: `clip` then keeps it alive and nothing
// changes hands.
class DefiningClip {
public:
    [[gnu::always_inline]] DefiningClip(Character* clip, ASEnvironment*& env) : clip_(clip) {
        Character* const target = clip_.get();
        if (target &&
            (target->depth() != 0 || (target->parent() == nullptr && target->id() == -1))) {
            if (ASEnvironment* own = target->getEnvironment()) {
                env = own;
                switched_ = own;
                if (own->getTarget() != target) {
                    previous_ = own->getTarget();
                    own->setTarget(target);
                    changed_ = true;
                }
            }
        }
    }
    DefiningClip(const DefiningClip&) = delete;
    DefiningClip& operator=(const DefiningClip&) = delete;
    // Gives the environment it switched to its target back.
    [[gnu::always_inline]] void restore() {
        Character* const restored = changed_ ? previous_.get() : clip_.get();
        if (switched_ != nullptr && switched_->getTarget() != restored) {
            switched_->setTarget(restored);
        }
    }

private:
    RefPtr<Character> clip_;
    RefPtr<Character> previous_;
    ASEnvironment* switched_ = nullptr;
    bool changed_ = false;
};

// Back to the marks: a body leaves its frames above them.
template <class Array>
[[gnu::always_inline]] inline void restoreTo(Array& array, int32_t mark) {
    if (array.size() >= mark) {
        array.truncate(mark);
    } else {
        array.resize(mark);
    }
}

// A body that left values on the stack (or took some) leaves it as found.
[[gnu::always_inline]] inline void restoreStack(SwfArray<ASValue>& stack, int32_t mark) {
    if (stack.size() > mark) {
        stack.truncate(mark);
    } else {
        while (stack.size() < mark) {
            stack.push_back(ASValue());
        }
    }
}

}  // namespace

void ASScriptFunction::callLean(ASEnvironment* env, int32_t argumentCount, int32_t firstArgument,
                                ASValue& result, const char* name) {
    if (gCallDepth >= kMaxCallDepth || nestingStackRunsLow()) {
        deferNestingRefusal(NestingRefusal::kCalls, gCallDepth, 0, name);
        return;
    }
    // The arguments stay on the caller's stack, whichever environment runs.
    ASEnvironment* const caller = env;
    DefiningClip clip(definingClip.get(), env);
    ++gCallDepth;
    const NestingLevel level;
    const int32_t stackMark = env->stack.size();
    const int32_t localMark = env->localFrames.size();
    const int32_t registerMark = env->localRegisters.size();
    // The call's frame of locals starts at a barrier (an entry without a
    // name, made in place); register r of this call is the entry r places
    // below the last one: registers 0 .. registerCount, made in place too.
    env->localFrames.appendDefaults(1);
    const int32_t registerSlots = registerCount + 1;
    ASValue* registers = nullptr;
    if (registerSlots > 0 && env->localRegisters.reserveMore(registerSlots)) {
        registers = env->localRegisters.end();
        for (int32_t i = 0; i < registerSlots; ++i) {
            new (registers + i) ASValue();
        }
        env->localRegisters.adoptConstructed(registerSlots);
    } else {
        env->localRegisters.appendDefaults(registerSlots);
        if (env->localRegisters.size() == registerMark + registerSlots) {
            registers = env->localRegisters.data() + registerMark;
        }
    }
    // Nothing below runs code or touches the caller's stack: its storage
    // stays where it is while the parameters take their values.
    const int32_t declared = argumentCount < parameters.size() ? argumentCount : parameters.size();
    const ASValue* const arguments = declared > 0 ? caller->stack.data() + firstArgument : nullptr;
    const Parameter* const declaredParameters = parameters.data();
    const int32_t lastRegister = registerCount;
    for (int32_t i = 0; i < declared; ++i) {
        const Parameter& p = declaredParameters[i];
        const ASValue& value = arguments[-i];
        if (p.reg == 0) {
            env->addLocal(p.name, value);
        } else if (registers != nullptr && p.reg > 0 && p.reg <= lastRegister) {
            registers[lastRegister - p.reg] = value;
        }
    }
    ActionInterpreter::execute(buffer, env, bodyStart, bodyLength, &result, withStack,
                               ActionInterpreter::kFrameRegisters);
    restoreStack(env->stack, stackMark);
    restoreTo(env->localFrames, localMark);
    restoreTo(env->localRegisters, registerMark);
    clip.restore();
    --gCallDepth;
}

void ASScriptFunction::call(FunctionCall& call) {
    ASEnvironment* env = call.environment;
    if (env == nullptr) {
        return;
    }
    if (gCallDepth >= kMaxCallDepth || nestingStackRunsLow()) {
        deferNestingRefusal(NestingRefusal::kCalls, gCallDepth, 0, call.memberName);
        return;
    }
    // A frame of registers alone called on nothing runs without the steps
    // below that read this, arguments or the preloads.
    if (call.thisObject == nullptr && leanFrame()) {
        RefPtr<ASObject> keep(this);
        ASValue result;
        callLean(env, call.argumentCount, call.firstArgument, result, call.memberName);
        if (call.result) {
            *call.result = std::move(result);
        }
        return;
    }
    RefPtr<ASObject> keep(this);
    // A method of a display object runs in that object's environment.
    if (call.thisObject != nullptr && call.thisObject->is(1)) {
        if (ASEnvironment* own = static_cast<Character*>(call.thisObject)->getEnvironment()) {
            env = own;
        }
    }
    // A function that neither keeps nor preloads "this" never reads it.
    ASValue thisValue;
    if (!frameRegisters || (flags & kPreloadThis) != 0 || (flags & kSuppressThis) == 0) {
        thisValue = thisOf(call, env);
    }
    DefiningClip clip(definingClip.get(), env);
    ++gCallDepth;
    const NestingLevel level;
    const int32_t stackMark = env->stack.size();
    const int32_t localMark = env->localFrames.size();
    const int32_t registerMark = env->localRegisters.size();
    // The call's frame of locals starts at a barrier (an entry without a
    // name, made in place).
    env->localFrames.appendDefaults(1);

    ASObject* self = call.thisObject;
    const int32_t declared =
        call.argumentCount < parameters.size() ? call.argumentCount : parameters.size();
    if (frameRegisters) {
        // Register r of this call is the entry r places below the last one:
        // registers 0 .. registerCount.
        env->localRegisters.appendDefaults(registerCount + 1);
        const auto reg = [&](int32_t n) -> ASValue* {
            const int32_t index = env->localRegisters.size() - 1 - n;
            return n >= 0 && n <= registerCount && index >= registerMark
                       ? &env->localRegisters[index]
                       : nullptr;
        };
        for (int32_t i = 0; i < declared; ++i) {
            const Parameter& p = parameters[i];
            if (p.reg != 0) {
                if (ASValue* slot = reg(p.reg)) {
                    *slot = call.arg(i);
                }
            } else {
                env->addLocal(p.name, call.arg(i));
            }
        }
        // A frame that preloads nothing and keeps neither "this" nor
        // "arguments" (as compilers write most functions) is ready here.
        if (!leanFrame()) {
            static const SwfString kThis("this");
            static const SwfString kArguments("arguments");
            // Made unless the call neither keeps nor preloads it.
            ASValue arguments;
            if (!(flags & kSuppressArguments) || (flags & kPreloadArguments)) {
                arguments = makeArguments(call);
            }
            // "super" is the instance's super object, which the environment's
            // variable rule makes (its lookups start one class up).
            ASValue super;
            if (self != nullptr && (flags & kPreloadSuper)) {
                static const SwfString kSuper("super");
                super = env->getVariableRaw(kSuper, nullptr);
            }
            int32_t next = 1;
            const auto preload = [&](const ASValue& value) {
                if (ASValue* slot = reg(next++)) {
                    *slot = value;
                }
            };
            if (flags & kPreloadThis) {
                preload(thisValue);
            }
            if (flags & kPreloadArguments) {
                preload(arguments);
            }
            if (flags & kPreloadSuper) {
                preload(super);
            }
            if (flags & kPreloadRoot) {
                preload(ASValue::object(rootCharacter(env->getTarget())));
            }
            if (flags & kPreloadParent) {
                static const SwfString kParent("_parent");
                preload(env->getVariable(kParent, nullptr));
            }
            if (flags & kPreloadGlobal) {
                PlayerContext* context = env->context();
                preload(ASValue::object(context ? context->globalObject() : nullptr));
            }
            if (!(flags & kSuppressThis)) {
                env->addLocal(kThis, thisValue);
            }
            if (!(flags & kSuppressArguments)) {
                env->addLocal(kArguments, arguments);
            }
        }
    } else {
        static const SwfString kThis("this");
        static const SwfString kArguments("arguments");
        for (int32_t i = 0; i < declared; ++i) {
            env->addLocal(parameters[i].name, call.arg(i));
        }
        env->setLocal(kThis, thisValue);
        env->addLocal(kArguments, makeArguments(call));
    }

    ASValue result;
    ActionInterpreter::execute(
        buffer, env, bodyStart, bodyLength, &result, withStack,
        frameRegisters ? ActionInterpreter::kFrameRegisters : ActionInterpreter::kGlobalRegisters);
    restoreStack(env->stack, stackMark);
    restoreTo(env->localFrames, localMark);
    restoreTo(env->localRegisters, registerMark);
    clip.restore();
    --gCallDepth;
    if (call.result) {
        *call.result = std::move(result);
    }
}

namespace {

// f.call(thisObject, a1, ..., ak) on a script function: the arguments after
// the first go on a fresh environment's stack, argument 1 on top.
void callThrough(FunctionCall& call, bool nativeOnly) {
    ASObject* function = call.thisObject;
    if (function == nullptr || call.argumentCount < 1 || call.environment == nullptr) {
        return;
    }
    if (nativeOnly ? !function->is(6) : !function->is(7)) {
        return;
    }
    RefPtr<ASObject> keep(function);
    ASEnvironment fresh(call.environment->context());
    for (int32_t i = call.argumentCount - 1; i >= 1; --i) {
        fresh.stack.push_back(call.arg(i));
    }
    const ASValue& first = call.arg(0);
    ASObject* self = first.isObject() ? first.getObject() : nullptr;
    ASValue selfValue;
    selfValue.setObject(self);
    if (nativeOnly) {
        ASValue result;
        FunctionCall inner{
            &result, self,   &selfValue, &fresh, call.argumentCount - 1, fresh.stack.size() - 1,
            "call",  nullptr};
        function->call(inner);
        *call.result = result;
    } else {
        *call.result = call_method(ASValue::object(function), &fresh, selfValue,
                                   call.argumentCount - 1, fresh.stack.size() - 1, "call");
    }
}

void functionCall(FunctionCall& call) {
    callThrough(call, false);
}

void cppFunctionCall(FunctionCall& call) {
    callThrough(call, true);
}

uint32_t gRegisteredEpoch = 0;
bool gRegistered = false;

}  // namespace

void registerFunctionCallNatives() {
    if (gRegistered && gRegisteredEpoch == builtinRegistryEpoch()) {
        return;
    }
    gRegistered = true;
    gRegisteredEpoch = builtinRegistryEpoch();
    static const SwfString kCall("call");
    RefPtr<ASCppFunction> script(new ASCppFunction(nullptr, functionCall));
    setBuiltinMethod(kRegistryScriptFunction, kCall, ASValue::object(script.get()));
    RefPtr<ASCppFunction> native(new ASCppFunction(nullptr, cppFunctionCall));
    setBuiltinMethod(kRegistryNativeFunction, kCall, ASValue::object(native.get()));
}

}  // namespace swf
