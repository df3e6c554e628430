// Filling a 2048 x 2048 glyph page with 3,000 glyphs (printable ASCII at
// sizes 10 to 40 pixels) through the glyph provider, beside bare FreeType
// rendering the same glyphs into a buffer of that size on shelves: what the
// page's cells, keys and margins cost over the rendering itself. Before
// timing, the page is filled once and every glyph's cell must hold the
// coverage bare FreeType renders for it, and the shelves must hold every
// glyph.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "kqtools/test_host.h"
#include "ui/script/texture_cache.h"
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
        // Codes run from 33 to 126, and the size grows by one after each 94 of them. All 31 sizes
        // are used up after 94 * 31 = 2914 requests, so the last 86 repeat the first 86 at size
        // 10.
        out.push_back({static_cast<uint32_t>(33 + i % 94), 10 + (i / 94) % 31});
    }
    return out;
}

// Bare FreeType on the file the provider's "Arial" comes from.
struct BareFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    BareFace() {
        FT_Init_FreeType(&library);
        // No error code is kept; a null face tells the caller that the font did not open.
        FT_New_Face(library, kqtools::TestHost::dejaVuPath(false, false).c_str(), 0, &face);
    }
    ~BareFace() {
        // The face belongs to the library, so it has to be released first.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    BareFace(const BareFace&) = delete;
    BareFace& operator=(const BareFace&) = delete;
};

// Fills the page once and compares each glyph's cell (its coverage one
// pixel in from the cell's corner) with what bare FreeType renders.
bool PageHoldsFreeTypeGlyphs(swf::GlyphProvider& provider, swf::FontFace* face,
                             const std::vector<Request>& all, const std::vector<int32_t>& indices) {
    BareFace bare;
    if (bare.face == nullptr) {
        return false;
    }
    swf::TextureCache* cache = provider.page(0);
    cache->reset();
    for (size_t i = 0; i < all.size(); ++i) {
        swf::Rect rect;
        provider.getGlyphRect(0, indices[i], face, all[i].size, swf::GlyphStyle(), rect);
        // A width of 0 tells FreeType to use the height for both.
        FT_Set_Pixel_Sizes(bare.face, 0, static_cast<FT_UInt>(all[i].size));
        // Equal indices confirm that both sides look at the same glyph before pixels are compared.
        if (static_cast<int32_t>(FT_Get_Char_Index(bare.face, all[i].code)) != indices[i] ||
            FT_Load_Glyph(bare.face, static_cast<FT_UInt>(indices[i]), FT_LOAD_RENDER) != 0) {
            return false;
        }
        const FT_Bitmap& b = bare.face->glyph->bitmap;
        // Skips the one-pixel margin at the left and top of the cell.
        const int x0 = static_cast<int>(rect.xMin) + 1;
        const int y0 = static_cast<int>(rect.yMin) + 1;
        // The cell must have room for the bitmap and its margin: a glyph of 12 x 15 pixels needs
        // at least 13 x 16.
        if (rect.xMax - rect.xMin < static_cast<float>(b.width + 1) ||
            rect.yMax - rect.yMin < static_cast<float>(b.rows + 1)) {
            return false;
        }
        const uint8_t* pixels = cache->pixels();
        for (unsigned row = 0; row < b.rows; ++row) {
            const uint8_t* cell = pixels + static_cast<size_t>(y0 + row) * cache->width() + x0;
            // Rows are compared one at a time because the strides differ: the page advances by its
            // width, the bitmap by its pitch. The row is cast to a signed type since a pitch may
            // be negative, and unsigned arithmetic would turn that into a huge offset.
            if (std::memcmp(cell, b.buffer + static_cast<ptrdiff_t>(row) * b.pitch, b.width) != 0) {
                return false;
            }
        }
    }
    return true;
}

void BM_GlyphPageFill(benchmark::State& state) {
    kqtools::TestHost host;
    // The host is a local object behind a global pointer, so both ways out of this function set
    // the pointer back to null.
    swf::setHostInterface(&host);
    const swf::GlyphProvider::PageSize page{kSide, kSide};
    swf::GlyphProvider provider(&page, 1, 1.0f);
    swf::FontFace* face = provider.findFace("Arial", false, false);
    const std::vector<Request> all = requests();
    std::vector<int32_t> indices;
    for (const Request& r : all) {
        // Looked up ahead, so the timed loop does not pay for it. A missing face gives 0 and is
        // caught by the check below.
        indices.push_back(face != nullptr ? face->glyphIndexForCode(r.code) : 0);
    }
    if (face == nullptr || !PageHoldsFreeTypeGlyphs(provider, face, all, indices)) {
        state.SkipWithError("the page's cells differ from FreeType's glyphs");
        swf::setHostInterface(nullptr);
        return;
    }
    for (auto _ : state) {
        // Starts each pass from an empty page; the reset is part of the measured time.
        provider.page(0)->reset();
        for (size_t i = 0; i < all.size(); ++i) {
            swf::Rect rect;
            provider.getGlyphRect(0, indices[i], face, all[i].size, swf::GlyphStyle(), rect);
            benchmark::DoNotOptimize(rect);
        }
    }
    // The same glyph count is reported for both benchmarks, so their rates can be compared
    // directly.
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
    // Returns how many glyphs the shelves hold.
    const auto fill = [&] {
        // Clearing all 4,194,304 bytes is timed too, as the page's reset is in the other
        // benchmark.
        std::memset(target.data(), 0, target.size());
        int x = 0, y = 0, shelf = 0;
        size_t placed = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(all[i].size));
            if (FT_Load_Glyph(face, indices[i], FT_LOAD_RENDER) != 0) {
                // A glyph that fails to render is left out of the count, so the check before
                // timing notices it.
                continue;
            }
            const FT_Bitmap& b = face->glyph->bitmap;
            // One spare pixel to the right and below keeps neighbours apart.
            const int w = static_cast<int>(b.width) + 1;
            const int h = static_cast<int>(b.rows) + 1;
            // When a glyph does not fit the row, a new shelf starts below the tallest glyph of the
            // last one. At x = 2040 a width of 12 would end at 2052, past 2048, so x returns to 0
            // and y grows by the shelf height.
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
            ++placed;
        }
        return placed;
    };
    if (fill() != all.size()) {
        // The timed loop is not entered after this call, so control passes on to the release of
        // the face and library below.
        state.SkipWithError("the shelves do not hold every glyph");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(fill());
        // Makes the buffer count as used, so the compiler cannot drop the copying.
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_BareFreeTypeFill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
