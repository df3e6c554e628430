// The packages after "flash.events": display, text, utils, net, geom,
// filters, media and the runtime's extension package. Each registers its
// classes in a fixed order; where the built-in library already implements
// a class its factory, constructor and methods come from there, and the
// others are registered so that movies' classes can extend them.
#include "ui/classlib/class_library.h"
#include "ui/classlib/library_objects.h"

#include "ui/display/event_dispatcher.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/flash_geom.h"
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

// Transform objects come only from display objects: the class makes none.
ASObject* noTransform(PlayerContext*) {
    return nullptr;
}

ASObject* urlRequestInstanceMaker(PlayerContext* context) {
    return new ASURLRequest(context);
}

// Only a string names a file: anything else leaves the url empty.
SwfString urlText(const ASValue& value) {
    return value.isString() ? SwfString(value.getString()) : SwfString();
}

void urlRequestConstructor(FunctionCall& call) {
    ASObject* self = call.thisObject;
    if (self != nullptr && self->is(ASURLRequest::kClassId)) {
        static_cast<ASURLRequest*>(self)->url =
            nativeArgumentCount(call) > 0 ? urlText(call.arg(0)) : SwfString();
    }
}

}  // namespace

bool ASURLRequest::getStandardMember(int32_t id, ASValue& out) {
    if (id != kMemberUrl) {
        return ASObject::getStandardMember(id, out);
    }
    out.setString(url.c_str());
    return true;
}

bool ASURLRequest::setStandardMember(int32_t id, const ASValue& value) {
    if (id != kMemberUrl) {
        return ASObject::setStandardMember(id, value);
    }
    url = urlText(value);
    return true;
}

void buildTextPackage(ClassRegistry* registry) {
    ASPackage* text = registry->findPackage(SwfString("flash.text"), true);
    addNativeClass(text, "StyleSheet", styleSheetInstanceMaker, styleSheetAs3Constructor, nullptr);
    addNativeClass(text, "TextField", textFieldInstanceMaker, textFieldAs3Constructor,
                   classOf(registry, "flash.display", "DisplayObject"));
}

void buildNetPackage(ClassRegistry* registry) {
    ASPackage* net = registry->findPackage(SwfString("flash.net"), true);
    addNativeClass(net, "URLRequest", urlRequestInstanceMaker, urlRequestConstructor, nullptr);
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

void buildMediaPackage(ClassRegistry* registry) {
    ASPackage* media = registry->findPackage(SwfString("flash.media"), true);
    addNativeClass(media, "Video", videoInstanceMaker, videoAs3Constructor, nullptr,
                   {{"attachNetStream", videoAttachNetStream}});
}

}  // namespace swf
