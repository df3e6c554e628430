// The built-in side of AS2 scripts: the global object of a movie with the
// global functions and constructors, and the built-in method tables that
// member reads on objects and plain values consult by value kind.
#pragma once

#include <cstdint>

// The environment's target is a display object held by reference, so the
// call record needs the display object complete.
#include "ui/display/character.h"
#include "ui/script/function_call.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/player_context.h"

namespace swf {

// Kinds of the method tables.
enum BuiltinKind : int32_t {
    kObjectMethods = 0,
    kSpriteMethods = 1,
    kNumberMethods = 2,
    kBooleanMethods = 3,
    kStringMethods = 4,
    kArrayMethods = 9,
    kBuiltinKinds = 16,
};

struct BuiltinMethod {
    const char* name;
    NativeFunction function;
    // A read-only property: reading the member runs the function with the
    // value as this and gives its result ("length" of strings).
    bool isProperty = false;
};

// Installs the table of a kind (the array must outlive the runtime; a later
// table of the same kind replaces it).
void registerBuiltinMethods(int32_t kind, const BuiltinMethod* methods, int32_t count);
// The method of that name (any case) in the table of the kind, or null.
NativeFunction findBuiltinMethod(int32_t kind, const SwfString& name);
// The entry of that name (any case) in the table of the kind, or null.
const BuiltinMethod* findBuiltinEntry(int32_t kind, const SwfString& name);
// A member read through the table of a kind on `self`: a property gives
// its getter's result, a method its shared native function object. False
// when the table has no such name.
bool getBuiltinMember(int32_t kind, const SwfString& name, const ASValue& self,
                      ASEnvironment* environment, ASValue& out);
// Registers every table of this library's classes; later calls do nothing.
void registerAs2Builtins();

// The global object of an AS2 movie: "Object", "Number", "parseFloat",
// "parseInt" and "isNaN" as native function objects. Registers the
// method tables on first use.
RefPtr<ASObject> buildAs2GlobalObject(PlayerContext* context);
// Fills the context's global object with the built-in globals, unless that
// was done: every member hidden from enumeration, the table presized, the
// player's start time taken from the clock and the object marked in the
// current generation. Contexts made once the built-ins are registered get
// them at construction.
void attachAs2GlobalObject(PlayerContext* context);
void installGlobals(PlayerContext* context);

// The global "math" object (constants and functions, all hidden from
// enumeration).
RefPtr<ASObject> buildMathObject(PlayerContext* context);

// The constructors, each one distinct function so that instanceof can
// recognise them by identity.
void as2ObjectConstructor(FunctionCall& call);
void as2NumberConstructor(FunctionCall& call);
// One argument gives its text as a string value, any other count "".
void as2StringConstructor(FunctionCall& call);
// A new Date holding the current second; arguments are logged and ignored.
void as2DateConstructor(FunctionCall& call);
// The method tables of strings, and the String function object (which also
// answers fromCharCode).
void registerStringMethods();
RefPtr<ASObject> makeStringConstructor(PlayerContext* context);
// The conversion shared by ActionScript 3's "Number", "int" and "uint"
// (none of them truncates), its "Object" instance maker and constructor.
void as3NumberConversion(FunctionCall& call);
// ActionScript 3's "String" and "Boolean": the text or truth of argument 0
// when there is exactly one argument, else "" or false.
void as3StringConversion(FunctionCall& call);
void as3BooleanConversion(FunctionCall& call);
ASObject* as3ObjectInstanceMaker(PlayerContext* context);
void as3ObjectConstructor(FunctionCall& call);

// "Sound", "MovieClipLoader" and "LocalConnection".
void addMediaGlobals(ASObject* global);

// The platform's name, which "getVersion" and a root's "$version" give.
const char* runtimeVersionString();
// "setInterval", "clearInterval", "ASSetPropFlags", "getVersion",
// "getActiveController" and "Boolean" on a global object.
void addAs2MiscGlobals(ASObject* global);
void registerBooleanMethods();
// The Boolean native, which others may call directly.
void as2BooleanFunction(FunctionCall& call);
// The global "MovieClip": a new clip of an empty definition whose parent is
// the root clip, on no display list; and the clip methods' table.
void movieClipConstructor(FunctionCall& call);
void registerMovieClipMethods();

}  // namespace swf
