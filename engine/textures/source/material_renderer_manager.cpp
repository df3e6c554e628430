/*
 * Holds material renderers in a list whose positions serve as their indexes. Releasing a renderer
 * empties its entry but keeps the entry in place, so later indexes do not shift.
 */
#include "vertix/video/material_renderer_manager.h"

namespace vertix::video {

uint32_t CMaterialRendererManager::addRenderer(const char* name, CMaterialRenderer* renderer) {
    renderers_.push_back(Entry{name != nullptr ? name : "", renderer});
    return static_cast<uint32_t>(renderers_.size() - 1);
}

CMaterialRenderer* CMaterialRendererManager::getRenderer(uint32_t index) const {
    return index < renderers_.size() ? renderers_[index].renderer.get() : nullptr;
}

int32_t CMaterialRendererManager::findRenderer(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < renderers_.size(); ++i) {
        // Emptied entries keep their name, so they are skipped here; among equal names the lowest
        // index wins.
        if (renderers_[i].renderer && renderers_[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void CMaterialRendererManager::releaseResources() {
    for (Entry& entry : renderers_) {
        // A count of 1 means this list is the last holder; renderers in use elsewhere stay.
        if (entry.renderer && entry.renderer->getReferenceCount() == 1) {
            entry.renderer.reset();
        }
    }
}

}  // namespace vertix::video
