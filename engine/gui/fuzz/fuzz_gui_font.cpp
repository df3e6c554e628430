// Fuzzes the bitmap font's two readers: the bytes as an XML font description
// (through the wide XML reader, as getFont reads one) and as a font image
// (PNG or BMP, then the corner scan of whatever pixel format it decodes to).
#include <cstddef>
#include <cstdint>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_font.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"
#include "vertix/video/null_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    static Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 64, 64));
    Ref<CGUIEnvironment> env(new CGUIEnvironment(nullptr, driver.get(), nullptr));
    {
        Ref<io::IReadFile> file(
            new io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.xml", false));
        Ref<io::CXMLReader> reader = io::createXMLReader(file.get());
        Ref<CGUIFont> font(new CGUIFont(env.get(), "fuzz.xml"));
        font->load(reader.get(), "");
        font->getDimension(L"AB\r\nC");
        font->draw(L"AB\nC", {0, 0, 64, 64}, video::SColor(0xFFFFFFFF), true, true, nullptr);
    }
    Ref<io::IReadFile> image(
        new io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.png", false));
    if (Ref<CGUIFont> font = env->getFont(image.get())) {
        font->getDimension(L"ABC");
    }
    return 0;
}
