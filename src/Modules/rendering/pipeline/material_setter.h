// Named material setters: functions that compute a shader parameter's value
// each time a material is about to be drawn (the compositor's results, the
// light manager's look-up table, the visual manager's effect strengths). Owners
// register them by name before the pipeline files are read, because a value
// written as MTL_SETTER(name, ...) looks its setter up while it is parsed.
#pragma once

#include <cstdint>
#include <string>

#include "fixed_string128.h"

namespace vertix::video {
class CMaterial;
}

// Called with the material, the parameter's index in the material's
// renderer, the four arguments of the value (an argument not given is the
// all-zero key) and the user object given at registration. The setter sets
// the parameter itself.
using MaterialSetterFn = void (*)(vertix::video::CMaterial* material, uint16_t parameter,
                                  const FixedString128* arguments, void* user);

struct SMaterialSetter {
    MaterialSetterFn function = nullptr;
    void* user = nullptr;
};

// What an object that offers setters is given.
class IMaterialSetterRegistry {
public:
    virtual ~IMaterialSetterRegistry() = default;
    // Registering a name again replaces its function and user object.
    virtual void RegisterSetter(const std::string& name, MaterialSetterFn function, void* user) = 0;
    // Both null when the name is not registered.
    virtual SMaterialSetter FindSetter(const std::string& name) const = 0;
};

// The all-zero key: the value of a setter argument that was not given.
inline FixedString128 EmptySetterArgument() {
    return FixedString128::FromHalves(0, 0);
}
