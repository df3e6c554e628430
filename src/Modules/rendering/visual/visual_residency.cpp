// The visual manager's texture residency: image data given back while the
// world is not seen (the application in the background, a full-screen menu,
// a boss battle's idle crowd) and read again when it is, and textures kept
// loaded on request. Texture objects stay registered throughout, so the
// materials that point at them never notice.
#include <cstring>
#include <vector>

#include "vertix/logger.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"
#include "visual_manager.h"

using vertix::video::CTextureLoader;
using vertix::video::CTextureManager;
using vertix::video::ITexture;

namespace {

// The fog-of-war map is drawn into once and read for the whole level: its
// contents could never be made again.
constexpr const char* kFogOfWarTarget = "RTA_FOGOFWAR_PP_MAP";

enum class EResidency { kKeep, kSceneTexture, kRenderTarget };

// Which scene textures a freeing call gives back: every mip-mapped texture;
// with the render targets also one-level atlases (reloaded later) and "RTA_"
// targets other than the fog of war (only their storage comes back).
EResidency SceneResidencyOf(const char* name, uint32_t levels, bool withRenderTargets) {
    if (levels > 1) {
        return EResidency::kSceneTexture;
    }
    if (!withRenderTargets) {
        return EResidency::kKeep;
    }
    if (std::strstr(name, "_atlas") != nullptr) {
        return EResidency::kSceneTexture;
    }
    if (std::strncmp(name, "RTA_", 4) == 0 && std::strcmp(name, kFogOfWarTarget) != 0) {
        return EResidency::kRenderTarget;
    }
    return EResidency::kKeep;
}

// The names whose textures a boss battle gives back, tested in this order.
constexpr const char* kIdleNameParts[] = {"vehicle_", "npc_", "enemy_"};

bool IsIdleTextureName(const char* name) {
    for (const char* part : kIdleNameParts) {
        if (std::strstr(name, part) != nullptr) {
            return true;
        }
    }
    return false;
}

CTextureManager* TexturesOf(vertix::video::IVideoDriver* driver) {
    return driver != nullptr ? driver->getTextureManager() : nullptr;
}

// Every registered texture, each fetched under the manager's lock and held
// while the caller looks at it.
template <class Visit>
void ForEachTexture(CTextureManager& textures, Visit&& visit) {
    uint32_t remaining = textures.getTextureCount();
    for (uint32_t id = 0; id < vertix::video::kInvalidTextureId && remaining > 0; ++id) {
        boost::intrusive_ptr<ITexture> texture;
        {
            kqf::ScopedLock<kqf::Mutex> guard(textures.getLock());
            texture = textures.getTextureById(static_cast<uint16_t>(id));
        }
        if (texture == nullptr) {
            continue;
        }
        --remaining;
        if (texture->hasState()) {
            visit(static_cast<uint16_t>(id), texture);
        }
    }
}

void ReloadAll(CTextureLoader& loader, std::map<uint16_t, boost::intrusive_ptr<ITexture>>& freed) {
    loader.setReloading(true);
    for (auto& [id, texture] : freed) {
        if (!loader.reloadTexture(texture.get())) {
            vertix::logf(vertix::ELL_WARNING, "textures: %s could not be loaded again",
                         texture->getName().c_str());
        }
    }
    loader.setReloading(false);
    freed.clear();
}

}  // namespace

void CVisualManager::BeginTextureFree(bool& freed) {
    CTextureLoader* loader = TexturesOf(mDriver)->getLoader();
    if (!mSceneTexturesFreed && !mIdleTexturesFreed) {
        mDeferredBeforeFree = loader->isDeferredLoading();
    }
    freed = true;
    loader->setDeferredLoading(false);
}

void CVisualManager::EndTextureFree(bool& freed) {
    if (!freed) {
        return;
    }
    freed = false;
    if (!mSceneTexturesFreed && !mIdleTexturesFreed) {
        TexturesOf(mDriver)->getLoader()->setDeferredLoading(mDeferredBeforeFree);
    }
}

void CVisualManager::FreeSceneTextures(bool free, bool withRenderTargets) {
    CTextureManager* textures = TexturesOf(mDriver);
    if ((!mFreeTexturesWhenBreak && !mFreeSceneTexturesWhenShowUI) || textures == nullptr ||
        textures->getLoader() == nullptr) {
        return;
    }
    if (free) {
        BeginTextureFree(mSceneTexturesFreed);
        ForEachTexture(*textures, [&](uint16_t id, const TexturePtr& texture) {
            switch (SceneResidencyOf(texture->getName().c_str(), texture->getLevelCount(),
                                     withRenderTargets)) {
                case EResidency::kSceneTexture:
                    mFreedSceneTextures[id] = texture;
                    break;
                case EResidency::kRenderTarget:
                    mFreedRenderTargets[id] = texture;
                    break;
                case EResidency::kKeep:
                    break;
            }
        });
        for (auto& [id, texture] : mFreedSceneTextures) {
            vertix::video::unloadTextureData(texture.get(), false);
        }
        for (auto& [id, texture] : mFreedRenderTargets) {
            texture->releaseGpu(4);
        }
        return;
    }
    ReloadAll(*textures->getLoader(), mFreedSceneTextures);
    // A render target is drawn into, not read from a file: it gets empty
    // storage back, or the next frame that draws into it would find none.
    for (auto& [id, texture] : mFreedRenderTargets) {
        texture->upload(0);
    }
    mFreedRenderTargets.clear();
    EndTextureFree(mSceneTexturesFreed);
    if (mDrawSceneFrame) {
        mDrawSceneFrame();
    }
}

void CVisualManager::FreeIdleTextures() {
    CTextureManager* textures = TexturesOf(mDriver);
    if (!mFreeIdleTexturesWhenBossBattle || textures == nullptr ||
        textures->getLoader() == nullptr) {
        return;
    }
    BeginTextureFree(mIdleTexturesFreed);
    ForEachTexture(*textures, [&](uint16_t id, const TexturePtr& texture) {
        if (IsIdleTextureName(texture->getName().c_str())) {
            mFreedIdleTextures[id] = texture;
        }
    });
    for (auto& [id, texture] : mFreedIdleTextures) {
        vertix::video::unloadTextureData(texture.get(), false);
    }
}

void CVisualManager::ReloadIdleTextures() {
    CTextureManager* textures = TexturesOf(mDriver);
    if (!mFreeIdleTexturesWhenBossBattle || textures == nullptr ||
        textures->getLoader() == nullptr) {
        return;
    }
    ReloadAll(*textures->getLoader(), mFreedIdleTextures);
    EndTextureFree(mIdleTexturesFreed);
}

void CVisualManager::PreloadTexture(const std::string& name) {
    CTextureManager* textures = TexturesOf(mDriver);
    if (textures == nullptr || mPreloadedTextures.count(name) != 0) {
        return;
    }
    if (TexturePtr texture = textures->getTexture(name.c_str(), nullptr)) {
        mPreloadedTextures.emplace(name, std::move(texture));
    }
}

void CVisualManager::PreloadTextures(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        PreloadTexture(name);
    }
}

void CVisualManager::ReleasePreloadedTextures(const std::vector<std::string>& names) {
    CTextureManager* textures = TexturesOf(mDriver);
    for (const std::string& name : names) {
        auto found = mPreloadedTextures.find(name);
        if (found == mPreloadedTextures.end()) {
            continue;
        }
        TexturePtr texture = std::move(found->second);
        mPreloadedTextures.erase(found);
        // With the manager the only holder left, the texture leaves it.
        if (textures != nullptr) {
            textures->removeTexture(texture);
        }
    }
}
