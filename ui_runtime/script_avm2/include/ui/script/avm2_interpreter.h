// The AVM2 interpreter: one loop over a method body's bytes with a handler
// per opcode. It runs what the bytecode compilers we meet emit; any other
// opcode ends the method with a log line. Bytecode comes from movies, so
// every branch and exception target is checked against the body and every
// register, scope and stack index against its array: a body that breaks
// those bounds ends with a log line instead of reading past them.
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/script/abc_file.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class ASClass;

// A multiname as the interpreter uses it: the interned name and its id in
// the movie's name table, the package name for class lookups, and whether
// the name comes from the value stack at run time.
struct Avm2Name {
    int32_t id = -1;
    const SwfString* name = nullptr;
    const SwfString* packageName = nullptr;
    bool runtime = false;
    // A QName in a package namespace: public in exactly that package.
    bool packageQName = false;
};

// What a method body reads of the bytecode unit it belongs to: constants,
// names, method objects and the classes of the movie. The bytecode file
// implements it; tests implement it over small tables.
class Avm2Unit {
public:
    virtual ~Avm2Unit() = default;
    // The constant of a pool (1 string, 3 int, 4 uint, 6 double; other
    // kinds as the optional-value rules give them: 10 false, 11 true, 12
    // and 8 null, anything else undefined). False when the index is past
    // the pool.
    virtual bool constant(int32_t kind, int32_t index, ASValue& out) = 0;
    // False when the index is past the multiname table.
    virtual bool name(int32_t index, Avm2Name& out) = 0;
    // The function object of method n (null when absent or dropped).
    virtual ASObject* method(int32_t index) = 0;
    // The class of that package and name (an ASClass), initialised when
    // asked; null when the movie has none.
    virtual ASObject* findClass(const SwfString& packageName, const SwfString& name,
                                bool initialise) = 0;
    // The class made for instance entry i (initialised), null when none.
    virtual ASObject* instanceClass(int32_t index) = 0;
    // The package's class of that name (initialised) or, failing that, the
    // package itself when it has any entry of that name; null otherwise.
    virtual ASObject* findInPackage(const SwfString& packageName, const SwfString& name) = 0;
    // Whether a class on the object's class chain declares the name as a
    // trait.
    virtual bool declaresTrait(ASObject* object, int32_t nameId) = 0;

    // The class side the interpreter needs (the classes live with the
    // bytecode reader):
    // The instance test of a value against a class (any object for null
    // class: false).
    virtual bool isInstanceOf(const ASValue& value, ASObject* cls) = 0;
    // Whether calling the class converts (Boolean, int...) instead of
    // casting.
    virtual bool isCallableClass(ASObject* cls) = 0;
    // A new instance of a class with the instance traits of its chain, not
    // yet constructed; null when the class makes none.
    virtual RefPtr<ASObject> newInstance(ASObject* cls) = 0;
    // The class's constructor function (undefined when it has none).
    virtual ASValue classConstructor(ASObject* cls) = 0;
    // The constructor of the owning class's super class (undefined when
    // none).
    virtual ASValue superConstructor(ASClass* owningClass) = 0;
    // The method, getter or setter pair of that name in the super classes of
    // the owning class (undefined when none).
    virtual ASValue superMember(ASClass* owningClass, int32_t nameId) = 0;
    // Slot n of an object's slot values; null when the object has no such
    // slot.
    virtual ASValue* slot(ASObject* object, uint32_t n) = 0;
    // The method, getter or setter pair an instance's class holds for the
    // name (its method table); false when it holds none.
    virtual bool traitMethod(ASObject* object, int32_t nameId, ASValue& out) = 0;
};

// One activation of a method body, set up by the function being called.
struct Avm2Frame {
    const uint8_t* code = nullptr;
    int32_t codeLength = 0;
    const ExceptionInfo* exceptions = nullptr;
    int32_t exceptionCount = 0;
    Avm2Unit* unit = nullptr;
    PlayerContext* context = nullptr;
    // The class whose trait the method implements (null for free functions).
    ASClass* owningClass = nullptr;
    SwfArray<ASValue>* registers = nullptr;
    SwfArray<ASValue>* stack = nullptr;
    SwfArray<RefPtr<ASObject>>* scopes = nullptr;
    // The most values and scope entries the body may hold at once.
    int32_t stackLimit = 0;
    int32_t scopeLimit = 0;
    ASValue* result = nullptr;
    // Receives an exception that leaves the method.
    ASEnvironment* environment = nullptr;
};

// The built-in "call" of AS3 function values: the bound function runs with
// its bound object as this and the arguments after the first.
void callBoundFunction(FunctionCall& call);

class Avm2Interpreter {
public:
    // Calls nested deeper than this, or past the stack the thread has left
    // (nestingStackRunsLow), are refused with a log line, so that a script
    // recursing without end cannot exhaust the native stack.
    static constexpr int32_t kMaxCallDepth = 200;

    // Runs the body from position 0 until it returns, reaches its end, meets
    // an opcode it does not run or an index it may not use, or an exception
    // leaves it.
    static void execute(const Avm2Frame& frame);

    // Bounds the instructions one outermost run and the calls nested in it
    // may carry out; 0 or below gives back the player's own budget
    // (kScriptStepBudget). Tests set a smaller one.
    static void setStepBudget(int64_t steps);

    // A member of any value read as getproperty does: an object's member
    // (a getter run with the value as this), a plain value's built-in
    // member; with `bind`, an AS3 method found on an object comes bound to
    // it.
    static bool getProperty(ASEnvironment* environment, Avm2Unit* unit, const ASValue& receiver,
                            int32_t nameId, const SwfString& name, bool bind, ASValue& out);
};

}  // namespace swf
