#include "ui/script_objects/member_sites.h"

#include <typeinfo>

#include "ui/script_objects/builtin_registry.h"

namespace swf {

namespace {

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
constexpr int32_t kMemberSites = 1024;
MemberSite gMemberSites[kMemberSites];

MemberSite& siteOf(const void* code, int32_t pc) {
    const uint64_t key = (reinterpret_cast<uintptr_t>(code) >> 4) ^
                         (static_cast<uint64_t>(static_cast<uint32_t>(pc)) * 2654435761u);
    return gMemberSites[(key ^ (key >> 16)) & (kMemberSites - 1)];
}

}  // namespace

bool isPlainObject(const ASObject* object) {
    return typeid(*object) == typeid(ASObject);
}

ASValue* MemberSites::find(const void* code, int32_t pc, Use use, ASObject* object,
                           const SwfString* name) {
    if (object == nullptr || !isPlainObject(object)) {
        return nullptr;
    }
    return findOwn(code, pc, use, object, name);
}

ASValue* MemberSites::findOwn(const void* code, int32_t pc, Use use, ASObject* object,
                              const SwfString* name) {
    if (name == nullptr || object == nullptr) {
        return nullptr;
    }
    const MemberSite& site = siteOf(code, pc);
    if (site.use != use || site.name != name || site.pc != pc || site.code != code ||
        site.namesReleased != internedStringsReleased() ||
        (use == kRead && site.registryVersion != builtinRegistryVersion())) {
        return nullptr;
    }
    ASValue* member = object->ownMemberAt(site.slot, *name);
    if (member == nullptr || member->type() == ASValue::kProperty ||
        (use == kWrite && (member->flags() & ASValue::kReadOnly))) {
        return nullptr;
    }
    return member;
}

void MemberSites::remember(const void* code, int32_t pc, Use use, ASObject* object,
                           const SwfString& name) {
    if (object != nullptr && isPlainObject(object)) {
        rememberOwn(code, pc, use, object, name);
    }
}

void MemberSites::rememberOwn(const void* code, int32_t pc, Use use, ASObject* object,
                              const SwfString& name) {
    if (object == nullptr || !name.isInterned()) {
        return;
    }
    const int32_t slot = object->ownMemberSlot(name);
    if (slot < 0 || object->ownMemberAt(slot, name) == nullptr) {
        return;
    }
    if (use == kRead && findBuiltinMethod(kRegistryObject, name, nullptr)) {
        return;
    }
    MemberSite& site = siteOf(code, pc);
    site.code = code;
    site.pc = pc;
    site.slot = slot;
    site.name = &name;
    site.registryVersion = builtinRegistryVersion();
    site.namesReleased = internedStringsReleased();
    site.use = use;
}

}  // namespace swf
