#include "ui/script/abc_file.h"

#include <cstring>

#include "ui/script/class_registry.h"

namespace swf {

namespace {
As3Executor gExecutor = nullptr;
As3ClassInitRunner gClassInitRunner = nullptr;
}  // namespace

void setAs3ClassInitRunner(As3ClassInitRunner runner) {
    gClassInitRunner = runner;
}

As3ClassInitRunner as3ClassInitRunner() {
    return gClassInitRunner;
}

As3Executor as3Executor() {
    return gExecutor;
}

void setAs3Executor(As3Executor executor) {
    gExecutor = executor;
}

as_3_function::as_3_function(AbcFile* abc, int32_t methodIndex, PlayerContext* context)
    : ASFunction(context),
      abc(abc),
      returnType(0),
      flags(0),
      name(0),
      methodIndex(static_cast<uint32_t>(methodIndex) & 0xFFFFFF),
      codeLength_(0),
      ownsCode_(0),
      hasBody_(0) {}

as_3_function::~as_3_function() {
    nativeOverride.reset();
    if (ownsCode_) {
        swfFree(code_, 0);
    }
}

void as_3_function::setCode(const uint8_t* bytes, int32_t length) {
    if (ownsCode_) {
        swfFree(code_, 0);
    }
    code_ = nullptr;
    ownsCode_ = 0;
    if (length > 0) {
        code_ = static_cast<uint8_t*>(swfMalloc(static_cast<size_t>(length)));
        std::memcpy(code_, bytes, static_cast<size_t>(length));
        ownsCode_ = 1;
    }
    codeLength_ = static_cast<uint32_t>(length) & 0xFFFFFF;
    hasBody_ = 1;
}

void as_3_function::call(FunctionCall& call) {
    if (ASObject* native = nativeOverride.get()) {
        RefPtr<ASObject> keep(native);
        native->call(call);
    } else if (gExecutor) {
        gExecutor(*this, call);
    }
}

void as_3_function::releaseReferences() {
    nativeOverride.reset();
    ASFunction::releaseReferences();
}

ASClass::ASClass(PlayerContext* context, const SwfString& name, NativeConstructor native,
                 const ASValue& constructor, bool pooled)
    : ASFunction(context), name(name), nativeConstructor(native), pooled(pooled ? 1 : 0) {
    constructorFunction = constructor.getObject();
}

ASClass::ASClass(PlayerContext* context, ASClass* superClass, const SwfString& name,
                 NativeConstructor native, const ASValue& constructor, TraitsHolder* instanceEntry)
    : ASFunction(context),
      name(name),
      nativeConstructor(native),
      instanceEntry(instanceEntry),
      superClass_(superClass) {
    constructorFunction = constructor.getObject();
    depth = superClass ? static_cast<uint16_t>(superClass->depth + 1) : 0;
}

ASClass::~ASClass() {
    ASClass::releaseReferences();
}

void ASClass::markReferences() {
    markObject(constructorFunction.get());
    staticValues.forEach([](const SwfString&, ASValue& v) { markValue(v); });
    for (RefPtr<ASObject>& instance : instancePool) {
        markObject(instance.get());
    }
    markObject(superClass_.get());
    markObject(package_.get());
    if (file) {
        file->forEachMethod([](ASObject* method) { markObject(method); });
    }
    ASFunction::markReferences();
}

void ASClass::clearReferences(int32_t generation) {
    PlayerContext* player = context();
    if (isUnreached(constructorFunction.get(), player, generation)) {
        constructorFunction.reset();
    }
    staticValues.forEach(
        [&](const SwfString&, ASValue& v) { clearIfUnreached(v, player, generation); });
    if (this->generation < generation) {
        instancePool.clear();
    }
    ASFunction::clearReferences(generation);
}

void ASClass::releaseReferences() {
    constructorFunction.reset();
    staticValues.resize(0);
    instancePool.clear();
    ASFunction::releaseReferences();
}

bool ASClass::isSubclassOf(const ASClass* other) {
    // Interfaces form no cycles in a sound block; a malformed one could, so
    // the walk is bounded.
    int32_t steps = 0;
    for (ASClass* c = this; c != nullptr && steps < 4096; c = c->superClass(), ++steps) {
        if (c == other) {
            return true;
        }
        for (ASClass* face : c->interfaces) {
            for (ASClass* f = face; f != nullptr && steps < 4096; f = f->superClass(), ++steps) {
                if (f == other) {
                    return true;
                }
            }
        }
    }
    return false;
}

SwfString ASClass::qualifiedName() {
    SwfString out;
    if (ASObject* p = package()) {
        const SwfString& packageName = static_cast<ASPackage*>(p)->name;
        if (!packageName.empty()) {
            out.append(packageName.c_str(), packageName.length());
            out.append(".", 1);
        }
    }
    out.append(name.c_str(), name.length());
    return out;
}

void ASClass::setStaticValue(const SwfString& name, const ASValue& value) {
    PlayerContext* owner = context();
    const SwfString* interned = owner != nullptr ? owner->intern(name) : nullptr;
    const SwfString& key = interned != nullptr ? *interned : name;
    if (staticValues.find(key) == nullptr) {
        // A new static can make the class answer a name search.
        ASObject::noteLookupChange();
    }
    staticValues.set(key, value);
}

bool ASClass::findStaticValue(const SwfString& name, ASValue& out) {
    // Dead super links end the walk (superClass() answers null for them);
    // the bound keeps a malformed chain from running on.
    int32_t steps = 0;
    for (ASClass* c = this; c != nullptr && steps <= kMaxDepth; c = c->superClass(), ++steps) {
        if (const ASValue* v = c->staticValues.find(name)) {
            out = *v;
            return true;
        }
    }
    return false;
}

bool ASClass::getMemberByName(const SwfString& name, ASValue& out) {
    // A class reached by its own name through itself (a scope lookup that
    // lands on the class object) answers the class.
    if (name == this->name) {
        const uint8_t flags = out.flags();
        out.setObject(this);
        out.setFlags(flags);
        return true;
    }
    if (ASFunction::getMemberByName(name, out)) {
        return true;
    }
    ASValue found;
    if (!findStaticValue(name, found)) {
        return false;
    }
    const uint8_t flags = out.flags();
    out = found;
    out.setFlags(flags);
    return true;
}

TraitsHolder* ASClass::classEntry() {
    return instanceEntry && instanceEntry->file
               ? instanceEntry->file->classRecord(instanceEntry->index)
               : nullptr;
}

}  // namespace swf
