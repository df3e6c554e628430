// The AS3 class registry of a movie context: packages by namespace name,
// classes by qualified name, and the interned names every AS3 name becomes
// (an integer id per name, so that property lookups compare integers).
//
// One registry per player context, made on first use and kept by the
// context until it releases its script objects. It keeps the packages (and
// through them the classes) and every ABC block read for the context.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/player_context.h"

namespace swf {

class AbcFile;
class ASClass;

// A package: the classes of one namespace name, and other named entries
// (package-level functions and variables) as its members.
class ASPackage : public ASObject {
public:
    ASPackage(PlayerContext* context, const SwfString& name) : ASObject(context), name(name) {}
    void releaseReferences() override;
    void markReferences() override;

    ASClass* findClass(const SwfString& className) const;
    // Adds or replaces the class under its own name; the package keeps it
    // and becomes the class's package.
    void addClass(ASClass* cls);
    int32_t classCount() const { return classes_.count(); }

    SwfString name;

private:
    SwfHash<SwfString, RefPtr<ASClass>, SwfStringKeyExact> classes_;
};

class ClassRegistry : public RefCounted {
public:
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
    SwfArray<const SwfString*> names_;
    SwfHash<SwfString, int32_t, SwfStringKeyExact> nameIds_;
    SwfHash<SwfString, RefPtr<ASPackage>, SwfStringKeyExact> packages_;
    SwfArray<RefPtr<AbcFile>> files_;
};

}  // namespace swf
