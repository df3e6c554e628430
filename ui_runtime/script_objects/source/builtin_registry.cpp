/*
 * Keeps numbered tables of built-in methods, shared by all players and made when something is
 * first added. A bit filter in front of each table lets findBuiltinMethod turn down most absent
 * names without a table search. Changes move a version number and call noteLookupChange, so that
 * results remembered elsewhere can be recognised as stale.
 */
#include "ui/script_objects/builtin_registry.h"

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/name_pool.h"

namespace swf {

namespace {

using RegistryTable = SwfHash<SwfString, ASValue, SwfStringKeyCaseless>;

RegistryTable* gRegistries[kBuiltinRegistryCount] = {};
uint32_t gEpoch = 0;

void addToRegistryFilter(int32_t registry, const SwfString& name) {
    // The mask acts as a remainder only while kRegistryFilterBits is a power of two. Bit 70, for
    // example, lands in word 1 at position 6.
    const uint32_t bit = name.hash() & (detail::kRegistryFilterBits - 1);
    detail::gRegistryFilters[registry][bit / 64] |= uint64_t{1} << (bit % 64);
}

RegistryTable* registryAt(int32_t registry, bool make) {
    if (registry < 0 || registry >= kBuiltinRegistryCount) {
        return nullptr;
    }
    if (gRegistries[registry] == nullptr && make) {
        gRegistries[registry] = new RegistryTable();
    }
    return gRegistries[registry];
}

}  // namespace

void registerNativeFunction(const char* name, NativeFunction native) {
    if (name == nullptr || native == nullptr) {
        return;
    }
    // The function belongs to no player: every movie's objects see it.
    RefPtr<ASObject> function(new ASCppFunction(nullptr, native));
    setBuiltinMethod(kRegistryObject, SwfString(name), ASValue::object(function.get()));
}

// Inserts without first looking for the name, unlike setBuiltinMethod, which overwrites the value
// of an entry already there and keeps its key.
void addBuiltinMethod(int32_t registry, const SwfString& name, const ASValue& value) {
    if (RegistryTable* table = registryAt(registry, true)) {
        ++detail::gBuiltinRegistryVersion;
        table->insert(name, value);
        addToRegistryFilter(registry, name);
        ASObject::noteLookupChange();
    }
}

void setBuiltinMethod(int32_t registry, const SwfString& name, const ASValue& value) {
    RegistryTable* table = registryAt(registry, true);
    if (table == nullptr) {
        return;
    }
    ++detail::gBuiltinRegistryVersion;
    ASObject::noteLookupChange();
    if (ASValue* present = table->find(name)) {
        *present = value;
        return;
    }
    table->insert(name, value);
    addToRegistryFilter(registry, name);
}

// The name's filter bit stays set, since other names may share it; the cost is a table search that
// finds nothing. The version moves even when nothing is removed.
bool removeBuiltinMethod(int32_t registry, const SwfString& name) {
    RegistryTable* table = registryAt(registry, false);
    ++detail::gBuiltinRegistryVersion;
    if (table == nullptr || !table->remove(name)) {
        return false;
    }
    ASObject::noteLookupChange();
    return true;
}

bool findBuiltinMethod(int32_t registry, const SwfString& name, ASValue* out) {
    const RegistryTable* table = registryAt(registry, false);
    if (table == nullptr || !builtinRegistryMayHold(registry, name)) {
        return false;
    }
    const ASValue* found = table->find(name);
    if (found == nullptr) {
        return false;
    }
    // A null out makes this a plain test for presence.
    if (out != nullptr) {
        *out = *found;
    }
    return true;
}

const SwfString* builtinMethodKey(int32_t registry, const SwfString& name) {
    const RegistryTable* table = registryAt(registry, false);
    return table ? table->findKey(name) : nullptr;
}

int32_t builtinMethodCount(int32_t registry) {
    const RegistryTable* table = registryAt(registry, false);
    return table ? table->count() : 0;
}

// Tables go before the name pool because shared-string values in them may point at pooled text.
// Pointers from the global pool held elsewhere are invalid afterwards, and the epoch, which moves
// only here, tells holders to fetch their names again.
void clearBuiltinRegistries() {
    for (RegistryTable*& table : gRegistries) {
        delete table;
        table = nullptr;
    }
    for (auto& filter : detail::gRegistryFilters) {
        for (uint64_t& word : filter) {
            word = 0;
        }
    }
    globalNamePool().clear();
    ++gEpoch;
    ++detail::gBuiltinRegistryVersion;
    ASObject::noteLookupChange();
}

uint32_t builtinRegistryEpoch() {
    return gEpoch;
}

}  // namespace swf
