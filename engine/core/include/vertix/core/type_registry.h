// Run-time type ids without the compiler's type information. Every class that
// takes part asks the process-wide registry once for the id of its name and
// answers casts by id through IDynamicCastable.
#pragma once

#include <atomic>
#include <cstdint>

namespace vertix::core {

// A signed 32-bit type id; -1 (the default) is the invalid id.
struct STypeId {
    int32_t value = -1;

    STypeId() = default;
    explicit STypeId(int32_t v) : value(v) {}
    bool operator==(const STypeId& other) const { return value == other.value; }
    bool operator==(int32_t other) const { return value == other; }
    bool isValid() const { return value != -1; }
};

// Hands out type ids: 0, 1, 2 ... in the order in which names first ask. Made
// on first use and never destroyed; any thread may ask.
class CTypeRegistry {
public:
    static CTypeRegistry* getInstance();

    // The id registered for (name, scope); a new one when `create` is true and
    // there is none, else the invalid id. Null texts count as empty.
    STypeId getTypeId(const char* typeName, const char* scopeName, bool create);

    struct SImpl;

private:
    CTypeRegistry();
    SImpl* impl;
};

// The cast by type id that scene nodes and meshes answer. A class answers its
// own id and the ids of the interfaces it implements with the address of the
// whole object, and passes any other id on to its base; the chain ends here.
class IDynamicCastable {
public:
    virtual ~IDynamicCastable() = default;
    virtual void* cast(STypeId id) {
        (void)id;
        return nullptr;
    }
};

// The id of a class name, registered on first use and cached by the caller:
//   static STypeId id = registerTypeName("CCameraSceneNode");
inline STypeId registerTypeName(const char* typeName) {
    return CTypeRegistry::getInstance()->getTypeId(typeName, "", true);
}

}  // namespace vertix::core

namespace vertix::detail {

// Stores a null pointer through `target`; the casts' null result.
inline void setNull(void** target) {
    *target = nullptr;
}

}  // namespace vertix::detail
