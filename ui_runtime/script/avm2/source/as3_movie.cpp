#include "ui/script/as3_runtime.h"

#include <cstring>

#include "ui/movie/sprite_definition.h"
#include "ui/script/host.h"
#include "ui/script/timeline.h"

namespace swf {

namespace {

// An exception no handler caught ends its script; it is reported.
void reportUncaught(ASEnvironment& env, const char* where) {
    if (env.exception.isUndefined()) {
        return;
    }
    const SwfString text = env.exception.toString();
    logError("error: uncaught exception in %s: %s\n", where, text.c_str());
    env.exception.setUndefined();
}

}  // namespace

void runAs3EntryScripts(sprite* root) {
    SpriteDefinition* definition = root != nullptr ? root->definition() : nullptr;
    PlayerContext* context = root != nullptr ? root->context() : nullptr;
    if (definition == nullptr || context == nullptr) {
        return;
    }
    RefPtr<PlayerContext> keep(context);
    for (int32_t i = 0; i < definition->abcBlockCount(); ++i) {
        RefPtr<AbcFile> file(static_cast<AbcFile*>(definition->abcBlock(i)));
        if (as_3_function* entry = file->entryMethod()) {
            ASEnvironment env(context);
            ASValue self = ASValue::object(context->globalObject());
            call_method(ASValue::object(entry), &env, self, 0, -1, "<Entry Script>");
            reportUncaught(env, "the entry script");
        }
        file->releaseScriptInits();
    }
}

void installAs3Movies() {
    installAvm2();
    setAs3MovieHooks(initSwfRuntimeAs3, runAs3EntryScripts);
}

bool callAs3StaticMethod(PlayerContext* context, const char* qualifiedName) {
    const char* lastDot = std::strrchr(qualifiedName, '.');
    if (context == nullptr || lastDot == nullptr) {
        logError("error: %s names no class and method\n", qualifiedName);
        return false;
    }
    const SwfString classPath(qualifiedName, static_cast<int32_t>(lastDot - qualifiedName));
    const char* classDot = std::strrchr(classPath.c_str(), '.');
    const SwfString packageName =
        classDot ? SwfString(classPath.c_str(), static_cast<int32_t>(classDot - classPath.c_str()))
                 : SwfString("");
    const SwfString className(classDot ? classDot + 1 : classPath.c_str());
    ASClass* cls = ClassRegistry::of(context)->findClass(packageName, className, true);
    if (cls == nullptr) {
        logError("error: no class %s\n", classPath.c_str());
        return false;
    }
    RefPtr<ASObject> keep(cls);
    const SwfString methodName(lastDot + 1);
    ASValue method;
    if (!cls->getMember(-1, methodName, method) || !method.isFunction()) {
        logError("error: class %s has no method %s\n", classPath.c_str(), methodName.c_str());
        return false;
    }
    ASEnvironment env(context);
    call_method(method, &env, ASValue::object(cls), 0, -1, methodName.c_str());
    reportUncaught(env, qualifiedName);
    return true;
}

}  // namespace swf
