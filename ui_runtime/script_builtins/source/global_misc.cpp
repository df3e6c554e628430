// The global functions not tied to a class: the interval timers,
// ASSetPropFlags, the platform and input queries, and Boolean with the two
// methods of boolean values.
#include "ui/display/root.h"
#include "ui/script/builtins.h"
#include "ui/script/host.h"
#include "ui/script/interval_timer.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// An argument the call did not pass reads as undefined.
ASValue argument(FunctionCall& call, int32_t i) {
    // The test also covers the count of -1, for which no index is below the count.
    return i < call.argumentCount ? call.arg(i) : ASValue();
}

// Answers null both without a context and when the context has no root any more, so callers need a
// single test.
Root* rootOfCall(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    return context ? context->getRoot() : nullptr;
}

// Takes two forms: a function, the interval and arguments, or an object, a method name, the
// interval and arguments. Which one it is depends on whether the first argument is a function.
void setInterval(FunctionCall& call) {
    // Null is the answer unless a timer is made, so each refusal below can simply return.
    call.result->setObject(nullptr);
    const ASValue first = argument(call, 0);
    ASValue function;
    ASValue self;
    int32_t next;
    if (first.isFunction()) {
        function = first;
        next = 1;
    } else {
        self = first;
        // The index of the interval. For setInterval(o, "tick", 500, 7) it is 2, so 500 is the
        // delay in milliseconds and 7, from index 3, goes to the method.
        next = 2;
        ASObject* object = first.isObject() ? first.getObject() : nullptr;
        if (object != nullptr) {
            const SwfString name(argument(call, 1).getString());
            // The method is looked up once, now: giving the object another function under that
            // name later does not change what the timer calls.
            object->getMember(object->getTraitNameId(name), name, function);
        }
    }
    // A count no greater than the interval's index means the interval was not passed.
    if (!function.isFunction() || call.argumentCount <= next) {
        return;
    }
    ASTimer* timer = makeIntervalTimer(self, function, call, next + 1, call.arg(next).toNumber());
    // No timer comes back when the player has no root or the root already holds as many as it may.
    if (timer != nullptr) {
        call.result->setObject(timer);
    }
}

void clearInterval(FunctionCall& call) {
    if (call.argumentCount != 1) {
        return;
    }
    ASObject* object = call.arg(0).isObject() ? call.arg(0).getObject() : nullptr;
    // The handle scripts hold is the timer object itself, not a number, so a numeric id is
    // ignored. Class 42 is the timers' own and allows the cast.
    if (object != nullptr && object->is(42)) {
        cancelTimer(static_cast<ASTimer*>(object));
    }
}

// Changes the low three bits and keeps the others. Clearing comes before setting, so a bit in both
// masks ends up set: old 13 with set 2 and clear 5 gives 10.
uint8_t changedFlags(uint8_t old, int32_t set, int32_t clear) {
    const int32_t low = (set | (old & ~clear)) & 7;
    return static_cast<uint8_t>((old & ~7) | low);
}

// Sets and clears flags on an object's own members, either those named in a list or, when the
// second argument is no object, the whole set.
void asSetPropFlags(FunctionCall& call) {
    Root* root = rootOfCall(call);
    const int32_t version = root ? root->version() : 0;
    const ASValue target = argument(call, 0);
    ASObject* object = target.isObject() ? target.getObject() : nullptr;
    if (object == nullptr) {
        logError("error: assetpropflags for NULL object\n");
        return;
    }
    const ASValue listValue = argument(call, 1);
    ASObject* list = listValue.isObject() ? listValue.getObject() : nullptr;
    int32_t set = argument(call, 2).toInt() & 7;
    // With exactly three arguments the clear mask depends on the movie's version: version 5 clears
    // all three bits before setting, others clear none. Otherwise the fourth argument decides.
    int32_t clear =
        (call.argumentCount == 3 ? (version == 5 ? -1 : 0) : argument(call, 3).toInt()) & 7;
    // With both masks empty the call turns into a fixed one: bit 1 is set on every own member and
    // the list is ignored.
    if (set == 0 && clear == 0) {
        set = 1;
        list = nullptr;
    }
    if (list == nullptr) {
        object->forEachOwnMember([&](const SwfString&, ASValue& value) {
            value.setFlags(changedFlags(value.flags(), set, clear));
        });
        return;
    }
    // Names first: the list may be the object itself.
    SwfArray<SwfString> names;
    list->forEachOwnMember([&](const SwfString&, ASValue& value) {
        // The names are the list's values, not its keys; values that are no strings are skipped.
        if (value.isString()) {
            names.push_back(SwfString(value.getString()));
        }
    });
    for (const SwfString& name : names) {
        // A name without an own member is passed over, and no member is created for it.
        if (ASValue* member = object->findOwnMember(name)) {
            member->setFlags(changedFlags(member->flags(), set, clear));
        }
    }
}

void getVersion(FunctionCall& call) {
    call.result->setString(runtimeVersionString());
}

void getActiveController(FunctionCall& call) {
    // A root that died answers nothing.
    if (Root* root = rootOfCall(call)) {
        call.result->setNumber(root->lastPointerSlot);
    }
}

// True needs exactly one argument that converts to true; none or several give false.
void booleanFunction(FunctionCall& call) {
    call.result->setBool(call.argumentCount == 1 && call.arg(0).toBool());
}

// Without a this value this answers "false", whereas valueOf leaves the result as it was.
void booleanToString(FunctionCall& call) {
    const bool value = call.thisValue != nullptr && call.thisValue->toBool();
    call.result->setString(value ? "true" : "false");
}

void booleanValueOf(FunctionCall& call) {
    if (call.thisValue != nullptr) {
        call.result->setBool(call.thisValue->toBool());
    }
}

const BuiltinMethod kBooleanTable[] = {
    {"toString", booleanToString},
    {"valueOf", booleanValueOf},
};

void addMiscGlobal(ASObject* global, const char* name, NativeFunction native) {
    RefPtr<ASCppFunction> function(new ASCppFunction(global->context(), native));
    global->addBuiltinMember(name, ASValue::object(function.get()));
}

}  // namespace

// The answer is a literal, so the pointer stays valid for the whole run and must not be freed.
const char* runtimeVersionString() {
    return "IPHONE";
}

void as2BooleanFunction(FunctionCall& call) {
    booleanFunction(call);
}

void registerBooleanMethods() {
    registerBuiltinMethods(kBooleanMethods, kBooleanTable,
                           sizeof kBooleanTable / sizeof kBooleanTable[0]);
}

// Called by fillGlobals. It stores into the object it is given, not into the context's current
// global object, so it also serves one that isn't attached.
void addAs2MiscGlobals(ASObject* global) {
    addMiscGlobal(global, "setInterval", setInterval);
    addMiscGlobal(global, "clearInterval", clearInterval);
    addMiscGlobal(global, "ASSetPropFlags", asSetPropFlags);
    addMiscGlobal(global, "getVersion", getVersion);
    addMiscGlobal(global, "getActiveController", getActiveController);
    addMiscGlobal(global, "Boolean", booleanFunction);
}

}  // namespace swf
