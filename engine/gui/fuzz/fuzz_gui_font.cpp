// Fuzzes the bitmap font's two readers: the bytes as an XML font description
// (through the wide XML reader, as getFont reads one) and as a font image
// (PNG or BMP, then the corner scan of whatever pixel format it decodes to).
//
// Without a file system no description could load its texture, so nothing
// was ever drawn: the font's bank holds a 32 x 32 texture in slot 0 before
// the description is read, and the text is drawn from it. The image is read
// twice under one name while the first font is kept, as fonts are reloaded
// on a language change: the second scan fills the bank the first one shares.
#include <cstddef>
#include <cstdint>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/gui_sprite_bank.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    static Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 64, 64));
    static const Ref<video::ITexture> glyphs = [] {
        video::STextureDescription d;
        d.pixelFormat = video::EPF_R8G8B8A8;
        d.width = 32;
        d.height = 32;
        return driver->createTexture("fuzz-glyphs", d);
    }();
    // The environment (its built-in font and skin, decoded and scanned when
    // it is made) is made once. An input adds only the fonts and sprite
    // banks named "fuzz.xml" and "fuzz.png", and leaves none of them behind.
    static Ref<CGUIEnvironment> env(new CGUIEnvironment(nullptr, driver.get(), nullptr));
    {
        Ref<io::IReadFile> file(
            new io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.xml", false));
        Ref<io::CXMLReader> reader = io::createXMLReader(file.get());
        Ref<CGUIFont> font(new CGUIFont(env.get(), "fuzz.xml"));
        font->getSpriteBank()->setTexture(0, glyphs.get());
        font->load(reader.get(), "");
        font->getDimension(L"AB\r\nC");
        font->draw(L"AB\nC", {0, 0, 64, 64}, video::SColor(0xFFFFFFFF), true, true, nullptr);
    }
    Ref<io::IReadFile> image(
        new io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.png", false));
    Ref<CGUIFont> kept = env->getFont(image.get());
    env->removeFont("fuzz.png");
    image = Ref<io::IReadFile>(
        new io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.png", false));
    if (Ref<CGUIFont> again = env->getFont(image.get())) {
        again->getDimension(L"ABC");
    }
    if (kept) {
        kept->getDimension(L"ABC");
    }
    kept = nullptr;
    env->removeFont("fuzz.png");
    if (env->getSpriteBank("fuzz.png") || env->getSpriteBank("fuzz.xml")) {
        __builtin_trap();  // the next input would find this one's glyphs
    }
    return 0;
}
