#include "ui/script_objects/as_object.h"

#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

struct StandardName {
    const char* name;
    int32_t id;
};

const StandardName kStandardNames[] = {
    {"_x", kMemberX},
    {"_y", kMemberY},
    {"_xscale", kMemberXScale},
    {"_yscale", kMemberYScale},
    {"_currentframe", kMemberCurrentFrame},
    {"_totalframes", kMemberTotalFrames},
    {"_alpha", kMemberAlpha},
    {"_visible", kMemberVisible},
    {"_width", kMemberWidth},
    {"_height", kMemberHeight},
    {"_rotation", kMemberRotation},
    {"_target", kMemberTarget},
    {"_framesloaded", kMemberFramesLoaded},
    {"_name", kMemberName},
    {"_droptarget", kMemberDropTarget},
    {"_url", kMemberUrl},
    {"_highquality", kMemberHighQuality},
    {"_focusrect", kMemberFocusRect},
    {"_soundbuftime", kMemberSoundBufTime},
    {"_quality", kMemberQuality},
    {"_xmouse", kMemberXMouse},
    {"_ymouse", kMemberYMouse},
    {"_parent", kMemberParent},
    {"_root", kMemberRoot},
    {"_global", kMemberGlobal},
    {"_level0", kMemberLevel0},
    {"this", kMemberThis},
    {"transform", kMemberTransform},
};

BuiltinMethodLookup gBuiltinLookup = nullptr;

// Prototype chains longer than this are cut: a script can link prototypes
// into a ring.
constexpr int32_t kMaxPrototypeDepth = 64;

}  // namespace

int32_t standardMemberId(const SwfString& name) {
    // Every standard name but two starts with '_': most names leave here.
    const char first = name.c_str()[0];
    if (first != '_' && first != 't' && first != 'T') {
        return -1;
    }
    for (const StandardName& s : kStandardNames) {
        if (swfStricmp(s.name, name.c_str()) == 0) {
            return s.id;
        }
    }
    return -1;
}

const char* standardMemberName(int32_t id) {
    for (const StandardName& s : kStandardNames) {
        if (s.id == id) {
            return s.name;
        }
    }
    return nullptr;
}

void setBuiltinMethodLookup(BuiltinMethodLookup lookup) {
    gBuiltinLookup = lookup;
}

bool getBuiltinMethod(int32_t kind, const SwfString& name, ASValue& out) {
    return gBuiltinLookup != nullptr && gBuiltinLookup(kind, name, out);
}

ASObject::ASObject(PlayerContext* context) : link_(context ? context->link() : nullptr) {
    if (context) {
        context->heapAdd(this);
    }
}

ASObject::~ASObject() {
    // Member values release their objects here, before the context link goes.
    members_.resize(0);
    slots_.clear();
    as3Class_.reset();
    constructor_.reset();
    superObject_.reset();
}

void ASObject::releaseReferences() {
    members_.resize(0);
    slots_.clear();
    as3Class_.reset();
    constructor_.reset();
    superObject_.reset();
}

namespace {
// Objects reached but not yet visited. One list for the runtime, which
// runs on one thread.
SwfArray<ASObject*>& pendingMarks() {
    static SwfArray<ASObject*>* pending = new SwfArray<ASObject*>();
    return *pending;
}
bool gDraining = false;
}  // namespace

void markObject(ASObject* object) {
    if (object == nullptr) {
        return;
    }
    PlayerContext* player = object->context();
    if (player == nullptr) {
        object->generation = ASObject::kNeverCollected;
        return;
    }
    if (object->generation >= player->generation()) {
        return;
    }
    object->generation = player->generation();
    pendingMarks().push_back(object);
}

void markValue(const ASValue& value) {
    switch (value.type()) {
        case ASValue::kObject:
            markObject(value.getObject());
            break;
        case ASValue::kBoundFunction:
            markObject(value.getObject());
            markObject(value.boundThis());
            break;
        case ASValue::kProperty:
            // The accessor object holds its getter and setter strongly: they
            // must be reached with it.
            markObject(value.getProperty());
            break;
        default:
            break;
    }
}

void drainMarks() {
    if (gDraining) {
        return;
    }
    gDraining = true;
    SwfArray<ASObject*>& pending = pendingMarks();
    while (!pending.empty()) {
        ASObject* object = pending.back();
        pending.resize(pending.size() - 1);
        object->markReferences();
    }
    gDraining = false;
}

bool isUnreached(const ASObject* object, const PlayerContext* context, int32_t generation) {
    return object != nullptr && context != nullptr && object->context() == context &&
           object->generation < generation;
}

bool clearIfUnreached(ASValue& value, const PlayerContext* context, int32_t generation) {
    bool drop = false;
    if (value.type() == ASValue::kObject) {
        drop = isUnreached(value.getObject(), context, generation);
    } else if (value.type() == ASValue::kBoundFunction) {
        drop = isUnreached(value.getObject(), context, generation) ||
               isUnreached(value.boundThis(), context, generation);
    }
    if (drop) {
        value.setUndefined();
    }
    return drop;
}

void ASObject::mark() {
    markObject(this);
    drainMarks();
}

void ASObject::markReferences() {
    members_.forEach([](const SwfString&, ASValue& value) { markValue(value); });
    for (const ASValue& value : slots_) {
        markValue(value);
    }
    markObject(as3Class_.get());
    markObject(constructor_.get());
    markObject(superObject_.get());
}

void ASObject::clearReferences(int32_t generation) {
    PlayerContext* player = context();
    members_.forEach(
        [&](const SwfString&, ASValue& value) { clearIfUnreached(value, player, generation); });
    for (ASValue& value : slots_) {
        clearIfUnreached(value, player, generation);
    }
    if (isUnreached(constructor_.get(), player, generation)) {
        constructor_.reset();
    }
    if (isUnreached(superObject_.get(), player, generation)) {
        superObject_.reset();
    }
    if (isUnreached(as3Class_.get(), player, generation)) {
        as3Class_.reset();
    }
}

bool ASObject::setStandardMember(int32_t, const ASValue&) {
    return false;
}

bool ASObject::getStandardMember(int32_t, ASValue&) {
    return false;
}

bool ASObject::getMemberByName(const SwfString& name, ASValue& out) {
    if (getBuiltinMethod(0, name, out)) {
        return true;
    }
    const ASValue* v = members_.find(name);
    ASValue staticValue;
    if (v == nullptr && as3Class_ && as3Class_->findStaticValue(name, staticValue)) {
        v = &staticValue;
    }
    if (v == nullptr) {
        // The prototype chain: the constructor's prototype, then the super
        // objects Extends linked behind it.
        ASObject* constructor = constructor_.get();
        if (constructor == nullptr || !constructor->is(5)) {
            return false;
        }
        ASObject* proto = static_cast<ASFunction*>(constructor)->prototype();
        for (int32_t depth = 0; proto != nullptr && depth < kMaxPrototypeDepth; ++depth) {
            v = proto->members_.find(name);
            if (v != nullptr) {
                break;
            }
            proto = proto->superObject_.get();
        }
        if (v == nullptr) {
            return false;
        }
    }
    const uint8_t flags = out.flags();
    out = *v;
    out.setFlags(flags);
    return true;
}

bool ASObject::setMemberByName(const SwfString& name, const ASValue& value) {
    ASValue* v = members_.find(name);
    if (v != nullptr) {
        if (v->flags() & ASValue::kReadOnly) {
            return false;
        }
        const uint8_t flags = v->flags();
        *v = value;
        v->setFlags(flags);
        return true;
    }
    ASValue stored = value;
    stored.setFlags(0);
    members_.insert(name, stored);
    return true;
}

bool ASObject::getMemberByKey(const ASValue& key, ASValue& out) {
    const SwfString name = key.toString();
    return getMember(-1, name, out);
}

bool ASObject::setMemberByKey(const ASValue& key, const ASValue& value) {
    const SwfString name = key.toString();
    return setMember(-1, name, value);
}

void ASObject::enumerateMembers(SwfArray<ASValue>& out) {
    members_.forEach([&out](const SwfString& name, ASValue& value) {
        if ((value.flags() & ASValue::kHidden) == 0) {
            ASValue v;
            v.setSwfString(name);
            out.push_back(v);
        }
    });
}

SwfString ASObject::toString() {
    return SwfString("[object Object]");
}

void ASObject::call(FunctionCall&) {}

void ASObject::copyMembersTo(ASObject* other) {
    if (other == nullptr || other == this) {
        return;
    }
    // A snapshot: the target's setters may run scripts.
    SwfArray<SwfString> names;
    SwfArray<ASValue> values;
    members_.forEach([&](const SwfString& name, ASValue& value) {
        names.push_back(name);
        values.push_back(value);
    });
    for (int32_t i = 0; i < names.size(); ++i) {
        other->setMember(other->getTraitNameId(names[i]), names[i], values[i]);
    }
}

ASObject* ASObject::makeSuperObject(ASObject* constructor) {
    ASObject* superConstructor = nullptr;
    if (constructor != nullptr && constructor->is(5)) {
        if (ASObject* proto = static_cast<ASFunction*>(constructor)->prototype()) {
            superConstructor = proto->getConstructor();
        }
    }
    if (superConstructor == nullptr) {
        superObject_.reset();
        return nullptr;
    }
    // A super object's own super object speaks for the same instance.
    RefPtr<ASObject> made(new ASSuperObject(context(), instanceForSuper()));
    made->setConstructor(superConstructor);
    superObject_ = made.get();
    return made.get();
}

bool ASObject::instanceOf(ASObject* constructor) {
    if (constructor == nullptr || !constructor->is(5)) {
        return false;
    }
    ASObject* target = static_cast<ASFunction*>(constructor)->prototype();
    ASObject* own = constructor_.get();
    if (own == nullptr || !own->is(5)) {
        return false;
    }
    ASObject* proto = static_cast<ASFunction*>(own)->prototype();
    for (int32_t depth = 0; proto != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (proto == target) {
            return true;
        }
        proto = proto->superObject_.get();
    }
    return false;
}

bool ASSuperObject::getMemberByName(const SwfString& name, ASValue& out) {
    // Methods first from the superclass, then the instance's data.
    if (ASObject::getMemberByName(name, out)) {
        return true;
    }
    ASObject* instance = self();
    if (instance == nullptr) {
        return false;
    }
    if (const ASValue* v = instance->findOwnMember(name)) {
        const uint8_t flags = out.flags();
        out = *v;
        out.setFlags(flags);
        return true;
    }
    return false;
}

bool ASSuperObject::setMemberByName(const SwfString& name, const ASValue& value) {
    ASObject* instance = self();
    return instance != nullptr ? instance->setMemberByName(name, value)
                               : ASObject::setMemberByName(name, value);
}

bool ASFunction::getMemberByName(const SwfString& name, ASValue& out) {
    if (swfStricmp(name.c_str(), "prototype") == 0) {
        out.setObject(prototype());
        return true;
    }
    return ASObject::getMemberByName(name, out);
}

ASObject* ASFunction::prototype() {
    static const SwfString kPrototype("prototype");
    ASValue* v = findOwnMember(kPrototype);
    if (v != nullptr && v->getObject() != nullptr) {
        return v->getObject();
    }
    if (v != nullptr && !v->isUndefined()) {
        return nullptr;  // a script stored something else there
    }
    RefPtr<ASObject> made(new ASObject(context()));
    addBuiltinMember(kPrototype, ASValue::object(made.get()));
    return made.get();
}

bool ASObject::getMember(int32_t, const SwfString& name, ASValue& out) {
    const int32_t id = standardMemberId(name);
    if (id != -1 && getStandardMember(id, out)) {
        return true;
    }
    return getMemberByName(name, out);
}

bool ASObject::setMember(int32_t, const SwfString& name, const ASValue& value) {
    const int32_t id = standardMemberId(name);
    if (id != -1 && setStandardMember(id, value)) {
        return true;
    }
    return setMemberByName(name, value);
}

int32_t ASObject::getTraitNameId(const SwfString&) const {
    return -1;
}

void ASObject::addBuiltinMember(const SwfString& name, const ASValue& value) {
    ASValue stored = value;
    stored.setFlags(ASValue::kHidden);
    const int32_t id = standardMemberId(name);
    if (id != -1 && setStandardMember(id, stored)) {
        return;
    }
    ASValue* v = members_.find(name);
    if (v) {
        *v = stored;
    } else {
        members_.insert(name, stored);
    }
}

void ASCppFunction::call(FunctionCall& call) {
    native_(call);
}

}  // namespace swf
