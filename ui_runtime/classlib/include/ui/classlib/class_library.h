// The ActionScript 3 class library: the packages every AS3 movie's class
// registry starts with, built in a fixed order (a package may take its base
// classes from one built before it), their native classes and package
// functions, and the reusable event instances of the runtime's senders.
#pragma once

#include <cstdint>
#include <initializer_list>

// The call record holds the environment, whose target is a display object
// held by reference: the display object must be complete.
#include "ui/display/as_environment.h"
#include "ui/display/character.h"
#include "ui/script/abc_file.h"
#include "ui/script/class_registry.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/player_context.h"

namespace swf {

// Makes this library the class registries' package builder and instance
// source (once per process; later calls do nothing harmful).
void installClassLibrary();

// Installs the library and the AVM2, then makes the context an AS3 one
// with its global object and its packages. Later calls do nothing.
void initSwfRuntimeAs3(PlayerContext* context);

// Installs the runtime's AS3 side for the movies the timeline reads.
void installAs3Movies();

// The packages in their order, as the registry's builder: the top level
// (""), "flash.events", "flash.display", "flash.text", "flash.utils",
// "flash.net", "flash.geom", "flash.filters", "flash.media", "flash.xml",
// "kquic.extensions"; then the nine reusable instances.
void buildClassLibrary(ClassRegistry* registry);

// ---- what the package builders share ---------------------------------------

struct NativeMethod {
    const char* name;
    NativeFunction function;
};

// A function value wrapping a native.
ASValue nativeFunctionValue(PlayerContext* context, NativeFunction native);

// A native class of a package: no script initialiser (so it counts as
// initialised), its class chain built, its methods in its method table.
// `conversion` marks the classes a call converts with ("String", "int" ...).
ASClass* addNativeClass(ASPackage* package, const char* name, ASClass::NativeConstructor factory,
                        NativeFunction constructor, ASClass* base,
                        std::initializer_list<NativeMethod> methods = {}, bool conversion = false);
// The class's method table (instances find its entries after their own
// members, through the class and then each base class).
void addMethod(ASClass* cls, const char* name, NativeFunction function);
// A constant member of the class object (names matched without case)
// holding a string interned in the context, or a number.
void addStringConstant(ASClass* cls, const char* name, const char* value);
void addNumberConstant(ASClass* cls, const char* name, double value);

// The arguments a native was given (the array-literal form's -1 is none).
inline int32_t nativeArgumentCount(const FunctionCall& call) {
    return call.argumentCount > 0 ? call.argumentCount : 0;
}

// The package builders, in the order buildClassLibrary runs them.
void buildTopLevelPackage(ClassRegistry* registry);
void buildEventsPackage(ClassRegistry* registry);
void buildDisplayPackage(ClassRegistry* registry);
void buildTextPackage(ClassRegistry* registry);
void buildUtilsPackage(ClassRegistry* registry);
void buildNetPackage(ClassRegistry* registry);
void buildGeomPackage(ClassRegistry* registry);
void buildFiltersPackage(ClassRegistry* registry);
void buildMediaPackage(ClassRegistry* registry);
void buildXmlPackage(ClassRegistry* registry);
void buildExtensionsPackage(ClassRegistry* registry);

// The two container classes of "flash.display", which its builder adds
// second and third.
void buildDisplayObjectClass(ASPackage* display, ASClass* dispatcher);
void buildDisplayObjectContainerClass(ASPackage* display);
// The display package's hooks into the display objects: a clip's
// "currentLabels", and the class of the clips a timeline places.
void installDisplayClassHooks();

// A frame label as scripts see it (class test 49 only): "name" and
// "frame", the frame counted from 1. Only the runtime makes them.
class ASFrameLabel : public ASObject {
public:
    static constexpr int32_t kClassId = 49;
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || classId == 0; }
    bool getStandardMember(int32_t id, ASValue& out) override;
    // "[FrameLabel FRAME:NAME]", cut to 127 characters, in the caller's
    // own string.
    SwfString toString() override;

    int32_t frame = 0;
    SwfString name;
};

// The error object of the top-level "Error" class (class test 47 only).
class ASError : public ASObject {
public:
    static constexpr int32_t kClassId = 47;
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || classId == 0; }
    // "message" only; a script's write of "message" lands in an ordinary
    // member that reads never see.
    bool getStandardMember(int32_t id, ASValue& out) override;
    // "[Error] MESSAGE", cut to 127 characters.
    SwfString toString() override;

    SwfString message;
};

}  // namespace swf
