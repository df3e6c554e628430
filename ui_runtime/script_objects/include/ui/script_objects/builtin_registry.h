// The runtime-wide registries of built-in methods, one per kind of receiver.
// Built-in methods are not stored in objects or prototypes: member reads of
// each kind consult its registry. Registry 0 is read by every object before
// its own members and holds the game's natives (registerNativeFunction), so
// a name the game registers reaches the game from any object of any movie.
#pragma once

#include <cstdint>

#include "ui/script/swf_string.h"
#include "ui/script_objects/as_value.h"

namespace swf {

struct FunctionCall;
using NativeFunction = void (*)(FunctionCall& call);

enum BuiltinRegistry : int32_t {
    kRegistryObject = 0,          // every object, before its own members
    kRegistrySprite = 1,          // movie clips, after children and members
    kRegistryNumber = 2,          // number values
    kRegistryBoolean = 3,         // boolean values
    kRegistryString = 4,          // string values ("length" is a property)
    kRegistryNativeFunction = 5,  // native function objects
    kRegistryScriptFunction = 6,  // script function objects
    kRegistryAs3Function = 7,     // ActionScript 3 functions and bound methods
    kRegistryTextField = 8,       // text fields
    kRegistryArray = 9,           // arrays
    kBuiltinRegistryCount = 10,
};

// Wraps the native in a new native function object and stores it in
// registry 0, replacing the value of an entry of the same name in any
// letter case (the entry keeps its first key text). Callable before or after
// runtime start.
void registerNativeFunction(const char* name, NativeFunction native);
// Adds an entry without looking for an existing one (the built-ins filled
// at runtime start). Registries are made on their first entry.
void addBuiltinMethod(int32_t registry, const SwfString& name, const ASValue& value);
// Replaces the value of a present name (any case) or adds it.
void setBuiltinMethod(int32_t registry, const SwfString& name, const ASValue& value);
// Removes a name (any case); false when it was not there.
bool removeBuiltinMethod(int32_t registry, const SwfString& name);
// True when the registry exists and holds the name (any case); the value is
// copied to `out` when given.
bool findBuiltinMethod(int32_t registry, const SwfString& name, ASValue* out);

// Every member read of every object asks registry 0 first, and most names
// are in no registry: a bit per case-folded hash (cached in the string) of
// the names ever added turns those away before the table is probed. Names
// equal without case have equal folded hashes, so a clear bit proves the
// name absent; removals leave their bits set, which only costs a probe.
namespace detail {
inline constexpr uint32_t kRegistryFilterBits = 1024;
inline uint64_t gRegistryFilters[kBuiltinRegistryCount][kRegistryFilterBits / 64] = {};
}  // namespace detail
// False when the registry surely does not hold the name (or does not
// exist). Inline, so that the usual answer costs no call.
inline bool builtinRegistryMayHold(int32_t registry, const SwfString& name) {
    if (registry < 0 || registry >= kBuiltinRegistryCount) {
        return false;
    }
    const uint32_t bit = name.hash() & (detail::kRegistryFilterBits - 1);
    return (detail::gRegistryFilters[registry][bit / 64] >> (bit % 64) & 1) != 0;
}
// The name as the registry keeps it (its first spelling), or null.
const SwfString* builtinMethodKey(int32_t registry, const SwfString& name);
// Entries of a registry (0 when it does not exist).
int32_t builtinMethodCount(int32_t registry);
// Runtime shutdown: releases registry 0, then 1 to 9, then empties the
// runtime-wide name pool. The game's natives go too.
void clearBuiltinRegistries();
// Counts the clears, so that a library that filled the registries knows to
// fill them again after a shutdown.
uint32_t builtinRegistryEpoch();
// Counts every change of any registry (an entry added, replaced or removed,
// a clear): an answer remembered at one count holds while it stays.
// Read on every remembered member read: inline.
namespace detail {
inline uint32_t gBuiltinRegistryVersion = 0;
}  // namespace detail
inline uint32_t builtinRegistryVersion() {
    return detail::gBuiltinRegistryVersion;
}

}  // namespace swf
