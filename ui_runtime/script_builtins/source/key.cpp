// The global Key object: the key constants and the keyboard queries. No
// input path of this system writes its key state (keys reach movies as AS3
// keyboard events, text-field input and button key presses), so the
// queries answer the initial state.
#include <cstring>

#include "call_arguments.h"
#include "ui/script/broadcaster.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// Returns the receiver as an ASKey, or nullptr when the method was called on nothing or on another
// kind of object. The class id is checked first because static_cast checks nothing at run time.
// The callers answer nullptr by returning with call.result untouched.
ASKey* keyOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASKey::kClassId) ? static_cast<ASKey*>(self) : nullptr;
}

void keyAddListener(FunctionCall& call) {
    ASKey* key = keyOf(call);
    if (key == nullptr) {
        return;
    }
    if (argumentCount(call) < 1) {
        logError("key_add_listener needs one argument (the listener object)\n");
        return;
    }
    // A value can be of object type and still hold null, so both tests are needed before the
    // pointer goes into the listener list.
    if (!call.arg(0).isObject() || call.arg(0).isNull()) {
        logError("key_add_listener passed a NULL object; ignored\n");
        return;
    }
    key->listeners.add(call.arg(0).getObject());
}

void keyRemoveListener(FunctionCall& call) {
    ASKey* key = keyOf(call);
    if (key == nullptr) {
        return;
    }
    if (argumentCount(call) < 1) {
        logError("key_remove_listener needs one argument (the listener object)\n");
        return;
    }
    // A value that is not an object is skipped without a log line, unlike in keyAddListener.
    if (call.arg(0).isObject()) {
        key->listeners.remove(call.arg(0).getObject());
    }
}

void keyGetAscii(FunctionCall& call) {
    ASKey* key = keyOf(call);
    if (key == nullptr || key->lastKeyCode() < 1) {
        return;
    }
    // The character is the low byte of the key code, so 65 gives "A" and 256 gives an empty
    // string. The second element is the terminator setString needs.
    const char text[2] = {static_cast<char>(key->lastKeyCode() & 0xFF), '\0'};
    call.result->setString(text);
}

void keyGetCode(FunctionCall& call) {
    if (ASKey* key = keyOf(call)) {
        call.result->setNumber(key->lastKeyCode());
    }
}

void keyIsDown(FunctionCall& call) {
    ASKey* key = keyOf(call);
    if (key == nullptr) {
        return;
    }
    if (argumentCount(call) < 1) {
        logError("key_is_down needs one argument (the key code)\n");
        return;
    }
    call.result->setBool(key->isDown(call.arg(0).toInt()));
}

// The answer is false for whichever key is asked about; the argument is not read.
void keyIsToggled(FunctionCall& call) {
    if (keyOf(call) != nullptr) {
        call.result->setBool(false);
    }
}

}  // namespace

// Clears the list this class adds, then lets the base class release its own references; an
// override without the base call would keep those.
void ASKey::releaseReferences() {
    listeners.clear();
    ASObject::releaseReferences();
}

RefPtr<ASObject> buildKeyObject(PlayerContext* context) {
    RefPtr<ASKey> key(new ASKey(context));
    // The two tables below add 18 constants and 6 methods, 24 members in all, which fits the 32
    // reserved.
    key->reserveMembers(32);
    static const struct {
        const char* name;
        int32_t code;
    } kConstants[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46},
                      {"DOWN", 40},     {"END", 35},      {"ENTER", 13},   {"ESCAPE", 27},
                      {"HOME", 36},     {"INSERT", 45},   {"LEFT", 37},    {"PGDN", 34},
                      {"PGUP", 33},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},
                      {"TAB", 9},       {"UP", 38}};
    for (const auto& constant : kConstants) {
        key->setMemberByName(constant.name, ASValue::number(constant.code));
    }
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"addListener", keyAddListener}, {"getAscii", keyGetAscii},
                    {"getCode", keyGetCode},         {"isDown", keyIsDown},
                    {"isToggled", keyIsToggled},     {"removeListener", keyRemoveListener}};
    // Methods go in through addBuiltinMember, as the math object's hidden members do, while the
    // constants above use the ordinary setter.
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        key->addBuiltinMember(method.name, ASValue::object(function.get()));
    }
    // The returned RefPtr takes its reference before the local one drops its own, so the object
    // survives the return.
    return RefPtr<ASObject>(key.get());
}

}  // namespace swf
