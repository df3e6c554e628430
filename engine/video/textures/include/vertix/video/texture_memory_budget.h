// Keeping loaded textures within a memory budget. The budget counts the
// textures whose full data is resident and names the least recently used
// ones to evict when a new texture needs room; the residency policy forwards
// its budget operations to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kqf/lock.h"
#include "vertix/ref_counted.h"
#include "vertix/video/texture.h"

namespace vertix::video {

class CTextureManager;

class CTextureMemoryBudget {
public:
    // `manager` may be null.
    CTextureMemoryBudget(uint32_t budget, CTextureManager* manager);
    CTextureMemoryBudget(const CTextureMemoryBudget&) = delete;
    CTextureMemoryBudget& operator=(const CTextureMemoryBudget&) = delete;

    // Tracks the texture when it is not tracked yet and fits into what the
    // budget has left; true then. No reference is held.
    bool addTexture(ITexture* texture);
    // Stops tracking; true when the texture was tracked. A bound texture's
    // data is unloaded at once.
    bool removeTexture(ITexture* texture);
    // Stops tracking a texture that is going away, without touching it (its
    // size was noted when it was added); true when it was tracked.
    bool forgetTexture(const ITexture* texture);
    // Stamps the texture with the current frame.
    void touch(ITexture* texture);
    // Evicts the least recently used textures until `bytes` more fit; false
    // when they cannot, since textures used in the current or the two
    // previous frames are never evicted. An evicted texture that is bound
    // has its data unloaded (its GPU copy released on the main thread).
    bool freeMemory(uint32_t bytes);

    uint32_t getBudget() const { return budget_; }
    // The manager that unloads evicted textures' data.
    CTextureManager* getManager() const { return manager_; }
    int32_t getUsed();
    uint32_t getTrackedCount();

    // The bytes a texture counts: its whole chain, six times for a cube map.
    static uint32_t getCountedSize(const ITexture* texture);

private:
    struct STracked {
        ITexture* texture;
        uint32_t size;
    };
    std::vector<STracked>::iterator find(const ITexture* texture);

    std::vector<STracked> tracked_;
    uint32_t budget_;
    int32_t used_ = 0;
    CTextureManager* manager_;
    kqf::ReadWriteLock lock_;
};

// The texture-memory policy interface the texture manager asks. The default
// policy answers the residency questions with constants and forwards the
// last four operations to a budget it owns.
class ITextureMemoryPolicy : public IRefCounted {
public:
    // An entry the texture manager does not call.
    virtual void reserved() = 0;
    virtual uint32_t getLevelsToSkip(ITexture* texture) = 0;
    virtual bool isChainFixed(ITexture* texture) = 0;
    virtual bool isLoadingHeld(ITexture* texture) = 0;
    virtual bool wantsBackgroundLoading(ITexture* texture) = 0;
    virtual bool wantsProxy(ITexture* texture) = 0;
    virtual uint32_t getProxyLevelCount(ITexture* texture) = 0;
    virtual uint32_t getFurtherAnswer(ITexture* texture) = 0;
    virtual boost::intrusive_ptr<ITexture> getSharedProxy(ITexture* texture) = 0;
    virtual bool addTexture(ITexture* texture) = 0;
    virtual bool removeTexture(ITexture* texture) = 0;
    virtual void touch(ITexture* texture) = 0;
    virtual bool freeMemory(uint32_t bytes) = 0;
    // The texture is being destroyed: it must not stay counted. Called from
    // the texture's destruction; must not use the texture.
    virtual void forgetTexture(const ITexture* /*texture*/) {}
};

class CTextureMemoryBudgetPolicy : public ITextureMemoryPolicy {
public:
    // Takes over the budget.
    explicit CTextureMemoryBudgetPolicy(std::unique_ptr<CTextureMemoryBudget> budget)
        : budget_(std::move(budget)) {}

    void reserved() override {}
    uint32_t getLevelsToSkip(ITexture*) override { return 0; }
    bool isChainFixed(ITexture*) override { return false; }
    bool isLoadingHeld(ITexture*) override { return false; }
    bool wantsBackgroundLoading(ITexture*) override { return false; }
    bool wantsProxy(ITexture*) override { return true; }
    uint32_t getProxyLevelCount(ITexture*) override { return 2; }
    uint32_t getFurtherAnswer(ITexture*) override { return 0; }
    boost::intrusive_ptr<ITexture> getSharedProxy(ITexture*) override { return {}; }
    bool addTexture(ITexture* texture) override { return budget_->addTexture(texture); }
    bool removeTexture(ITexture* texture) override { return budget_->removeTexture(texture); }
    void touch(ITexture* texture) override { budget_->touch(texture); }
    bool freeMemory(uint32_t bytes) override { return budget_->freeMemory(bytes); }
    void forgetTexture(const ITexture* texture) override { budget_->forgetTexture(texture); }

    CTextureMemoryBudget* getBudget() const { return budget_.get(); }

protected:
    ~CTextureMemoryBudgetPolicy() override = default;

private:
    std::unique_ptr<CTextureMemoryBudget> budget_;
};

}  // namespace vertix::video
