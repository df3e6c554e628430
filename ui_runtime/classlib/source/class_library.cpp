/*
 * Installs the native ActionScript 3 class library into the runtime and holds the helpers that
 * package builders use to declare classes. Installation registers buildClassLibrary as the
 * registry's package builder and hooks display events; initSwfRuntimeAs3 then marks a context as
 * AS3 and has its registry register the packages. The builder fills the packages in dependency
 * order and last creates the context's reusable event objects. dispatchDisplayEvent later asks
 * reuseEvent for its event and delivers nothing when it gets null.
 */
#include "ui/classlib/class_library.h"

#include "ui/classlib/stage.h"

#include "ui/display/character.h"
#include "ui/display/event_dispatcher.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/builtins.h"
#include "ui/script/timeline.h"

namespace swf {

namespace {

// Display objects announce stage changes and resizes through the reusable
// Event; a character with no listener at all is skipped cheaply.
bool characterHasListeners(Character* character) {
    return character->hasAnyListener();
}

void dispatchDisplayEvent(Character* character, const char* type) {
    ASEvent* event = reuseEvent(character->context(), kReuseEvent, SwfString(type));
    if (event != nullptr) {
        character->deliverEvent(event);
    }
}

// The reusable instances, in the order of ReusableEvent, with the class
// each is made of and the tag it must answer to be kept.
struct ReusableClass {
    const char* packageName;
    const char* className;
    int32_t tag;
};
// Row i fills context slot i. For example, row 1 is MouseEvent with tag 51, so slot 1 keeps the
// created object only if it answers is(51).
constexpr ReusableClass kReusableClasses[] = {
    {"flash.events", "Event", 50},         {"flash.events", "MouseEvent", 51},
    {"flash.events", "KeyboardEvent", 52}, {"flash.events", "TextEvent", 54},
    {"flash.events", "TimerEvent", 53},    {"flash.events", "NetStatusEvent", 55},
    {"flash.events", "FocusEvent", 56},    {"kquic.extensions", "Model3DEvent", 69},
    {"flash.display", "LoaderInfo", 61},
};
// Catches a row added without a matching slot at compile time. It compares counts only, so rows in
// the wrong order still compile.
static_assert(sizeof kReusableClasses / sizeof kReusableClasses[0] == kReusableInstanceCount);

}  // namespace

void installClassLibrary() {
    installAvm2();
    ClassRegistry::setPackageBuilder(buildClassLibrary);
    // The current hooks are read, changed and written back, so that hooks set elsewhere, such as
    // placed, keep their values.
    DisplayEventHooks hooks = displayEventHooks();
    hooks.hasListeners = characterHasListeners;
    hooks.dispatch = dispatchDisplayEvent;
    setDisplayEventHooks(hooks);
    installDisplayClassHooks();
}

void initSwfRuntimeAs3(PlayerContext* context) {
    installClassLibrary();
    context->isAs3 = 1;
    attachAs2GlobalObject(context);
    ClassRegistry::of(context)->registerPackages();
}

void installAs3Movies() {
    installClassLibrary();
    setAs3MovieHooks(initSwfRuntimeAs3, startAs3Movie);
    setAs3FirstFrameHook(attachRootToStage);
}

void buildClassLibrary(ClassRegistry* registry) {
    buildTopLevelPackage(registry);
    // A builder that needs a base class from another package looks it up
    // while it runs, so this order is load-bearing.
    buildEventsPackage(registry);
    // Needs the events package first, because DisplayObject takes flash.events.EventDispatcher as
    // its base.
    buildDisplayPackage(registry);
    buildTextPackage(registry);
    buildUtilsPackage(registry);
    buildNetPackage(registry);
    buildGeomPackage(registry);
    buildFiltersPackage(registry);
    buildMediaPackage(registry);
    buildXmlPackage(registry);
    buildExtensionsPackage(registry);

    // No constructor runs for these: they keep the factory's values.
    PlayerContext* context = registry->context();
    // These classes come from three packages, so the loop has to follow the builders above. A
    // class that cannot be made, or that answers another tag, leaves its slot null.
    for (int32_t i = 0; i < kReusableInstanceCount; ++i) {
        const ReusableClass& r = kReusableClasses[i];
        RefPtr<ASObject> instance =
            registry->createInstance(SwfString(r.packageName), SwfString(r.className));
        context->reusableInstances[i] = instance && instance->is(r.tag) ? instance.get() : nullptr;
    }
}

ASValue nativeFunctionValue(PlayerContext* context, NativeFunction native) {
    RefPtr<ASObject> function(new ASCppFunction(context, native));
    return ASValue::object(function.get());
}

ASClass* addNativeClass(ASPackage* package, const char* name, ASClass::NativeConstructor factory,
                        NativeFunction constructor, ASClass* base,
                        std::initializer_list<NativeMethod> methods, bool conversion) {
    PlayerContext* context = package->context();
    const ASValue constructorValue =
        constructor != nullptr ? nativeFunctionValue(context, constructor) : ASValue();
    RefPtr<ASClass> cls(
        new ASClass(context, base, SwfString(name), factory, constructorValue, nullptr));
    cls->initialised = 1;
    cls->callable = conversion ? 1 : 0;
    // The chain starts with the class itself and then climbs its bases, so Sprite gives Sprite,
    // DisplayObjectContainer, DisplayObject and so on. The size test ends the climb at kMaxDepth +
    // 1 entries.
    for (ASClass* c = cls.get(); c != nullptr && cls->classChain.size() <= ASClass::kMaxDepth;
         c = c->superClass()) {
        cls->classChain.push_back(c);
    }
    for (const NativeMethod& method : methods) {
        addMethod(cls.get(), method.name, method.function);
    }
    package->addClass(cls.get());
    return cls.get();
}

void addMethod(ASClass* cls, const char* name, NativeFunction function) {
    cls->setStaticValue(SwfString(name), nativeFunctionValue(cls->context(), function));
}

void addStringConstant(ASClass* cls, const char* name, const char* value) {
    PlayerContext* context = cls->context();
    const SwfString* interned = context != nullptr ? context->intern(SwfString(value)) : nullptr;
    ASValue constant;
    // Without a context or an interned copy the constant still gets its text, as an ordinary
    // string.
    if (interned != nullptr) {
        constant.setSwfString(*interned);
    } else {
        constant.setString(value);
    }
    cls->setMember(-1, SwfString(name), constant);
}

void addNumberConstant(ASClass* cls, const char* name, double value) {
    cls->setMember(-1, SwfString(name), ASValue::number(value));
}

}  // namespace swf
