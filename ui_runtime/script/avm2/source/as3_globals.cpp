#include "ui/script/as3_runtime.h"

#include "ui/script/as_array.h"
#include "ui/script/builtins.h"

namespace swf {

namespace {

ASObject* arrayInstanceMaker(PlayerContext* context) {
    return new ASArray(context);
}

ASObject* plainInstanceMaker(PlayerContext* context) {
    return new ASObject(context);
}

// A class made natively: initialised at once, its chain itself and its
// super classes.
ASClass* addNativeClass(PlayerContext* context, ASPackage* package, const char* name,
                        ASClass::NativeConstructor maker, const ASValue& constructor,
                        ASClass* superClass, bool callable) {
    RefPtr<ASClass> cls(new ASClass(context, SwfString(name), maker, constructor, false));
    cls->initialised = 1;
    cls->callable = callable ? 1 : 0;
    cls->setSuperClass(superClass);
    cls->setPackage(package);
    for (ASClass* c = cls.get(); c != nullptr; c = c->superClass()) {
        cls->classChain.push_back(c);
    }
    package->addClass(cls.get());
    return cls.get();
}

ASValue nativeFunction(PlayerContext* context, NativeFunction native) {
    RefPtr<ASObject> function(new ASCppFunction(context, native));
    return ASValue::object(function.get());
}

ASValue globalMember(ASObject* global, const char* name) {
    ASValue out;
    if (global != nullptr) {
        global->getMember(-1, SwfString(name), out);
    }
    return out;
}

}  // namespace

void initSwfRuntimeAs3(PlayerContext* context) {
    installAvm2();
    context->isAs3 = 1;
    attachAs2GlobalObject(context);
    ASObject* global = context->globalObject();
    ClassRegistry* registry = ClassRegistry::of(context);
    ASPackage* top = registry->findPackage(SwfString(""), true);
    if (top->findClass(SwfString("Object")) != nullptr) {
        return;  // made already
    }

    // Global functions live as members of the top-level package, where a
    // name no scope holds is looked up.
    for (const char* name :
         {"trace", "isNaN", "parseInt", "parseFloat", "escape", "unescape", "isFinite"}) {
        const ASValue value = globalMember(global, name);
        if (!value.isUndefined()) {
            top->addBuiltinMember(SwfString(name), value);
        }
    }
    ASValue none;
    ASClass* object = addNativeClass(context, top, "Object", as3ObjectInstanceMaker,
                                     nativeFunction(context, as3ObjectConstructor), nullptr, false);
    addNativeClass(context, top, "Class", plainInstanceMaker, none, object, false);
    addNativeClass(context, top, "Function", plainInstanceMaker, none, object, false);
    addNativeClass(context, top, "Error", plainInstanceMaker, none, object, false);
    addNativeClass(context, top, "Array", arrayInstanceMaker, nativeFunction(context, array_init),
                   object, false);
    const ASValue numberConversion = nativeFunction(context, as3NumberConversion);
    for (const char* name : {"Number", "int", "uint"}) {
        addNativeClass(context, top, name, plainInstanceMaker, numberConversion, object, true);
    }
    addNativeClass(context, top, "Boolean", plainInstanceMaker, globalMember(global, "Boolean"),
                   object, true);
    addNativeClass(context, top, "String", plainInstanceMaker, globalMember(global, "String"),
                   object, true);
    ASClass* math = addNativeClass(context, top, "Math", plainInstanceMaker, none, object, false);
    const ASValue mathObject = globalMember(global, "math");
    if (ASObject* members = mathObject.getObject()) {
        members->copyMembersTo(math);
    }

    // Empty stand-ins of the flash classes a compiled movie's classes
    // extend, so that its script init defines them.
    // The event, timer, geometry and stream classes of the built-in library.
    registerAs3LibraryClasses(context);
    ASClass* dispatcher =
        registry->findClass(SwfString("flash.events"), SwfString("EventDispatcher"), false);
    ASPackage* display = registry->findPackage(SwfString("flash.display"), true);
    ASClass* displayObject = addNativeClass(context, display, "DisplayObject", plainInstanceMaker,
                                            none, dispatcher, false);
    ASClass* interactive = addNativeClass(context, display, "InteractiveObject", plainInstanceMaker,
                                          none, displayObject, false);
    ASClass* container = addNativeClass(context, display, "DisplayObjectContainer",
                                        plainInstanceMaker, none, interactive, false);
    ASClass* spriteClass =
        addNativeClass(context, display, "Sprite", plainInstanceMaker, none, container, false);
    addNativeClass(context, display, "MovieClip", plainInstanceMaker, none, spriteClass, false);
    addNativeClass(context, display, "Stage", plainInstanceMaker, none, container, false);
    addNativeClass(context, display, "BitmapData", plainInstanceMaker, none, object, false);
}

}  // namespace swf
