/*
 * Registers textures so that an id is the index of an entry and a second map leads from name to
 * id. Both change together under the lock, along with the id and manager pointer inside the
 * texture. ITexture::drop calls back into removeTextureIfUnreferenced, so a texture's id is
 * cleared before the manager lets go of its reference.
 */
#include "vertix/video/texture_manager.h"

#include <memory>

#include "vertix/logger.h"
#include "vertix/video/texture_memory_budget.h"

namespace vertix::video {

CTextureManager::CTextureManager(IVideoDriver* driver)
    : driver_(driver),
      memoryPolicy_(new CTextureMemoryBudgetPolicy(
          std::make_unique<CTextureMemoryBudget>(kDefaultTextureMemoryBudget, this))) {}

// Textures with outside holders outlive the manager. Clearing their manager pointer keeps their
// later drop from calling into a destroyed object.
CTextureManager::~CTextureManager() {
    removeAllTextures();
}

void CTextureManager::removeAllTextures() {
    // Entries are detached one by one so that a texture's release never finds
    // itself registered with a manager that is clearing; the releases run
    // outside the lock.
    std::vector<Entry> detached;
    {
        kqf::ScopedLock<kqf::Mutex> guard(lock_);
        for (Entry& entry : entries_) {
            if (entry.texture) {
                entry.texture->id_ = kInvalidTextureId;
                entry.texture->manager_ = nullptr;
            }
        }
        byName_.clear();
        detached.swap(entries_);
    }
}

// Expects the caller to hold the lock, since it reads both the name map and the entries.
boost::intrusive_ptr<ITexture> CTextureManager::find(const std::string& key) const {
    auto it = byName_.find(key);
    if (it == byName_.end()) {
        return {};
    }
    return entries_[it->second].texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(const char* path, const char* name) {
    const std::string key = name ? name : (path ? path : "");
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    if (boost::intrusive_ptr<ITexture> found = find(key)) {
        return found;
    }
    logWithHint("Could not find texture file", path ? path : "", ELL_ERROR);
    return {};
}

uint16_t CTextureManager::registerTexture(ITexture* texture, const char* fileName,
                                          ITexture* existing) {
    if (texture == nullptr) {
        return kInvalidTextureId;
    }
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    if (texture->id_ != kInvalidTextureId) {
        return kInvalidTextureId;
    }
    uint16_t id = kInvalidTextureId;
    boost::intrusive_ptr<ITexture> replaced;
    // Replacing keeps the id, so whoever stored it now reaches the new texture.
    if (existing != nullptr && existing->manager_ == this && existing->id_ != kInvalidTextureId) {
        id = existing->id_;
        Entry& entry = entries_[id];
        // The old name is taken out first so that a replacement may carry the same name. If the
        // new name belongs to yet another texture, the old one is put back and nothing has
        // changed.
        byName_.erase(entry.texture->getName());
        if (byName_.count(texture->getName()) != 0) {
            byName_.emplace(entry.texture->getName(), id);
            return kInvalidTextureId;
        }
        entry.texture->id_ = kInvalidTextureId;
        entry.texture->manager_ = nullptr;
        // The old reference is released on return, before the guard unlocks. Its id is already
        // cleared, so the drop does not come back to the manager.
        replaced.swap(entry.texture);
    } else {
        if (byName_.count(texture->getName()) != 0) {
            return kInvalidTextureId;
        }
        // The lowest free entry is used first: with entries 0 and 2 taken and 1 empty, the new id
        // is 1.
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!entries_[i].texture) {
                id = static_cast<uint16_t>(i);
                break;
            }
        }
        if (id == kInvalidTextureId) {
            // Ids run from 0 to 0xFFFE, as 0xFFFF means unregistered.
            if (entries_.size() >= kInvalidTextureId) {
                return kInvalidTextureId;
            }
            id = static_cast<uint16_t>(entries_.size());
            entries_.emplace_back();
        }
    }
    Entry& entry = entries_[id];
    entry.texture = texture;
    entry.fileName = fileName ? fileName : "";
    texture->id_ = id;
    texture->manager_ = this;
    byName_.emplace(texture->getName(), id);
    return id;
}

const char* CTextureManager::getRegisteredName(uint16_t id) const {
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    if (id >= entries_.size() || !entries_[id].texture || entries_[id].fileName.empty()) {
        return nullptr;
    }
    return entries_[id].fileName.c_str();
}

bool CTextureManager::removeTextureIfUnreferenced(ITexture* texture) {
    if (texture == nullptr) {
        return false;
    }
    boost::intrusive_ptr<ITexture> removed;
    {
        kqf::ScopedLock<kqf::Mutex> guard(lock_);
        const uint16_t id = texture->id_;
        // A count of 2 stands for the manager and the calling holder. The entry is compared too,
        // so the id must really lead to this texture.
        if (texture->manager_ != this || id == kInvalidTextureId || id >= entries_.size() ||
            entries_[id].texture.get() != texture || texture->getReferenceCount() != 2) {
            return false;
        }
        texture->id_ = kInvalidTextureId;
        texture->manager_ = nullptr;
        byName_.erase(texture->getName());
        entries_[id].fileName.clear();
        // Detached from the entry without releasing: the release below runs
        // outside the lock, and the caller still holds its own reference.
        removed.swap(entries_[id].texture);
        // Trailing empty entries are trimmed; gaps in the middle must stay, because moving an
        // entry would change its id.
        while (!entries_.empty() && !entries_.back().texture) {
            entries_.pop_back();
        }
    }
    return true;
}

uint32_t CTextureManager::getTextureCount() const {
    kqf::ScopedLock<kqf::Mutex> guard(lock_);
    // Counts names, as entries_ may contain gaps.
    return static_cast<uint32_t>(byName_.size());
}

}  // namespace vertix::video
