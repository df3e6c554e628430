// Any bytes as a ".fnt" file: the first byte chooses whether the glyph
// records are preloaded (even) or read from the file glyph by glyph (odd),
// the rest is the file, of any size: the reader's own limits (65536 glyphs,
// 1024-pixel cells) are all that bound it. A font the reader keeps has
// every glyph decoded, measured and placed in a small atlas, which fills,
// flushes and starts over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/script/bitmap_font.h"

namespace {

class FuzzHost final : public swf::HostInterface {
public:
    swf::HostFile* openFile(const char*, const char*) override {
        return swf::openMemoryFile(std::vector<uint8_t>(data, data + size));
    }
    void log(int32_t, const char*) override {}
    const uint8_t* data = nullptr;
    int64_t size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    FuzzHost host;
    host.data = data + 1;
    host.size = static_cast<int64_t>(size - 1);
    swf::setHostInterface(&host);
    {
        swf::BitmapFontProvider provider(128, 128);
        swf::RefPtr<swf::BitmapFont> font = provider.load("fuzz.fnt", (data[0] & 1) == 0);
        if (font->loaded()) {
            const int32_t first = font->firstCodePoint();
            for (int32_t i = 0; i < font->glyphCount(); ++i) {
                swf::GlyphQuad quad;
                float advance = 0;
                font->getGlyphMetrics(first + i, 1 + (i & 31), quad, advance);
                swf::Rect rect;
                provider.getGlyphRect(first + i, font.get(), 1 + (i & 31), rect);
            }
        }
    }
    swf::setHostInterface(nullptr);
    return 0;
}
