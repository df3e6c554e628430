// Number parsing globals, the Object and Number constructors, the methods
// every object answers to and the methods of numbers.
#include <cmath>
#include <cstdio>

#include "ui/display/character.h"
#include "ui/script/as_array.h"
#include "ui/script/broadcaster.h"
#include "ui/script/builtins.h"
#include "ui/script/flash_geom.h"
#include "ui/script/host.h"
#include "ui/script/memory.h"
#include "ui/script/net_stream.h"
#include "ui/script/random_clock.h"
#include "ui/script/text_field.h"
#include "ui/script_objects/number_text.h"

namespace swf {

namespace {

// Takes exactly one argument, and that a string: parseFloat(5) with a number answers NaN, as does
// text that stringToNumber refuses.
void parseFloat(FunctionCall& call) {
    double v = swfNaN();
    if (call.argumentCount == 1 && call.arg(0).isString()) {
        double parsed;
        if (stringToNumber(call.arg(0).getString(), &parsed)) {
            v = parsed;
        }
    }
    call.result->setNumber(v);
}

void parseInt(FunctionCall& call) {
    // A radix is reported but not applied: the text is then parsed as if it had not been passed.
    if (call.argumentCount == 2) {
        logError("parseInt: radix is not yet supported\n");
    }
    double v = swfNaN();
    if (call.argumentCount >= 1) {
        // getString gives the empty text for anything but a string.
        int32_t parsed;
        if (stringToInt(call.arg(0).getString(), &parsed)) {
            v = parsed;
        }
    }
    call.result->setNumber(v);
}

void isNaN(FunctionCall& call) {
    // Any count of arguments but one answers true. That test comes first, so arg(0) is not read
    // when nothing was passed.
    call.result->setBool(call.argumentCount != 1 || std::isnan(call.arg(0).toNumber()));
}

void trace(FunctionCall& call) {
    if (call.argumentCount >= 1) {
        // The local holds the text while logTrace reads its characters.
        const SwfString text = call.arg(0).toString();
        logTrace(text.c_str());
    }
}

// The conversion behind both the AS2 Number constructor and the AS3 one. No argument, or more than
// one, gives 0 and not NaN.
void numberOfArguments(FunctionCall& call) {
    call.result->setNumber(call.argumentCount == 1 ? call.arg(0).toNumber() : 0);
}

void addProperty(FunctionCall& call) {
    // Set ahead of the tests, so that an early return answers false.
    call.result->setBool(false);
    if (call.argumentCount != 3 || call.thisObject == nullptr) {
        return;
    }
    const SwfString name(call.arg(0).getString());
    // The second and third arguments go to the property as they are. Three arguments are required,
    // so a call with a name and one function adds nothing.
    RefPtr<ASProperty> property(
        new ASProperty(call.thisObject->context(), call.arg(1), call.arg(2)));
    ASValue value;
    value.setProperty(property.get());
    // The property is stored as the member's value, under the name id the object itself gives.
    call.thisObject->setMember(call.thisObject->getTraitNameId(name), name, value);
    call.result->setBool(true);
}

void registerClass(FunctionCall& call) {
    call.result->setBool(false);
    // The exported name is looked up from the clip the call runs on, so without a target there is
    // nothing to search.
    Character* target = call.environment->getTarget();
    if (call.argumentCount != 2 || target == nullptr) {
        return;
    }
    const char* name = call.arg(0).getString();
    SpriteDefinition* definition = target->findExportedResource(name);
    if (definition == nullptr) {
        logError("can't find exported resource '%s'\n", name);
        return;
    }
    const ASValue& constructor = call.arg(1);
    // Class 5 marks function objects. Anything else is refused with false and the definition keeps
    // the class it had.
    if (constructor.isObject() && constructor.getObject() && constructor.getObject()->is(5)) {
        // The class is stored in the definition, not in a clip.
        definition->setRegisteredClass(constructor.getObject());
        call.result->setBool(true);
    }
}

void hasOwnProperty(FunctionCall& call) {
    bool found = false;
    if (call.argumentCount == 1 && call.thisObject) {
        const SwfString name(call.arg(0).getString());
        ASValue value;
        found = call.thisObject->getMember(call.thisObject->getTraitNameId(name), name, value);
    }
    call.result->setBool(found);
}

// Indexed by a digit's value; its 36 characters set the upper limit of the radix.
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Without an argument the number is written in decimal with its fraction; with a radix it is cut
// to a 32-bit integer first. A call without a this value counts as NaN.
void numberToString(FunctionCall& call) {
    const double number = call.thisValue ? call.thisValue->toNumber() : swfNaN();
    if (call.argumentCount < 1) {
        // Handled apart because printf would write "nan" in lower case.
        if (std::isnan(number)) {
            call.result->setString("NaN");
            return;
        }
        char text[32];
        // Fourteen significant digits hide the rounding noise of doubles, so 0.1 + 0.2 gives 0.3,
        // and large values turn to exponents: 1e15 gives 1e+15. The longest text has 21
        // characters, well inside the buffer.
        std::snprintf(text, sizeof text, "%.14g", number);
        call.result->setString(text);
        return;
    }
    const int32_t radix = call.arg(0).toInt();
    // A radix of 0 would divide by zero, 1 would never shrink the magnitude, and one above 36
    // would read past the digits.
    if (radix < 2 || radix > 36) {
        call.result->setString("");
        return;
    }
    const int32_t v = ASValue::number(number).toInt();
    // The digits of the magnitude, with the sign in front: the digit step
    // alone would index the alphabet with negative digits.
    int64_t magnitude = v < 0 ? -int64_t{v} : v;
    // The worst case is the lowest integer in base 2: 32 digits, a sign and the terminator, 34
    // bytes in all. Its magnitude does not fit an int32_t, hence the 64-bit variable above.
    char text[40];
    int32_t at = sizeof text - 1;
    text[at] = '\0';
    // Digits come out lowest first, so the buffer is filled from its end. For 255 in base 16 both
    // steps give 15, so "FF". The test stands after the body so that 0 still writes one digit.
    do {
        text[--at] = kDigits[magnitude % radix];
        magnitude /= radix;
    } while (magnitude >= 1);
    if (v < 0) {
        text[--at] = '-';
    }
    // The text starts at the last character written, not at the start of the buffer.
    call.result->setString(text + at);
}

void numberValueOf(FunctionCall& call) {
    if (call.thisValue) {
        call.result->setNumber(call.thisValue->toNumber());
    }
}

const BuiltinMethod kObjectTable[] = {
    {"addProperty", addProperty},
    {"registerClass", registerClass},
    {"hasOwnProperty", hasOwnProperty},
};

const BuiltinMethod kNumberTable[] = {
    {"toString", numberToString},
    {"valueOf", numberValueOf},
};

// Declared ahead because installGlobals and buildAs2GlobalObject call it before its definition at
// the end.
void fillGlobals(ASObject* global);

void addFunction(ASObject* global, const char* name, NativeFunction native) {
    // The local reference keeps the new function alive until the member is stored.
    RefPtr<ASCppFunction> function(new ASCppFunction(global->context(), native));
    global->addBuiltinMember(name, ASValue::object(function.get()));
}

}  // namespace

// Arguments are ignored: a new empty object is answered whatever was passed.
void as2ObjectConstructor(FunctionCall& call) {
    RefPtr<ASObject> object(new ASObject(call.environment->context()));
    call.result->setObject(object.get());
}

void as2NumberConstructor(FunctionCall& call) {
    numberOfArguments(call);
}

void as3NumberConversion(FunctionCall& call) {
    numberOfArguments(call);
}

// Converts exactly one argument; with another count the answer is the empty string, not
// "undefined".
void as3StringConversion(FunctionCall& call) {
    if (call.argumentCount == 1) {
        call.result->setSwfString(call.arg(0).toString());
    } else {
        call.result->setString("");
    }
}

void as3BooleanConversion(FunctionCall& call) {
    call.result->setBool(call.argumentCount == 1 && call.arg(0).toBool());
}

ASObject* as3ObjectInstanceMaker(PlayerContext* context) {
    return new ASObject(context);
}

// Nothing is left to do here: as3ObjectInstanceMaker has already made a complete object.
void as3ObjectConstructor(FunctionCall&) {}

// Fills the method tables for the built-in kinds of value. It runs each time a global object is
// filled, so the registrations must bear being repeated.
void registerAs2Builtins() {
    registerBuiltinMethods(kObjectMethods, kObjectTable,
                           sizeof kObjectTable / sizeof kObjectTable[0]);
    registerBuiltinMethods(kNumberMethods, kNumberTable,
                           sizeof kNumberTable / sizeof kNumberTable[0]);
    registerBooleanMethods();
    registerMovieClipMethods();
    registerArrayMethods();
    registerStringMethods();
    registerTextFieldMethods();
    setGlobalsInstaller(installGlobals);
}

// May be called repeatedly: an existing global object is kept, and the globals go in just once for
// a context.
void attachAs2GlobalObject(PlayerContext* context) {
    if (context == nullptr) {
        return;
    }
    if (context->globalObject() == nullptr) {
        RefPtr<ASObject> global(new ASObject(context));
        context->setGlobalObject(global.get());
    }
    if (!context->globalsInstalled) {
        installGlobals(context);
    }
}

// Makes a filled global object without attaching it: the context's global object, start time, clip
// constructor and installed flag are not set here.
RefPtr<ASObject> buildAs2GlobalObject(PlayerContext* context) {
    RefPtr<ASObject> global(new ASObject(context));
    fillGlobals(global.get());
    return global;
}

void installGlobals(PlayerContext* context) {
    ASObject* global = context->globalObject();
    if (global == nullptr) {
        return;
    }
    // Room for the built-ins before the first store, so that the table is
    // not rebuilt while they go in.
    const int32_t count = global->memberCount() > 32 ? global->memberCount() : 32;
    // Reserves half as much again as the count: at least 48 places, or 60 for an object that
    // already has 40 members.
    global->reserveMembers(count * 3 / 2);
    context->setStartTime(clockMilliseconds());
    global->generation = context->generation();
    fillGlobals(global);
    // Every new clip takes the native MovieClip constructor.
    ASValue clipConstructor;
    // Must follow fillGlobals, which stores the MovieClip member read here.
    if (global->getMember(-1, SwfString("MovieClip"), clipConstructor)) {
        context->clipConstructor = clipConstructor;
    }
    // Set last; attachAs2GlobalObject reads it to decide whether to install. The early return
    // above leaves it unset, so a later attach can still do the work.
    context->globalsInstalled = 1;
}

namespace {

void fillGlobals(ASObject* global) {
    PlayerContext* context = global->context();
    // The method tables are registered before the constructors and objects of the same kinds are
    // stored.
    registerAs2Builtins();
    addFunction(global, "Object", as2ObjectConstructor);
    addFunction(global, "Number", as2NumberConstructor);
    addFunction(global, "parseFloat", parseFloat);
    addFunction(global, "parseInt", parseInt);
    addFunction(global, "isNaN", isNaN);
    addFunction(global, "trace", trace);
    addFunction(global, "MovieClip", movieClipConstructor);
    addAs2MiscGlobals(global);
    addGeometryGlobals(global);
    addNetGlobals(global);
    addTextGlobals(global);
    global->addBuiltinMember("Array", ASValue::object(makeArrayConstructor(context).get()));
    global->addBuiltinMember("String", ASValue::object(makeStringConstructor(context).get()));
    global->addBuiltinMember("math", ASValue::object(buildMathObject(context).get()));
    addFunction(global, "Date", as2DateConstructor);
    global->addBuiltinMember("AsBroadcaster", ASValue::object(buildAsBroadcaster(context).get()));
    global->addBuiltinMember("Key", ASValue::object(buildKeyObject(context).get()));
    addMediaGlobals(global);
    // The version text is the pool's own string, shared rather than copied.
    if (context != nullptr) {
        // The pool belongs to the context, so without one the global object has no $version
        // member.
        ASValue version;
        version.setSwfString(*context->intern("uiSWF"));
        global->addBuiltinMember("$version", version);
    }
}

}  // namespace

}  // namespace swf
