// The TrueType font's getDimension over a text of 10,240 characters (Latin,
// Greek, Cyrillic and box-drawing letters, spaces, a few control
// characters and CJK ones DejaVu Sans has no glyph for), with every glyph
// already rendered, beside the cache a user of FreeType would measure with:
// FTC_CMapCache for the glyph indexes and FTC_SBitCache for the rendered
// bitmaps, summing the same advances (the ink's right edge, or the font's
// rules for a character without ink). Both faces are read from the same
// bytes; before timing the two widths must be equal.
//
// The peer's library allocates zeroed memory. FreeType 2.12's cache manager
// takes its block from the allocator without clearing its count of cached
// bytes, so that count starts as whatever the heap held there: in this program
// (after the benchmark library's and the fixture's allocations) it started
// at about 4 TB, far over the limit, and the manager flushed every node as
// it made the next one: each lookup rendered its glyph again, 20-30 ms a
// pass against 0.3 ms when the block comes zeroed. The size limits play no
// part (the defaults, 8 MB or 1 GB measure the same).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vertix/gui/gui_tt_font.h"
#include "vertix/io/read_file.h"
#include "vertix/video/null_driver.h"

namespace {

using namespace vertix;

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kSize = 16;
constexpr size_t kTextLength = 10240;

std::wstring makeText() {
    std::vector<wchar_t> letters;
    for (wchar_t c = 32; c < 127; ++c) {
        letters.push_back(c);
    }
    for (wchar_t c = 0xA1; c <= 0xFF; ++c) {
        letters.push_back(c);
    }
    for (wchar_t c = 0x391; c <= 0x3C9; ++c) {
        letters.push_back(c);
    }
    for (wchar_t c = 0x410; c <= 0x44F; ++c) {
        letters.push_back(c);
    }
    for (wchar_t c = 0x2500; c < 0x2580; ++c) {
        letters.push_back(c);
    }
    letters.insert(letters.end(), {L'\t', L'\x01', L'\x4E00', L'\x65E5', L'\xAC00'});
    std::wstring text;
    uint32_t state = 12345;
    while (text.size() < kTextLength) {
        // Words of letters in a fixed pseudo-random order, spaces between.
        state = state * 1103515245u + 12345u;
        text.push_back(text.size() % 7 == 6 ? L' ' : letters[(state >> 8) % letters.size()]);
    }
    return text;
}

std::vector<uint8_t> readFontFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        std::fclose(f);
    }
    return bytes;
}

// FreeType's memory callbacks over the C heap, every new block zeroed.
void* zeroedAlloc(FT_Memory, long size) {
    return std::calloc(1, size_t(size));
}
void zeroedFree(FT_Memory, void* block) {
    std::free(block);
}
void* zeroedRealloc(FT_Memory, long oldSize, long newSize, void* block) {
    void* grown = std::realloc(block, size_t(newSize));
    if (grown != nullptr && newSize > oldSize) {
        std::memset(static_cast<char*>(grown) + oldSize, 0, size_t(newSize - oldSize));
    }
    return grown;
}

// FreeType's cache subsystem over a face of its own, read from the bytes,
// with the manager's default limits (two faces, four sizes, 200,000 bytes:
// the text's bitmaps take about 63,000).
struct SFreeTypeCache {
    FT_MemoryRec_ memory{nullptr, zeroedAlloc, zeroedFree, zeroedRealloc};
    FT_Library library = nullptr;
    FTC_Manager manager = nullptr;
    FTC_CMapCache cmaps = nullptr;
    FTC_SBitCache bitmaps = nullptr;
    std::vector<uint8_t> bytes;
    // The face's id: any stable pointer; the requester is called on a miss.
    int faceTag = 0;
    int requests = 0;

    static FT_Error request(FTC_FaceID, FT_Library library, FT_Pointer data, FT_Face* face) {
        auto* self = static_cast<SFreeTypeCache*>(data);
        ++self->requests;
        return FT_New_Memory_Face(library, self->bytes.data(), FT_Long(self->bytes.size()), 0,
                                  face);
    }

    bool open(std::vector<uint8_t> fileBytes) {
        bytes = std::move(fileBytes);
        if (FT_New_Library(&memory, &library) != 0) {
            return false;
        }
        FT_Add_Default_Modules(library);
        return FTC_Manager_New(library, 0, 0, 0, request, this, &manager) == 0 &&
               FTC_CMapCache_New(manager, &cmaps) == 0 && FTC_SBitCache_New(manager, &bitmaps) == 0;
    }
    ~SFreeTypeCache() {
        if (manager != nullptr) {
            FTC_Manager_Done(manager);
        }
        if (library != nullptr) {
            FT_Done_Library(library);
        }
    }

    // The width the font reports: for each character the glyph's ink right
    // edge when it has ink, else the size for characters above 8191, nothing
    // for control characters and half the size for the rest (the font has
    // no spacing and no missing-glyph width set).
    int64_t width(const std::wstring& text) {
        FTC_ImageTypeRec type;
        type.face_id = &faceTag;
        type.width = kSize;
        type.height = kSize;
        type.flags = FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
        int64_t sum = 0;
        for (const wchar_t c : text) {
            const FT_UInt index = FTC_CMapCache_Lookup(cmaps, &faceTag, -1, FT_UInt32(c));
            FTC_SBit bit = nullptr;
            if (index != 0 && FTC_SBitCache_Lookup(bitmaps, &type, index, &bit, nullptr) == 0 &&
                bit->left + bit->width > 0) {
                sum += bit->left + bit->width;
            } else if (uint32_t(c) > 8191) {
                sum += kSize;
            } else if (uint32_t(c) >= 32) {
                sum += kSize / 2;
            }
        }
        return sum;
    }
};

struct STTFixture {
    std::wstring text = makeText();
    Ref<video::IVideoDriver> driver{new video::CNullDriver(nullptr, 64, 64)};
    Ref<CGUITTFace> face{new CGUITTFace};
    Ref<CGUITTFont> font{new CGUITTFont(driver.get())};
    SFreeTypeCache peer;

    bool open() {
        return face->load(kFontFile) && font->attach(face.get(), kSize, 0, video::SColor(0)) &&
               peer.open(readFontFile(kFontFile));
    }
};

STTFixture& ttFixture() {
    static STTFixture* f = [] {
        auto* made = new STTFixture;
        if (!made->open()) {
            std::fprintf(stderr, "tt_font_bench: cannot open %s\n", kFontFile);
            std::abort();
        }
        const int64_t ours = made->font->getDimension(made->text.c_str()).width;
        const int64_t theirs = made->peer.width(made->text);
        if (ours != theirs || ours < int64_t(kTextLength)) {
            std::fprintf(stderr, "tt_font_bench: the widths differ (%lld and %lld)\n",
                         static_cast<long long>(ours), static_cast<long long>(theirs));
            std::abort();
        }
        return made;
    }();
    return *f;
}

void BM_TTFontGetDimension(benchmark::State& state) {
    STTFixture& f = ttFixture();
    int32_t width = 0;
    for (auto _ : state) {
        width = f.font->getDimension(f.text.c_str()).width;
        benchmark::DoNotOptimize(width);
    }
    state.counters["width"] = double(width);
}

void BM_FreeTypeSBitCache(benchmark::State& state) {
    STTFixture& f = ttFixture();
    int64_t width = 0;
    for (auto _ : state) {
        width = f.peer.width(f.text);
        benchmark::DoNotOptimize(width);
    }
    state.counters["width"] = double(width);
    state.counters["faceRequests"] = double(f.peer.requests);
}

}  // namespace

BENCHMARK(BM_TTFontGetDimension)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeSBitCache)->Unit(benchmark::kMicrosecond);
