// Argument access shared by the natives of the built-in classes.
#pragma once

#include <cstdint>

#include "ui/script/function_call.h"

namespace swf {

// The arguments a call passed: the array-literal form's count of -1 passes
// none.
inline int32_t argumentCount(const FunctionCall& call) {
    return call.argumentCount > 0 ? call.argumentCount : 0;
}

}  // namespace swf
