// Animation sets and animation packages.
//
// An animation set gathers the animation libraries (scene files with
// animation) that animate one kind of object and lays their channels out as
// one sorted list of tracks, one per animated property of a named target,
// with the handler that knows its values and, for every library, a binding
// that says where that library's values for the track come from.
//
// An animation package maps package-level clip names to clip references
// (library index in the set, clip index in that library's clip library).
// Packages never fail a lookup at construction: a missing library or clip is
// logged and replaced by the first one.
//
// Sets and packages are built and used on the thread that plays animation;
// they have no locks. Their reference counts are atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vertix/animation/track_mask.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/parametric_controller.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {

class IAnimationTrackHandler;
class CAnimationSet;
class CAnimationSetResource;

// ---- animation-set entry (64 bytes, root table 0x64)
constexpr uint32_t kSetName = 0;
constexpr uint32_t kSetKeepAllTracks = 8;
constexpr uint32_t kSetLibraryCount = 20;
constexpr uint32_t kSetLibraries = 24;
constexpr uint32_t kSetPackageCount = 28;
constexpr uint32_t kSetPackages = 32;
constexpr uint32_t kSetAnimatorCount = 44;
constexpr uint32_t kSetAnimators = 48;
// The entry's animators are its parametric controllers: contiguous 16-byte
// controller records (parametric_controller.h).
constexpr uint32_t kSetControllerCount = kSetAnimatorCount;
constexpr uint32_t kSetControllers = kSetAnimators;
// Library entry (24): name, file path.
constexpr uint32_t kLibraryEntrySize = 24;
constexpr uint32_t kLibraryName = 0;
constexpr uint32_t kLibraryPath = 8;
// Package record (24): name, base name, clip count, rel to clip entries.
constexpr uint32_t kPackageRecordSize = 24;
constexpr uint32_t kPackageName = 0;
constexpr uint32_t kPackageBase = 8;
constexpr uint32_t kPackageClipCount = 16;
constexpr uint32_t kPackageClips = 20;
// Package clip entry (24): package-level name, library name, clip name.
constexpr uint32_t kPackageClipSize = 24;
constexpr uint32_t kPackageClipName = 0;
constexpr uint32_t kPackageClipLibrary = 8;
constexpr uint32_t kPackageClipClip = 16;

struct SClipReference {
    int32_t library = -1;
    int32_t clip = -1;
};

// Asked by a set which targets become tracks and which supply a constant
// value (the animation runtime's).
class ITrackFilter {
public:
    virtual ~ITrackFilter() = default;
    virtual void prepare(CAnimationSet& set) = 0;
    virtual bool accept(const uint8_t* target) = 0;
    // A constant value for the target, or null.
    virtual void* constantValue(const uint8_t* target) = 0;
    virtual void receiveTracks(CAnimationSet& set) = 0;
};

class CAnimationSet : public ITrackSource {
public:
    enum EBindingKind : int32_t { kBindingNone = 0, kBindingConstant = 1, kBindingChannel = 2 };
    struct SBinding {
        int32_t kind = kBindingNone;
        void* value = nullptr;
    };

    CAnimationSet() = default;
    ~CAnimationSet() override;

    CAnimationSet* self() { return this; }
    void setKeepAllTracks(int32_t flag) { keepAllTracks_ = flag; }
    const uint8_t* getTrack(int32_t index) const { return getTrackTarget(index); }
    IAnimationTrackHandler* getTrackHandler(int32_t index) const {
        return handlers_[size_t(index)];
    }
    // Loads the scene file (load flags 0x1C) and adds it; the last library's
    // index (-1 without any) and a logged error when it cannot be loaded.
    int32_t addAnimationLibrary(const char* url);
    // The index of the library with the database's file, appended if new.
    int32_t addLibrary(const CColladaDatabase& db);
    void buildTracks();
    // The track of the channel's target, added when new; -1 when the channel
    // has no handler.
    int32_t addTrack(const uint8_t* channel);
    const uint8_t* getTrackTargetAt(int32_t index) const override { return tracks_[size_t(index)]; }
    const uint8_t* getTrackTarget(int32_t index) const { return tracks_[size_t(index)]; }

    int32_t getTrackCount() const override { return trackCount_; }
    int32_t getLibraryCount() const { return int32_t(libraries_.size()); }
    const CColladaDatabase& getLibrary(int32_t index) const { return libraries_[size_t(index)]; }
    const SBinding& getBinding(int32_t library, int32_t track) const {
        return bindings_[size_t(library) * size_t(trackCount_) + size_t(track)];
    }
    uint8_t getValueSize(int32_t track) const { return valueSizes_[size_t(track)]; }
    uint16_t getValueOffset(int32_t track) const { return valueOffsets_[size_t(track)]; }
    float getStartTime(int32_t library) const { return startTimes_[size_t(library)]; }
    float getEndTime(int32_t library) const { return endTimes_[size_t(library)]; }
    float getDuration(int32_t library) const { return durations_[size_t(library)]; }
    // The set owns (and deletes) the filter.
    void setTrackFilter(ITrackFilter* filter) { filter_.reset(filter); }

private:
    int32_t keepAllTracks_ = 0;
    std::vector<const uint8_t*> tracks_;
    std::vector<IAnimationTrackHandler*> handlers_;
    int32_t trackCount_ = 0;
    std::vector<uint8_t> valueSizes_;
    std::vector<uint16_t> valueOffsets_;
    std::vector<CColladaDatabase> libraries_;
    std::vector<SBinding> bindings_;
    std::vector<float> startTimes_, endTimes_, durations_;
    std::unique_ptr<ITrackFilter> filter_;
};

class IAnimationPackage : public virtual IRefCounted {
public:
    ~IAnimationPackage() override = default;
    virtual int32_t findClip(const char* name) const = 0;
    virtual const SClipReference* getClipReference(const char* name) const = 0;
    virtual const SClipReference* getClipReferenceAt(int32_t number) const = 0;
    virtual Ref<CAnimationSet> getAnimationSet() const = 0;
    virtual void importFromPackageNamed(const char* /*name*/, int32_t /*mode*/) {}
    virtual void importClipReferences(IAnimationPackage* /*package*/, int32_t /*mode*/) {}
};

// The animation a package answers for one of its clip numbers: the clip
// reference and the set it plays in.
class CClipAnimation : public IRefCounted {
public:
    CClipAnimation(Ref<CAnimationSet> set, const SClipReference& reference)
        : set_(std::move(set)), reference_(reference) {}
    CAnimationSet* getSet() const { return set_.get(); }
    const SClipReference& getClipReference() const { return reference_; }

private:
    Ref<CAnimationSet> set_;
    SClipReference reference_;
};

// A package is the animation source of its set's parametric controllers:
// their clip indices are the package's clip numbers.
class CAnimationPackage : public IAnimationPackage, public IParametricAnimationSource {
public:
    // `owner` builds and keeps the package; `record` is its package record
    // in the owner's database.
    CAnimationPackage(CAnimationSetResource* owner, const uint8_t* record, CAnimationPackage* base);

    int32_t findClip(const char* name) const override;
    const SClipReference* getClipReference(const char* name) const override;
    const SClipReference* getClipReferenceAt(int32_t number) const override {
        return &references_[size_t(number)];
    }
    Ref<CAnimationSet> getAnimationSet() const override;
    void importFromPackageNamed(const char* name, int32_t mode) override;
    void importClipReferences(IAnimationPackage* package, int32_t mode) override;
    // The animation of clip number `clip`, kept by the package until it goes
    // (a new one once the clip's reference changed by an import); null
    // beyond the clip count.
    IRefCounted* getAnimation(uint32_t clip) override;

    const char* getName() const { return name_; }
    int32_t getClipCount() const { return int32_t(references_.size()); }
    const std::vector<int32_t>& getOverrides() const { return overrides_; }
    const CAnimationPackage* getBase() const { return base_.get(); }

    // The clip index of `name` in library `library` of `set` (0, logged, when
    // absent; 0 silently for an empty name).
    static int32_t findClipInLibrary(const CAnimationSet& set, int32_t library, const char* name);

private:
    int32_t libraryOf(const char* libraryName) const;
    // The name table's clip entries (checked when built).
    const uint8_t* nameEntry(int32_t i) const;

    const char* name_ = nullptr;
    CColladaDatabase db_;
    CAnimationSetResource* owner_ = nullptr;
    const uint8_t* record_ = nullptr;
    // The name table: (first entry, count) of the record whose sorted names
    // number the clips.
    const uint8_t* names_ = nullptr;
    int32_t nameCount_ = 0;
    Ref<CAnimationPackage> base_;
    std::vector<SClipReference> references_;
    std::vector<int32_t> overrides_;
    // Held so that controllers keeping the package outlive its owner safely.
    Ref<CAnimationSet> set_;
    std::vector<Ref<CClipAnimation>> animations_;
};

class CAnimationSetResource : public IRefCounted {
public:
    CAnimationSetResource(const CColladaDatabase& db, const uint8_t* entry);
    ~CAnimationSetResource() override;

    const char* getName() const { return name_; }
    const CColladaDatabase& getDatabase() const { return db_; }
    const uint8_t* getEntry() const { return entry_; }
    CAnimationSet* getSet() const { return set_.get(); }
    // The set's library index of library entry i.
    int32_t getLibraryIndex(int32_t entry) const { return libraryIndices_[size_t(entry)]; }
    // The library entries of the set record (checked).
    const STable& getLibraryEntries() const { return libraryEntries_; }
    // The first package of that name (the first package for null), or null.
    Ref<CAnimationPackage> findPackage(const char* name) const;
    int32_t getPackageCount() const { return int32_t(packages_.size()); }
    CAnimationPackage* getPackage(int32_t i) const { return packages_[size_t(i)].get(); }
    // The parametric controllers built from the entry's controller records,
    // in record order (records of unknown type or outside the file build
    // none).
    int32_t getControllerCount() const { return int32_t(controllers_.size()); }
    CParametricController* getController(int32_t i) const { return controllers_[size_t(i)].get(); }
    // The first controller of that name, or null.
    CParametricController* findController(const char* name) const;

    // The path of a library entry's file: the set's file for an empty path,
    // else the path taken relative to the set file's directory.
    static std::string libraryPath(const char* setFile, const char* relative);

private:
    const char* name_ = nullptr;
    CColladaDatabase db_;
    const uint8_t* entry_ = nullptr;
    Ref<CAnimationSet> set_;
    STable libraryEntries_;
    std::vector<int32_t> libraryIndices_;
    std::vector<Ref<CAnimationPackage>> packages_;
    std::vector<Ref<CParametricController>> controllers_;
};

// Makes the scene-node factory's createAnimationSet build a
// CAnimationSetResource over the animation-set entry it is given.
void installAnimationSets();

}  // namespace vertix::collada
