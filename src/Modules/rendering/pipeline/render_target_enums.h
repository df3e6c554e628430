// The enumeration names of the render-target file and of RTO values, mapped to
// the engine's own enumerators (wrap modes, filters, pixel formats,
// attachment kinds, anti-aliasing modes). One table for the process.
#pragma once

#include <cstdint>
#include <string_view>

namespace RenderTargetEnumTable {

// The value of the name; 0 for a name the table lacks.
int32_t Value(std::string_view name);
// Whether the table has the name.
bool Contains(std::string_view name);

}  // namespace RenderTargetEnumTable

// The values an attachment takes when none is named.
constexpr int32_t kAttachmentTypeUnknown = 3;  // "ERTAT_UNKNOWN"
constexpr int32_t kPixelFormatUnknown = 72;    // "EPF_UNKNOWN"
