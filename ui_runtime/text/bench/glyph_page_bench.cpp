// Filling a 2048 x 2048 glyph page with 3,000 glyphs (printable ASCII at
// sizes 10 to 40 pixels) through the glyph provider, beside bare FreeType
// rendering the same glyphs into a buffer of that size on shelves: what the
// page's cells, keys and margins cost over the rendering itself.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "kqtools/test_host.h"
#include "ui/text/glyph_provider.h"

namespace {

constexpr int kGlyphs = 3000;
constexpr int kSide = 2048;

struct Request {
    uint32_t code;
    int size;
};

std::vector<Request> requests() {
    std::vector<Request> out;
    for (int i = 0; i < kGlyphs; ++i) {
        out.push_back({static_cast<uint32_t>(33 + i % 94), 10 + (i / 94) % 31});
    }
    return out;
}

void BM_GlyphPageFill(benchmark::State& state) {
    kqtools::TestHost host;
    swf::setHostInterface(&host);
    const swf::GlyphProvider::PageSize page{kSide, kSide};
    swf::GlyphProvider provider(&page, 1, 1.0f);
    swf::FontFace* face = provider.findFace("Arial", false, false);
    const std::vector<Request> all = requests();
    std::vector<int32_t> indices;
    for (const Request& r : all) {
        indices.push_back(face->glyphIndexForCode(r.code));
    }
    for (auto _ : state) {
        provider.page(0)->reset();
        for (size_t i = 0; i < all.size(); ++i) {
            swf::Rect rect;
            provider.getGlyphRect(0, indices[i], face, all[i].size, swf::GlyphStyle(), rect);
            benchmark::DoNotOptimize(rect);
        }
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    swf::setHostInterface(nullptr);
}
BENCHMARK(BM_GlyphPageFill)->Unit(benchmark::kMillisecond);

void BM_BareFreeTypeFill(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, kqtools::TestHost::dejaVuPath(false, false).c_str(), 0, &face);
    const std::vector<Request> all = requests();
    std::vector<uint32_t> indices;
    for (const Request& r : all) {
        indices.push_back(FT_Get_Char_Index(face, r.code));
    }
    std::vector<uint8_t> target(static_cast<size_t>(kSide) * kSide);
    for (auto _ : state) {
        std::memset(target.data(), 0, target.size());
        int x = 0, y = 0, shelf = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(all[i].size));
            if (FT_Load_Glyph(face, indices[i], FT_LOAD_RENDER) != 0) {
                continue;
            }
            const FT_Bitmap& b = face->glyph->bitmap;
            const int w = static_cast<int>(b.width) + 1;
            const int h = static_cast<int>(b.rows) + 1;
            if (x + w > kSide) {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            if (y + h > kSide) {
                break;
            }
            for (unsigned row = 0; row < b.rows; ++row) {
                std::memcpy(&target[static_cast<size_t>(y + row) * kSide + x],
                            b.buffer + static_cast<ptrdiff_t>(row) * b.pitch, b.width);
            }
            x += w;
            shelf = h > shelf ? h : shelf;
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_BareFreeTypeFill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
