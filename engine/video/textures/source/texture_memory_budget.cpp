#include "vertix/video/texture_memory_budget.h"

#include <algorithm>
#include <atomic>

#include "vertix/timer.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_loading.h"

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

// The stamp is written without the budget's lock (touch) while a loading
// worker reads it under the lock to pick a victim.
uint32_t budgetLastUse(ITexture* texture) {
    return std::atomic_ref<uint32_t>(texture->getState().lastUsedFrame)
        .load(std::memory_order_relaxed);
}
void budgetStamp(ITexture* texture) {
    std::atomic_ref<uint32_t>(texture->getState().lastUsedFrame)
        .store(CTimer::getFrameCount(), std::memory_order_relaxed);
}
}  // namespace

CTextureMemoryBudget::CTextureMemoryBudget(uint32_t budget, CTextureManager* manager)
    : budget_(budget), manager_(manager) {}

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
    if (find(texture) != tracked_.end()) {
        return false;
    }
    const uint32_t size = getCountedSize(texture);
    if (budget_ - static_cast<uint32_t>(used_) < size) {
        return false;
    }
    budgetStamp(texture);
    tracked_.push_back({texture, size});
    used_ += static_cast<int32_t>(size);
    return true;
}

bool CTextureMemoryBudget::removeTexture(ITexture* texture) {
    CBudgetWriteGuard guard(lock_);
    auto it = find(texture);
    if (it == tracked_.end()) {
        return false;
    }
    if (texture->isBound()) {
        unloadTextureData(texture, false);
    }
    used_ -= static_cast<int32_t>(it->size);
    tracked_.erase(it);
    return true;
}

bool CTextureMemoryBudget::forgetTexture(const ITexture* texture) {
    CBudgetWriteGuard guard(lock_);
    auto it = find(texture);
    if (it == tracked_.end()) {
        return false;
    }
    used_ -= static_cast<int32_t>(it->size);
    tracked_.erase(it);
    return true;
}

std::vector<CTextureMemoryBudget::STracked>::iterator CTextureMemoryBudget::find(
    const ITexture* texture) {
    return std::find_if(tracked_.begin(), tracked_.end(),
                        [texture](const STracked& t) { return t.texture == texture; });
}

void CTextureMemoryBudget::touch(ITexture* texture) {
    if (texture != nullptr && texture->hasState()) {
        budgetStamp(texture);
    }
}

bool CTextureMemoryBudget::freeMemory(uint32_t bytes) {
    int64_t excess;
    {
        CBudgetReadGuard guard(lock_);
        excess = static_cast<int64_t>(bytes) + used_ - static_cast<int64_t>(budget_);
    }
    if (excess <= 0) {
        return true;
    }
    // The evicted textures are held until the lock is given back: releasing
    // the last reference destroys a texture, which forgets itself here.
    std::vector<boost::intrusive_ptr<ITexture>> evicted;
    CBudgetWriteGuard guard(lock_);
    // Counted again under the write lock: another thread may have changed it.
    excess = static_cast<int64_t>(bytes) + used_ - static_cast<int64_t>(budget_);
    const uint32_t now = CTimer::getFrameCount();
    while (excess > 0) {
        // A texture whose count has reached zero is being destroyed: its
        // destructor waits for this lock to forget it, and a reference taken
        // now would revive it. Such textures are never picked.
        auto oldest = tracked_.end();
        for (auto it = tracked_.begin(); it != tracked_.end(); ++it) {
            if (it->texture->getReferenceCount() <= 0) {
                continue;
            }
            if (oldest == tracked_.end() ||
                budgetLastUse(it->texture) < budgetLastUse(oldest->texture)) {
                oldest = it;
            }
        }
        if (oldest == tracked_.end() ||
            now - budgetLastUse(oldest->texture) < kMinimumAgeForEviction) {
            return false;
        }
        ITexture* victim = oldest->texture;
        // The count may have reached zero since it was read: then the
        // texture is skipped on the next turn.
        if (!victim->tryGrab()) {
            continue;
        }
        evicted.emplace_back(victim, false);
        const uint32_t size = oldest->size;
        tracked_.erase(oldest);
        if (victim->isBound()) {
            // From a loading worker the GPU copy goes on the main thread.
            unloadTextureData(victim, true);
        }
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
