/*
 * Bridges native code and script calls over the environment's value stack. Arguments are pushed
 * last to first, so argument 0 sits on top and argument i lies i slots below it; callMethodByName
 * lays them out this way and NativeArguments reads them back for lean native functions. Event ids
 * are turned into handler names here too.
 */
#include "ui/script/function_call.h"

#include "ui/script/host.h"

namespace swf {

ASValue callMethodByName(ASEnvironment* environment, ASObject* object, const SwfString& name,
                         const ASValue* arguments, int32_t count) {
    if (environment == nullptr || environment->contextDied()) {
        return ASValue();
    }
    const int32_t mark = environment->stack.size();
    for (int32_t i = count - 1; i >= 0; --i) {
        environment->stack.push_back(arguments[i]);
    }
    ASValue callee;
    PlayerContext* context = environment->context();
    // An AS3 context finds the method on the object itself, and a null object leaves callee
    // undefined; otherwise the name is resolved through the environment and the object serves only
    // as this.
    if (context != nullptr && context->isAs3) {
        if (object != nullptr) {
            object->getMember(object->getTraitNameId(name), name, callee);
        }
    } else {
        callee = environment->getVariable(name, nullptr);
    }
    ASValue self;
    self.setObject(object);
    // With a mark of 4 and three arguments the size is 7, so the call gets count 3 and first
    // argument 6, the slot of argument 0.
    const int32_t size = environment->stack.size();
    ASValue result = call_method(callee, environment, self, size - mark, size - 1, name.c_str());
    environment->stack.resize(mark);
    return result;
}

namespace {

const ASValue& undefinedValue() {
    // Static because callers get a reference that must outlast the call.
    static const ASValue undefined{};
    return undefined;
}

}  // namespace

const ASValue& NativeArguments::operator[](int32_t i) const {
    return i >= 0 && i < count_ ? first_[-i] : undefinedValue();
}

void ASLeanFunction::call(FunctionCall& call) {
    if (lean_ == nullptr) {
        return;
    }
    // Only the arguments the caller's stack holds: a count beyond it (or
    // the array-literal form's -1) passes what is there.
    const ASValue* first = nullptr;
    int32_t count = call.argumentCount;
    ASEnvironment* environment = call.environment;
    if (count > 0 && environment != nullptr && call.firstArgument >= 0 &&
        call.firstArgument < environment->stack.size()) {
        first = &environment->stack[call.firstArgument];
        // Slots run downwards from firstArgument to 0: with firstArgument 2 and a count of 5, only
        // 3 values exist.
        count = count < call.firstArgument + 1 ? count : call.firstArgument + 1;
    }
    ASValue ignored;
    lean_(call.thisValue != nullptr ? *call.thisValue : undefinedValue(),
          NativeArguments(first, count), call.result != nullptr ? *call.result : ignored);
}

const SwfString& eventHandlerName(int32_t eventId) {
    static const char* const kNames[27] = {
        "INVALID",      "onPress",        "onRelease",      "onRelease_Outside",
        "onRoll_Over",  "onRoll_Out",     "onDrag_Over",    "onDrag_Out",
        "onKeyPress",   "onInitialize",   "onLoad",         "onUnload",
        "onEnterFrame", "onMouseDown",    "onMouseUp",      "onMouseMove",
        "onKeyDown",    "onKeyUp",        "onData",         "onConstruct",
        "onSetFocus",   "onKillFocus",    "onLoadComplete", "onLoadError",
        "onLoadInit",   "onLoadProgress", "onLoadStart",
    };
    // Built on first use, emptied at exit.
    static const struct Table {
        Table() {
            for (int i = 0; i < 27; ++i) {
                names[i] = kNames[i];
            }
        }
        SwfString names[27];
    } table;
    if (eventId < 0 || eventId >= 27) {
        return sharedEmptyString();
    }
    return table.names[eventId];
}

}  // namespace swf
