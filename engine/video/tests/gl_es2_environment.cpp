// The ES 2.0 driver tests need a real ES 2.0 context: Mesa gives one only
// when this is set before EGL starts, which happens once per process.
#include <cstdlib>

namespace {

const bool kForcedES2 = [] {
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    return true;
}();

}  // namespace
