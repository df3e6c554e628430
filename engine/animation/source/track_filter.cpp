#include "vertix/animation/track_filter.h"

#include <cstring>

#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_database.h"

namespace vertix::collada {

namespace {

// A track target record's name and type, as the set reads them.
const char* filterTargetName(const uint8_t* target) {
    const char* name = CColladaDatabase::readName(target);
    return name != nullptr ? name : "";
}

int32_t filterTargetType(const uint8_t* target) {
    int32_t type;
    std::memcpy(&type, target + kTrackTargetType, sizeof(type));
    return type;
}

}  // namespace

void resetSources(CAnimationSetTrackFilter& filter) {
    for (SFilterEntry* entry : filter.entries_) {
        entry->built = 0;
        entry->source = nullptr;
    }
}

void buildMissingSources(CAnimationSetTrackFilter& filter) {
    for (SFilterEntry* entry : filter.entries_) {
        if (entry->built != 0) {
            continue;
        }
        auto source = std::make_unique<SFilterSource>();
        source->value = entry->value;
        source->source = entry->provider->getSource();
        entry->source = source.get();
        entry->built = 1;
        filter.sources_.push_back(std::move(source));
    }
}

CAnimationSetTrackFilter::CAnimationSetTrackFilter() = default;
CAnimationSetTrackFilter::~CAnimationSetTrackFilter() = default;

SFilterEntry* CAnimationSetTrackFilter::addEntry(const char* targetName, int32_t targetType,
                                                 std::unique_ptr<IFilterSourceProvider> provider) {
    if (!provider) {
        return nullptr;
    }
    auto owned = std::make_unique<SOwnedEntry>();
    owned->targetName = targetName != nullptr ? targetName : "";
    owned->provider = std::move(provider);
    owned->entry.value = targetType;
    owned->entry.provider = owned->provider.get();
    entries_.push_back(&owned->entry);
    owned_.push_back(std::move(owned));
    return entries_.back();
}

bool CAnimationSetTrackFilter::acceptsTarget(const uint8_t* target) const {
    if (!test_) {
        return true;
    }
    return test_(filterTargetName(target), filterTargetType(target));
}

bool CAnimationSetTrackFilter::resolveTarget(const uint8_t* target, void*& source) const {
    const char* name = filterTargetName(target);
    const int32_t type = filterTargetType(target);
    for (const auto& owned : owned_) {
        const SFilterSource* built = owned->entry.source;
        if (owned->entry.built == 0 || built == nullptr || built->source == nullptr) {
            continue;
        }
        if (built->value == type && owned->targetName == name) {
            source = built->source;
            return true;
        }
    }
    return false;
}

void CAnimationSetTrackFilter::prepare(CAnimationSet& /*set*/) {
    resetSources(*this);
}

void* CAnimationSetTrackFilter::constantValue(const uint8_t* target) {
    void* source = nullptr;
    return resolveTarget(target, source) ? source : nullptr;
}

void CAnimationSetTrackFilter::receiveTracks(CAnimationSet& /*set*/) {
    buildMissingSources(*this);
}

}  // namespace vertix::collada
