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

#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"

namespace swf {

// An object of the base class itself: its members are its table and
// registry 0 alone (no standard members, no hooks), so a remembered slot
// answers for it. Every derived class takes the general road.
bool isPlainObject(const ASObject* object);

class MemberSites {
public:
    enum Use : uint8_t { kRead = 1, kWrite = 2 };

    // The own member that the action at (code, pc) remembered for this
    // object and name, or null when the general lookup must answer. A read
    // is also refused for a getter/setter member; a write for a read-only
    // one as well.
    static ASValue* find(const void* code, int32_t pc, Use use, ASObject* object,
                         const SwfString* name);
    // Remembers where the object keeps its own member of that name (the
    // name must be interned); nothing when the object is not plain, has no
    // such member, or (for reads) registry 0 holds the name.
    static void remember(const void* code, int32_t pc, Use use, ASObject* object,
                         const SwfString& name);
    // The same for an object of any class: the caller has proven that the
    // general lookup of this object asks its own table, after registry 0,
    // before anything the class adds (a clip's variable read by a name
    // that is no standard member).
    static ASValue* findOwn(const void* code, int32_t pc, Use use, ASObject* object,
                            const SwfString* name);
    static void rememberOwn(const void* code, int32_t pc, Use use, ASObject* object,
                            const SwfString& name);
};

}  // namespace swf
