// Constants shared across the engine and the game.
#pragma once

#include "kqf/lock.h"
#include "vertix/core/matrix3.h"
#include "vertix/core/matrix4.h"

namespace vertix::core {

inline constexpr CMatrix4<float> IdentityMatrix{};
inline constexpr CMatrix3<float> IdentityMatrix3{};
inline constexpr CMatrix2<float> IdentityMatrix2{};
inline constexpr float HalfVector[3] = {0.5f, 0.5f, 0.5f};

// The name of the shader define that selects the shading-language version.
inline constexpr char ShadingLanguageDefine[] = "VERTIX_SHADING_LANGUAGE";

// One process-wide spin lock that the game uses for short shared sections.
kqf::SpinLock& getSharedSpinLock();

}  // namespace vertix::core
