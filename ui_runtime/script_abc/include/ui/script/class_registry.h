// The AS3 class registry of a movie context: packages by namespace name,
// classes by qualified name, and the interned names every AS3 name becomes
// (an integer id per name, so that property lookups compare integers).
//
// One registry per player context, made on first use and kept by the
// context until it releases its script objects. It keeps the packages (and
// through them the classes) and every ABC block read for the context.
#pragma once

#include <cstdint>

#include "ui/display/event_dispatcher.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/player_context.h"

namespace swf {

class AbcFile;
class ASClass;

// A package (class test 46): the classes of one namespace name and its
// package-level functions and values. Member reads answer a class of the
// name first (initialised when pending), then a function; the package's
// ordinary members are never consulted.
class ASPackage : public ASObject {
public:
    static constexpr int32_t kClassId = 46;

    ASPackage(PlayerContext* context, const SwfString& name) : ASObject(context), name(name) {}
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    // "[package NAME]", cut to 127 characters.
    SwfString toString() override;
    void releaseReferences() override;
    void markReferences() override;
    void clearReferences(int32_t generation) override;

    ASClass* findClass(const SwfString& className) const;
    // The class, its static initialisation run first when asked and pending.
    ASClass* findClass(const SwfString& className, bool runStaticInit) const;
    // Adds or replaces the class under its own name; the package keeps it
    // and becomes the class's package.
    void addClass(ASClass* cls);
    int32_t classCount() const { return classes_.count(); }
    // Adds or replaces a package function or value.
    void addFunction(const SwfString& name, const ASValue& value);
    bool hasFunction(const SwfString& name) const;
    // The function or value of that name; null when absent.
    const ASValue* findFunction(const SwfString& name) const;

    SwfString name;

private:
    SwfHash<SwfString, RefPtr<ASClass>, SwfStringKeyExact> classes_;
    SwfHash<SwfString, ASValue, SwfStringKeyExact> functions_;
};

// Splits "a.b.Klass" at its last '.' into the package "a.b" and the class
// "Klass"; a name without '.' is a class of the top-level package "".
void splitQualifiedName(const SwfString& qualified, SwfString& packageName, SwfString& className);

// The class library of one movie: its packages (names and class names
// matched exactly, letter case included), the names its script blocks
// intern, the blocks themselves and, through the context, the reusable
// event instances of the runtime's own senders.
class ClassRegistry : public RefCounted {
public:
    // The class library's builder, run by registerPackages: it fills the
    // packages in their fixed order and makes the reusable instances. The
    // library sits above the script engine, so it installs itself here.
    using PackageBuilder = void (*)(ClassRegistry* registry);
    static void setPackageBuilder(PackageBuilder builder);
    // How a class makes an instance (its library character, its pool or
    // its factory, then its traits); the AS3 runtime installs it.
    using InstanceCreator = RefPtr<ASObject> (*)(ASClass* cls);
    static void setInstanceCreator(InstanceCreator creator);

    // The registry of a context, made (and kept by the context) on first use.
    static ClassRegistry* of(PlayerContext* context);

    explicit ClassRegistry(PlayerContext* context);
    ~ClassRegistry() override;

    // The name id of a text: with `deduplicate` the id every equal text
    // shares, otherwise always a new id (private names). Ids start at 0.
    int32_t internName(const SwfString& text, bool deduplicate);
    // The interned text of a name id; the shared empty string for an
    // unknown id.
    const SwfString& nameText(int32_t id) const;
    int32_t nameCount() const { return names_.size(); }

    // Builds every package once, through the installed builder; false when
    // none is installed. Later calls do nothing.
    bool registerPackages();
    bool packagesRegistered() const { return packagesRegistered_ != 0; }

    // The text's pool index: with bit 0 of `flags` the index every equal
    // text shares, otherwise always a new entry.
    int32_t internString(const SwfString& text, int32_t flags) {
        return internName(text, (flags & 1) != 0);
    }

    // Finds the class (initialised) and makes an instance without running
    // its constructor; null when the class is missing or makes none.
    RefPtr<ASObject> createInstance(const SwfString& packageName, const SwfString& className);

    // The context's reusable event of each kind, reset to the type.
    ASEvent* reuseEvent(const SwfString& type);
    MouseEvent* reuseMouseEvent(const SwfString& type);
    KeyboardEvent* reuseKeyboardEvent(const SwfString& type);
    TextEvent* reuseTextEvent(const SwfString& type);
    TimerEvent* reuseTimerEvent(const SwfString& type);
    NetStatusEvent* reuseNetStatusEvent(const SwfString& type);
    FocusEvent* reuseFocusEvent(const SwfString& type);
    Model3DEvent* reuseModel3DEvent(const SwfString& type);

    // The package of a namespace name, made when missing and `create` is set.
    ASPackage* findPackage(const SwfString& namespaceName, bool create);
    // The class of a package, running its initialisation when asked and not
    // done yet. Null when either is missing.
    ASClass* findClass(const SwfString& namespaceName, const SwfString& className, bool initialise);

    // Every ABC block read for the context registers itself here (the
    // registry keeps it); a refused block is let go again.
    void addFile(AbcFile* file);
    void removeFile(AbcFile* file);
    int32_t fileCount() const { return files_.size(); }

    PlayerContext* context() const { return context_; }

    // Reaches, for the collector, every package with its classes and every
    // method of the files read.
    void markObjects();

private:
    PlayerContext* context_;  // the owner: it outlives the registry
    uint8_t packagesRegistered_ = 0;
    SwfArray<const SwfString*> names_;
    SwfHash<SwfString, int32_t, SwfStringKeyExact> nameIds_;
    SwfHash<SwfString, RefPtr<ASPackage>, SwfStringKeyExact> packages_;
    SwfArray<RefPtr<AbcFile>> files_;
};

}  // namespace swf
