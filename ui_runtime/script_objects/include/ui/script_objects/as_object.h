// The script-object base: a reference-counted object of a movie's context
// with its member table (names hashed case-folded, compared without case),
// and the function objects. Display objects, built-in classes and script
// functions derive from it.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/builtin_registry.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

class PlayerContext;
// The record of one call (defined with the call machinery, ui/script/function_call.h).
struct FunctionCall;

// Reads registry `kind` of the built-in method registries
// (ui/script_objects/builtin_registry.h): 0 object, 1 sprite, 2 number,
// 3 boolean, 4 string, 5-7 function, 8 text field, 9 array.
// Inline: a name no registry holds, the usual answer, costs no call.
inline bool getBuiltinMethod(int32_t kind, const SwfString& name, ASValue& out) {
    return builtinRegistryMayHold(kind, name) && findBuiltinMethod(kind, name, &out);
}

class ASObject : public RefCounted {
public:
    explicit ASObject(PlayerContext* context);
    ~ASObject() override;

    // Script objects are counted in what the scripts hold
    // (ui/script/script_memory.h) for as long as they live; display objects
    // have their own bound and are not.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
    // The bytes one member takes in a member table.
    static constexpr int64_t kMemberEntryBytes =
        sizeof(SwfHash<SwfString, ASValue, SwfStringKeyCaseless>::Entry);

    // The player the object was made for; null once the player ended (or
    // for an object made without one). The player owns its objects through
    // its heap, so the object only links to it weakly.
    PlayerContext* context() const { return link_ ? link_->context : nullptr; }
    // The weak link itself, which lives as long as the object does.
    PlayerLink* playerLink() const { return link_.get(); }
    // A number given to each object when it is made and never given again
    // in the process: it names an object where its address could be
    // reused by a later one (dictionary keys).
    uint64_t serial() const { return serial_; }

    // The type test: the base answers true for 0 only.
    virtual bool is(int32_t classId) const { return classId == 0; }
    virtual const char* typeName() const { return "object"; }
    virtual bool setStandardMember(int32_t id, const ASValue& value);
    virtual bool getStandardMember(int32_t id, ASValue& out);
    // Registry 0 (which shadows own members), the own members, the AS3
    // class's static values, then the prototype link (standard member
    // first), or without one the constructor link's "prototype" and the
    // super objects that follow from it. A property value found is left to
    // the caller to run with this object as its target.
    virtual bool getMemberByName(const SwfString& name, ASValue& out);
    // Whether those steps of the base getMemberByName could answer `name`,
    // found without copying a value. False proves none can, so that what a
    // subclass consults after them (a clip's children) answers alone; true
    // may also mean "not sure" (a prototype link or an AS3 class).
    bool baseMemberStepsMayAnswer(const SwfString& name);
    // The common case of that answer, inline: no member of its own, no
    // link to follow, and a name registry 0 surely does not hold. True
    // proves the base getMemberByName answers "not found".
    bool baseMemberStepsSurelyMiss(const SwfString& name) const {
        return members_.count() == 0 && !as3Class_ && !prototype_ && !constructor_ &&
               !builtinRegistryMayHold(kRegistryObject, name);
    }
    // Counts every change, across all objects, that can make a member read
    // answer where it did not or answer another value without one being
    // stored: a name added to a member table, a constructor, prototype,
    // super object or AS3 class link set, a built-in registry changed, a
    // display list changed or a clip renamed. Look-up caches that rely on
    // what no read could answer compare it; it never repeats.
    static uint64_t lookupGeneration() { return lookupGeneration_.load(std::memory_order_relaxed); }
    static void noteLookupChange() {
        lookupGeneration_.store(lookupGeneration_.load(std::memory_order_relaxed) + 1,
                                std::memory_order_relaxed);
    }
    // Interns the name in the object's pool; the stored value takes the
    // flags of the source value (an undefined source clears them). A store
    // to a member whose read-only bit is set is dropped silently: the answer
    // is true all the same.
    virtual bool setMemberByName(const SwfString& name, const ASValue& value);
    // Element access by a number key: the key as text, then as a standard
    // member or by name.
    virtual bool getMemberByKey(const ASValue& key, ASValue& out);
    virtual bool setMemberByKey(const ASValue& key, const ASValue& value);
    // Appends the names of the own members not hidden from enumeration.
    virtual void enumerateMembers(SwfArray<ASValue>& out);
    // The object's text for to-string conversions: "[object Object]", or
    // for an ActionScript 3 instance "[object " and its class name "]".
    virtual SwfString toString();
    // The name of an ActionScript 3 class object (null for every other
    // object), which its instances print.
    virtual const SwfString* as3ClassName() const { return nullptr; }
    // The call operation of function objects; plain objects do nothing.
    virtual void call(FunctionCall& call);
    // The per-frame step of objects on a root's frame list (interval
    // timers); the base does nothing.
    virtual void advance(float /*seconds*/) {}
    // Copies the own members' values onto another object.
    virtual void copyMembersTo(ASObject* other);
    // Removes an own member (flags are not consulted, the prototype is not
    // touched); false when there was none.
    virtual bool deleteMember(const SwfString& name);
    virtual bool deleteMemberByKey(const ASValue& key);
    // Whether an object key names its own entry here (a Dictionary) rather
    // than the key's text: the script's delete then goes through
    // deleteMemberByKey.
    virtual bool keysByObject() const { return false; }
    // Member iteration in table slot order: the first member's name as a
    // string value, or undefined when there are none.
    ASValue firstMemberName();
    // Finds `nameInOut` among the own members: false (nothing changed) when
    // absent; else `currentOut` becomes its stored name, `nameInOut` the
    // next member's name (empty when none), and the answer is whether a
    // next member exists.
    bool nextMemberName(SwfString& nameInOut, SwfString& currentOut);
    // Called by setMemberByName before every store that is not dropped
    // (movie clips notice event-handler members here).
    virtual void onMemberSet(const SwfString& /*name*/, const ASValue& /*value*/) {}
    // Conversions: the number that toString spells when the whole text is
    // a decimal number, else NaN; true; the typeof text.
    virtual double toNumber();
    virtual bool toBool() { return true; }
    const char* typeOf() const { return typeName(); }
    // A hook called once when an instance is set up (the root on its clip,
    // a display list on each new child).
    virtual void initialize() {}
    // Prints the object, its members and its prototype to standard output.
    void dump();
    void dump(SwfString& indent);

    // Calls f(name, value) for every own member; f must not add or remove
    // members.
    template <class F>
    void forEachOwnMember(F&& f) {
        members_.forEach([&f](const SwfString& name, ASValue& value) { f(name, value); });
    }

    // The standard member when the name has an id, else by name (AS3 trait
    // slots come with the AS3 layout; AS2 objects have no trait ids).
    bool getMember(int32_t traitNameId, const SwfString& name, ASValue& out);
    bool setMember(int32_t traitNameId, const SwfString& name, const ASValue& value);
    // The same without a trait id: the standard member first, then by name.
    bool getMember(const SwfString& name, ASValue& out) { return getMember(-1, name, out); }
    bool setMember(const SwfString& name, const ASValue& value) {
        return setMember(-1, name, value);
    }
    int32_t getTraitNameId(const SwfString& name) const;
    // Stored hidden from enumeration.
    void addBuiltinMember(const SwfString& name, const ASValue& value);
    int32_t memberCount() const { return members_.count(); }
    // Makes the member table ready for `count` members without growing.
    void reserveMembers(int32_t count) {
        members_.resize(count);
        chargeMemberTable();
    }
    // Entries the member table holds before it grows (0 before the first).
    int32_t memberCapacity() const { return members_.slots(); }
    // The own member of that name (no built-ins, no prototypes), or null.
    ASValue* findOwnMember(const SwfString& name) { return members_.find(name); }
    // The member table's slot of an own member (-1 when absent), and the
    // member in a slot when that slot holds exactly this spelling of the
    // name (else null). A slot remembered by a caller checks itself against
    // the table this way: whatever was added, removed or moved since, the
    // answer is the member findOwnMember would give, or null.
    int32_t ownMemberSlot(const SwfString& name) const { return members_.indexOf(name); }
    [[gnu::always_inline]] ASValue* ownMemberAt(int32_t slot, const SwfString& name) {
        auto* entry = members_.entryAt(slot);
        if (entry == nullptr || entry->next == -2 ||
            static_cast<uint32_t>(entry->hash) != name.hash()) {
            return nullptr;
        }
        if (entry->key.sameInlineBytes(name)) {
            return &entry->value;
        }
        return entry->key == name ? &entry->value : nullptr;
    }

    // Stores a member hidden from enumeration, through the standard member
    // when the name has one that the object handles. Built-in classes
    // install their members with it.
    static void setHiddenMember(ASObject* object, const SwfString& name, const ASValue& value);

    // The lookup link: the object consulted when a member is not found
    // (after the AS3 class). Objects without one fall back to their
    // constructor's "prototype" member and its super objects.
    ASObject* getPrototype() const { return prototype_.get(); }
    void setPrototype(ASObject* prototype) {
        prototype_ = prototype;
        memberLayoutChanged();
    }
    // The new and super steps: gives the object a fresh prototype (with the
    // object's members over the constructor's "prototype" members) and the
    // constructor; returns the fresh prototype.
    ASObject* instantiate(const ASValue& constructorValue);
    // Resolves "a.b.c", "a/b/c" or "/a" (from "_root") to an object, null
    // when a segment is not an object; an empty path is the object.
    ASObject* findTargetByPath(const char* path);
    // A string value as a path, an object value as itself, else null.
    ASObject* findTarget(const ASValue& value);
    // The global object of the object's player, or null.
    static ASObject* getGlobalOf(ASObject* object);

    // The constructor as an object value; false when there is none.
    bool getConstructor(ASValue& out) const;
    // The function of a function value (or of an object value whose type
    // test answers 5) becomes the constructor; anything else clears it.
    void setConstructorValue(const ASValue& value);
    // The constructor link (a strong reference to a function object).
    ASObject* getConstructor() const { return constructor_.get(); }
    void setConstructor(ASObject* function) {
        constructor_ = function;
        memberLayoutChanged();
    }
    // The super object: for an instance, the object "super" names in its
    // methods; for a prototype made by Extends, the superclass's prototype.
    ASObject* superObject() const { return superObject_.get(); }
    void setSuperObject(ASObject* object) {
        superObject_ = object;
        memberLayoutChanged();
    }
    // Makes and stores the object's super object for its constructor: an
    // object whose constructor link is the constructor's super constructor
    // and whose data members are this object's. Null when the constructor
    // has no superclass.
    ASObject* makeSuperObject(ASObject* constructor);
    // The instance a super object speaks for: the object itself, or for a
    // super object its living instance.
    virtual ASObject* instanceForSuper() { return this; }
    // The AS2 instance test: the prototype chain reaches the constructor's
    // "prototype".
    bool instanceOf(ASObject* constructor);

    // ActionScript 3 trait slots, numbered by the class layout: none until
    // the first trait initialisation gives the object its slot count.
    bool hasSlots() const { return !slots_.empty(); }
    int32_t slotCount() const { return slots_.size(); }
    // `count` undefined values (replacing any there were).
    void allocateSlots(int32_t count) {
        slots_.clear();
        slots_.resize(count);
    }
    // The slot's value; null outside the object's slots.
    ASValue* slotAt(int32_t index) {
        return index >= 0 && index < slots_.size() ? &slots_[index] : nullptr;
    }
    // Out of range: false, and `out` is undefined / nothing is stored.
    bool getSlot(int32_t index, ASValue& out) {
        const ASValue* v = slotAt(index);
        out = v ? *v : ASValue();
        return v != nullptr;
    }
    bool setSlot(int32_t index, const ASValue& value) {
        ASValue* v = slotAt(index);
        if (v) {
            *v = value;
        }
        return v != nullptr;
    }

    // The AS3 class of an instance (a class object) and the traits record
    // its methods are found through; none for every other object.
    ASObject* as3Class() const { return as3Class_.get(); }
    void* as3Traits() const { return as3Traits_; }
    void setAs3Class(ASObject* cls, void* traits) {
        as3Class_ = cls;
        memberLayoutChanged();
        as3Traits_ = traits;
    }
    // The static values a class shares with its instances (and its
    // subclasses); only AS3 classes have any. Member lookup consults the
    // object's class after its own members.
    virtual bool findStaticValue(const SwfString& /*name*/, ASValue& /*out*/) { return false; }

    // The collector's mark: the generation in which the object was last
    // reached. An object without a player is never unreached.
    static constexpr int32_t kNeverCollected = 2147483647;
    int32_t generation = kNeverCollected;

    // Drops every reference the object holds (members, links); subclasses
    // drop theirs too.
    virtual void releaseReferences();

    // The collector's two operations. `mark` reaches the object and,
    // through `markReferences`, everything it holds (iteratively: a long
    // chain of objects does not deepen the native stack). Subclasses that
    // hold objects outside their members extend both.
    void mark();
    virtual void markReferences();
    // Drops every reference to an object of this player that was not
    // reached in `generation` (member values become undefined).
    virtual void clearReferences(int32_t generation);

private:
    // The steps of getMemberByName after the own members: the AS3 class's
    // static values and the prototype chain.
    [[gnu::noinline]] bool getInheritedMember(const SwfString& name, ASValue& out);

    RefPtr<PlayerLink> link_;
    uint64_t serial_;

private:
    // Objects may be set up on a loading thread: a relaxed counter keeps
    // that free of a data race without a locked add on every new member.
    // It starts above 0, which caches use for "never".
    static inline std::atomic<uint64_t> lookupGeneration_{1};
    static void memberLayoutChanged() { noteLookupChange(); }
    // Brings what the member table is charged to the scripts' memory in
    // line with its slots; the destructor gives it back.
    void chargeMemberTable();
    // Whether a new member fits what scripts may hold (refused with its line).
    bool refuseNewMember() const;

    SwfHash<SwfString, ASValue, SwfStringKeyCaseless> members_;
    int32_t chargedSlots_ = 0;
    SwfArray<ASValue> slots_;
    RefPtr<ASObject> as3Class_;
    void* as3Traits_ = nullptr;
    RefPtr<ASObject> constructor_;
    RefPtr<ASObject> superObject_;
    RefPtr<ASObject> prototype_;
};

// Marking helpers for `markReferences`: each reaches an object (a value's
// object, a bound method's function and this, a property's accessor
// object) unless it was reached in its player's current generation.
void markObject(ASObject* object);
void markValue(const ASValue& value);
// Runs `markReferences` of every object reached and not yet visited.
void drainMarks();
// Whether the object belongs to `context` and was not reached in
// `generation`: such references are what `clearReferences` drops.
bool isUnreached(const ASObject* object, const PlayerContext* context, int32_t generation);
// Makes the value undefined when it holds such an object (for a bound
// method: its function or its this); true when it did.
bool clearIfUnreached(ASValue& value, const PlayerContext* context, int32_t generation);

// The super object of an instance: its method lookups start at the
// superclass's prototype, while its data members are the instance's own
// (reached through a weak link, so the instance and its super object hold
// no cycle).
class ASSuperObject : public ASObject {
public:
    ASSuperObject(PlayerContext* context, ASObject* self) : ASObject(context), self_(self) {}
    // The instance while it lives.
    ASObject* self() { return self_.get(); }
    ASObject* instanceForSuper() override { return self(); }
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;

private:
    WeakPtr<ASObject> self_;
};

// Base of function objects (class test 5).
// Its "prototype" member is made on first use, an empty object.
class ASFunction : public ASObject {
public:
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == 5 || ASObject::is(classId); }
    const char* typeName() const override { return "function"; }
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    // "<function 0x...>" with the object's address.
    SwfString toString() override;
    // The "prototype" member's object, made when absent.
    ASObject* prototype();
};

// A function object that runs a native function (class tests 5 and 6).
class ASCppFunction : public ASFunction {
public:
    ASCppFunction(PlayerContext* context, NativeFunction native)
        : ASFunction(context), native_(native) {}
    bool is(int32_t classId) const override { return classId == 6 || ASFunction::is(classId); }
    void call(FunctionCall& call) override;
    // The native the function calls, set when it is made and never changed:
    // a caller that knows the object is of this very class may call it
    // straight.
    NativeFunction native() const { return native_; }
    // The methods every native function answers ("call") come first.
    bool getMemberByName(const SwfString& name, ASValue& out) override {
        if (findBuiltinMethod(kRegistryNativeFunction, name, &out)) {
            return true;
        }
        return ASFunction::getMemberByName(name, out);
    }

private:
    NativeFunction native_;
};

// A member with a getter and a setter (stored in a property value, type 7).
// The two values are kept as given, unconverted.
class ASProperty : public ASObject {
public:
    ASProperty(PlayerContext* context, const ASValue& getter, const ASValue& setter)
        : ASObject(context), getter(getter), setter(setter) {}

    void releaseReferences() override {
        getter.setUndefined();
        setter.setUndefined();
        ASObject::releaseReferences();
    }
    void markReferences() override {
        markValue(getter);
        markValue(setter);
        ASObject::markReferences();
    }
    void clearReferences(int32_t generation) override {
        clearIfUnreached(getter, context(), generation);
        clearIfUnreached(setter, context(), generation);
        ASObject::clearReferences(generation);
    }

    ASValue getter;
    ASValue setter;
};

}  // namespace swf
