#include "ui/script/class_registry.h"

#include "ui/script/abc_file.h"

namespace swf {

void ASPackage::markReferences() {
    classes_.forEach([](const SwfString&, RefPtr<ASClass>& cls) { markObject(cls.get()); });
    ASObject::markReferences();
}

void ASPackage::releaseReferences() {
    classes_.resize(0);
    ASObject::releaseReferences();
}

ASClass* ASPackage::findClass(const SwfString& className) const {
    const RefPtr<ASClass>* found = classes_.find(className);
    return found ? found->get() : nullptr;
}

void ASPackage::addClass(ASClass* cls) {
    classes_.set(cls->name, RefPtr<ASClass>(cls));
    cls->setPackage(this);
}

ClassRegistry* ClassRegistry::of(PlayerContext* context) {
    // Only registries are ever stored in the context's slot.
    if (RefCounted* held = context->classRegistry()) {
        return static_cast<ClassRegistry*>(held);
    }
    ClassRegistry* registry = new ClassRegistry(context);
    context->setClassRegistry(registry);
    PlayerContext::setRegistryMarker(
        [](RefCounted* held) { static_cast<ClassRegistry*>(held)->markObjects(); });
    return registry;
}

ClassRegistry::ClassRegistry(PlayerContext* context) : context_(context) {}

void ClassRegistry::markObjects() {
    packages_.forEach(
        [](const SwfString&, RefPtr<ASPackage>& package) { markObject(package.get()); });
    for (RefPtr<AbcFile>& file : files_) {
        file->forEachMethod([](ASObject* method) { markObject(method); });
    }
}

ClassRegistry::~ClassRegistry() {
    // The packages (and their classes) go before the files their classes
    // point into.
    packages_.resize(0);
    files_.clear();
}

int32_t ClassRegistry::internName(const SwfString& text, bool deduplicate) {
    if (deduplicate) {
        if (const int32_t* found = nameIds_.find(text)) {
            return *found;
        }
    }
    const SwfString* interned = context_->intern(text);
    const int32_t id = names_.size();
    names_.push_back(interned);
    if (deduplicate) {
        nameIds_.insert(*interned, id);
    }
    return id;
}

const SwfString& ClassRegistry::nameText(int32_t id) const {
    return id >= 0 && id < names_.size() ? *names_[id] : sharedEmptyString();
}

ASPackage* ClassRegistry::findPackage(const SwfString& namespaceName, bool create) {
    if (RefPtr<ASPackage>* found = packages_.find(namespaceName)) {
        return found->get();
    }
    if (!create) {
        return nullptr;
    }
    RefPtr<ASPackage> package(new ASPackage(context_, namespaceName));
    packages_.insert(namespaceName, package);
    return package.get();
}

ASClass* ClassRegistry::findClass(const SwfString& namespaceName, const SwfString& className,
                                  bool initialise) {
    ASPackage* package = findPackage(namespaceName, false);
    ASClass* cls = package ? package->findClass(className) : nullptr;
    if (cls && initialise && !cls->initialised) {
        cls->initialize();
    }
    return cls;
}

void ClassRegistry::addFile(AbcFile* file) {
    files_.push_back(RefPtr<AbcFile>(file));
}

void ClassRegistry::removeFile(AbcFile* file) {
    for (int32_t i = 0; i < files_.size(); ++i) {
        if (files_[i].get() == file) {
            files_.remove(i);
            return;
        }
    }
}

}  // namespace swf
