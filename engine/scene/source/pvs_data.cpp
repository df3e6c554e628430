#include "vertix/scene/pvs_data.h"

namespace vertix::scene {

CPVSDataCollection::CPVSDataCollection(io::CFileSystem* fileSystem) : fileSystem_(fileSystem) {}

CPVSDataCollection::~CPVSDataCollection() = default;

bool CPVSDataCollection::add(CPVSData* data) {
    if (data == nullptr) {
        return false;
    }
    kqf::ScopedLock<kqf::Mutex> hold(mutex_);
    return entries_.emplace(data->getName(), Ref<CPVSData>(data)).second;
}

Ref<CPVSData> CPVSDataCollection::get(const char* name) {
    kqf::ScopedLock<kqf::Mutex> hold(mutex_);
    auto it = entries_.find(name ? name : "");
    return it == entries_.end() ? nullptr : it->second;
}

bool CPVSDataCollection::removeIfUnused(const char* name) {
    kqf::ScopedLock<kqf::Mutex> hold(mutex_);
    auto it = entries_.find(name ? name : "");
    if (it == entries_.end() || it->second->getReferenceCount() != 1) {
        return false;
    }
    entries_.erase(it);
    return true;
}

uint32_t CPVSDataCollection::getCount() {
    kqf::ScopedLock<kqf::Mutex> hold(mutex_);
    return static_cast<uint32_t>(entries_.size());
}

}  // namespace vertix::scene
