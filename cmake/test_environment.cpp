// Environment defaults of every test program, set before any library reads
// them, so that a test run by hand behaves as it does under CTest.
#include <cstdlib>

namespace {

// Mesa's software rasteriser hands every draw to a pool of threads; the tests
// draw small pictures, where the hand-offs cost more than they save (the
// suite runs about four times faster with the drawing thread rasterising).
// A value set from outside is kept.
[[maybe_unused]] const bool kRasterOnDrawingThread = [] {
    return setenv("LP_NUM_THREADS", "0", 0) == 0;
}();

}  // namespace
