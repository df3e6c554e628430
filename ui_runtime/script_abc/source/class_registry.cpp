#include "ui/script/class_registry.h"

#include "ui/script/abc_file.h"

namespace swf {

namespace {
ClassRegistry::PackageBuilder gPackageBuilder = nullptr;
ClassRegistry::InstanceCreator gInstanceCreator = nullptr;
// Package and error texts are cut to this many characters.
constexpr int32_t kMaxObjectText = 127;
}  // namespace

void ASPackage::markReferences() {
    classes_.forEach([](const SwfString&, RefPtr<ASClass>& cls) { markObject(cls.get()); });
    functions_.forEach([](const SwfString&, ASValue& value) { markValue(value); });
    ASObject::markReferences();
}

void ASPackage::clearReferences(int32_t generation) {
    PlayerContext* player = context();
    functions_.forEach(
        [&](const SwfString&, ASValue& value) { clearIfUnreached(value, player, generation); });
    ASObject::clearReferences(generation);
}

void ASPackage::releaseReferences() {
    // Name searches that remembered a class of this package give way.
    ASObject::noteLookupChange();
    classes_.resize(0);
    functions_.resize(0);
    ASObject::releaseReferences();
}

bool ASPackage::getMemberByName(const SwfString& memberName, ASValue& out) {
    if (ASClass* cls = findClass(memberName, true)) {
        out.setObject(cls);
        return true;
    }
    if (const ASValue* value = findFunction(memberName)) {
        out = *value;
        return true;
    }
    return false;
}

SwfString ASPackage::toString() {
    // Each call builds its own text: two packages printed in one
    // expression must not share a buffer.
    SwfString text("[package ");
    text.append(name.c_str(), name.length());
    text.append("]", 1);
    if (text.length() > kMaxObjectText) {
        text = SwfString(text.c_str(), kMaxObjectText);
    }
    return text;
}

ASClass* ASPackage::findClass(const SwfString& className) const {
    const RefPtr<ASClass>* found = classes_.find(className);
    return found ? found->get() : nullptr;
}

ASClass* ASPackage::findClass(const SwfString& className, bool runStaticInit) const {
    ASClass* cls = findClass(className);
    if (cls != nullptr && runStaticInit && !cls->initialised) {
        cls->initialize();
    }
    return cls;
}

void ASPackage::addClass(ASClass* cls) {
    ASObject::noteLookupChange();
    classes_.set(cls->name, RefPtr<ASClass>(cls));
    cls->setPackage(this);
}

void ASPackage::addFunction(const SwfString& functionName, const ASValue& value) {
    ASObject::noteLookupChange();
    functions_.set(functionName, value);
}

bool ASPackage::hasFunction(const SwfString& functionName) const {
    return findFunction(functionName) != nullptr;
}

const ASValue* ASPackage::findFunction(const SwfString& functionName) const {
    return const_cast<SwfHash<SwfString, ASValue, SwfStringKeyExact>&>(functions_)
        .find(functionName);
}

void splitQualifiedName(const SwfString& qualified, SwfString& packageName, SwfString& className) {
    const char* text = qualified.c_str();
    int32_t dot = -1;
    for (int32_t i = 0; i < qualified.length(); ++i) {
        if (text[i] == '.') {
            dot = i;
        }
    }
    if (dot < 0) {
        packageName = SwfString("");
        className = qualified;
        return;
    }
    packageName = SwfString(text, dot);
    className = SwfString(text + dot + 1, qualified.length() - dot - 1);
}

void ClassRegistry::setPackageBuilder(PackageBuilder builder) {
    gPackageBuilder = builder;
}

void ClassRegistry::setInstanceCreator(InstanceCreator creator) {
    gInstanceCreator = creator;
}

bool ClassRegistry::registerPackages() {
    if (packagesRegistered_) {
        return true;
    }
    if (gPackageBuilder == nullptr) {
        return false;
    }
    packagesRegistered_ = 1;
    RefPtr<ClassRegistry> keep(this);
    gPackageBuilder(this);
    return true;
}

RefPtr<ASObject> ClassRegistry::createInstance(const SwfString& packageName,
                                               const SwfString& className) {
    ASClass* cls = findClass(packageName, className, true);
    if (cls == nullptr || gInstanceCreator == nullptr) {
        return RefPtr<ASObject>();
    }
    return gInstanceCreator(cls);
}

ASEvent* ClassRegistry::reuseEvent(const SwfString& type) {
    return swf::reuseEvent(context_, kReuseEvent, type);
}
MouseEvent* ClassRegistry::reuseMouseEvent(const SwfString& type) {
    return swf::reuseMouseEvent(context_, type);
}
KeyboardEvent* ClassRegistry::reuseKeyboardEvent(const SwfString& type) {
    return swf::reuseKeyboardEvent(context_, type);
}
TextEvent* ClassRegistry::reuseTextEvent(const SwfString& type) {
    return swf::reuseTextEvent(context_, type);
}
TimerEvent* ClassRegistry::reuseTimerEvent(const SwfString& type) {
    return swf::reuseTimerEvent(context_, type);
}
NetStatusEvent* ClassRegistry::reuseNetStatusEvent(const SwfString& type) {
    return swf::reuseNetStatusEvent(context_, type);
}
FocusEvent* ClassRegistry::reuseFocusEvent(const SwfString& type) {
    return swf::reuseFocusEvent(context_, type);
}
Model3DEvent* ClassRegistry::reuseModel3DEvent(const SwfString& type) {
    return swf::reuseModel3DEvent(context_, type);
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
    ASObject::noteLookupChange();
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
    ASObject::noteLookupChange();
    RefPtr<ASPackage> package(new ASPackage(context_, namespaceName));
    packages_.insert(namespaceName, package);
    return package.get();
}

ASClass* ClassRegistry::findClass(const SwfString& namespaceName, const SwfString& className,
                                  bool initialise) {
    ASPackage* package = findPackage(namespaceName, false);
    return package ? package->findClass(className, initialise) : nullptr;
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
