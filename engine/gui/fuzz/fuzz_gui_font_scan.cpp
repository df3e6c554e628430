// Fuzzes the bitmap font's corner scan directly, without an image decoder in
// front of it: byte 0 picks the pixel format (every one the scan takes and
// some it refuses), bytes 1 and 2 the size, the rest are the pixels, so that
// markers in any arrangement reach the scan in every format and size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vertix/gui/gui_font.h"
#include "vertix/video/image.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/pixel_format_desc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    if (size < 3) {
        return 0;
    }
    static const uint32_t kFormats[] = {
        video::EPF_R5G6B5,   video::EPF_A1R5G5B5, video::EPF_R5G5B5A1,
        video::EPF_R8G8B8,   video::EPF_A8R8G8B8, video::EPF_B8G8R8A8,
        video::EPF_R8G8B8A8, video::EPF_L8,       video::EPF_A8};
    const uint32_t format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const uint32_t width = 1 + data[1] % 96;
    const uint32_t height = 1 + data[2] % 96;
    const size_t bytes = size_t(video::pixel_format::computePitch(format, width)) * height;
    std::vector<uint8_t> pixels(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        pixels[i] = size > 3 ? data[3 + i % (size - 3)] : 0;
    }
    Ref<video::CImage> image(
        new video::CImage(format, {width, height}, pixels.data(), false, false));
    static Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 64, 64));
    Ref<CGUIFont> font(new CGUIFont(driver.get(), "scan"));
    if (font->loadTexture(image.get(), "scan")) {
        font->getDimension(L"AB\r\nC");
        font->getCharacterIndexAt(L"ABC", 5);
        font->draw(L"AB\nC", {0, 0, 64, 64}, video::SColor(0xFFFFFFFF), true, true, nullptr);
    }
    return 0;
}
