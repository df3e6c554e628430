/*
 * Reads bitmap fonts from big-endian files and keeps the glyph images being drawn in a shared
 * atlas. A font checks its header and offset table once at construction; afterwards a glyph
 * request finds its record, in memory or in the still open file, and decodes the runs into a
 * scratch buffer owned by the font. The provider resolves names to fonts, copies decoded cells
 * into the atlas and hands out pixel rectangles, emptying the atlas when it is full. Metrics are
 * cached in each font apart from atlas places, so an atlas reset leaves them valid. One global
 * provider serves the runtime between initBitmapFonts and shutdownBitmapFonts.
 */
#include "ui/script/bitmap_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/render/render_handler.h"
#include "ui/script/fnt_format.h"

namespace swf {

namespace {

// Glyph records past this much are read from the file on demand instead of
// being held in memory.
constexpr int64_t kMaxPreload = 64 * 1024 * 1024;

uint32_t readBe32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted
    // by 24 would not fit a signed int.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

int16_t readBe16(const uint8_t* p) {
    // The cast back to a signed type keeps negative edges: bytes FF FE read as -2.
    return static_cast<int16_t>((static_cast<uint16_t>(p[0]) << 8) | p[1]);
}

uint32_t readLe32(const uint8_t* p) {
    // Pixels are stored little-endian, unlike the header, table and edges.
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly `count` bytes, in as many pieces as the file gives.
bool readFully(HostFile* file, uint8_t* out, int64_t count) {
    while (count > 0) {
        // HostFile::read takes a 32-bit count, so a larger request is cut into pieces of at most 1
        // GiB.
        const int32_t piece = count > 0x40000000 ? 0x40000000 : static_cast<int32_t>(count);
        const int32_t got = file->read(out, piece);
        // End of file counts as failure here, as bytes are still wanted; without this test a cut
        // file would loop forever.
        if (got <= 0) {
            return false;
        }
        out += got;
        count -= got;
    }
    return true;
}

BitmapFontProvider* gProvider = nullptr;

}  // namespace

// ---- BitmapFont ---------------------------------------------------------------

BitmapFont::BitmapFont(BitmapFontProvider* provider, const char* path, bool preload)
    : provider_(provider), path_(path ? path : "") {
    file_ = openHostPath(path_.c_str(), "rb");
    if (file_ == nullptr || !file_->isOpen()) {
        logError("error: font '%s' cannot be opened\n", path_.c_str());
        // A refused font stays an object with loaded_ unset; getFont tests loaded() and drops it,
        // and getGlyphBitmap returns false for it.
        closeFile();
        return;
    }
    if (!readHeader(preload)) {
        closeFile();
        return;
    }
    loaded_ = 1;
    // Once the records are in memory the file is no longer needed. A font opened without preload,
    // or with records past kMaxPreload, keeps it open because record() reads from it at each
    // request.
    if (hasPreloaded_) {
        closeFile();
    }
}

BitmapFont::~BitmapFont() {
    closeFile();
}

void BitmapFont::closeFile() {
    delete file_;
    file_ = nullptr;
}

uint32_t BitmapFont::tableEntry(uint32_t i) const {
    // Indexes from the start of the file, so header_ must hold the fixed fields as well as the
    // table. Entry i is where record i starts and entry i + 1 is where it ends, which makes i =
    // glyphCount_ valid.
    return readBe32(header_.data() + fnt::kOffsetTable + 4 * static_cast<int64_t>(i));
}

// Checks the fixed fields before anything is sized from them, then reads header and table
// together, then optionally the records. Any false return makes the constructor close the file and
// leave the font unloaded.
bool BitmapFont::readHeader(bool preload) {
    const char* name = path_.c_str();
    fileSize_ = file_->size();
    uint8_t fixed[fnt::kFixedHeader];
    // headerSize(0) is 44 bytes: the 40 fixed ones and the single table entry that even a font
    // without glyphs has.
    if (fileSize_ < fnt::headerSize(0) || file_->seek(0, HostFile::kSet) != 0 ||
        !readFully(file_, fixed, fnt::kFixedHeader)) {
        logError("error: font '%s' is refused: the file is cut before its offset table\n", name);
        return false;
    }
    glyphCount_ = readBe32(fixed + fnt::kGlyphCount);
    cellWidth_ = readBe32(fixed + fnt::kCellWidth);
    cellHeight_ = readBe32(fixed + fnt::kCellHeight);
    verticalOffset_ = static_cast<int32_t>(readBe32(fixed + fnt::kVerticalOffset));
    designSize_ = readBe32(fixed + fnt::kDesignSize);
    advanceBase_ = static_cast<int32_t>(readBe32(fixed + fnt::kAdvanceBase));
    firstCode_ = readBe32(fixed + fnt::kFirstCodePoint);
    if (glyphCount_ > fnt::kMaxGlyphs) {
        logError("error: font '%s' is refused: %u glyphs, the limit is %u\n", name, glyphCount_,
                 fnt::kMaxGlyphs);
        return false;
    }
    // Computed in 64 bits after the glyph limit: 65536 glyphs give 262188 bytes, which fits the
    // 32-bit resize below.
    const int64_t headerBytes = fnt::headerSize(glyphCount_);
    if (headerBytes > fileSize_) {
        logError(
            "error: font '%s' is refused: its table of %u glyphs ends past the file's %lld bytes\n",
            name, glyphCount_, static_cast<long long>(fileSize_));
        return false;
    }
    // The design size is a divisor further down, so zero has to be refused first.
    if (designSize_ == 0) {
        logError("error: font '%s' is refused: its design size is 0\n", name);
        return false;
    }
    if (cellWidth_ == 0 || cellHeight_ == 0 || cellWidth_ > fnt::kMaxCellSide ||
        cellHeight_ > fnt::kMaxCellSide) {
        logError("error: font '%s' is refused: a glyph cell of %ux%u pixels\n", name, cellWidth_,
                 cellHeight_);
        return false;
    }
    // The code points must stay within 32-bit signed integers.
    if (static_cast<uint64_t>(firstCode_) + glyphCount_ > 0x7FFFFFFFu) {
        logError("error: font '%s' is refused: code points from %u past the 31-bit range\n", name,
                 firstCode_);
        return false;
    }
    header_.resize(static_cast<int32_t>(headerBytes));
    // Starts again from byte 0 so that table offsets apply to header_ unchanged. The read leaves
    // the file at the first record, and the preload below relies on that position.
    if (file_->seek(0, HostFile::kSet) != 0 || !readFully(file_, header_.data(), headerBytes)) {
        logError("error: font '%s' is refused: its header cannot be read\n", name);
        return false;
    }
    // Includes the closing entry, which may equal the file size. Only the bounds are checked here;
    // whether a record's end precedes its start is tested per glyph in getGlyphBitmap, so one bad
    // pair does not refuse the whole font.
    for (uint32_t i = 0; i <= glyphCount_; ++i) {
        const uint32_t offset = tableEntry(i);
        if (offset < headerBytes || offset > fileSize_) {
            logError(
                "error: font '%s' is refused: glyph offset %u of entry %u lies outside the "
                "records (%lld to %lld)\n",
                name, offset, i, static_cast<long long>(headerBytes),
                static_cast<long long>(fileSize_));
            return false;
        }
    }
    emSize_ = static_cast<float>(designSize_) * (1024.0f / static_cast<float>(designSize_));
    const int64_t rest = fileSize_ - headerBytes;
    // Too many bytes to preload is not an error: hasPreloaded_ stays unset and the font works from
    // its open file.
    if (preload && rest <= kMaxPreload) {
        preloaded_.resize(static_cast<int32_t>(rest));
        if (!readFully(file_, preloaded_.data(), rest)) {
            logError("error: font '%s' is refused: its glyph records cannot be read\n", name);
            return false;
        }
        hasPreloaded_ = 1;
    }
    return true;
}

// Returns the bytes of one record and leaves their count in recordSize_. When read from the file
// they sit in record_, which the next call overwrites. Null means that the read failed or no file
// is open.
const uint8_t* BitmapFont::record(uint32_t start, uint32_t end) {
    // The table was checked against the file when it was read.
    const int64_t headerBytes = header_.size();
    if (hasPreloaded_) {
        recordSize_ = static_cast<int64_t>(end) - start;
        // Table offsets count from the start of the file while preloaded_ starts after the header.
        // With 2 glyphs the header takes 52 bytes, so a record at offset 60 begins at index 8.
        return preloaded_.data() + (start - headerBytes);
    }
    if (file_ == nullptr) {
        return nullptr;
    }
    // Runs never take more than a control byte and a pixel per pixel: bytes
    // past that are never read, so a record claiming gigabytes costs no
    // more than its cell.
    const int64_t most = fnt::kRecordEdges + 5 * static_cast<int64_t>(cellWidth_) * cellHeight_;
    const int64_t size = std::min<int64_t>(static_cast<int64_t>(end) - start, most);
    record_.resize(static_cast<int32_t>(size));
    recordSize_ = size;
    if (file_->seek(start, HostFile::kSet) != 0 || !readFully(file_, record_.data(), size)) {
        return nullptr;
    }
    return record_.data();
}

// Expands runs into scratch_ until the cell is exactly full. Control 0x83 repeats the next pixel 4
// times and uses 5 bytes in all; control 0x02 copies 3 pixels and uses 13. Bytes left over after
// the last pixel are ignored, but running short is a failure, and scratch_ is then partly
// overwritten.
bool BitmapFont::decodeRuns(const uint8_t* bytes, int64_t size) {
    const int64_t total = static_cast<int64_t>(cellWidth_) * cellHeight_;
    scratch_.resize(static_cast<int32_t>(total));
    uint32_t* out = scratch_.data();
    int64_t written = 0;
    int64_t at = 0;
    while (written < total) {
        if (at >= size) {
            return false;
        }
        const uint8_t control = bytes[at++];
        const int64_t count = (control & 0x7F) + 1;
        // A run may not cross the end of the cell; this test also keeps the writes below inside
        // scratch_.
        if (written + count > total) {
            return false;
        }
        if (control & fnt::kRepeatRun) {
            if (size - at < 4) {
                return false;
            }
            const uint32_t pixel = readLe32(bytes + at);
            at += 4;
            for (int64_t i = 0; i < count; ++i) {
                out[written++] = pixel;
            }
        } else {
            if (size - at < 4 * count) {
                return false;
            }
            for (int64_t i = 0; i < count; ++i) {
                out[written++] = readLe32(bytes + at);
                at += 4;
            }
        }
    }
    return true;
}

// Either output may be null, and without a bitmap the runs are not decoded. The size affects only
// the advance: the pixels are the stored cell, unscaled. The returned pixels point into scratch_,
// so they last until this font decodes another glyph and must be copied before that.
bool BitmapFont::getGlyphBitmap(int32_t code, int32_t size, GlyphBitmap* bitmap,
                                GlyphMetrics* metrics) {
    if (!loaded_ || size <= 0) {
        return false;
    }
    // Subtracting in 64 bits lets a code below the first one come out negative instead of wrapping
    // into the valid range.
    const int64_t i = static_cast<int64_t>(code) - firstCode_;
    if (i < 0 || i >= glyphCount_) {
        return false;
    }
    const uint32_t start = tableEntry(static_cast<uint32_t>(i));
    const uint32_t end = tableEntry(static_cast<uint32_t>(i) + 1);
    // An empty record marks a code point without a glyph, an ordinary case that is not logged.
    if (start == end) {
        return false;
    }
    // The order test comes first, as the unsigned subtraction would wrap for a reversed pair. Four
    // bytes are the least that lets both edges be read below.
    if (end < start || end - start < fnt::kRecordEdges) {
        logError("error: font '%s': glyph %d has a record of %lld bytes\n", path_.c_str(), code,
                 static_cast<long long>(end) - start);
        return false;
    }
    const uint8_t* bytes = record(start, end);
    if (bytes == nullptr) {
        logError("error: font '%s': glyph %d cannot be read\n", path_.c_str(), code);
        return false;
    }
    const int32_t left = readBe16(bytes);
    const int32_t right = readBe16(bytes + 2);
    if (bitmap != nullptr) {
        if (!decodeRuns(bytes + fnt::kRecordEdges, recordSize_ - fnt::kRecordEdges)) {
            logError("error: font '%s': the runs of glyph %d do not fill its %ux%u cell\n",
                     path_.c_str(), code, cellWidth_, cellHeight_);
            return false;
        }
        bitmap->pixels = scratch_.data();
        bitmap->pitch = static_cast<int32_t>(4 * cellWidth_);
        bitmap->width = static_cast<int32_t>(cellWidth_);
        bitmap->height = static_cast<int32_t>(cellHeight_);
    }
    if (metrics != nullptr) {
        metrics->left = left;
        metrics->top = verticalOffset_;
        metrics->width = static_cast<int32_t>(cellWidth_);
        metrics->height = static_cast<int32_t>(cellHeight_);
        // The integer part, kept as a float: a damaged advance base cannot
        // overflow a conversion to int.
        const float units =
            static_cast<float>(static_cast<int64_t>(advanceBase_) + 1 - left + right);
        // The edges are inclusive, hence the + 1 in units. With advance base 2, left 3 and right
        // 12 the units are 12; at size 32 each counts 1024 / 32 = 32, giving 384. At size 20 the
        // product 614.4 is cut to 614.
        metrics->advance = std::trunc((1024.0f / static_cast<float>(size)) * units);
    }
    return true;
}

// Gives the glyph's quad and advance, and returns the atlas it is drawn from, or null with both
// outputs untouched. It does not place the glyph; getGlyphRect does that.
TextureCache* BitmapFont::getGlyphMetrics(int32_t code, int32_t size, GlyphQuad& quad,
                                          float& advance) {
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32) | static_cast<uint32_t>(code);
    TextureCache* atlas = provider_ ? provider_->glyphAtlas() : nullptr;
    if (const MetricsEntry* hit = metrics_.find(key)) {
        quad = hit->quad;
        advance = hit->advance;
        return atlas;
    }
    GlyphBitmap bitmap;
    GlyphMetrics metrics;
    // Asking for the bitmap as well means that a glyph whose runs do not decode gets no metrics
    // either.
    if (!getGlyphBitmap(code, size, &bitmap, &metrics)) {
        return nullptr;
    }
    if (atlas == nullptr) {
        logError("bitmap texture cache not initialized\n");
        return nullptr;
    }
    // This must round as addGlyph does, because the extents are fractions of the padded rectangle
    // placed there. A cell 20 pixels wide is placed in 32, so uExtent is 0.625; a left edge of 2
    // gives an xOffset of 0.625 * 2 / 20 = 0.0625, or 2 / 32.
    const float w = static_cast<float>(TextureCache::roundUp(metrics.width + 1));
    const float h = static_cast<float>(TextureCache::roundUp(metrics.height + 1));
    MetricsEntry entry;
    entry.quad.uExtent = static_cast<float>(metrics.width) / w;
    entry.quad.vExtent = static_cast<float>(metrics.height) / h;
    entry.quad.xOffset =
        entry.quad.uExtent * static_cast<float>(metrics.left) / static_cast<float>(metrics.width);
    entry.quad.yOffset =
        entry.quad.vExtent * static_cast<float>(metrics.top) / static_cast<float>(metrics.height);
    entry.advance = metrics.advance;
    metrics_.set(key, entry);
    quad = entry.quad;
    advance = entry.advance;
    return atlas;
}

// ---- BitmapFontProvider ---------------------------------------------------------

BitmapFontProvider::BitmapFontProvider(int32_t atlasWidth, int32_t atlasHeight) {
    if (atlasWidth > 0 && atlasHeight > 0) {
        createGlyphAtlas(atlasWidth, atlasHeight);
    }
}

BitmapFontProvider::~BitmapFontProvider() {
    fonts_.resize(0);
    delete atlas_;
}

void BitmapFontProvider::createGlyphAtlas(int32_t width, int32_t height) {
    delete atlas_;
    // Four bytes a pixel match the 32-bit pixels that decodeRuns produces and the row pitch used
    // in addGlyph.
    atlas_ = new TextureCache(width, height, 4, SwfString(""));
}

RefPtr<BitmapFont> BitmapFontProvider::load(const char* path, bool preload) {
    RefPtr<BitmapFont> font(new BitmapFont(this, path, preload));
    // Each load takes a new number, so atlas keys tell fonts apart even when they share code
    // points and sizes.
    font->setIdentity(nextIdentity_++);
    return font;
}

// Looks up the name with its style letters appended, so "Title" in bold italic is found under
// "TitleBI". The returned pointer is borrowed: the font table holds the reference, and clearCaches
// drops it.
BitmapFont* BitmapFontProvider::getFont(const char* name, bool bold, bool italic) {
    SwfString key(name ? name : "");
    if (bold) {
        key.append("B", 1);
    }
    if (italic) {
        key.append("I", 1);
    }
    // A hit can hold an empty reference, left by an earlier failure; null is then returned without
    // asking the host again.
    if (const RefPtr<BitmapFont>* cached = fonts_.find(key)) {
        return cached->get();
    }
    char path[1024];
    path[0] = '\0';
    int32_t preload = 1;
    HostInterface* host = hostInterface();
    const bool resolved =
        host != nullptr && host->resolveFont(name ? name : "", bold, italic, path,
                                             static_cast<int32_t>(sizeof(path)), &preload);
    // Ends the string within the buffer even if the host filled it completely, since strstr and
    // the path comparison need a terminator.
    path[sizeof(path) - 1] = '\0';
    RefPtr<BitmapFont> font;
    if (resolved &&
        (std::strstr(path, ".fnt") != nullptr || std::strstr(path, ".FNT") != nullptr)) {
        // Several names or styles may resolve to one file. Sharing the loaded font also shares its
        // identity, and so its places in the atlas.
        for (int32_t i = 0; i < fonts_.slots(); ++i) {
            const auto* entry = fonts_.entryAt(i);
            if (entry->next != -2 && entry->value && entry->value->path() == path) {
                font = entry->value;
                break;
            }
        }
        if (!font) {
            font = load(path, preload != 0);
            if (!font->loaded()) {
                font = RefPtr<BitmapFont>();
            }
        }
    }
    // Stored even when empty, which is how a failure is remembered.
    fonts_.set(key, font);
    return font.get();
}

uint64_t BitmapFontProvider::atlasKey(const BitmapFont* font, int32_t code, int32_t size) {
    const uint64_t identity = font ? font->identity() : 0;
    // The identity sits in the low bits, the code in bits 32 to 55 and the size in bits 56 to 63.
    // Identity 3, code 0x41 and size 24 give 0x1800004100000003.
    return identity | (static_cast<uint64_t>(static_cast<uint32_t>(code) & 0xFFFFFFu) << 32) |
           (static_cast<uint64_t>(static_cast<uint32_t>(size) & 0xFFu) << 56);
}

BitmapFontProvider::AddResult BitmapFontProvider::addGlyph(uint64_t key, int32_t code,
                                                           BitmapFont* font, int32_t size) {
    GlyphBitmap bitmap;
    // Decoding comes before reserving a place, so a glyph that fails leaves no entry in the atlas.
    if (!font->getGlyphBitmap(code, size, &bitmap, nullptr)) {
        return kNoGlyph;
    }
    // The extra pixel guarantees at least one blank column and row after the image: a 16-pixel
    // cell takes 32, where rounding 16 alone would leave it touching its neighbour.
    const int32_t w = TextureCache::roundUp(bitmap.width + 1);
    const int32_t h = TextureCache::roundUp(bitmap.height + 1);
    const TextureCache::Entry* entry = atlas_->add(key, w, h);
    if (entry == nullptr) {
        return kFull;
    }
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    atlas_->rectangle(*entry, x0, y0, x1, y1);
    uint8_t* pixels = atlas_->pixels();
    const int64_t pitch = static_cast<int64_t>(atlas_->width()) * 4;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = pixels + (y0 + y) * pitch + static_cast<int64_t>(x0) * 4;
        // The whole padded row is cleared first, so the margin right of the image and the rows
        // below it are transparent whatever was there before.
        std::memset(row, 0, static_cast<size_t>(w) * 4);
        if (y < bitmap.height) {
            std::memcpy(row, bitmap.pixels + static_cast<int64_t>(y) * bitmap.width,
                        static_cast<size_t>(bitmap.width) * 4);
        }
    }
    return kAdded;
}

// Finds the glyph's place in the atlas, adding it on first use. The rectangle is in atlas pixels
// and covers the padded area, not just the cell. An atlas reset during a call moves every glyph,
// so rectangles kept from before have to be asked for again.
bool BitmapFontProvider::getGlyphRect(int32_t code, BitmapFont* font, int32_t size, Rect& out) {
    if (font == nullptr || atlas_ == nullptr) {
        return false;
    }
    const uint64_t key = atlasKey(font, code, size);
    const TextureCache::Entry* entry = atlas_->find(key);
    if (entry == nullptr) {
        // A glyph the atlas refused as too large is not drawn out again.
        if (atlas_->refused(key)) {
            return false;
        }
        const AddResult result = addGlyph(key, code, font, size);
        if (result == kNoGlyph) {
            return false;
        }
        if (result == kFull) {
            // A glyph larger than the whole atlas is refused untouched:
            // emptying the atlas would not make room for it.
            if (atlas_->refusedAsTooLarge()) {
                return false;
            }
            // What is queued still draws from the old places, then the
            // atlas starts over.
            if (RenderHandler* handler = getRenderHandler()) {
                handler->flush();
            }
            atlas_->reset();
            // The atlas is now one free region, so any glyph not larger than it fits. The image is
            // decoded a second time, as the first attempt kept nothing.
            if (addGlyph(key, code, font, size) != kAdded) {
                return false;
            }
        }
        // addGlyph reports only a status, so the new entry is looked up by its key.
        entry = atlas_->find(key);
        if (entry == nullptr) {
            return false;
        }
    }
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    atlas_->rectangle(*entry, x0, y0, x1, y1);
    out.xMin = static_cast<float>(x0);
    out.xMax = static_cast<float>(x1);
    out.yMin = static_cast<float>(y0);
    out.yMax = static_cast<float>(y1);
    return true;
}

void BitmapFontProvider::clearCaches() {
    // Fonts referenced elsewhere survive this. A later getFont loads the file anew under a fresh
    // identity, as nextIdentity_ is not turned back.
    fonts_.resize(0);
    if (atlas_ != nullptr) {
        atlas_->reset();
    }
}

// ---- the runtime's provider -------------------------------------------------------

void initBitmapFonts(int32_t atlasWidth, int32_t atlasHeight) {
    // A second call replaces the provider, so pointers obtained earlier from bitmapFontProvider
    // must not be used after it.
    delete gProvider;
    gProvider = new BitmapFontProvider(atlasWidth, atlasHeight);
}

void shutdownBitmapFonts() {
    delete gProvider;
    // Cleared so that a repeated shutdown deletes nothing and bitmapFontProvider returns null from
    // here on.
    gProvider = nullptr;
}

BitmapFontProvider* bitmapFontProvider() {
    return gProvider;
}

}  // namespace swf
