// The renderer manager's side of technique maps: installing a loaded file and
// giving every registered renderer its table.
#include <mutex>

#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/technique_maps.h"

namespace vertix::video {

namespace {

std::shared_ptr<const CTechniqueTable> buildRendererTable(const CTechniqueMaps& maps,
                                                          const CMaterialRenderer& renderer) {
    const uint8_t modifiers = renderer.getModifierCount();
    STechniqueMapTarget target;
    target.name = renderer.getName();
    target.baseCount =
        modifiers < 8 ? static_cast<uint32_t>(renderer.getTechniqueCount()) >> modifiers : 0u;
    target.baseName = [&renderer, modifiers](uint32_t b) {
        return renderer.getTechniqueName(static_cast<uint8_t>(b << modifiers));
    };
    target.baseIndex = [&renderer](const char* name) {
        return renderer.getBaseTechniqueIndex(name);
    };
    return maps.buildTable(target);
}

}  // namespace

bool CMaterialRendererManager::loadTechniqueMaps(io::IReadFile* file) {
    Ref<CTechniqueMaps> maps = CTechniqueMaps::load(file);
    if (maps == nullptr) {
        // The maps loaded before stay in force.
        return false;
    }
    // The whole installation is one step for renderer registration (which
    // builds a new renderer's table under the same lock) and for other
    // loads; drawing threads keep reading the tables they already hold.
    std::lock_guard<std::mutex> guard(techniqueMapsLock_);
    std::vector<Ref<CMaterialRenderer>> renderers;
    {
        kqf::ScopedLock<kqf::SpinLock> registry(lock_);
        renderers.reserve(renderers_.size());
        for (const Entry& entry : renderers_) {
            if (entry.renderer != nullptr) {
                renderers.push_back(entry.renderer);
            }
        }
    }
    techniqueMaps_ = maps;
    for (const Ref<CMaterialRenderer>& renderer : renderers) {
        renderer->setTechniqueTable(buildRendererTable(*maps, *renderer));
    }
    return true;
}

int32_t CMaterialRendererManager::getTechniqueMapId(const char* name) const {
    Ref<CTechniqueMaps> maps;
    {
        std::lock_guard<std::mutex> guard(techniqueMapsLock_);
        maps = techniqueMaps_;
    }
    return maps != nullptr ? maps->getMapId(name) : -1;
}

Ref<CTechniqueMaps> CMaterialRendererManager::getTechniqueMaps() const {
    std::lock_guard<std::mutex> guard(techniqueMapsLock_);
    return techniqueMaps_;
}

void CMaterialRendererManager::applyTechniqueMaps(CMaterialRenderer* renderer) {
    if (renderer == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(techniqueMapsLock_);
    renderer->setTechniqueTable(
        techniqueMaps_ != nullptr ? buildRendererTable(*techniqueMaps_, *renderer) : nullptr);
}

void CMaterialRendererManager::clearTechniqueMaps() {
    std::lock_guard<std::mutex> guard(techniqueMapsLock_);
    std::vector<Ref<CMaterialRenderer>> renderers;
    {
        kqf::ScopedLock<kqf::SpinLock> registry(lock_);
        for (const Entry& entry : renderers_) {
            if (entry.renderer != nullptr) {
                renderers.push_back(entry.renderer);
            }
        }
    }
    for (const Ref<CMaterialRenderer>& renderer : renderers) {
        renderer->setTechniqueTable(nullptr);
    }
    techniqueMaps_ = nullptr;
}

}  // namespace vertix::video
