// The running side of ActionScript 3: the call of an AS3 method (its
// registers, optional parameters and stacks) handed to the AVM2
// interpreter, instance creation and the instance test of classes, the
// bound-function "call", and the start of a movie's AS3 scripts. The
// classes a movie's context starts with are the class library's
// (ui/classlib/class_library.h).
#pragma once

#include <cstdint>

#include "ui/display/sprite.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/script/abc_file.h"
#include "ui/script/avm2_interpreter.h"
#include "ui/script/class_registry.h"
#include "ui/script/function_call.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/player_context.h"

namespace swf {

// Makes the AVM2 interpreter the runner of AS3 method bodies (once per
// process; later calls do nothing).
void installAvm2();

// Runs one call of an AS3 method: register 0 the call's this, registers 1
// to n the arguments (surplus ones dropped), missing parameters from the
// method's optional values (parameter j takes entry j - parameter count +
// option count), then the body.
void runAs3Function(as_3_function& function, FunctionCall& call);
// Whether runAs3Function is the installed runner of method bodies (what
// as_3_function::call hands a body to).
bool runsAs3Bodies();
// The same call for an interpreter that gives up its operands: argument i
// is moved out of arguments[i] (argument 0 first), not copied. The caller
// has checked that runAs3Function is the installed runner and that the
// function has no native override, so that as_3_function::call would run
// its body this way.
void runAs3FunctionTakingArguments(as_3_function& function, ASObject* thisObject,
                                   ASValue* arguments, int32_t argumentCount,
                                   ASEnvironment* environment, ASValue* result);

// The instance test of a value against a class: its class chain and
// interfaces, the AS2 prototype rules for plain values, and every object is
// an Object and every function a Function.
bool isInstanceOf(const ASValue& value, ASClass* cls);

// A new instance of a class, not constructed: a pooled class reuses an
// instance only its pool still holds; the instance gets the class and the
// trait values of every class of its chain.
RefPtr<ASObject> newClassInstance(ASClass* cls);
// The class's instance traits on an object that has none yet.
void attachTraits(ASClass* cls, ASObject* instance);
// Finds the class of that package and name, makes an instance and runs its
// constructor with no arguments; null when the registry has no such class.
RefPtr<ASObject> createClassInstance(ClassRegistry* registry, const SwfString& packageName,
                                     const SwfString& className);

// A BitmapData object over a library bitmap (for classes bound to
// bitmaps), made by the installed maker (the class library's BitmapData);
// a plain object without one, null without a bitmap.
RefPtr<ASObject> makeBitmapData(PlayerContext* context, BitmapDefinition* bitmap);
using LibraryBitmapMaker = RefPtr<ASObject> (*)(PlayerContext* context, BitmapDefinition* bitmap);
void setLibraryBitmapMaker(LibraryBitmapMaker maker);

// The description of a class, "<class Foo>", as the caller's own string.
SwfString describeClass(const ASClass* cls);

// Runs the entry script of each ABC block of the root clip's movie once,
// with the movie's global object as this, then lets the script inits go.
void runAs3EntryScripts(sprite* root);

// Calls a static method by its qualified name ("pkg.Class.method",
// "Main.probe") with no arguments; false (logged) when the class or the
// method is missing.
bool callAs3StaticMethod(PlayerContext* context, const char* qualifiedName);

// The unit the interpreter reads of an ABC block.
class AbcUnit final : public Avm2Unit {
public:
    explicit AbcUnit(AbcFile* file) : file_(file) {}

    bool constant(int32_t kind, int32_t index, ASValue& out) override;
    bool name(int32_t index, Avm2Name& out) override;
    ASObject* method(int32_t index) override;
    ASObject* findClass(const SwfString& packageName, const SwfString& name,
                        bool initialise) override;
    ASObject* instanceClass(int32_t index) override;
    ASObject* findInPackage(const SwfString& packageName, const SwfString& name) override;
    bool declaresTrait(ASObject* object, int32_t nameId) override;
    bool isInstanceOf(const ASValue& value, ASObject* cls) override;
    bool isCallableClass(ASObject* cls) override;
    RefPtr<ASObject> newInstance(ASObject* cls) override;
    ASValue classConstructor(ASObject* cls) override;
    ASValue superConstructor(ASClass* owningClass) override;
    ASValue superMember(ASClass* owningClass, int32_t nameId) override;
    ASValue* slot(ASObject* object, uint32_t n) override;
    bool traitMethod(ASObject* object, int32_t nameId, ASValue& out) override;

private:
    AbcFile* file_;
};

}  // namespace swf
