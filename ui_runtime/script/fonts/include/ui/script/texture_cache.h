// A texture atlas cut into 16-pixel cells: glyph images are placed in
// rectangles of free cells (best fit), found again by a 64-bit key, and the
// whole atlas is emptied at once when nothing more fits. The owner (the
// bitmap-font provider) keeps it for the runtime's life; the renderer reads
// its pixels, and its generation tells when places handed out are stale.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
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

    // The entry of a key, or null.
    const Entry* find(uint64_t key) const { return entries_.find(key); }
    int32_t entryCount() const { return entries_.count(); }
    // Places a width x height pixel rectangle (both multiples of 16) in the
    // best-fitting free block: the one that leaves the least area unused,
    // the first of equals. Its right remainder (as tall as the request) and
    // its bottom remainder (full width) go back to the free list. Null, with
    // nothing changed, when no free block is large enough.
    const Entry* add(uint64_t key, int32_t width, int32_t height);
    // The pixel rectangle of an entry.
    void rectangle(const Entry& entry, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
    // Drops every entry, clears the pixels, makes the whole atlas one free
    // block and advances the generation.
    void reset();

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
    SwfHash<uint64_t, Entry> entries_;
};

}  // namespace swf
