/*
 * Tracks textures against a byte budget and picks the least recently used ones to drop when room
 * is needed. addTexture admits a texture if it fits, touch refreshes its frame number, and
 * freeMemory uses those numbers to choose what goes. The list and the running total change
 * together under the write lock.
 */
#include "vertix/video/texture_memory_budget.h"

#include <algorithm>

#include "vertix/timer.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {

namespace {
// Holds the budget's lock for writing (or reading) for one scope.
class CBudgetWriteGuard {
public:
    explicit CBudgetWriteGuard(kqf::ReadWriteLock& lock) : lock_(lock) { lock_.WriteLock(); }
    ~CBudgetWriteGuard() { lock_.WriteUnlock(); }
    CBudgetWriteGuard(const CBudgetWriteGuard&) = delete;
    CBudgetWriteGuard& operator=(const CBudgetWriteGuard&) = delete;

private:
    kqf::ReadWriteLock& lock_;
};

class CBudgetReadGuard {
public:
    explicit CBudgetReadGuard(kqf::ReadWriteLock& lock) : lock_(lock) { lock_.ReadLock(); }
    ~CBudgetReadGuard() { lock_.ReadUnlock(); }
    CBudgetReadGuard(const CBudgetReadGuard&) = delete;
    CBudgetReadGuard& operator=(const CBudgetReadGuard&) = delete;

private:
    kqf::ReadWriteLock& lock_;
};

// Textures used in the current or the two previous frames stay.
constexpr uint32_t kMinimumAgeForEviction = 3;
}  // namespace

CTextureMemoryBudget::CTextureMemoryBudget(uint32_t budget, CTextureManager* manager)
    : budget_(budget), manager_(manager) {}

// The size is worked out anew on removal, not stored, so a texture's format, dimensions and level
// count must stay the same while it is tracked, or the total drifts. A cube map counts six faces.
uint32_t CTextureMemoryBudget::getCountedSize(const ITexture* texture) {
    if (texture == nullptr || !texture->hasState()) {
        return 0;
    }
    const uint32_t chain = pixel_format::computeChainSize(
        texture->getPixelFormat(), texture->getWidth(), texture->getHeight(), texture->getDepth(),
        static_cast<uint8_t>(texture->getLevelCount()), false);
    return texture->getType() == ETT_CUBE_MAP ? chain * 6 : chain;
}

bool CTextureMemoryBudget::addTexture(ITexture* texture) {
    if (texture == nullptr || !texture->hasState()) {
        return false;
    }
    CBudgetWriteGuard guard(lock_);
    if (std::find(tracked_.begin(), tracked_.end(), texture) != tracked_.end()) {
        return false;
    }
    const uint32_t size = getCountedSize(texture);
    // Compares with the room left, which avoids overflowing a sum: with 250 of 256 MiB used, an 8
    // MiB texture is refused because 6 < 8. A refusal evicts nothing; the caller can make room
    // with freeMemory.
    if (budget_ - static_cast<uint32_t>(used_) < size) {
        return false;
    }
    texture->getState().lastUsedFrame = CTimer::getFrameCount();
    tracked_.push_back(texture);
    used_ += static_cast<int32_t>(size);
    return true;
}

bool CTextureMemoryBudget::removeTexture(ITexture* texture) {
    CBudgetWriteGuard guard(lock_);
    auto it = std::find(tracked_.begin(), tracked_.end(), texture);
    if (it == tracked_.end()) {
        return false;
    }
    // Unloading the texture's data is the texture manager's loading road,
    // which is not part of the engine yet: the texture is only untracked.
    used_ -= static_cast<int32_t>(getCountedSize(texture));
    tracked_.erase(it);
    return true;
}

void CTextureMemoryBudget::touch(ITexture* texture) {
    if (texture != nullptr && texture->hasState()) {
        texture->getState().lastUsedFrame = CTimer::getFrameCount();
    }
}

// Makes room for `bytes` more and returns whether they now fit. On false, textures dropped earlier
// in the same call stay dropped.
bool CTextureMemoryBudget::freeMemory(uint32_t bytes) {
    int64_t excess;
    {
        CBudgetReadGuard guard(lock_);
        // 64-bit arithmetic lets the result go negative when there is room. Asking for 10 MiB with
        // 250 of 256 used leaves an excess of 4 MiB. The read lock lets callers with enough room
        // pass without blocking each other.
        excess = static_cast<int64_t>(bytes) + used_ - static_cast<int64_t>(budget_);
    }
    if (excess <= 0) {
        return true;
    }
    CBudgetWriteGuard guard(lock_);
    // Counted again under the write lock: another thread may have changed it.
    excess = static_cast<int64_t>(bytes) + used_ - static_cast<int64_t>(budget_);
    const uint32_t now = CTimer::getFrameCount();
    while (excess > 0) {
        if (tracked_.empty()) {
            return false;
        }
        auto oldest = tracked_.begin();
        for (auto it = tracked_.begin() + 1; it != tracked_.end(); ++it) {
            // The strict comparison keeps the earliest added texture among those last used in the
            // same frame.
            if ((*it)->getState().lastUsedFrame < (*oldest)->getState().lastUsedFrame) {
                oldest = it;
            }
        }
        // If the oldest is too recent, so are the others, and the search ends. In frame 10 a
        // texture last used in frame 8 has age 2 and stays; one from frame 7 has age 3 and may go.
        if (now - (*oldest)->getState().lastUsedFrame < kMinimumAgeForEviction) {
            return false;
        }
        const uint32_t size = getCountedSize(*oldest);
        tracked_.erase(oldest);
        used_ -= static_cast<int32_t>(size);
        excess -= size;
    }
    return true;
}

int32_t CTextureMemoryBudget::getUsed() {
    CBudgetReadGuard guard(lock_);
    return used_;
}

uint32_t CTextureMemoryBudget::getTrackedCount() {
    CBudgetReadGuard guard(lock_);
    return static_cast<uint32_t>(tracked_.size());
}

}  // namespace vertix::video
