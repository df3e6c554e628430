// The game's texture streaming policy. The engine's texture manager asks a
// policy, one per texture, how many mipmap levels to read, whether to stand a
// small substitute in first and stream the full texture later, and whether
// the texture may take room in the texture memory budget. The answers come
// from a policy file in the settings-table format: a "DefaultPolicy" group and
// pattern groups that apply to the textures whose lower-cased name their
// "Pat" regular expression finds. The same policy also tells the scene loader
// each texture's sampling filters and anisotropy.
//
// The factory is built once at start-up and installed in the texture
// manager, which owns it from then on; the policy table is read-only after
// construction, so the queries take no lock on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "param_group_set.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_memory_budget.h"

namespace vertix::io {
class IReadFile;
}
namespace vertix::video {
class CTextureManager;
}

// The two sampling fields the policy fills for the scene loader. Filter
// codes: 0 nearest, 1 linear, 2 nearest mipmap nearest, 3 linear mipmap
// nearest, 4 nearest mipmap linear, 5 linear mipmap linear.
struct STextureSamplingDescription {
    int32_t minFilter = 5;
    int32_t magFilter = 1;
};

class CTexturePolicy : public vertix::video::ITextureMemoryPolicy {
public:
    // Reads the policy file (null: an empty table) and makes the budget.
    CTexturePolicy(vertix::io::IReadFile* file, vertix::video::CTextureManager* manager);

    void reserved() override {}
    uint32_t getLevelsToSkip(vertix::video::ITexture* texture) override;
    bool isChainFixed(vertix::video::ITexture* texture) override;
    bool isLoadingHeld(vertix::video::ITexture* texture) override;
    bool wantsBackgroundLoading(vertix::video::ITexture* texture) override;
    bool wantsProxy(vertix::video::ITexture* texture) override;
    uint32_t getProxyLevelCount(vertix::video::ITexture* texture) override;
    uint32_t getFurtherAnswer(vertix::video::ITexture*) override { return 0; }
    boost::intrusive_ptr<vertix::video::ITexture> getSharedProxy(
        vertix::video::ITexture* texture) override;
    bool addTexture(vertix::video::ITexture* texture) override;
    bool removeTexture(vertix::video::ITexture* texture) override;
    void touch(vertix::video::ITexture* texture) override;
    bool freeMemory(uint32_t bytes) override;
    void forgetTexture(const vertix::video::ITexture* texture) override;

    virtual float getAnisotropy(vertix::video::ITexture* texture);
    // False, leaving the description, when no group gives a filter.
    virtual bool getFilters(vertix::video::ITexture* texture,
                            STextureSamplingDescription& description);

    // The signed answers the policy file gives, before the engine's unsigned
    // questions clamp them.
    int32_t getMipmapCountToSkip(vertix::video::ITexture* texture);
    int32_t getMipmapCountForSubstitute(vertix::video::ITexture* texture);

    const CParamGroupSet& getTable() const { return mTable; }
    vertix::video::CTextureMemoryBudget& getBudget() { return *mBudget; }

protected:
    ~CTexturePolicy() override;

private:
    // The value of the key for the texture: the first enabled pattern group
    // whose pattern finds the lower-cased name decides, else "DefaultPolicy".
    // Null when neither holds the key.
    const uint8_t* lookup(vertix::video::ITexture* texture, const FixedString128& key,
                          int32_t* typeId = nullptr) const;
    int32_t lookupInt(vertix::video::ITexture* texture, const FixedString128& key, int32_t fallback,
                      bool* found = nullptr) const;
    bool lookupBool(vertix::video::ITexture* texture, const FixedString128& key,
                    bool fallback) const;
    void deriveFilterCodes();

    CParamGroupSet mTable;
    std::unique_ptr<vertix::video::CTextureMemoryBudget> mBudget;
};

// The policy handed out per texture: forwards to the shared policy, except
// that a texture used no nearer than the distance threshold is kept out of
// the budget.
class CTexturePolicyInstance : public vertix::video::ITextureMemoryPolicy {
public:
    explicit CTexturePolicyInstance(CTexturePolicy* policy) : mPolicy(policy) {}

    void reserved() override {}
    uint32_t getLevelsToSkip(vertix::video::ITexture* t) override {
        return mPolicy->getLevelsToSkip(t);
    }
    bool isChainFixed(vertix::video::ITexture* t) override { return mPolicy->isChainFixed(t); }
    bool isLoadingHeld(vertix::video::ITexture* t) override { return mPolicy->isLoadingHeld(t); }
    bool wantsBackgroundLoading(vertix::video::ITexture* t) override {
        return mPolicy->wantsBackgroundLoading(t);
    }
    bool wantsProxy(vertix::video::ITexture* t) override { return mPolicy->wantsProxy(t); }
    uint32_t getProxyLevelCount(vertix::video::ITexture* t) override {
        return mPolicy->getProxyLevelCount(t);
    }
    uint32_t getFurtherAnswer(vertix::video::ITexture*) override { return 0; }
    boost::intrusive_ptr<vertix::video::ITexture> getSharedProxy(
        vertix::video::ITexture* t) override {
        return mPolicy->getSharedProxy(t);
    }
    bool addTexture(vertix::video::ITexture* t) override;
    bool removeTexture(vertix::video::ITexture* t) override { return mPolicy->removeTexture(t); }
    void touch(vertix::video::ITexture* t) override { mPolicy->touch(t); }
    bool freeMemory(uint32_t bytes) override { return mPolicy->freeMemory(bytes); }
    void forgetTexture(const vertix::video::ITexture* t) override { mPolicy->forgetTexture(t); }
    float getAnisotropy(vertix::video::ITexture* t) { return mPolicy->getAnisotropy(t); }
    bool getFilters(vertix::video::ITexture* t, STextureSamplingDescription& d) {
        return mPolicy->getFilters(t, d);
    }

    // The nearest distance at which world streaming saw the texture used;
    // -1 for none. Written by the streaming thread, read by loading threads.
    int32_t getNearestUseDistance() const {
        return mNearestUseDistance.load(std::memory_order_relaxed);
    }
    // Lowers the distance to `distance` when it is unset or larger.
    void noteUseDistance(int32_t distance);

private:
    vertix::Ref<CTexturePolicy> mPolicy;
    std::atomic<int32_t> mNearestUseDistance{-1};
};

// The engine's per-texture policy source, replaced by the game at start-up.
class CTexturePolicyFactory : public vertix::video::ITexturePolicyProvider {
public:
    // Builds the policy from the open file (null: built-in defaults) and sets
    // the process-wide distance threshold from "DefaultPolicy".
    CTexturePolicyFactory(vertix::io::IReadFile* file, vertix::video::CTextureManager* manager);
    ~CTexturePolicyFactory() override;

    // A new instance for every texture; the texture is not used.
    vertix::Ref<vertix::video::ITextureResidencyPolicy> getPolicy(
        vertix::video::ITexture* texture) override;
    CTexturePolicyInstance* createPolicy(vertix::video::ITexture* texture);

    CTexturePolicy* getPolicyObject() const { return mPolicy.get(); }

    // Textures used no nearer than this stay out of the budget.
    static int32_t GetDistanceThreshold();
    static void SetDistanceThreshold(int32_t threshold);

private:
    vertix::Ref<CTexturePolicy> mPolicy;
};

// Reads the device profile's "TexturePolicy" file name (default
// "TexturePolicy.xml"), opens it through the manager's file system and
// installs a CTexturePolicyFactory in the manager, whose budget bounds each
// image the manager decodes as well. Answers the factory.
CTexturePolicyFactory* InstallTexturePolicy(vertix::video::CTextureManager* manager);
