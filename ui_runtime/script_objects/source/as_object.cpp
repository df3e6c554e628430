#include "ui/script_objects/as_object.h"

#include "ui/script_objects/player_context.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/script/memory.h"
#include "ui/script/script_memory.h"

namespace swf {

namespace {

// Prototype chains longer than this are cut: a script can link prototypes
// into a ring.
constexpr int32_t kMaxPrototypeDepth = 64;

// Objects may be made on a loading thread too.
uint64_t nextObjectSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Reads a member through the standard-member path first.
bool readMember(ASObject* object, const SwfString& name, ASValue& out) {
    const int32_t id = standardMemberId(name);
    if (id >= 0 && object->getStandardMember(id, out)) {
        return true;
    }
    return object->getMemberByName(name, out);
}

// A member read hands out the value but not the member's flag byte: the
// flags describe the member, and a value read from a hidden or read-only
// member and stored elsewhere must not hide or lock that other member
// ("o.a = Math.PI" stays enumerable). The reader's own flags are kept.
void copyMemberValue(const ASValue& member, ASValue& out) {
    const uint8_t flags = out.flags();
    out = member;
    out.setFlags(flags);
}

}  // namespace

ASObject::ASObject(PlayerContext* context)
    : link_(context ? context->link() : nullptr), serial_(nextObjectSerial()) {
    if (context) {
        context->heapAdd(this);
    }
}

void* ASObject::operator new(size_t size) {
    script_memory::chargeObjects(static_cast<int64_t>(size));
    return swfNew(size);
}

void ASObject::operator delete(void* block, size_t size) {
    script_memory::chargeObjects(-static_cast<int64_t>(size));
    swfFree(block, size);
}

void ASObject::chargeMemberTable() {
    const int32_t slots = members_.slots();
    if (slots != chargedSlots_) {
        script_memory::chargeObjects((int64_t{slots} - chargedSlots_) * kMemberEntryBytes);
        chargedSlots_ = slots;
    }
}

bool ASObject::refuseNewMember() const {
    // The slots the insert grows the table to (SwfHash::insert).
    const int32_t slots = members_.slots();
    int64_t grown = 0;
    if (slots == 0) {
        grown = 8;
    } else if (int64_t{members_.count()} * 3 > int64_t{slots} * 2) {
        grown = slots;
    }
    return grown > 0 && script_memory::refuseObjects(grown * kMemberEntryBytes, "member table");
}

ASObject::~ASObject() {
    // Member values release their objects here, before the context link goes.
    members_.resize(0);
    chargeMemberTable();
    slots_.clear();
    as3Class_.reset();
    constructor_.reset();
    superObject_.reset();
    prototype_.reset();
}

void ASObject::releaseReferences() {
    members_.resize(0);
    chargeMemberTable();
    slots_.clear();
    as3Class_.reset();
    constructor_.reset();
    superObject_.reset();
    prototype_.reset();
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
    markObject(prototype_.get());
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
    if (isUnreached(prototype_.get(), player, generation)) {
        prototype_.reset();
    }
}

bool ASObject::setStandardMember(int32_t, const ASValue&) {
    return false;
}

bool ASObject::getStandardMember(int32_t, ASValue&) {
    return false;
}

bool ASObject::getMemberByName(const SwfString& name, ASValue& out) {
    // Registry 0 shadows own members: a game native answers on every object.
    if (getBuiltinMethod(kRegistryObject, name, out)) {
        return true;
    }
    if (const ASValue* v = members_.find(name)) {
        copyMemberValue(*v, out);
        return true;
    }
    // Most objects without a member of the name link to nothing further.
    if (!as3Class_ && !prototype_ && !constructor_) {
        return false;
    }
    return getInheritedMember(name, out);
}

bool ASObject::getInheritedMember(const SwfString& name, ASValue& out) {
    if (as3Class_) {
        ASValue staticValue;
        if (as3Class_->findStaticValue(name, staticValue)) {
            copyMemberValue(staticValue, out);
            return true;
        }
    }
    if (prototype_) {
        // A script can link prototypes into a ring: the walk is cut at a
        // depth no real chain reaches.
        static int32_t depth = 0;
        if (depth >= kMaxPrototypeDepth) {
            return false;
        }
        RefPtr<ASObject> proto(prototype_);
        ++depth;
        const bool found = readMember(proto.get(), name, out);
        --depth;
        return found;
    }
    // The prototype chain: the constructor's prototype, then the super
    // objects Extends linked behind it.
    ASObject* constructor = constructor_.get();
    if (constructor == nullptr || !constructor->is(5)) {
        return false;
    }
    ASObject* proto = static_cast<ASFunction*>(constructor)->prototype();
    for (int32_t depth = 0; proto != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (const ASValue* v = proto->members_.find(name)) {
            copyMemberValue(*v, out);
            return true;
        }
        proto = proto->superObject_.get();
    }
    return false;
}

bool ASObject::baseMemberStepsMayAnswer(const SwfString& name) {
    // The steps of getMemberByName in its order, each asked only whether it
    // holds the name; the links that would read another object's members
    // through its own getMemberByName are not followed.
    if (findBuiltinMethod(kRegistryObject, name, nullptr) || members_.find(name) != nullptr ||
        as3Class_ || prototype_) {
        return true;
    }
    ASObject* constructor = constructor_.get();
    if (constructor == nullptr || !constructor->is(5)) {
        return false;
    }
    // prototype() makes a missing prototype, as the read would at this step.
    ASObject* proto = static_cast<ASFunction*>(constructor)->prototype();
    for (int32_t depth = 0; proto != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (proto->members_.find(name) != nullptr) {
            return true;
        }
        proto = proto->superObject_.get();
    }
    return false;
}

bool ASObject::setMemberByName(const SwfString& name, const ASValue& value) {
    ASValue* v = members_.find(name);
    if (v != nullptr) {
        onMemberSet(name, value);
        // The hook may have run a script that removed or moved the member.
        v = members_.find(name);
    }
    if (v != nullptr) {
        if (v->flags() & ASValue::kReadOnly) {
            return true;  // dropped without a message
        }
        *v = value;
        if (value.isUndefined()) {
            v->setFlags(0);
        }
        return true;
    }
    if (refuseNewMember()) {
        return true;  // dropped, as a read-only member's store is; the line says why
    }
    onMemberSet(name, value);
    ASValue stored = value;
    if (stored.isUndefined()) {
        stored.setFlags(0);
    }
    members_.set(name, stored);
    chargeMemberTable();
    memberLayoutChanged();
    return true;
}

bool ASObject::deleteMember(const SwfString& name) {
    return members_.remove(name);
}

bool ASObject::deleteMemberByKey(const ASValue& key) {
    const SwfString name = key.toString();
    return deleteMember(name);
}

ASValue ASObject::firstMemberName() {
    ASValue out;
    for (int32_t i = 0; i < members_.slots(); ++i) {
        const auto* e = members_.entryAt(i);
        if (e->next != -2) {
            out.setSwfString(e->key);
            break;
        }
    }
    return out;
}

bool ASObject::nextMemberName(SwfString& nameInOut, SwfString& currentOut) {
    if (members_.find(nameInOut) == nullptr) {
        return false;
    }
    // Table order: the member's slot, then the next occupied one. The slot
    // is found by walking, since names compare without case.
    int32_t slot = -1;
    for (int32_t i = 0; i < members_.slots(); ++i) {
        const auto* e = members_.entryAt(i);
        if (e->next != -2 && SwfStringKeyCaseless::equal(e->key, nameInOut)) {
            slot = i;
            break;
        }
    }
    currentOut = members_.entryAt(slot)->key;
    for (int32_t i = slot + 1; i < members_.slots(); ++i) {
        const auto* e = members_.entryAt(i);
        if (e->next != -2) {
            nameInOut = e->key;
            return true;
        }
    }
    nameInOut = sharedEmptyString();
    return false;
}

double ASObject::toNumber() {
    const SwfString text = toString();
    const char* begin = text.c_str();
    // Only a plain decimal number counts: strtod alone would also take
    // leading blanks, hexadecimal, "inf" and "nan".
    const char* c = begin;
    if (*c == '+' || *c == '-') {
        ++c;
    }
    int32_t digits = 0;
    while (*c >= '0' && *c <= '9') {
        ++c;
        ++digits;
    }
    if (*c == '.') {
        ++c;
        while (*c >= '0' && *c <= '9') {
            ++c;
            ++digits;
        }
    }
    if (digits > 0 && (*c == 'e' || *c == 'E')) {
        const char* e = c + 1;
        if (*e == '+' || *e == '-') {
            ++e;
        }
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') {
                ++e;
            }
            c = e;
        }
    }
    if (digits == 0 || *c != '\0') {
        return swfNaN();
    }
    return std::strtod(begin, nullptr);
}

void ASObject::setHiddenMember(ASObject* object, const SwfString& name, const ASValue& value) {
    if (object != nullptr) {
        object->addBuiltinMember(name, value);
    }
}

bool ASObject::getConstructor(ASValue& out) const {
    if (!constructor_) {
        return false;
    }
    out.setObject(constructor_.get());
    return true;
}

void ASObject::setConstructorValue(const ASValue& value) {
    ASObject* function = value.getObject();
    constructor_ = (function != nullptr && function->is(5)) ? function : nullptr;
    memberLayoutChanged();
}

ASObject* ASObject::instantiate(const ASValue& constructorValue) {
    RefPtr<ASObject> fresh(new ASObject(context()));
    prototype_ = fresh.get();
    memberLayoutChanged();
    ASObject* constructor = constructorValue.getObject();
    ASValue protoValue;
    if (constructor != nullptr && readMember(constructor, "prototype", protoValue)) {
        if (ASObject* proto = protoValue.isObject() ? protoValue.getObject() : nullptr) {
            RefPtr<ASObject> keep(proto);
            // Own members win over inherited ones: they are put back after
            // the prototype's members are copied in.
            SwfArray<SwfString> names;
            SwfArray<ASValue> saved;
            members_.forEach([&](const SwfString& name, ASValue& value) {
                names.push_back(name);
                saved.push_back(value);
            });
            proto->copyMembersTo(this);
            for (int32_t i = 0; i < names.size(); ++i) {
                const ASValue* now = members_.find(names[i]);
                if (now == nullptr || !ASValue::equals(*now, saved[i]) ||
                    now->type() != saved[i].type()) {
                    setMember(-1, names[i], saved[i]);
                }
            }
            if (proto->constructor_) {
                fresh->constructor_ = proto->constructor_;
                memberLayoutChanged();
            }
        }
    }
    setConstructorValue(constructorValue);
    return fresh.get();
}

ASObject* ASObject::findTargetByPath(const char* path) {
    if (path == nullptr || *path == '\0') {
        return this;
    }
    ASObject* from = this;
    RefPtr<ASObject> root;
    if (*path == '/') {
        // The root movie clip answers "_root" on every display object; a
        // plain object has none and the path finds nothing.
        ASValue rootValue;
        if (!readMember(this, "_root", rootValue) || rootValue.getObject() == nullptr) {
            return nullptr;
        }
        root = rootValue.getObject();
        from = root.get();
        ++path;
        if (*path == '\0') {
            return from;
        }
    }
    const char* slash = std::strchr(path, '/');
    const char* end = slash;
    if (end == nullptr) {
        // A '.' that starts ".." belongs to the segment.
        for (const char* c = path; *c != '\0'; ++c) {
            if (c[0] == '.') {
                if (c[1] == '.') {
                    ++c;
                    continue;
                }
                end = c;
                break;
            }
        }
    }
    const SwfString segment =
        end ? SwfString(path, static_cast<int32_t>(end - path)) : SwfString(path);
    ASValue member;
    if (!readMember(from, segment, member)) {
        return nullptr;
    }
    ASObject* next = member.isObject() ? member.getObject() : nullptr;
    if (next == nullptr) {
        return nullptr;
    }
    if (end == nullptr) {
        return next;
    }
    RefPtr<ASObject> keep(next);
    ASObject* found = next->findTargetByPath(end + 1);
    // The object found is held by its parent chain, not by this call.
    return found;
}

ASObject* ASObject::findTarget(const ASValue& value) {
    if (value.isString()) {
        return findTargetByPath(value.getString());
    }
    return value.isObject() ? value.getObject() : nullptr;
}

ASObject* ASObject::getGlobalOf(ASObject* object) {
    return (object != nullptr && object->context() != nullptr) ? object->context()->globalObject()
                                                               : nullptr;
}

void ASObject::dump() {
    SwfString indent;
    dump(indent);
}

void ASObject::dump(SwfString& indent) {
    const int32_t mark = indent.length();
    indent.append("  ", 2);
    const char* in = indent.c_str();
    std::printf("%s*** object 0x%p ***\n", in, static_cast<void*>(this));
    members_.forEach([in](const SwfString& name, ASValue& value) {
        if (ASObject* property = value.getProperty()) {
            const ASProperty* p = static_cast<const ASProperty*>(property);
            std::printf("%s%s: <ASProperty 0x%p, target 0x%p, getter 0x%p, setter 0x%p>\n", in,
                        name.c_str(), static_cast<void*>(property), static_cast<void*>(nullptr),
                        static_cast<void*>(p->getter.getObject()),
                        static_cast<void*>(p->setter.getObject()));
        } else if (value.isFunction()) {
            ASObject* f = value.getObject();
            const char* kind = f->is(7)   ? "ASScriptFunction"
                               : f->is(8) ? "as_3_function"
                                          : "ASCppFunction";
            std::printf("%s%s: <%s 0x%p>\n", in, name.c_str(), kind, static_cast<void*>(f));
        } else if (value.isObject() && value.getObject() != nullptr) {
            std::printf("%s%s: <ASObject 0x%p>\n", in, name.c_str(),
                        static_cast<void*>(value.getObject()));
        } else {
            std::printf("%s%s: %s\n", in, name.c_str(), value.isString() ? value.getString() : "");
        }
    });
    if (prototype_) {
        prototype_->dump(indent);
    }
    indent.resize(mark);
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
    const SwfString* className = as3Class_ ? as3Class_->as3ClassName() : nullptr;
    if (className == nullptr) {
        return SwfString("[object Object]");
    }
    // Built by appending: a class name of any length is printed whole.
    SwfString text("[object ");
    text.append(className->c_str(), className->length());
    text.append("]", 1);
    return text;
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
    memberLayoutChanged();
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

SwfString ASFunction::toString() {
    return functionText(this);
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
        chargeMemberTable();
        memberLayoutChanged();
    }
}

// The call is its native and nothing else: a timer calls native() straight,
// without this call and without holding the function (its native may drop
// the timer's last reference to it), so nothing may be added here.
void ASCppFunction::call(FunctionCall& call) {
    native_(call);
}

}  // namespace swf
