// A texture atlas cut into 16-pixel cells: glyph images are placed in
// guillotine-split rectangles of free cells, found again by a 128-bit key,
// and either the oldest placed rectangle that fits is given up for a new
// one or the whole atlas is emptied at once. Free regions are never merged:
// only a reset gives back one region covering everything. The owners (the bitmap-font provider's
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

    // A rectangle of cells: its top-left cell (row-major index) and its
    // size in cells. Free regions and the places handed out are both this.
    struct Region {
        int32_t cell = 0;
        int32_t widthCells = 0;
        int32_t heightCells = 0;
    };
    // A placed rectangle with the stamp it was given when inserted. Stamps
    // are never renewed on use, so eviction takes the oldest insertion.
    struct Entry {
        int32_t firstCell = 0;
        int32_t widthCells = 0;
        int32_t heightCells = 0;
        int64_t stamp = 0;
    };

    // Width and height are rounded up to multiples of 16 (at least 16).
    // The texture's name follows its kind: "TextureCacheAlpha" for one byte
    // a pixel, else "TextureCacheTarget" for a render target and
    // "TextureCacheRGBA" otherwise; a caller's non-empty name replaces it.
    TextureCache(int32_t width, int32_t height, int32_t bytesPerPixel, bool renderTarget,
                 const SwfString& name);
    TextureCache(int32_t width, int32_t height, int32_t bytesPerPixel, const SwfString& name)
        : TextureCache(width, height, bytesPerPixel, false, name) {}
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Rounds a size in pixels up to a multiple of 16, at least 16.
    static int32_t roundUp(int32_t pixels);
    static void roundSize(int32_t& width, int32_t& height) {
        width = roundUp(width);
        height = roundUp(height);
    }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t cellsPerRow() const { return width_ / kCell; }
    int32_t cellRows() const { return height_ / kCell; }
    int32_t bytesPerPixel() const { return bytesPerPixel_; }
    bool renderTarget() const { return renderTarget_; }
    const SwfString& name() const { return name_; }
    // Advanced by every reset: places handed out before are no longer valid.
    uint32_t generation() const { return generation_; }
    // The next stamp to give, and its value at the last reset or eviction.
    int64_t stampCounter() const { return stampCounter_; }
    int64_t lastResetStamp() const { return lastResetStamp_; }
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

    // The entry of a key, or null. Lookups leave stamps alone.
    const Entry* find(const Key& key) const { return used_.find(key); }
    int32_t entryCount() const { return used_.count(); }

    // --- The packer ---
    // A free region of width x height pixels (multiples of 16): the first
    // one in free-list order that fits, replaced by a later fitting one
    // that is narrower or lower. Its right strip (as tall as the request)
    // then its bottom strip (full width) go back on the free list. False,
    // with nothing changed, when none fits.
    bool allocate(int32_t width, int32_t height, Region& out);
    // The used region of the smallest stamp that fits (the first in table
    // order on a tie) leaves the used table and is split as allocate
    // splits. False, with nothing changed, when no used region fits.
    bool allocateByEviction(int32_t width, int32_t height, Region& out);
    void pushFree(const Region& region) { free_.push_back(region); }
    // Removes the used-table entry at a table position (see usedSlots).
    void eraseEntry(int32_t position);
    int32_t usedSlots() const { return used_.slots(); }
    // Stamps the region with the counter and enters it under the key.
    const Entry* insert(const Key& key, const Region& region);

    // roundSize, allocate, then insert. Null when nothing is free. A
    // request larger than the whole texture is refused at once and noted
    // (refusedAsTooLarge), so that the caller does not empty the cache for
    // a glyph that could never fit.
    const Entry* add(const Key& key, int32_t width, int32_t height);
    // Like add, then by eviction when nothing is free.
    const Entry* addEvicting(const Key& key, int32_t width, int32_t height);
    // Whether the last add or addEvicting asked for more than the texture.
    bool refusedAsTooLarge() const { return tooLarge_; }
    // Keys that can never be placed: every key add refused as too large,
    // and those a caller gives up on. Owners ask before drawing a glyph
    // image, so that a glyph no page can hold is drawn once, not at every
    // request. Resets keep them: the texture's size never changes.
    bool refused(const Key& key) const { return refused_.find(key) != nullptr; }
    void refuse(const Key& key);
    // The pixel rectangle of an entry.
    void rectangle(const Entry& entry, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
    // Drops every entry, clears the pixels, makes the whole texture one free
    // region and advances the stamp counter and the generation.
    void reset();

    // The bitmap the renderer draws the texture from: an alpha bitmap for
    // one byte a pixel, RGBA otherwise, made on first use.
    BitmapInfo* bitmap();
    // Copies the pixels into the bitmap's texture when they changed since
    // the last upload (nothing without a texture).
    void upload();
    // Whether pixels changed since the last upload.
    bool dirty() const { return dirty_; }
    void markDirty() { dirty_ = true; }

    // The free list, in order (for tests and the fill measure).
    int32_t freeBlockCount() const { return free_.size(); }
    const Region& freeRegion(int32_t index) const { return free_[index]; }
    int32_t freeCells() const;

private:
    bool tooLargeFor(int32_t widthCells, int32_t heightCells) const {
        return widthCells > cellsPerRow() || heightCells > cellRows();
    }
    void split(const Region& chosen, int32_t w, int32_t h, Region& out);
    // The insertions of one size in stamp order, oldest first from `front`.
    // Stamps only grow, so the oldest entry that fits a request is the
    // oldest of the fronts of the sizes that fit: eviction looks at one
    // entry a size instead of the whole table. Evictions take fronts;
    // entries erased or replaced stay queued until a compaction.
    struct Insertion {
        int64_t stamp;
        Key key;
    };
    struct AgeQueue {
        int32_t widthCells = 0;
        int32_t heightCells = 0;
        int32_t front = 0;
        SwfArray<Insertion> queue;
    };
    bool live(const Insertion& insertion) const;
    void queueInsertion(const Entry& entry, const Key& key);
    void compactAgeQueues();
    SwfArray<AgeQueue> ageQueues_;
    // Insertions queued past their queues' fronts, live or not.
    int32_t queued_ = 0;

    int32_t width_;
    int32_t height_;
    int32_t bytesPerPixel_;
    bool renderTarget_;
    bool tooLarge_ = false;
    SwfString name_;
    uint32_t generation_ = 0;
    int64_t stampCounter_ = 0;
    int64_t lastResetStamp_ = 0;
    SwfArray<uint8_t> pixels_;
    SwfArray<Region> free_;
    // Keys are often small counters or packed fields whose bytes barely
    // differ: every bit is mixed into the hash so that chains stay short.
    struct KeyTraits {
        static uint32_t hash(const Key& key) {
            uint64_t x = key.low ^ (key.high * 0x9E3779B97F4A7C15ull);
            x ^= x >> 30;
            x *= 0xBF58476D1CE4E5B9ull;
            x ^= x >> 27;
            x *= 0x94D049BB133111EBull;
            x ^= x >> 31;
            return static_cast<uint32_t>(x);
        }
        static bool equal(const Key& a, const Key& b) { return a == b; }
    };
    SwfHash<Key, Entry, KeyTraits> used_;
    SwfHash<Key, bool, KeyTraits> refused_;
    RefPtr<BitmapInfo> bitmap_;
    bool dirty_ = true;
};

}  // namespace swf
