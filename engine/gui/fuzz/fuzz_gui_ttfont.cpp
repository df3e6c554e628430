// TrueType faces from memory with UTF-8 texts: byte 0 is the pixel size,
// then a text up to its zero, then the face file. Loading, measuring and
// drawing on the null driver must neither crash nor read past either.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vertix/gui/gui_tt_font.h"
#include "vertix/io/read_file.h"
#include "vertix/video/null_driver.h"

using namespace vertix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const int32_t pixels = 1 + data[0] % 48;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + 1, 0, size - 1));
    if (end == nullptr) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size_t(end - (data + 1)));
    const size_t offset = size_t(end - data) + 1;
    std::vector<uint8_t> face(data + offset, data + size);
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(face.data(), int64_t(face.size()), "fuzz.ttf", false);
    Ref<CGUITTFace> ttFace(new CGUITTFace);
    if (!file || !ttFace->load(file.get())) {
        return 0;
    }
    static Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 64, 64));
    Ref<CGUITTFont> font(new CGUITTFont(driver.get()));
    if (!font->attach(ttFace.get(), pixels, 0, video::SColor(0))) {
        return 0;
    }
    font->setOutline(1.0f, video::SColor(0xFF0000FFu));
    const core::dimension2d<int32_t> d = font->getDimensionUtf8(text.c_str());
    font->getCharacterIndexAtUtf8(text.c_str(), d.width / 2);
    font->getMaxHeightUtf8(text.c_str());
    font->drawUtf8(text.c_str(), {0, 0, 64, 64}, video::SColor(0xFFFFFFFFu), true, true, nullptr);
    return 0;
}
