#include "vertix/video/pixel_format.h"

#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {

// One name list for the whole engine: the texture system's, so that driver
// messages and texture messages name a format the same way.
const char* getPixelFormatName(uint32_t format) {
    if (format >= EPF_COUNT) {
        return "unknown";
    }
    const char* name = pixel_format::getNames()[format];
    return name != nullptr ? name : "unknown";
}

}  // namespace vertix::video
