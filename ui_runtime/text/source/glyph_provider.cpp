/*
 * Finds font faces for the text layout, measures glyphs and draws their coverage into shared alpha
 * pages. A name goes through findFace, which asks the host for a file and caches the opened face;
 * getGlyph then gives placement and advance, and getGlyphRect rasterises the glyph into a page
 * when its rectangle is first wanted. Without pages, getGlyph returns a separate bitmap for the
 * glyph instead. The FreeType face is shared state: shaping and drawing set different pixel sizes
 * on it, so each use sets its size first. initGlyphProvider has to run before glyphProvider
 * returns anything but null.
 */
#include "ui/text/glyph_provider.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <cstring>

#include "ui/display/filters.h"
#include "ui/render/bitmap_info.h"
#include "ui/render/render_handler.h"
#include "ui/script/host.h"
#include "ui/script/image.h"

namespace swf {

namespace {

// FreeType reads a font's tables only when it needs them, so a file cut
// short opens as a face and then draws no glyph. The table directory is
// checked first: every table it lists must lie inside the file.
// Empty when it does; otherwise why not.
const char* checkFontTables(const uint8_t* data, int64_t size) {
    auto u16 = [data](int64_t at) {
        return static_cast<uint32_t>(data[at] << 8 | data[at + 1]);
    };
    // Font files are big-endian. The bytes are widened before the shift, so a first byte of 0x80
    // or more does not land in the sign bit of an int.
    auto u32 = [data](int64_t at) {
        return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
               static_cast<uint32_t>(data[at + 2]) << 8 | static_cast<uint32_t>(data[at + 3]);
    };
    // The fixed header takes 12 bytes, and the reads at offsets 0 and 4 below rely on this check.
    if (size < 12) {
        return "it is too short for a font";
    }
    const uint32_t version = u32(0);
    if (version == 0x74746366u) {  // 'ttcf': a collection, left to FreeType
        return nullptr;
    }
    if (version != 0x00010000u && version != 0x74727565u && version != 0x4F54544Fu) {
        return "it is no TrueType or OpenType font";
    }
    // A directory record takes 16 bytes after the 12-byte header, so 10 tables need a file of at
    // least 172 bytes. Passing this test is what makes the reads in the loop stay inside the data.
    const int64_t tables = u16(4);
    if (12 + 16 * tables > size) {
        return "its table directory lies outside the file (it is cut short)";
    }
    for (int64_t i = 0; i < tables; ++i) {
        const int64_t record = 12 + 16 * i;
        const int64_t offset = u32(record + 8);
        const int64_t length = u32(record + 12);
        // Both values are 32-bit in the file but summed as 64-bit, so a huge offset plus a huge
        // length cannot wrap round and pass. A table that ends exactly at the file's end is
        // accepted.
        if (offset + length > size) {
            return "a table lies outside the file (it is cut short)";
        }
    }
    return nullptr;
}

// The one provider, owned here: null before initGlyphProvider and after shutdownGlyphProvider.
GlyphProvider* gGlyphProvider = nullptr;

// The three memory hooks must stay on the same heap, since FreeType passes a block from one of
// them to the others.
void* ftAlloc(FT_Memory, long size) {
    return std::malloc(static_cast<size_t>(size));
}

void ftFree(FT_Memory, void* block) {
    std::free(block);
}

void* ftRealloc(FT_Memory, long /*currentSize*/, long newSize, void* block) {
    return std::realloc(block, static_cast<size_t>(newSize));
}

// FreeType reads a face that is not loaded whole through the runtime's file
// opener, so the host decides what a path means.
unsigned long hostStreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                             unsigned long count) {
    // findFace stores the file here when it opens a streamed face; hostStreamClose clears it.
    auto* file = static_cast<HostFile*>(stream->descriptor.pointer);
    if (file == nullptr) {
        return 0;
    }
    if (file->seek(static_cast<int64_t>(offset), HostFile::kSet) != 0) {
        return count == 0 ? 1 : 0;  // a seek-only call reports failure as non-zero
    }
    // The seek has worked by now, so for a seek-only call this 0 means success, the opposite of
    // what it means for a real read.
    if (buffer == nullptr || count == 0) {
        return 0;
    }
    // The host's read takes a 32-bit count, so a larger request is cut down; the byte count
    // returned tells FreeType how much it got.
    const int32_t got =
        file->read(buffer, count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(count));
    return got < 0 ? 0 : static_cast<unsigned long>(got);
}

// Ends the ownership that findFace handed over: both the file and the stream record were made with
// new there. FreeType leaves a caller's stream record to the caller, so it is freed here and must
// not be touched afterwards.
void hostStreamClose(FT_Stream stream) {
    delete static_cast<HostFile*>(stream->descriptor.pointer);
    stream->descriptor.pointer = nullptr;
    delete stream;
}

// getGlyph and renderGlyphToPage both size blocks through this one rule. If they rounded
// differently, the extents reported for a glyph would not fit the block it is drawn in.
int32_t round16(int32_t pixels) {
    return TextureCache::roundUp(pixels);
}

// The largest glyph block a page takes. No text a phone shows needs a glyph
// this large (its screen is at most 1,536 pixels tall), while a few of them
// fill a page: a font whose outlines are scaled far past their em (a broken
// unitsPerEm) would then empty the page at every draw and draw every glyph
// out again. Such a glyph is refused as one larger than the page is.
constexpr int32_t kMaxGlyphBlockSide = 512;

// Turns a text size into whole device pixels between 1 and 4096, dropping the fraction: size 15 at
// scale 1.5 gives 22.
int32_t pixelSize(float size, float scale) {
    const float scaled = size * scale;
    // Written as a negated comparison so that a NaN also ends up as 1 instead of reaching the
    // integer cast.
    if (!(scaled >= 1.0f)) {
        return 1;
    }
    return scaled > 4096.0f ? 4096 : static_cast<int32_t>(scaled);
}

}  // namespace

// ---- FontFace ---------------------------------------------------------------------

FontFace::FontFace(const SwfString& path, FT_FaceRec_* face, SwfArray<uint8_t>* fileBytes,
                   uint32_t identity)
    : path_(path), face_(face), fileBytes_(fileBytes), identity_(identity) {}

// The order matters. The shaping font holds a reference to the face, so it goes first; a face
// opened from memory still reads fileBytes_, so the bytes go last. For a streamed face fileBytes_
// is null and FT_Done_Face closes the file through hostStreamClose.
FontFace::~FontFace() {
    if (shapingFont != nullptr) {
        hb_font_destroy(shapingFont);
    }
    if (face_ != nullptr) {
        FT_Done_Face(face_);
    }
    entries.resize(0);
    delete fileBytes_;
}

// Gives 0, the missing glyph, both when the font has no glyph for the code and when there is no
// face.
uint16_t FontFace::glyphIndexForCode(uint32_t code) const {
    return face_ ? static_cast<uint16_t>(FT_Get_Char_Index(face_, code)) : 0;
}

float FontFace::unitsPerEm() const {
    return face_ ? static_cast<float>(face_->units_per_EM) : 1.0f;
}

// FreeType's descender is negative below the baseline, so subtracting it adds the depth: 1900 and
// -500 give 2400 font units.
float FontFace::lineHeightUnits() const {
    return face_ ? static_cast<float>(face_->ascender - face_->descender) : 0.0f;
}

// ---- GlyphProvider ----------------------------------------------------------------

GlyphProvider::GlyphProvider(const PageSize* pages, int32_t pageCount, float scale)
    : scale_(scale) {
    // The library keeps this pointer and allocates through it for its whole life, so the record is
    // freed only after FT_Done_Library.
    memory_ = new FT_MemoryRec_();
    memory_->alloc = ftAlloc;
    memory_->free = ftFree;
    memory_->realloc = ftRealloc;
    const FT_Error error = FT_New_Library(memory_, &library_);
    if (error != 0) {
        // Text without glyphs beats a game that will not start.
        logError("can't init FreeType!  error = %d\n", error);
        // A null library_ is the mark of a failed start: findFace and renderGlyphToPage test it
        // before they call FreeType.
        library_ = nullptr;
    } else {
        // FT_New_Library, unlike FT_Init_FreeType, registers no font drivers or rasterisers;
        // without this call no font would open.
        FT_Add_Default_Modules(library_);
    }
    // Sizes that are not positive are skipped, so later pages move down one index. If none is
    // left, pages_ stays empty, which switches getGlyph to one bitmap per glyph.
    for (int32_t i = 0; i < pageCount; ++i) {
        if (pages[i].width > 0 && pages[i].height > 0) {
            pages_.push_back(
                new TextureCache(pages[i].width, pages[i].height, 1, "TextureCacheAlpha"));
        }
    }
    shapingBuffer_ = hb_buffer_create();
}

// Faces are released before the library they belong to, and memory_ after it, because
// FT_Done_Library still frees its blocks through the hooks.
GlyphProvider::~GlyphProvider() {
    faces_.resize(0);
    for (TextureCache* page : pages_) {
        delete page;
    }
    pages_.resize(0);
    if (library_ != nullptr) {
        const FT_Error error = FT_Done_Library(library_);
        if (error != 0) {
            logError("can't close FreeType!  error = %d\n", error);
        }
    }
    delete memory_;
    hb_buffer_destroy(shapingBuffer_);
}

// Returns a borrowed pointer; the reference that keeps the face alive is in faces_. The cache key
// is the name with a letter for each style, so "Sans" in bold italic is stored as "SansBI".
FontFace* GlyphProvider::findFace(const char* name, bool bold, bool italic) {
    const char* plain = name ? name : "";
    SwfString key(plain);
    if (bold) {
        key.append("B", 1);
    }
    if (italic) {
        key.append("I", 1);
    }
    // A cached entry may hold null. That is a name the host could not find, and it is answered
    // without asking again.
    if (const RefPtr<FontFace>* cached = faces_.find(key)) {
        return cached->get();
    }
    HostInterface* host = hostInterface();
    FontFileRequest request;
    request.name = plain;
    request.bold = bold ? 1 : 0;
    request.italic = italic ? 1 : 0;
    FontFileResult result;
    if (host == nullptr || !host->findFontFile(request, result)) {
        logError("can't find font file '%s'\n", plain);
        faces_.set(key, RefPtr<FontFace>());
        return nullptr;
    }
    // Different names or styles can lead to the same file. They then share one FontFace, and with
    // it the measured glyphs and the identity used in page keys. A next of -2 marks a slot not in
    // use, and a null value is a remembered miss.
    for (int32_t i = 0; i < faces_.slots(); ++i) {
        const auto* entry = faces_.entryAt(i);
        if (entry->next != -2 && entry->value && entry->value->path() == result.path.c_str()) {
            // Takes its own reference before set changes the table that entry points into.
            RefPtr<FontFace> shared = entry->value;
            faces_.set(key, shared);
            return shared.get();
        }
    }
    if (library_ == nullptr) {
        return nullptr;
    }
    FT_Face face = nullptr;
    SwfArray<uint8_t>* bytes = nullptr;
    // Starts as a failure, so a path that never gets to FreeType ends in the error branch below,
    // with why telling the host the reason.
    FT_Error error = 1;
    const char* why = "it is no font the text layout can read";
    HostFile* file = host->openFile(result.path.c_str(), "rb");
    if (file != nullptr && !file->isOpen()) {
        delete file;
        file = nullptr;
    }
    if (file == nullptr) {
        why = "no such file in the bundle";
    }
    if (file != nullptr && result.loadIntoMemory != 0) {
        const int64_t size = file->size();
        // A font file is far below this; anything larger is not one.
        constexpr int64_t kMaxFontFile = int64_t{256} << 20;
        if (size <= 0 || size > kMaxFontFile) {
            why = size <= 0 ? "the file is empty" : "the file is too large for a font";
        }
        if (size > 0 && size <= kMaxFontFile) {
            bytes = new SwfArray<uint8_t>();
            bytes->resize(static_cast<int32_t>(size));
            // The casts to 32 bits hold because the size was limited to 256 MiB above.
            if (file->read(bytes->data(), static_cast<int32_t>(size)) != size) {
                why = "the file cannot be read whole";
            } else if (const char* bad = checkFontTables(bytes->data(), size)) {
                why = bad;
            } else {
                // FreeType does not copy the buffer, so bytes must outlive the face. FontFace
                // takes it over below.
                error = FT_New_Memory_Face(library_, bytes->data(), static_cast<FT_Long>(size), 0,
                                           &face);
            }
        }
        // Everything needed is in bytes by now. In the streaming branch the file must stay open
        // instead, and the stream owns it.
        delete file;
    } else if (file != nullptr) {
        auto* stream = new FT_StreamRec();
        stream->size = static_cast<unsigned long>(file->size() > 0 ? file->size() : 0);
        stream->descriptor.pointer = file;
        stream->read = hostStreamRead;
        stream->close = hostStreamClose;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = stream;
        // FreeType calls close on failure as well, which frees the stream.
        error = FT_Open_Face(library_, &args, 0, &face);
    }
    // Unlike a name the host does not know, a file that fails to open is not cached: the next call
    // for it tries again and reports again.
    if (error != 0 || face == nullptr) {
        delete bytes;
        logError("some error opening font '%s'\n", result.path.c_str());
        host->fontFileFailed(result.path.c_str(), why);
        return nullptr;
    }
    // The fresh identity keeps this face's page blocks apart from those of other faces, including
    // an earlier load of the same file.
    RefPtr<FontFace> made(
        new FontFace(SwfString(result.path.c_str()), face, bytes, nextIdentity_++));
    faces_.set(key, made);
    return made.get();
}

// Measures a glyph once per face and size and keeps the result in the face. With pages it loads
// the outline's metrics alone and returns the page's bitmap, leaving the drawing to getGlyphRect;
// without pages it rasterises into a bitmap of the glyph's own. On null, placement and advance are
// left untouched.
BitmapInfo* GlyphProvider::getGlyph(int32_t glyphIndex, FontFace* face, int32_t size,
                                    int32_t pageIndex, GlyphPlacement& placement, float& advance) {
    if (face == nullptr || face->face() == nullptr || size <= 0) {
        return nullptr;
    }
    // Size in the upper half, glyph in the lower: size 24 and glyph 65 give 0x00180041.
    const uint32_t key =
        (static_cast<uint32_t>(size & 0xFFFF) << 16) | static_cast<uint32_t>(glyphIndex & 0xFFFF);
    GlyphEntry* entry = face->entries.find(key);
    if (entry == nullptr) {
        FT_Face ft = face->face();
        if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixelSize(size, scale_))) != 0) {
            return nullptr;
        }
        GlyphEntry made;
        float u = 0;
        float v = 0;
        int64_t w = 0;
        int64_t h = 0;
        if (!pages_.empty()) {
            if (FT_Load_Glyph(ft, static_cast<FT_UInt>(glyphIndex & 0xFFFF), FT_LOAD_DEFAULT) !=
                0) {
                return nullptr;
            }
            w = ft->glyph->metrics.width;
            h = ft->glyph->metrics.height;
            // Metrics are in 1/64 pixel, and the 2 adds a clear border of one pixel on each side.
            // A width of 640 is 10 pixels, so 12 are wanted; in a block of 16, u becomes 12 / 16 =
            // 0.75.
            const int32_t bw = round16(static_cast<int32_t>(w / 64 + 2));
            const int32_t bh = round16(static_cast<int32_t>(h / 64 + 2));
            u = static_cast<float>((w + 128) / 64) / static_cast<float>(bw);
            v = static_cast<float>((h + 128) / 64) / static_cast<float>(bh);
        } else {
            if (FT_Load_Glyph(ft, static_cast<FT_UInt>(glyphIndex & 0xFFFF), FT_LOAD_RENDER) != 0) {
                return nullptr;
            }
            const FT_Bitmap& bitmap = ft->glyph->bitmap;
            w = ft->glyph->metrics.width;
            h = ft->glyph->metrics.height;
            const int32_t pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
            // Both sides grow to a power of two, the width from 4 upwards: a pitch of 13 gives 16.
            int32_t iw = 4;
            while (iw < pitch) {
                iw *= 2;
            }
            int32_t ih = 1;
            while (ih < static_cast<int32_t>(bitmap.rows)) {
                ih *= 2;
            }
            ImageAlpha* image = ImageAlpha::create(iw, ih);
            if (image == nullptr) {
                return nullptr;
            }
            // The image is usually larger than the glyph, and what the copy below does not reach
            // has to be transparent.
            std::memset(image->data, 0, static_cast<size_t>(image->pitch) * ih);
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                for (uint32_t row = 0; row < bitmap.rows; ++row) {
                    std::memcpy(image->row(static_cast<int32_t>(row)),
                                bitmap.buffer + static_cast<int64_t>(row) * bitmap.pitch,
                                bitmap.width);
                }
            }
            made.bitmap = createAlphaBitmap(image);
            u = static_cast<float>(bitmap.width) / static_cast<float>(iw);
            v = static_cast<float>(bitmap.rows) / static_cast<float>(ih);
        }
        const int64_t bx = ft->glyph->metrics.horiBearingX;
        const int64_t by = ft->glyph->metrics.horiBearingY;
        // A glyph without an outline, such as a space, keeps the default placement but still gets
        // its advance.
        if (w != 0 || h != 0) {
            made.placement.uExtent = u;
            made.placement.vExtent = v;
            // Offsets are fractions of the block. The 64 is the one-pixel border. With w 640, u
            // 0.75 and a bearing of 128 (2 pixels), this is -0.75 * 64 / 768 = -0.0625, one pixel
            // of a 16-pixel block.
            made.placement.xOffset =
                w >= 1 ? -u * static_cast<float>(bx - 64) / static_cast<float>(w + 128) : 0.0f;
            made.placement.yOffset =
                h >= 1 ? v * static_cast<float>(by + 64) / static_cast<float>(h + 128) : 0.0f;
        }
        // Brings the advance from 1/64 pixel to 1/1024 of the text size. At scale 1 and size 16,
        // an advance of 8 pixels is 512, and the result is 512, half of 1024.
        made.advance =
            16.0f / static_cast<float>(size) * static_cast<float>(ft->glyph->metrics.horiAdvance);
        face->entries.set(key, made);
        // Looked up again so that entry points at the table's copy and not at the local one.
        entry = face->entries.find(key);
    }
    placement = entry->placement;
    advance = entry->advance;
    if (!pages_.empty()) {
        return pageBitmap(pageIndex);
    }
    return entry->bitmap.get();
}

// Names one block of a page. The shifts leave eight bits each for strength and blurX, so a larger
// value would run into its neighbour. Glyph 65, strength 2, blurX 3 and blurY 0 give a high half
// of 0x03020041.
TextureCache::Key GlyphProvider::pageKey(const FontFace* face, int32_t glyphIndex, int32_t size,
                                         const GlyphStyle& style) {
    // The whole face identity and pixel size: folding either lets two
    // glyphs share a block and one of them draw as the other.
    const uint64_t low =
        (face ? face->identity() : 0) | (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32);
    const uint64_t high =
        static_cast<uint64_t>(glyphIndex & 0xFFFF) | (static_cast<uint64_t>(style.strength) << 16) |
        (static_cast<uint64_t>(style.blurX) << 24) | (static_cast<uint64_t>(style.blurY) << 32);
    return TextureCache::Key(low, high);
}

// Rasterises a glyph, blurs it if the style asks, and copies it into a block of the page. False
// means nothing was placed; the caller tells a glyph that is too large from a page that is full by
// asking cache->refused.
bool GlyphProvider::renderGlyphToPage(int32_t pageIndex, int32_t glyphIndex, FontFace* face,
                                      int32_t size, const GlyphStyle& style, bool evict) {
    TextureCache* cache = page(pageIndex);
    if (cache == nullptr || face == nullptr || face->face() == nullptr || library_ == nullptr) {
        return false;
    }
    FT_Face ft = face->face();
    // Set again for each glyph, because the face may have been left at another size by shaping or
    // by another text.
    if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixelSize(size, scale_))) != 0 ||
        FT_Load_Glyph(ft, static_cast<FT_UInt>(glyphIndex & 0xFFFF), FT_LOAD_RENDER) != 0) {
        return false;
    }
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* bitmap = &ft->glyph->bitmap;
    bool madeConverted = false;
    if (bitmap->pixel_mode == FT_PIXEL_MODE_MONO) {
        if (FT_Bitmap_Convert(library_, bitmap, &converted, 1) != 0) {
            FT_Bitmap_Done(library_, &converted);
            return false;
        }
        // The conversion leaves coverage as 0 or 1, while the page holds 0 to 255.
        for (uint64_t i = 0; i < static_cast<uint64_t>(converted.rows) * converted.pitch; ++i) {
            if (converted.buffer[i] == 1) {
                converted.buffer[i] = 255;
            }
        }
        bitmap = &converted;
        madeConverted = true;
    } else if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY && bitmap->rows != 0) {
        // Formats without plain coverage are not drawn. An empty bitmap passes in whatever format,
        // so that a space gets a block too and is found at the next lookup.
        return false;
    }
    const int32_t pitch = bitmap->pitch < 0 ? -bitmap->pitch : bitmap->pitch;
    const int32_t rows = static_cast<int32_t>(bitmap->rows);
    // The blur is in text units and is scaled to whole pixels, so a small one can fall to 0 and
    // take the plain path.
    const int32_t px = static_cast<int32_t>(scale_ * style.blurX);
    const int32_t py = static_cast<int32_t>(scale_ * style.blurY);
    const bool blur = px != 0 || py != 0;
    // Room for the glyph and its border, plus the blur on both sides: a pitch of 20 with a blur of
    // 4 pixels needs 20 + 8 + 4 = 32 before rounding.
    const int32_t bw = round16(blur ? pitch + 2 * px + 4 : pitch + 2);
    const int32_t bh = round16(blur ? rows + 2 * py + 4 : rows + 2);
    const TextureCache::Key key = pageKey(face, glyphIndex, size, style);
    if (bw > kMaxGlyphBlockSide || bh > kMaxGlyphBlockSide) {
        if (madeConverted) {
            FT_Bitmap_Done(library_, &converted);
        }
        cache->refuse(key);
        return false;
    }
    const TextureCache::Entry* block =
        evict ? cache->addEvicting(key, bw, bh) : cache->add(key, bw, bh);
    if (block == nullptr) {
        if (madeConverted) {
            FT_Bitmap_Done(library_, &converted);
        }
        return false;
    }
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cache->rectangle(*block, x0, y0, x1, y1);
    uint8_t* pixels = cache->pixels();
    const int64_t stride = cache->width();
    // The block may have held another glyph, and the copy below leaves the first row and column
    // alone, so old pixels would show at the edges.
    for (int32_t y = y0; y < y1; ++y) {
        std::memset(pixels + y * stride + x0, 0, static_cast<size_t>(x1 - x0));
    }
    // The source image: the glyph itself, or its blur in a scratch buffer
    // padded so the blur has room to spread.
    const uint8_t* source = bitmap->buffer;
    int64_t sourceStride = bitmap->pitch;
    int32_t sourceW = static_cast<int32_t>(bitmap->width);
    int32_t sourceH = rows;
    if (blur) {
        // Source rows first, the blur's rows after them, and a third part
        // the blur may trade with.
        const int32_t aw = bw + 2 * px;
        const int32_t ah = bh + 2 * py;
        const int64_t area = int64_t{aw} * ah;
        scratch_.resize(static_cast<int32_t>(3 * area));
        std::memset(scratch_.data(), 0, static_cast<size_t>(3 * area));
        for (int32_t y = 0; y < rows; ++y) {
            std::memcpy(scratch_.data() + (y + py) * int64_t{aw} + px,
                        bitmap->buffer + y * int64_t{bitmap->pitch}, bitmap->width);
        }
        FilterRecord filter;
        filter.blurX = static_cast<float>(px);
        filter.blurY = static_cast<float>(py);
        BlurJob job;
        job.filter = &filter;
        job.source =
            ImageRegion{scratch_.data(), 0, 0, aw, ah, aw, 1, static_cast<size_t>(3 * area)};
        job.destination =
            ImageRegion{scratch_.data(), 0, ah, aw, ah, aw, 1, static_cast<size_t>(3 * area)};
        // The result is read through job.destination after the call, as the blur may have moved it
        // to another part. If the blur fails, the padded glyph is used unblurred.
        if (blurImage(job)) {
            source = job.destination.pixels + int64_t{job.destination.y} * job.destination.stride +
                     job.destination.x;
            sourceStride = job.destination.stride;
        } else {
            source = scratch_.data();
            sourceStride = aw;
        }
        sourceW = bw - 1 < aw ? bw - 1 : aw;
        sourceH = bh - 1 < ah ? bh - 1 : ah;
    }
    // The copy starts one pixel inside the block, so it may take at most the side less one: 31
    // columns in a block of 32.
    const int32_t copyW = sourceW < x1 - x0 - 1 ? sourceW : x1 - x0 - 1;
    const int32_t copyH = sourceH < y1 - y0 - 1 ? sourceH : y1 - y0 - 1;
    for (int32_t y = 0; y < copyH; ++y) {
        uint8_t* out = pixels + (y0 + 1 + y) * stride + x0 + 1;
        const uint8_t* in = source + y * sourceStride;
        for (int32_t x = 0; x < copyW; ++x) {
            out[x] = strengthenCoverage(in[x], style.strength);
        }
    }
    cache->markDirty();
    // Released this late because source may point into the converted bitmap until the copy is
    // done.
    if (madeConverted) {
        FT_Bitmap_Done(library_, &converted);
    }
    return true;
}

// Gives the glyph's block in page pixels, border included. A glyph not yet there is tried in steps
// of growing cost: free space, then evicting blocks, then an emptied page. When it cannot be
// placed, out is left as the caller set it.
void GlyphProvider::getGlyphRect(int32_t pageIndex, int32_t glyphIndex, FontFace* face,
                                 int32_t size, const GlyphStyle& style, Rect& out) {
    TextureCache* cache = page(pageIndex);
    if (cache == nullptr) {
        return;
    }
    const TextureCache::Key key = pageKey(face, glyphIndex, size, style);
    // Every glyph of every shown field asks here each frame, and nearly all
    // of them are placed already: the page is searched once for those.
    const TextureCache::Entry* entry = cache->find(key);
    if (entry == nullptr) {
        // A glyph the page refused before is not rasterised again: it stays
        // undrawn at the cost of one lookup.
        if (cache->refused(key)) {
            return;
        }
        if (!renderGlyphToPage(pageIndex, glyphIndex, face, size, style, false)) {
            // A glyph larger than the whole page, or than any glyph a text
            // needs, could never be placed: it is not drawn, and the glyphs
            // already placed stay.
            if (cache->refused(key)) {
                return;
            }
            // Whatever is batched still draws from the blocks about to go.
            if (RenderHandler* handler = getRenderHandler()) {
                handler->flush();
            }
            if (!renderGlyphToPage(pageIndex, glyphIndex, face, size, style, true)) {
                cache->reset();
                // Not even an empty page takes it (FreeType cannot draw
                // it): the page is not emptied for it again.
                if (!renderGlyphToPage(pageIndex, glyphIndex, face, size, style, false)) {
                    cache->refuse(key);
                }
            }
        }
        // Drawing reports only success or failure, so the new block is looked up here.
        entry = cache->find(key);
        if (entry == nullptr) {
            return;
        }
    }
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cache->rectangle(*entry, x0, y0, x1, y1);
    out.xMin = static_cast<float>(x0);
    out.xMax = static_cast<float>(x1);
    out.yMin = static_cast<float>(y0);
    out.yMax = static_cast<float>(y1);
}

// Shaping uses the unscaled size, unlike drawing, and leaves the shared face at that size.
hb_font_t* GlyphProvider::getShapingFont(FontFace* face, int32_t size) {
    if (face == nullptr || face->face() == nullptr) {
        return nullptr;
    }
    FT_Set_Pixel_Sizes(face->face(), 0, static_cast<FT_UInt>(size > 0 ? size : 1));
    if (face->shapingFont == nullptr) {
        face->shapingFont = hb_ft_font_create_referenced(face->face());
    } else {
        // HarfBuzz keeps values derived from the face's size, so it has to be told after the size
        // changed.
        hb_ft_font_changed(face->shapingFont);
    }
    return face->shapingFont;
}

// Reopened faces get new identities, so blocks drawn for the old ones could not be found again;
// the pages are emptied along with the faces. A pointer from findFace survives this only if its
// holder keeps a reference.
void GlyphProvider::flushTextCaches() {
    faces_.resize(0);
    for (TextureCache* page : pages_) {
        page->reset();
    }
}

// Replaces an earlier provider, whose faces and pages go with it, so pointers taken from that one
// must be dropped first.
void initGlyphProvider(const GlyphProvider::PageSize* pages, int32_t pageCount, float scale) {
    delete gGlyphProvider;
    gGlyphProvider = new GlyphProvider(pages, pageCount, scale);
}

void shutdownGlyphProvider() {
    delete gGlyphProvider;
    gGlyphProvider = nullptr;
}

GlyphProvider* glyphProvider() {
    return gGlyphProvider;
}

}  // namespace swf
