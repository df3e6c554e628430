// The track filter an animation set may own: it decides which targets of the
// set's libraries become tracks, and it supplies a constant value for a
// target that some library of the set does not animate (a rest pose, say),
// so that such a target is kept and bound as a constant source instead of
// being dropped.
//
// Every rebuild of the set's tracks first forgets the sources built for the
// entries (resetSources), lets the filter test each track, builds a source
// for every entry that has none (buildMissingSources), and then asks the
// filter for each target a library does not provide.
//
// Source records are never released while the filter lives: the set may
// still refer to what the last build handed out. They go with the filter,
// which goes with its set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vertix/animation/animation_set.h"

namespace vertix::collada {

// The object a filter entry asks for its source: the pointer the set files
// as the target's constant value bytes.
class IFilterSourceProvider {
public:
    virtual ~IFilterSourceProvider() = default;
    virtual void* getSource() = 0;
};

// A provider answering its own copy of fixed value bytes (as many as the
// target's track handler reads).
class CConstantSourceProvider : public IFilterSourceProvider {
public:
    explicit CConstantSourceProvider(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void* getSource() override { return bytes_.empty() ? nullptr : bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
};

struct SFilterSource {
    // The provider's answer.
    void* source = nullptr;
    // The entry's value.
    int32_t value = 0;
};

struct SFilterEntry {
    // 1 once a source has been built for the entry.
    uint8_t built = 0;
    // Copied into the built source; the filter keeps the target type here.
    int32_t value = 0;
    IFilterSourceProvider* provider = nullptr;
    SFilterSource* source = nullptr;
};

class CAnimationSetTrackFilter;

// Forgets the sources of every entry (built = 0, source = null) without
// releasing them.
void resetSources(CAnimationSetTrackFilter& filter);
// Builds a source for every entry that has none, in list order.
void buildMissingSources(CAnimationSetTrackFilter& filter);

class CAnimationSetTrackFilter : public ITrackFilter {
public:
    // Answers whether the track of target (name, type) is taken.
    using TrackTest = std::function<bool(const char* name, int32_t type)>;

    CAnimationSetTrackFilter();
    ~CAnimationSetTrackFilter() override;
    CAnimationSetTrackFilter(const CAnimationSetTrackFilter&) = delete;
    CAnimationSetTrackFilter& operator=(const CAnimationSetTrackFilter&) = delete;

    // Without a test every track is taken.
    void setTrackTest(TrackTest test) { test_ = std::move(test); }
    // An entry supplying the source of target (name, type); the filter keeps
    // the provider. A null provider makes no entry (null answer).
    SFilterEntry* addEntry(const char* targetName, int32_t targetType,
                           std::unique_ptr<IFilterSourceProvider> provider);

    // The entries in list order.
    const std::vector<SFilterEntry*>& getEntries() const { return entries_; }
    // Every source record built so far (released with the filter).
    size_t getBuiltSourceCount() const { return sources_.size(); }

    // The track test on a target record of a library.
    bool acceptsTarget(const uint8_t* target) const;
    // The target resolver: true with the built source of the entry naming
    // the target (its name and type); false when none has one.
    bool resolveTarget(const uint8_t* target, void*& source) const;

    // ---- the set's calls
    void prepare(CAnimationSet& set) override;
    bool accept(const uint8_t* target) override { return acceptsTarget(target); }
    void* constantValue(const uint8_t* target) override;
    void receiveTracks(CAnimationSet& set) override;

private:
    friend void resetSources(CAnimationSetTrackFilter& filter);
    friend void buildMissingSources(CAnimationSetTrackFilter& filter);

    struct SOwnedEntry {
        SFilterEntry entry;
        std::string targetName;
        std::unique_ptr<IFilterSourceProvider> provider;
    };

    TrackTest test_;
    std::vector<std::unique_ptr<SOwnedEntry>> owned_;
    std::vector<SFilterEntry*> entries_;
    std::vector<std::unique_ptr<SFilterSource>> sources_;
};

}  // namespace vertix::collada
