// The top-level package: the language's own classes and the global
// functions a name no scope holds falls back to.
#include "ui/classlib/class_library.h"

#include <cmath>

#include "ui/script/as_array.h"
#include "ui/script/builtins.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

// Texts of script objects are cut to this many characters.
constexpr int32_t kMaxErrorText = 127;

ASObject* arrayFactory(PlayerContext* context) {
    return new ASArray(context);
}

ASObject* errorFactory(PlayerContext* context) {
    return new ASError(context);
}

// The message is argument 0 when it is a string; anything else leaves the
// empty text.
void errorConstructor(FunctionCall& call) {
    ASObject* self = call.thisObject;
    if (self == nullptr || !self->is(ASError::kClassId)) {
        return;
    }
    ASError* error = static_cast<ASError*>(self);
    error->message = nativeArgumentCount(call) >= 1 && call.arg(0).isString()
                         ? SwfString(call.arg(0).getString())
                         : SwfString("");
}

void intFunction(FunctionCall& call) {
    const ASValue none{};
    call.result->setNumber((nativeArgumentCount(call) >= 1 ? call.arg(0) : none).toInt());
}

void isNaNFunction(FunctionCall& call) {
    const double n = nativeArgumentCount(call) >= 1 ? call.arg(0).toNumber() : NAN;
    call.result->setBool(std::isnan(n));
}

ASValue globalMember(ASObject* global, const char* name) {
    ASValue out;
    if (global != nullptr) {
        global->getMember(-1, SwfString(name), out);
    }
    return out;
}

}  // namespace

bool ASError::getStandardMember(int32_t id, ASValue& out) {
    if (id != kMemberMessage) {
        return false;
    }
    out.setSwfString(message);
    return true;
}

SwfString ASError::toString() {
    // Each call builds its own text, so two errors printed in one
    // expression keep their own messages.
    SwfString text("[Error] ");
    text.append(message.c_str(), message.length());
    if (text.length() > kMaxErrorText) {
        text = SwfString(text.c_str(), kMaxErrorText);
    }
    return text;
}

void buildTopLevelPackage(ClassRegistry* registry) {
    PlayerContext* context = registry->context();
    ASObject* global = context->globalObject();
    ASPackage* top = registry->findPackage(SwfString(""), true);

    addNativeClass(top, "Class", nullptr, nullptr, nullptr);
    ASClass* object =
        addNativeClass(top, "Object", as3ObjectInstanceMaker, as3ObjectConstructor, nullptr);
    addNativeClass(top, "Function", nullptr, nullptr, object);
    addNativeClass(top, "Error", errorFactory, errorConstructor, object);
    addNativeClass(top, "String", as3ObjectInstanceMaker, as3StringConversion, object, {}, true);
    // One native behind all three: none of them truncates.
    for (const char* name : {"Number", "int", "uint"}) {
        addNativeClass(top, name, as3ObjectInstanceMaker, as3NumberConversion, object, {}, true);
    }
    addNativeClass(top, "Boolean", as3ObjectInstanceMaker, as3BooleanConversion, object, {}, true);
    addNativeClass(top, "Array", arrayFactory, array_init, object);
    // Math's members become the class's statics; member names match
    // without case, so "PI" finds the stored "pi".
    ASClass* math = addNativeClass(top, "Math", nullptr, nullptr, object);
    if (ASObject* members = globalMember(global, "math").getObject()) {
        members->copyMembersTo(math);
    }

    top->addFunction(SwfString("trace"), globalMember(global, "trace"));
    top->addFunction(SwfString("int"), nativeFunctionValue(context, intFunction));
    top->addFunction(SwfString("isNaN"), nativeFunctionValue(context, isNaNFunction));
    // Global functions compiled movies call as well (haxe's standard
    // library parses numbers with them).
    for (const char* name : {"parseInt", "parseFloat", "escape", "unescape", "isFinite"}) {
        const ASValue value = globalMember(global, name);
        if (!value.isUndefined()) {
            top->addFunction(SwfString(name), value);
        }
    }
}

void buildXmlPackage(ClassRegistry* registry) {
    // The package exists so that lookups in it find nothing rather than no
    // package; it has no classes.
    registry->findPackage(SwfString("flash.xml"), true);
}

}  // namespace swf
