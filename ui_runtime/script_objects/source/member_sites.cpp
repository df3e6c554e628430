/*
 * Records in which slot an object's own member was found for a given code position, so a later
 * access there can try that slot first. Each site also stores the registry version and
 * released-names count it was made under, which date the entry.
 */
#include "ui/script_objects/member_sites.h"

#include "ui/script_objects/builtin_registry.h"

namespace swf {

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
    // A read is not remembered while a built-in of the same name exists; writes skip this test.
    if (use != kWrite && findBuiltinMethod(kRegistryObject, name, nullptr)) {
        return;
    }
    detail::MemberSite& site = detail::memberSiteOf(code, pc);
    site.code = code;
    site.pc = pc;
    site.slot = slot;
    // Only the address is kept, which is why names that are not interned are refused above.
    site.name = &name;
    site.registryVersion = builtinRegistryVersion();
    site.namesReleased = internedStringsReleased();
    site.use = use;
}

}  // namespace swf
