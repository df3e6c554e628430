// Typed reads of shader parameters by 16-bit parameter id and element index:
// what a material, a renderer's default values and the driver's global
// parameters answer alike. Global parameters are addressed from a pass with
// bit 15 of the id set.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "vertix/core/matrix3.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/core/vector4d.h"
#include "vertix/video/color.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/texture.h"

namespace vertix::video {

class CMaterialRenderer;

inline constexpr uint16_t kInvalidParameterId = 0xFFFF;
inline constexpr uint16_t kGlobalParameterBit = 0x8000;

namespace detail {

// Each read answers false, leaving `out` alone, when the id names no
// parameter, the index is past its elements or its value type cannot be read
// as the asked one.
class IMaterialParameters {
public:
    virtual ~IMaterialParameters() = default;

    virtual bool getParameter(uint16_t id, uint32_t index, core::vector2d<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, core::vector3d<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, core::vector4d<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, core::CMatrix3<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, core::CMatrix4<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index,
                              boost::intrusive_ptr<ITexture>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, SColor& out) const = 0;

    // The renderer whose techniques shade these parameters; null where
    // there is none (the global parameters).
    virtual const CMaterialRenderer* getMaterialRenderer() const = 0;
};

}  // namespace detail
}  // namespace vertix::video
