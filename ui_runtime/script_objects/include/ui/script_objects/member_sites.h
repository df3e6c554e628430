// What the member reads and writes of the interpreters remember of their
// last answer: per action of a script (its code and offset), the name it
// was given and the member-table slot of a plain object where it found the
// member. Nothing remembered is trusted. A use needs the same interned
// name, a plain object whose slot holds exactly that name, no interned
// string released since (the name's address could then spell another
// text) and, for reads, no change of the built-in registries since, since
// registry 0 shadows own members. A stale or foreign entry is a miss, never
// a wrong answer: whatever was added, removed or moved, a hit is the
// member the general lookup finds.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/builtin_registry.h"

namespace swf {

// An object of the base class itself: its members are its table and
// registry 0 alone (no standard members, no hooks), so a remembered slot
// answers for it. Every derived class takes the general road.
inline bool isPlainObject(const ASObject* object) {
    return typeid(*object) == typeid(ASObject);
}

namespace detail {

struct MemberSite {
    const void* code = nullptr;
    int32_t pc = -1;
    int32_t slot = -1;
    const SwfString* name = nullptr;
    uint32_t registryVersion = 0;
    uint32_t namesReleased = 0;
    uint8_t use = 0;
};

// Direct-mapped by action: two actions that share an entry take turns.
inline constexpr int32_t kMemberSites = 1024;
inline MemberSite gMemberSites[kMemberSites];

inline MemberSite& memberSiteOf(const void* code, int32_t pc) {
    const uint64_t key = (reinterpret_cast<uintptr_t>(code) >> 4) ^
                         (static_cast<uint64_t>(static_cast<uint32_t>(pc)) * 2654435761u);
    return gMemberSites[(key ^ (key >> 16)) & (kMemberSites - 1)];
}

}  // namespace detail

class MemberSites {
public:
    // A variable read is a read of its own kind: a site that read a member
    // never answers a variable, whose name passed the path test.
    enum Use : uint8_t { kRead = 1, kWrite = 2, kVariableRead = 3 };

    // The own member that the action at (code, pc) remembered for this
    // object and name, or null when the general lookup must answer. A read
    // is also refused for a getter/setter member; a write for a read-only
    // one as well.
    // Inline: every remembered read and write of both interpreters asks,
    // and the use is then known where it is asked.
    [[gnu::always_inline]] static ASValue* find(const void* code, int32_t pc, Use use,
                                                ASObject* object, const SwfString* name) {
        if (object == nullptr || !isPlainObject(object)) {
            return nullptr;
        }
        return findOwn(code, pc, use, object, name);
    }
    // Remembers where the object keeps its own member of that name (the
    // name must be interned); nothing when the object is not plain, has no
    // such member, or (for reads) registry 0 holds the name.
    static void remember(const void* code, int32_t pc, Use use, ASObject* object,
                         const SwfString& name);
    // The same for an object of any class: the caller has proven that the
    // general lookup of this object asks its own table, after registry 0,
    // before anything the class adds (a clip's variable read by a name
    // that is no standard member).
    [[gnu::always_inline]] static ASValue* findOwn(const void* code, int32_t pc, Use use,
                                                   ASObject* object, const SwfString* name) {
        if (name == nullptr || object == nullptr) {
            return nullptr;
        }
        const detail::MemberSite& site = detail::memberSiteOf(code, pc);
        if (site.use != use || site.name != name || site.pc != pc || site.code != code ||
            site.namesReleased != internedStringsReleased() ||
            (use != kWrite && site.registryVersion != builtinRegistryVersion())) {
            return nullptr;
        }
        ASValue* member = object->ownMemberAt(site.slot, *name);
        if (member == nullptr || member->type() == ASValue::kProperty ||
            (use == kWrite && (member->flags() & ASValue::kReadOnly))) {
            return nullptr;
        }
        return member;
    }
    static void rememberOwn(const void* code, int32_t pc, Use use, ASObject* object,
                            const SwfString& name);
};

}  // namespace swf
