// A texture atlas cut into 16-pixel cells: glyph images are placed in
// rectangles of free cells (best fit), found again by a 128-bit key, and
// either the oldest placed rectangle that fits is given up for a new one or
// the whole atlas is emptied at once. The owners (the bitmap-font provider's
// atlas and the outline glyph provider's pages) keep it for the runtime's
// life; the renderer draws from its bitmap, which upload() brings up to date
// with the pixels, and its generation tells when places handed out are stale.
#pragma once

#include <cstdint>

#include "ui/render/bitmap_info.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"

namespace swf {

class TextureCache {
public:
    static constexpr int32_t kCell = 16;
    // Larger sides are clamped: 4096 x 4096 x 4 bytes stays far inside the
    // 32-bit sizes of the runtime's arrays.
    static constexpr int32_t kMaxSide = 4096;

    // A placed rectangle: its first cell (row-major index) and its size in
    // cells, with the entry number it was given.
    struct Entry {
        int32_t firstCell = 0;
        int32_t widthCells = 0;
        int32_t heightCells = 0;
        int32_t number = 0;
    };

    // Width and height are rounded up to multiples of 16 (at least 16).
    TextureCache(int32_t width, int32_t height, int32_t bytesPerPixel, const SwfString& name);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Rounds a size in pixels up to a multiple of 16, at least 16.
    static int32_t roundUp(int32_t pixels);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t bytesPerPixel() const { return bytesPerPixel_; }
    const SwfString& name() const { return name_; }
    // Advanced by every reset: places handed out before are no longer valid.
    uint32_t generation() const { return generation_; }
    // The pixels, row by row (width * bytes per pixel a row), made zero on
    // first use.
    uint8_t* pixels();

    // Two words, so that a key can hold a whole face identity, glyph index,
    // pixel size and style without folding any of them.
    struct Key {
        uint64_t low = 0;
        uint64_t high = 0;
        Key() = default;
        Key(uint64_t lowWord, uint64_t highWord = 0) : low(lowWord), high(highWord) {}  // NOLINT
        bool operator==(const Key& other) const { return low == other.low && high == other.high; }
    };

    // The entry of a key, or null.
    const Entry* find(const Key& key) const { return entries_.find(key); }
    int32_t entryCount() const { return entries_.count(); }
    // Places a width x height pixel rectangle (both multiples of 16) in the
    // best-fitting free block: the one that leaves the least area unused,
    // the first of equals. Its right remainder (as tall as the request) and
    // its bottom remainder (full width) go back to the free list. Null, with
    // nothing changed, when no free block is large enough.
    const Entry* add(const Key& key, int32_t width, int32_t height);
    // Like add, but when no free block is large enough the oldest entry
    // (lowest number) whose rectangle holds the request gives up its place
    // first. Null when no entry is that large either.
    const Entry* addEvicting(const Key& key, int32_t width, int32_t height);
    // The pixel rectangle of an entry.
    void rectangle(const Entry& entry, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
    // Drops every entry, clears the pixels, makes the whole atlas one free
    // block and advances the generation.
    void reset();

    // The bitmap the renderer draws the atlas from: an alpha bitmap for one
    // byte a pixel, RGBA otherwise, made on first use.
    BitmapInfo* bitmap();
    // Copies the pixels into the bitmap's texture when they changed since
    // the last upload (nothing without a texture).
    void upload();
    // Whether pixels changed since the last upload.
    bool dirty() const { return dirty_; }
    void markDirty() { dirty_ = true; }

    // Free blocks, in cells (for tests and the fill measure).
    int32_t freeBlockCount() const { return free_.size(); }
    int32_t freeCells() const;

private:
    struct Block {
        int32_t x = 0, y = 0, w = 0, h = 0;  // in cells
    };

    int32_t width_;
    int32_t height_;
    int32_t bytesPerPixel_;
    SwfString name_;
    uint32_t generation_ = 0;
    int32_t nextNumber_ = 0;
    SwfArray<uint8_t> pixels_;
    SwfArray<Block> free_;
    SwfHash<Key, Entry> entries_;
    RefPtr<BitmapInfo> bitmap_;
    bool dirty_ = true;
};

}  // namespace swf
