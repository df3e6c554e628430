// The AS2 package path flash.geom and the global Color and Selection.
#include "ui/script/flash_geom.h"

namespace swf {

namespace {

// One factory for the whole process, shared by the players. While it is null, makeAs3Instance
// answers null.
As3InstanceFactory gAs3Factory = nullptr;

}  // namespace

void setAs3InstanceFactory(As3InstanceFactory factory) {
    gAs3Factory = factory;
}

// Makes an instance of an AS3 class by name through the factory. Callers must expect null: no
// factory, no context, a failed creation or an object of another class all end so.
RefPtr<ASObject> makeAs3Instance(PlayerContext* context, const char* packageName,
                                 const char* className, int32_t classId) {
    if (gAs3Factory == nullptr || context == nullptr) {
        return RefPtr<ASObject>();
    }
    RefPtr<ASObject> made = gAs3Factory(context, packageName, className);
    // Callers cast the answer to the native class on the strength of this test, so an object with
    // another class id must not get through.
    if (!made || !made->is(classId)) {
        return RefPtr<ASObject>();
    }
    return made;
}

// Builds a fresh tree at each call: flash holds geom, and geom holds the four constructors, so
// that a script's flash.geom.Point resolves member by member.
RefPtr<ASObject> buildFlashPackage(PlayerContext* context) {
    RefPtr<ASObject> geom(new ASObject(context));
    static const struct {
        const char* name;
        NativeFunction function;
    } kClasses[] = {{"Point", pointConstructor},
                    {"Matrix", matrixConstructor},
                    {"Transform", transformConstructor},
                    {"ColorTransform", colorTransformConstructor}};
    for (const auto& entry : kClasses) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, entry.function));
        geom->addBuiltinMember(entry.name, ASValue::object(function.get()));
    }
    RefPtr<ASObject> flash(new ASObject(context));
    flash->addBuiltinMember("geom", ASValue::object(geom.get()));
    return flash;
}

void addGeometryGlobals(ASObject* global) {
    PlayerContext* context = global->context();
    installTransformMember();
    // The temporary reference lives to the end of the statement, which keeps the package alive
    // until the global object has stored it.
    global->addBuiltinMember("flash", ASValue::object(buildFlashPackage(context).get()));
    RefPtr<ASCppFunction> color(new ASCppFunction(context, colorConstructor));
    global->addBuiltinMember("Color", ASValue::object(color.get()));
    // Selection goes in as a finished object that scripts use directly, whereas Color is a
    // constructor function.
    RefPtr<ASSelection> selection(new ASSelection(context));
    global->addBuiltinMember("Selection", ASValue::object(selection.get()));
}

}  // namespace swf
