/*
 * Carries a call of an AS3 method from the runtime into the AVM2 interpreter. Installing hooks up
 * the method runner, the class initialiser runner and the instance creator; from then on a body
 * arrives with a call record or with arguments to be moved out. Both forms meet in one inlined
 * routine that fills the registers, applies optional values, prepares empty value and scope
 * stacks, and passes them to the interpreter as a frame of pointers to its own locals. Small
 * frames live in buffers on the native stack, larger ones in the arrays' own storage.
 */
#include "ui/script/as3_runtime.h"

#include <new>
#include <utility>

#include "ui/script/function_call.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// Inline room of a frame's arrays: small methods allocate nothing.
constexpr int32_t kInlineRegisters = 8;
constexpr int32_t kInlineStack = 8;
constexpr int32_t kInlineScopes = 16;

// Raw aligned bytes that neither construct nor destroy a T: the array given the buffer ends its
// elements' lives, so each storage is declared before its array and outlives it.
template <class T, int32_t N>
struct InlineStorage {
    alignas(T) unsigned char bytes[N * sizeof(T)];
    T* get() { return reinterpret_cast<T*>(bytes); }
};

}  // namespace

// Runs with the class as this and an environment of its own, so an exception leaving the
// initialiser is logged here and goes no further.
void runClassInitialiser(ASClass* cls, as_3_function& initialiser) {
    ASEnvironment env(cls->context());
    call_method(ASValue::object(&initialiser), &env, ASValue::object(cls), 0, -1, "StaticInit");
    if (!env.exception.isUndefined()) {
        const SwfString text = env.exception.toString();
        logError("error: uncaught exception in the initialiser of %s: %s\n", cls->name.c_str(),
                 text.c_str());
    }
}

void installAvm2() {
    setAs3Executor(runAs3Function);
    setAs3ClassInitRunner(runClassInitialiser);
    ClassRegistry::setInstanceCreator(newClassInstance);
}

namespace {

// One call of a method body. `argument(i)` gives argument i; with `take`
// the value is moved out (the caller has given it up), else copied.
template <class Argument>
[[gnu::always_inline]] inline void runBody(as_3_function& function, ASObject* thisObject,
                                           int32_t argumentCount, Argument&& argument,
                                           ASEnvironment* environment, ASValue* callResult) {
    // Without a body the call ends here: callResult keeps its old value and no argument is read or
    // moved.
    if (!function.hasBody() || function.codeLength() <= 0) {
        return;
    }
    // The frame points into the function's code and exception table, so it must outlive the body
    // even if the script drops the last other reference to it.
    RefPtr<ASObject> keep(&function);
    // Declared before the arrays, so that it goes after them, as their
    // values are released first.
    ASValue result;

    const int32_t registerCount = function.localCount + 1;
    InlineStorage<ASValue, kInlineRegisters> registerRoom;
    SwfArray<ASValue> registers;
    // A negative count would start the optional-value loop below parameter 0, where j + 1 could
    // name register 0, which holds this.
    if (argumentCount < 0) {
        argumentCount = 0;
    }
    const int32_t n =
        argumentCount < function.parameterCount ? argumentCount : function.parameterCount;
    if (registerCount <= kInlineRegisters) {
        // Built in place through a pointer of its own: stores into the
        // values then need no reload of the array's size and data.
        registers.setFixedBuffer(registerRoom.get(), kInlineRegisters);
        ASValue* const into = registerRoom.get();
        new (into) ASValue(ASValue::object(thisObject));
        // Arguments also stop at the last register: with localCount 2 and three arguments for
        // three parameters, registerCount is 3 and only two are stored.
        const int32_t given = n < registerCount - 1 ? n : registerCount - 1;
        // Every register is constructed before an argument arrives, since argument() assigns to an
        // existing value.
        for (int32_t i = 1; i < registerCount; ++i) {
            new (into + i) ASValue();
        }
        for (int32_t i = 0; i < given; ++i) {
            argument(i, into[i + 1]);
        }
        registers.adoptConstructed(registerCount);
    } else {
        registers.appendDefaults(registerCount);
        registers[0].setObject(thisObject);
        for (int32_t i = 0; i < n && i + 1 < registerCount; ++i) {
            argument(i, registers[i + 1]);
        }
    }
    if ((function.flags & 0x08) != 0 && argumentCount < function.parameterCount) {
        AbcUnit unit(function.abc);
        const int32_t optionCount = function.optionalValues.size();
        for (int32_t j = argumentCount; j < function.parameterCount && j + 1 < registerCount; ++j) {
            // Options belong to the last parameters: with 3 parameters, 2 options and 1 argument,
            // j = 1 takes entry 0 and j = 2 entry 1. With no arguments, j = 0 gives -1 and the
            // register stays as constructed.
            const int32_t entry = j - function.parameterCount + optionCount;
            if (entry < 0 || entry >= optionCount) {
                continue;
            }
            const OptionalValue& option = function.optionalValues[entry];
            ASValue value;
            if (!unit.constant(option.kind, option.valueIndex, value)) {
                value.setUndefined();
            }
            registers[j + 1] = value;
        }
    }

    const int32_t stackLimit = function.maxStack + 1;
    InlineStorage<ASValue, kInlineStack> stackRoom;
    SwfArray<ASValue> stack;
    // Unlike the registers, the stack starts empty; a limit above the inline room leaves the array
    // to allocate for itself.
    if (stackLimit <= kInlineStack) {
        stack.setFixedBuffer(stackRoom.get(), kInlineStack);
    }
    const int32_t scopeLimit = function.maxScopeDepth + 1;
    InlineStorage<RefPtr<ASObject>, kInlineScopes> scopeRoom;
    SwfArray<RefPtr<ASObject>> scopes;
    if (scopeLimit <= kInlineScopes) {
        scopes.setFixedBuffer(scopeRoom.get(), kInlineScopes);
    }

    AbcUnit unit(function.abc);
    Avm2Frame frame;
    frame.code = function.code();
    frame.codeLength = function.codeLength();
    frame.exceptions = function.exceptions.size() > 0 ? &function.exceptions[0] : nullptr;
    frame.exceptionCount = function.exceptions.size();
    frame.unit = &unit;
    frame.context = function.context();
    frame.owningClass = function.owningClass;
    frame.registers = &registers;
    frame.stack = &stack;
    frame.scopes = &scopes;
    frame.stackLimit = stackLimit;
    frame.scopeLimit = scopeLimit;
    frame.result = &result;
    frame.environment = environment;
    Avm2Interpreter::execute(frame);
    // A caller that wants no result passes null, and the value is released with the locals.
    if (callResult != nullptr) {
        *callResult = std::move(result);
    }
    // The arrays' destructors release the scopes, the values and the
    // registers, in that order; inline storage is not freed.
}

}  // namespace

void runAs3Function(as_3_function& function, FunctionCall& call) {
    runBody(
        function, call.thisObject, call.argumentCount,
        [&](int32_t i, ASValue& into) { into = call.arg(i); }, call.environment, call.result);
}

bool runsAs3Bodies() {
    return as3Executor() == runAs3Function;
}

void runAs3FunctionTakingArguments(as_3_function& function, ASObject* thisObject,
                                   ASValue* arguments, int32_t argumentCount,
                                   ASEnvironment* environment, ASValue* result) {
    // Only arguments that reach a register are moved from; surplus ones stay untouched in the
    // caller's array.
    runBody(
        function, thisObject, argumentCount,
        [&](int32_t i, ASValue& into) { into = std::move(arguments[i]); }, environment, result);
}

}  // namespace swf
