// The library classes of ActionScript 3 movies that the built-in library
// implements: flash.events EventDispatcher, Event, TimerEvent and
// NetStatusEvent, flash.utils Timer, the flash.geom classes and flash.net
// NetConnection and NetStream, and flash.utils' setInterval, setTimeout,
// clearInterval and clearTimeout. Their instances carry their methods as
// hidden members; the classes also hold them as static values.
#include <initializer_list>

#include "ui/script/as3_runtime.h"
#include "ui/script/event_dispatcher.h"
#include "ui/script/flash_geom.h"
#include "ui/script/interval_timer.h"
#include "ui/script/net_stream.h"
#include "ui/script/style_sheet.h"
#include "ui/script/text_field.h"

namespace swf {

namespace {

struct Method {
    const char* name;
    NativeFunction function;
};

ASValue nativeValue(PlayerContext* context, NativeFunction native) {
    RefPtr<ASObject> function(new ASCppFunction(context, native));
    return ASValue::object(function.get());
}

// A native class, initialised at once, with its methods as static values.
ASClass* addLibraryClass(PlayerContext* context, ASPackage* package, const char* name,
                         ASClass::NativeConstructor maker, NativeFunction constructor,
                         ASClass* superClass, std::initializer_list<Method> methods = {}) {
    const ASValue constructorValue =
        constructor != nullptr ? nativeValue(context, constructor) : ASValue();
    RefPtr<ASClass> cls(new ASClass(context, SwfString(name), maker, constructorValue, false));
    cls->initialised = 1;
    cls->setSuperClass(superClass);
    cls->setPackage(package);
    for (ASClass* c = cls.get(); c != nullptr; c = c->superClass()) {
        cls->classChain.push_back(c);
    }
    for (const Method& method : methods) {
        cls->staticValues.set(SwfString(method.name), nativeValue(context, method.function));
    }
    package->addClass(cls.get());
    return cls.get();
}

ASObject* noInstance(PlayerContext*) {
    return nullptr;
}

RefPtr<ASObject> instanceFromRegistry(PlayerContext* context, const char* packageName,
                                      const char* className) {
    return createClassInstance(ClassRegistry::of(context), SwfString(packageName),
                               SwfString(className));
}

// The timers of flash.utils' package functions by the number scripts get;
// a timer that died leaves a dead link, dropped when it is looked up.
SwfHash<SwfString, WeakPtr<ASTimer>, SwfStringKeyExact>& packageTimers() {
    static SwfHash<SwfString, WeakPtr<ASTimer>, SwfStringKeyExact> timers;
    return timers;
}

SwfString timerKey(double id) {
    return ASValue::number(id).toString();
}

// setInterval (function, delay, arguments...) and setTimeout: a running
// Timer instance that calls the function (a timeout once); the result is
// the timer's number for clearInterval and clearTimeout.
void startPackageTimer(FunctionCall& call, int32_t repeatCount) {
    static double nextId = 0;
    PlayerContext* context = call.environment->context();
    if (context == nullptr || call.argumentCount < 2 || !call.arg(0).isFunction()) {
        return;
    }
    RefPtr<ASObject> made = createClassInstance(ClassRegistry::of(context),
                                                SwfString("flash.utils"), SwfString("Timer"));
    if (!made || !made->is(42)) {
        return;
    }
    ASTimer* timer = static_cast<ASTimer*>(made.get());
    timer->running = 1;
    timer->delay = static_cast<float>(call.arg(1).toNumber() / 1000.0);
    timer->repeatCount = repeatCount;
    timer->function = call.arg(0);
    for (int32_t i = 2; i < call.argumentCount; ++i) {
        timer->extraArguments.push_back(call.arg(i));
    }
    nextId += 1;
    WeakPtr<ASTimer> link;
    link = timer;
    packageTimers().set(timerKey(nextId), link);
    call.result->setNumber(nextId);
}

void packageSetInterval(FunctionCall& call) {
    startPackageTimer(call, 0);
}

void packageSetTimeout(FunctionCall& call) {
    startPackageTimer(call, 1);
}

void packageClearTimer(FunctionCall& call) {
    if (call.argumentCount < 1) {
        return;
    }
    const SwfString key = timerKey(call.arg(0).toNumber());
    WeakPtr<ASTimer>* link = packageTimers().find(key);
    if (link == nullptr) {
        return;
    }
    cancelTimer(link->get());
    link->reset();
}

}  // namespace

void registerAs3LibraryClasses(PlayerContext* context) {
    setAs3InstanceFactory(instanceFromRegistry);
    installTransformMember();
    ClassRegistry* registry = ClassRegistry::of(context);
    ASClass* object = registry->findClass(SwfString(""), SwfString("Object"), false);
    ASPackage* events = registry->findPackage(SwfString("flash.events"), true);
    const Method dispatcherMethods[] = {{"addEventListener", eventDispatcherAddListener},
                                        {"removeEventListener", eventDispatcherRemoveListener},
                                        {"hasEventListener", eventDispatcherHasListener},
                                        {"dispatchEvent", eventDispatcherDispatch}};
    ASClass* dispatcher = addLibraryClass(
        context, events, "EventDispatcher", eventDispatcherInstanceMaker, nullptr, object,
        {dispatcherMethods[0], dispatcherMethods[1], dispatcherMethods[2], dispatcherMethods[3]});
    ASClass* event = addLibraryClass(context, events, "Event", eventInstanceMaker, nullptr, object);
    addLibraryClass(context, events, "TimerEvent", eventInstanceMaker, nullptr, event);
    addLibraryClass(context, events, "NetStatusEvent", eventInstanceMaker, nullptr, event);

    ASPackage* utils = registry->findPackage(SwfString("flash.utils"), true);
    addLibraryClass(context, utils, "Timer", timerInstanceMaker, timerConstructor, dispatcher,
                    {{"start", timerStart}, {"stop", timerStop}, {"reset", timerReset}});
    for (const Method& function :
         {Method{"setInterval", packageSetInterval}, Method{"setTimeout", packageSetTimeout},
          Method{"clearInterval", packageClearTimer}, Method{"clearTimeout", packageClearTimer}}) {
        utils->addBuiltinMember(SwfString(function.name), nativeValue(context, function.function));
    }

    ASPackage* geom = registry->findPackage(SwfString("flash.geom"), true);
    addLibraryClass(context, geom, "Matrix", matrixInstanceMaker, matrixAs3Constructor, object);
    addLibraryClass(context, geom, "ColorTransform", colorTransformInstanceMaker,
                    colorTransformAs3Constructor, object);
    addLibraryClass(context, geom, "Point", pointInstanceMaker, pointAs3Constructor, object);
    addLibraryClass(context, geom, "Rectangle", rectangleInstanceMaker, rectangleAs3Constructor,
                    object);
    // Scripts get Transform objects only from display objects.
    addLibraryClass(context, geom, "Transform", noInstance, nullptr, object);

    ASPackage* text = registry->findPackage(SwfString("flash.text"), true);
    addLibraryClass(context, text, "StyleSheet", styleSheetInstanceMaker, styleSheetAs3Constructor,
                    object);
    addLibraryClass(context, text, "TextField", textFieldInstanceMaker, textFieldAs3Constructor,
                    object);

    ASPackage* net = registry->findPackage(SwfString("flash.net"), true);
    addLibraryClass(context, net, "NetConnection", netConnectionInstanceMaker, nullptr, object,
                    {{"connect", netConnectionConnect}});
    addLibraryClass(context, net, "NetStream", netStreamInstanceMaker, netStreamAs3Constructor,
                    dispatcher,
                    {{"close", netStreamClose},
                     {"pause", netStreamPause},
                     {"resume", netStreamResume},
                     {"play", netStreamPlay},
                     {"seek", netStreamSeek},
                     {"setBufferTime", netStreamSetBufferTime},
                     {"setLoopCount", netStreamSetLoopCount}});
}

}  // namespace swf
