/*
 * Starts the AS3 side of a movie and lets native code call into it. runAs3EntryScripts runs the
 * entry script of each code block in order, then links the movie's named classes to library
 * characters, and constructs the document class on the root clip last. callAs3StaticMethod calls
 * one static method by its dotted name. Each script call gets its own environment; an exception
 * left there by an entry script, the document class or a static method is logged, and does not
 * stop what follows.
 */
#include "ui/script/as3_runtime.h"

#include <cstring>

#include "ui/movie/sprite_definition.h"
#include "ui/script/host.h"
#include "ui/script/timeline.h"

namespace swf {

namespace {

// An exception no handler caught ends its script; it is reported.
void reportUncaught(ASEnvironment& env, const char* where) {
    // The interpreter leaves a thrown value here when no handler matched; undefined stands for no
    // exception.
    if (env.exception.isUndefined()) {
        return;
    }
    const SwfString text = env.exception.toString();
    logError("error: uncaught exception in %s: %s\n", where, text.c_str());
    env.exception.setUndefined();
}

// The root clip becomes an instance of the movie's document class: its
// traits, then its constructor with the root as this.
void constructDocumentClass(sprite* root, ASClass* cls) {
    PlayerContext* context = root->context();
    // The scripts run below may drop the other references to the class or the root, so both are
    // held until this returns.
    RefPtr<ASObject> keepClass(cls);
    RefPtr<Character> keepRoot(root);
    // The symbol binding looks the class up without initialising it, so it is done here, before
    // its constructor is read.
    if (!cls->initialised) {
        cls->initialize();
    }
    // Without the class library's Stage (a sprite, class tests 24 and 2)
    // the root answers "stage" with a plain object of the header's size.
    ASObject* realStage = context->getStage();
    if (realStage == nullptr || !realStage->is(24) || !realStage->is(2)) {
        SpriteDefinition* definition = root->definition();
        RefPtr<ASObject> stage(new ASObject(context));
        stage->setMember(-1, SwfString("stageWidth"),
                         ASValue::number(definition ? definition->stageWidth : 0));
        stage->setMember(-1, SwfString("stageHeight"),
                         ASValue::number(definition ? definition->stageHeight : 0));
        stage->setMember(-1, SwfString("align"), ASValue::string(""));
        // Set before the constructor runs, so that its code can already read stage.
        root->setMember(-1, SwfString("stage"), ASValue::object(stage.get()));
    }
    // Traits come first, so the constructor finds its trait values in place. A class without a
    // constructor still leaves the root with them.
    attachTraits(cls, root);
    if (!cls->constructorFunction) {
        return;
    }
    ASEnvironment env(context);
    call_method(ASValue::object(cls->constructorFunction.get()), &env, ASValue::object(root), 0, -1,
                "<document class>");
    reportUncaught(env, "the document class");
}

// Binds the classes the movie names to its characters: a class of a
// library sprite makes that sprite's display object when created, a class
// of a bitmap a BitmapData of its image; the class of id 0 is the root's
// document class, constructed last.
void bindSymbolClasses(sprite* root, SpriteDefinition* definition, PlayerContext* context) {
    ClassRegistry* registry = ClassRegistry::of(context);
    // Only noted in the loop and constructed after it: the constructor may create objects of the
    // other bound classes, whose links must be set by then.
    ASClass* documentClass = nullptr;
    for (const SpriteDefinition::SymbolBinding& binding : definition->symbolBindings()) {
        SwfString packageName;
        SwfString className;
        splitQualifiedName(binding.className, packageName, className);
        ASClass* cls = registry->findClass(packageName, className, false);
        if (cls == nullptr) {
            logError("error: SymbolClass names no class '%s' for character %d\n",
                     binding.className.c_str(), binding.id);
            // A binding that cannot be met is logged and skipped; the remaining ones are still
            // tried.
            continue;
        }
        if (binding.id == 0) {
            documentClass = cls;
            continue;
        }
        // A sprite is looked for first, and a bitmap only when no sprite has this id.
        SpriteDefinition* character = definition->getCharacterDef(binding.id);
        BitmapDefinition* bitmap = character ? nullptr : definition->getBitmapDef(binding.id);
        if (character == nullptr && bitmap == nullptr) {
            logError("error: SymbolClass: no character %d for class '%s'\n", binding.id,
                     binding.className.c_str());
            continue;
        }
        // A class keeps its first live binding.
        if (cls->characterId >= 0 && cls->linkedDefinition.get() != nullptr) {
            logError("symbol class already registered: %s\n", binding.className.c_str());
            continue;
        }
        // The id, the definition and the bitmap flag are set as a group: newClassInstance tests
        // the id, then the definition, and casts by the flag.
        cls->characterId = binding.id;
        if (character != nullptr) {
            cls->linkedDefinition = character;
            cls->linkedBitmap = 0;
        } else {
            cls->linkedDefinition = bitmap;
            cls->linkedBitmap = 1;
        }
    }
    if (documentClass != nullptr) {
        constructDocumentClass(root, documentClass);
    }
}

}  // namespace

void runAs3EntryScripts(sprite* root) {
    SpriteDefinition* definition = root != nullptr ? root->definition() : nullptr;
    PlayerContext* context = root != nullptr ? root->context() : nullptr;
    if (definition == nullptr || context == nullptr) {
        return;
    }
    // Scripts run below may release the player, so the context is held until the classes are
    // bound.
    RefPtr<PlayerContext> keep(context);
    for (int32_t i = 0; i < definition->abcBlockCount(); ++i) {
        RefPtr<AbcFile> file(static_cast<AbcFile*>(definition->abcBlock(i)));
        // A block may have no entry method; its script inits are released all the same.
        if (as_3_function* entry = file->entryMethod()) {
            ASEnvironment env(context);
            // Entry scripts run with the global object as this, and the interpreter's name search
            // asks that same object last.
            ASValue self = ASValue::object(context->globalObject());
            call_method(ASValue::object(entry), &env, self, 0, -1, "<Entry Script>");
            reportUncaught(env, "the entry script");
        }
        file->releaseScriptInits();
    }
    bindSymbolClasses(root, definition, context);
}

bool callAs3StaticMethod(PlayerContext* context, const char* qualifiedName) {
    // The last dot cuts off the method, and the last dot of the rest cuts off the package.
    // "game.ui.Menu.open" gives package "game.ui", class "Menu" and method "open"; "Menu.open"
    // gives a package name without text. A name without a dot is refused. qualifiedName must not
    // be null.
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
    // Holds the class through the call, which uses it as this.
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
    // True says that the method was found and called. An exception it threw has been logged and
    // does not change the answer.
    return true;
}

}  // namespace swf
