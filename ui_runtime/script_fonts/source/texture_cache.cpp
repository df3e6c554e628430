/*
 * Shares one pixel buffer out among many small pictures, each given a rectangle of whole cells.
 * Free rectangles sit in free_, used ones in used_ under the caller's key, with a stamp that rises
 * at each insertion. A request is cut from a free region by allocate or, in allocateByEviction,
 * from the oldest used region large enough; split returns the rest to free_. The age queues find
 * that oldest region without a search of used_, and their outdated records are dropped lazily.
 * Callers draw into pixels(), and upload copies the buffer to the bitmap while dirty_ is set.
 */
#include "ui/script/texture_cache.h"

#include <cstring>

#include "ui/render/bitmap_info.h"
#include "ui/render/render_handler.h"
#include "ui/script/image.h"

namespace swf {

// Zero and negative sizes count as one cell, so the result is at least kCell: 0 gives 16, 17 gives
// 32.
int32_t TextureCache::roundUp(int32_t pixels) {
    if (pixels <= kCell) {
        return kCell;
    }
    // Sizes come from 32-bit fields: round in 64 bits and keep the largest
    // multiple of 16 that an int holds.
    const int64_t rounded = (static_cast<int64_t>(pixels) + kCell - 1) / kCell * kCell;
    return rounded > 0x7FFFFFF0 ? 0x7FFFFFF0 : static_cast<int32_t>(rounded);
}

namespace {

SwfString textureCacheName(int32_t bytesPerPixel, bool renderTarget, const SwfString& name) {
    if (!name.empty()) {
        return name;
    }
    if (bytesPerPixel == 1) {
        return SwfString("TextureCacheAlpha");
    }
    return SwfString(renderTarget ? "TextureCacheTarget" : "TextureCacheRGBA");
}

}  // namespace

TextureCache::TextureCache(int32_t width, int32_t height, int32_t bytesPerPixel, bool renderTarget,
                           const SwfString& name)
    : width_(roundUp(width) < kMaxSide ? roundUp(width) : kMaxSide),
      height_(roundUp(height) < kMaxSide ? roundUp(height) : kMaxSide),
      bytesPerPixel_(bytesPerPixel < 1 ? 1 : bytesPerPixel),
      renderTarget_(renderTarget),
      name_(textureCacheName(bytesPerPixel, renderTarget, name)) {
    reset();
    // A new cache starts a fresh generation count.
    generation_ = 0;
}

uint8_t* TextureCache::pixels() {
    if (pixels_.empty()) {
        pixels_.resize(width_ * height_ * bytesPerPixel_);
        std::memset(pixels_.data(), 0, static_cast<size_t>(pixels_.size()));
    }
    return pixels_.data();
}

// Cuts w x h cells from the top left corner of a region at least that large. The strip to the
// right is only h high, the strip below keeps the full width: 2 x 1 cells out of 128 x 128 at cell
// 0 leave 126 x 1 at cell 2 and 128 x 127 at cell 128.
void TextureCache::split(const Region& chosen, int32_t w, int32_t h, Region& out) {
    if (chosen.widthCells > w) {
        free_.push_back(Region{chosen.cell + w, chosen.widthCells - w, h});
    }
    if (chosen.heightCells > h) {
        free_.push_back(
            Region{chosen.cell + h * cellsPerRow(), chosen.widthCells, chosen.heightCells - h});
    }
    out = Region{chosen.cell, w, h};
}

bool TextureCache::allocate(int32_t width, int32_t height, Region& out) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const int32_t w = roundUp(width) / kCell;
    const int32_t h = roundUp(height) / kCell;
    int32_t choice = -1;
    for (int32_t i = 0; i < free_.size(); ++i) {
        const Region& r = free_[i];
        if (r.widthCells < w || r.heightCells < h) {
            continue;
        }
        // A later region replaces the choice when it is narrower or lower, not only when both: for
        // 4 x 4 cells, 8 x 4 after 4 x 8 is taken for its height. Equal sizes keep the earlier
        // one.
        if (choice < 0 || r.widthCells < free_[choice].widthCells ||
            r.heightCells < free_[choice].heightCells) {
            choice = i;
        }
    }
    if (choice < 0) {
        return false;
    }
    const Region chosen = free_[choice];
    free_.remove(choice);
    split(chosen, w, h, out);
    return true;
}

// Erasing, evicting or replacing an entry leaves its queue record behind; the record then finds no
// entry, or one with a newer stamp.
bool TextureCache::live(const Insertion& insertion) const {
    const Entry* entry = used_.find(insertion.key);
    return entry != nullptr && entry->stamp == insertion.stamp;
}

void TextureCache::queueInsertion(const Entry& entry, const Key& key) {
    // An entry has at most one live record, so past this limit more than half of the records are
    // outdated: with 10 entries the queues are compacted once they hold more than 84.
    if (queued_ > 2 * used_.count() + 64) {
        compactAgeQueues();
    }
    AgeQueue* queue = nullptr;
    for (AgeQueue& q : ageQueues_) {
        if (q.widthCells == entry.widthCells && q.heightCells == entry.heightCells) {
            queue = &q;
            break;
        }
    }
    if (queue == nullptr) {
        ageQueues_.push_back(AgeQueue{});
        queue = &ageQueues_[ageQueues_.size() - 1];
        queue->widthCells = entry.widthCells;
        queue->heightCells = entry.heightCells;
    }
    // Stamps only rise, so appending keeps each queue sorted with its oldest record at front.
    queue->queue.push_back(Insertion{entry.stamp, key});
    ++queued_;
}

void TextureCache::compactAgeQueues() {
    queued_ = 0;
    for (AgeQueue& q : ageQueues_) {
        int32_t kept = 0;
        for (int32_t i = q.front; i < q.queue.size(); ++i) {
            if (live(q.queue[i])) {
                q.queue[kept++] = q.queue[i];
            }
        }
        q.queue.resize(kept);
        q.front = 0;
        queued_ += kept;
    }
}

bool TextureCache::allocateByEviction(int32_t width, int32_t height, Region& out) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const int32_t w = roundUp(width) / kCell;
    const int32_t h = roundUp(height) / kCell;
    // Stamps are unique among the entries, so there is never a tie.
    AgeQueue* oldest = nullptr;
    for (AgeQueue& q : ageQueues_) {
        if (q.widthCells < w || q.heightCells < h) {
            continue;
        }
        // Outdated heads must go first: then the head of each fitting queue is its oldest live
        // entry, and the smallest stamp among the heads is the smallest of all that fit.
        while (q.front < q.queue.size() && !live(q.queue[q.front])) {
            ++q.front;
            --queued_;
        }
        if (q.front < q.queue.size() &&
            (oldest == nullptr || q.queue[q.front].stamp < oldest->queue[oldest->front].stamp)) {
            oldest = &q;
        }
    }
    if (oldest == nullptr) {
        return false;
    }
    const Key key = oldest->queue[oldest->front].key;
    ++oldest->front;
    --queued_;
    if (oldest->front == oldest->queue.size()) {
        oldest->queue.resize(0);
        oldest->front = 0;
    }
    // The loop left a live record at the front, so find returns an entry here. It is copied
    // because remove ends it.
    const Entry victim = *used_.find(key);
    used_.remove(key);
    split(Region{victim.firstCell, victim.widthCells, victim.heightCells}, w, h, out);
    // This is the stamp the next insertion will receive, so entries with smaller stamps were
    // placed before this eviction.
    lastResetStamp_ = stampCounter_;
    return true;
}

void TextureCache::eraseEntry(int32_t position) {
    const auto* slot = used_.entryAt(position);
    if (slot == nullptr || slot->next == -2) {
        return;
    }
    const Key key = slot->key;
    used_.remove(key);
}

// The region must already be taken from free_. A key in use gets the new entry in place of its old
// one, whose queue record goes stale.
const TextureCache::Entry* TextureCache::insert(const Key& key, const Region& region) {
    Entry entry;
    entry.firstCell = region.cell;
    entry.widthCells = region.widthCells;
    entry.heightCells = region.heightCells;
    entry.stamp = stampCounter_++;
    used_.set(key, entry);
    queueInsertion(entry, key);
    dirty_ = true;
    return used_.find(key);
}

const TextureCache::Entry* TextureCache::add(const Key& key, int32_t width, int32_t height) {
    tooLarge_ = false;
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    roundSize(width, height);
    if (tooLargeFor(width / kCell, height / kCell)) {
        tooLarge_ = true;
        refuse(key);
        return nullptr;
    }
    Region region;
    return allocate(width, height, region) ? insert(key, region) : nullptr;
}

void TextureCache::refuse(const Key& key) {
    // A text may ask for any number of sizes of any glyph: past this many
    // the refusals start again rather than grow without end.
    constexpr int32_t kMaxRefused = 4096;
    if (refused_.count() >= kMaxRefused) {
        refused_.resize(0);
    }
    refused_.set(key, true);
}

const TextureCache::Entry* TextureCache::addEvicting(const Key& key, int32_t width,
                                                     int32_t height) {
    if (const Entry* placed = add(key, width, height)) {
        return placed;
    }
    // Eviction cannot help a request larger than the whole cache. Sizes of zero or less are tested
    // again because add leaves tooLarge_ false for them.
    if (tooLarge_ || width <= 0 || height <= 0) {
        return nullptr;
    }
    Region region;
    return allocateByEviction(width, height, region) ? insert(key, region) : nullptr;
}

BitmapInfo* TextureCache::bitmap() {
    if (!bitmap_) {
        if (bytesPerPixel_ == 1) {
            ImageAlpha* image = ImageAlpha::create(width_, height_);
            if (image == nullptr) {
                return nullptr;
            }
            std::memset(image->data, 0, static_cast<size_t>(image->pitch) * height_);
            bitmap_ = createAlphaBitmap(image);
        } else {
            ImageRgba* image = ImageRgba::create(width_, height_);
            if (image == nullptr) {
                return nullptr;
            }
            std::memset(image->data, 0, static_cast<size_t>(image->pitch) * height_);
            bitmap_ = createRGBABitmap(image, name_.c_str());
        }
        dirty_ = true;
    }
    return bitmap_.get();
}

void TextureCache::upload() {
    if (!dirty_) {
        return;
    }
    // If the bitmap cannot be made or locked, dirty_ stays set and a later call repeats the copy.
    BitmapInfo* target = bitmap();
    void* mapped = target ? target->lockPixels() : nullptr;
    if (mapped == nullptr) {
        return;
    }
    std::memcpy(mapped, pixels(), static_cast<size_t>(pixels_.size()));
    target->unlockPixels();
    dirty_ = false;
}

void TextureCache::rectangle(const Entry& entry, int32_t& x0, int32_t& y0, int32_t& x1,
                             int32_t& y1) const {
    // Cells are numbered row by row: with 128 per row, cell 130 starts at x 32, y 16. x1 and y1
    // lie just past the rectangle.
    const int32_t perRow = width_ / kCell;
    x0 = (entry.firstCell % perRow) * kCell;
    y0 = (entry.firstCell / perRow) * kCell;
    x1 = x0 + kCell * entry.widthCells;
    y1 = y0 + kCell * entry.heightCells;
}

// Empties the cache but keeps the pixel buffer and bitmap_. The queues go with used_, since their
// records refer to its entries, and the raised generation shows that rectangles handed out earlier
// no longer count.
void TextureCache::reset() {
    used_.resize(0);
    ageQueues_.resize(0);
    queued_ = 0;
    free_.resize(0);
    ++stampCounter_;
    lastResetStamp_ = stampCounter_;
    if (!pixels_.empty()) {
        std::memset(pixels_.data(), 0, static_cast<size_t>(pixels_.size()));
    }
    dirty_ = true;
    free_.push_back(Region{0, cellsPerRow(), cellRows()});
    ++generation_;
}

int32_t TextureCache::freeCells() const {
    int32_t cells = 0;
    // The sum says nothing of shape: free regions of 2 x 9 and 9 x 2 make 36 cells, yet 3 x 3 fits
    // in neither.
    for (const Region& r : free_) {
        cells += r.widthCells * r.heightCells;
    }
    return cells;
}

}  // namespace swf
