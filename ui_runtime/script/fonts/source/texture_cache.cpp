#include "ui/script/texture_cache.h"

#include <cstring>

#include "ui/render/bitmap_info.h"
#include "ui/render/render_handler.h"
#include "ui/script/image.h"

namespace swf {

int32_t TextureCache::roundUp(int32_t pixels) {
    if (pixels <= kCell) {
        return kCell;
    }
    // Sizes come from 32-bit fields: round in 64 bits and keep the largest
    // multiple of 16 that an int holds.
    const int64_t rounded = (static_cast<int64_t>(pixels) + kCell - 1) / kCell * kCell;
    return rounded > 0x7FFFFFF0 ? 0x7FFFFFF0 : static_cast<int32_t>(rounded);
}

TextureCache::TextureCache(int32_t width, int32_t height, int32_t bytesPerPixel,
                           const SwfString& name)
    : width_(roundUp(width) < kMaxSide ? roundUp(width) : kMaxSide),
      height_(roundUp(height) < kMaxSide ? roundUp(height) : kMaxSide),
      bytesPerPixel_(bytesPerPixel < 1 ? 1 : bytesPerPixel),
      name_(name) {
    Block all;
    all.w = width_ / kCell;
    all.h = height_ / kCell;
    free_.push_back(all);
}

uint8_t* TextureCache::pixels() {
    if (pixels_.empty()) {
        pixels_.resize(width_ * height_ * bytesPerPixel_);
        std::memset(pixels_.data(), 0, static_cast<size_t>(pixels_.size()));
    }
    return pixels_.data();
}

const TextureCache::Entry* TextureCache::add(const Key& key, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    const int32_t w = roundUp(width) / kCell;
    const int32_t h = roundUp(height) / kCell;
    int32_t best = -1;
    int64_t bestWaste = 0;
    for (int32_t i = 0; i < free_.size(); ++i) {
        const Block& b = free_[i];
        if (b.w < w || b.h < h) {
            continue;
        }
        const int64_t waste = static_cast<int64_t>(b.w) * b.h - static_cast<int64_t>(w) * h;
        if (best < 0 || waste < bestWaste) {
            best = i;
            bestWaste = waste;
            if (waste == 0) {
                break;
            }
        }
    }
    if (best < 0) {
        return nullptr;
    }
    const Block chosen = free_[best];
    free_.remove(best);
    if (chosen.w > w) {
        Block right;
        right.x = chosen.x + w;
        right.y = chosen.y;
        right.w = chosen.w - w;
        right.h = h;
        free_.push_back(right);
    }
    if (chosen.h > h) {
        Block bottom;
        bottom.x = chosen.x;
        bottom.y = chosen.y + h;
        bottom.w = chosen.w;
        bottom.h = chosen.h - h;
        free_.push_back(bottom);
    }
    Entry entry;
    entry.firstCell = chosen.y * (width_ / kCell) + chosen.x;
    entry.widthCells = w;
    entry.heightCells = h;
    entry.number = nextNumber_++;
    entries_.set(key, entry);
    dirty_ = true;
    return entries_.find(key);
}

const TextureCache::Entry* TextureCache::addEvicting(const Key& key, int32_t width,
                                                     int32_t height) {
    if (const Entry* placed = add(key, width, height)) {
        return placed;
    }
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    const int32_t w = roundUp(width) / kCell;
    const int32_t h = roundUp(height) / kCell;
    int32_t oldest = -1;
    for (int32_t i = 0; i < entries_.slots(); ++i) {
        const auto* slot = entries_.entryAt(i);
        if (slot->next == -2 || slot->value.widthCells < w || slot->value.heightCells < h) {
            continue;
        }
        if (oldest < 0 || slot->value.number < entries_.entryAt(oldest)->value.number) {
            oldest = i;
        }
    }
    if (oldest < 0) {
        return nullptr;
    }
    const Key victimKey = entries_.entryAt(oldest)->key;
    const Entry victim = entries_.entryAt(oldest)->value;
    entries_.remove(victimKey);
    const int32_t perRow = width_ / kCell;
    Block freed;
    freed.x = victim.firstCell % perRow;
    freed.y = victim.firstCell / perRow;
    freed.w = victim.widthCells;
    freed.h = victim.heightCells;
    free_.push_back(freed);
    return add(key, width, height);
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
    const int32_t perRow = width_ / kCell;
    x0 = (entry.firstCell % perRow) * kCell;
    y0 = (entry.firstCell / perRow) * kCell;
    x1 = x0 + kCell * entry.widthCells;
    y1 = y0 + kCell * entry.heightCells;
}

void TextureCache::reset() {
    entries_.resize(0);
    if (!pixels_.empty()) {
        std::memset(pixels_.data(), 0, static_cast<size_t>(pixels_.size()));
    }
    dirty_ = true;
    free_.resize(0);
    Block all;
    all.w = width_ / kCell;
    all.h = height_ / kCell;
    free_.push_back(all);
    ++generation_;
}

int32_t TextureCache::freeCells() const {
    int32_t cells = 0;
    for (const Block& b : free_) {
        cells += b.w * b.h;
    }
    return cells;
}

}  // namespace swf
