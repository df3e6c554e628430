// The packages after "flash.events": display, text, utils, net, geom,
// filters, media and the runtime's extension package. Each registers its
// classes in a fixed order; where the built-in library already implements
// a class its factory, constructor and methods come from there, and the
// others are registered so that movies' classes can extend them.
#include "ui/classlib/class_library.h"

#include "ui/display/event_dispatcher.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/flash_geom.h"
#include "ui/script/interval_timer.h"
#include "ui/script/net_stream.h"
#include "ui/script/style_sheet.h"
#include "ui/script/text_field.h"
#include "ui/script/video_object.h"

namespace swf {

namespace {

ASClass* classOf(ClassRegistry* registry, const char* packageName, const char* className) {
    return registry->findClass(SwfString(packageName), SwfString(className), false);
}

// The geometry and timer natives make their AS3 instances through the
// movie's classes; a constructor runs, as for a script's new.
RefPtr<ASObject> instanceFromRegistry(PlayerContext* context, const char* packageName,
                                      const char* className) {
    return createClassInstance(ClassRegistry::of(context), SwfString(packageName),
                               SwfString(className));
}

void getDefinitionByName(FunctionCall& call) {
    PlayerContext* context = call.environment != nullptr ? call.environment->context() : nullptr;
    if (context == nullptr || nativeArgumentCount(call) < 1) {
        return;
    }
    SwfString packageName, className;
    splitQualifiedName(call.arg(0).toString(), packageName, className);
    if (ASClass* cls = ClassRegistry::of(context)->findClass(packageName, className, true)) {
        call.result->setObject(cls);
    } else {
        call.result->setObject(nullptr);
    }
}

// Transform objects come only from display objects: the class makes none.
ASObject* noTransform(PlayerContext*) {
    return nullptr;
}

ASObject* model3DEventFactory(PlayerContext* context) {
    return new Model3DEvent(context);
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
    RefPtr<ASObject> made =
        ClassRegistry::of(context)->createInstance(SwfString("flash.utils"), SwfString("Timer"));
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

void buildTextPackage(ClassRegistry* registry) {
    ASPackage* text = registry->findPackage(SwfString("flash.text"), true);
    addNativeClass(text, "StyleSheet", styleSheetInstanceMaker, styleSheetAs3Constructor, nullptr);
    addNativeClass(text, "TextField", textFieldInstanceMaker, textFieldAs3Constructor,
                   classOf(registry, "flash.display", "DisplayObject"));
}

void buildUtilsPackage(ClassRegistry* registry) {
    PlayerContext* context = registry->context();
    ASPackage* utils = registry->findPackage(SwfString("flash.utils"), true);
    addNativeClass(utils, "Timer", timerInstanceMaker, timerConstructor,
                   classOf(registry, "flash.events", "EventDispatcher"),
                   {{"start", timerStart}, {"stop", timerStop}, {"reset", timerReset}});
    addNativeClass(utils, "Dictionary", nullptr, nullptr, nullptr);
    ASValue getTimer;
    if (ASObject* global = context->globalObject()) {
        global->getMember(-1, SwfString("getTimer"), getTimer);
    }
    if (!getTimer.isUndefined()) {
        utils->addFunction(SwfString("getTimer"), getTimer);
    }
    for (const NativeMethod& function :
         {NativeMethod{"setInterval", packageSetInterval},
          NativeMethod{"clearInterval", packageClearTimer},
          NativeMethod{"setTimeout", packageSetTimeout},
          NativeMethod{"clearTimeout", packageClearTimer},
          NativeMethod{"getDefinitionByName", getDefinitionByName}}) {
        utils->addFunction(SwfString(function.name),
                           nativeFunctionValue(context, function.function));
    }
}

void buildNetPackage(ClassRegistry* registry) {
    ASPackage* net = registry->findPackage(SwfString("flash.net"), true);
    addNativeClass(net, "URLRequest", nullptr, nullptr, nullptr);
    addNativeClass(net, "NetConnection", netConnectionInstanceMaker, nullptr, nullptr,
                   {{"connect", netConnectionConnect}});
    addNativeClass(net, "NetStream", netStreamInstanceMaker, netStreamAs3Constructor,
                   classOf(registry, "flash.events", "EventDispatcher"),
                   {{"close", netStreamClose},
                    {"pause", netStreamPause},
                    {"resume", netStreamResume},
                    {"play", netStreamPlay},
                    {"seek", netStreamSeek},
                    {"setBufferTime", netStreamSetBufferTime},
                    {"setLoopCount", netStreamSetLoopCount}});
}

void buildGeomPackage(ClassRegistry* registry) {
    setAs3InstanceFactory(instanceFromRegistry);
    installTransformMember();
    ASPackage* geom = registry->findPackage(SwfString("flash.geom"), true);
    // The geometry methods return new objects all the time: these classes
    // hand out again an instance that only their pool still holds.
    for (ASClass* pooled :
         {addNativeClass(geom, "Rectangle", rectangleInstanceMaker, rectangleAs3Constructor,
                         nullptr,
                         {{"contains", rectangleContains},
                          {"containsPoint", rectangleContainsPoint},
                          {"containsRect", rectangleContainsRect},
                          {"intersects", rectangleIntersects},
                          {"intersection", rectangleIntersection}}),
          addNativeClass(geom, "Point", pointInstanceMaker, pointAs3Constructor, nullptr),
          addNativeClass(geom, "ColorTransform", colorTransformInstanceMaker,
                         colorTransformAs3Constructor, nullptr),
          addNativeClass(geom, "Matrix", matrixInstanceMaker, matrixAs3Constructor, nullptr)}) {
        pooled->pooled = 1;
    }
    addNativeClass(geom, "Transform", noTransform, nullptr, nullptr);
}

void buildFiltersPackage(ClassRegistry* registry) {
    ASPackage* filters = registry->findPackage(SwfString("flash.filters"), true);
    ASClass* base = addNativeClass(filters, "BitmapFilter", nullptr, nullptr, nullptr);
    for (const char* name :
         {"BlurFilter", "ColorMatrixFilter", "DisplacementMapFilter", "DropShadowFilter"}) {
        addNativeClass(filters, name, nullptr, nullptr, base);
    }
}

void buildMediaPackage(ClassRegistry* registry) {
    ASPackage* media = registry->findPackage(SwfString("flash.media"), true);
    addNativeClass(media, "Video", videoInstanceMaker, videoAs3Constructor, nullptr,
                   {{"attachNetStream", videoAttachNetStream}});
}

void buildExtensionsPackage(ClassRegistry* registry) {
    ASPackage* extensions = registry->findPackage(SwfString("kquic.extensions"), true);
    ASClass* container = classOf(registry, "flash.display", "DisplayObjectContainer");
    addNativeClass(extensions, "Model3D", nullptr, nullptr, container);
    addNativeClass(extensions, "ParticleSystem", nullptr, nullptr,
                   extensions->findClass(SwfString("Model3D")));
    addNativeClass(extensions, "Model3DEvent", model3DEventFactory, nullptr,
                   classOf(registry, "flash.events", "Event"));
}

}  // namespace swf
