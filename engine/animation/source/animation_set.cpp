/*
 * Merges the channels of several animation libraries into one sorted track list, binds the tracks
 * to a channel or constant value per library, and maps named clips onto library and clip numbers.
 * The resource constructor drives the order: libraries are added first, then buildTracks runs,
 * then packages are built in file order, because a package can only inherit from an earlier one.
 * Controllers come last and take their clips from the first package. Library and clip lookups for
 * a package fall back to index 0 when a name is not found.
 */
#include "vertix/animation/animation_set.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"

namespace vertix::collada {

namespace {

// The longest library path a set builds.
constexpr size_t kMaxLibraryPath = 512;

template <class T>
T setLoad(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Byte-wise comparison (unsigned bytes, a prefix first).
int setCompare(const char* a, const char* b) {
    // A null name counts as the empty string, so two absent names compare equal.
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
}

// The first target record of a channel (checked when the file was prepared:
// only channels with a handler in their slot are read).
const uint8_t* firstTargetOf(const uint8_t* channel) {
    // The field holds an offset relative to its own address.
    const uint8_t* field = channel + kChannelTargetArray;
    return field + setLoad<int32_t>(field);
}

int32_t targetTypeOf(const uint8_t* target) {
    return setLoad<int32_t>(target + kTrackTargetType);
}

const char* targetNameOf(const uint8_t* target) {
    return CColladaDatabase::readName(target);
}

// Whether the names a track is compared and looked up by lie whole in the
// library's image: the target's name, and a material parameter's name when
// the field holds one. Preparation checks the records, not the texts they
// point to, and every later lookup reads these names unchecked.
bool targetNamesReadable(const CColladaDatabase& library, const uint8_t* target) {
    if (library.getText(target) == nullptr) {
        return false;
    }
    return targetTypeOf(target) != 123 ||
           CColladaDatabase::readName(target + kTrackTargetSubIndex) == nullptr ||
           library.getText(target + kTrackTargetSubIndex) != nullptr;
}

STargetDescriptor describeTarget(const uint8_t* target) {
    STargetDescriptor d;
    d.name = targetNameOf(target);
    d.type = targetTypeOf(target);
    d.subIndex = target[kTrackTargetSubIndex];
    // The field at the sub-index is a name reference for type 123 and a single byte otherwise, so
    // for 123 the subIndex set above is merely the first byte of that reference.
    if (d.type == 123) {
        d.parameterName = CColladaDatabase::readName(target + kTrackTargetSubIndex);
    }
    return d;
}

}  // namespace

// ---- CAnimationSet

CAnimationSet::~CAnimationSet() = default;

int32_t CAnimationSet::addAnimationLibrary(const char* url) {
    CColladaDatabase db = CColladaDatabase::openWithFlags(url, 0x1C);
    if (!db.isLoaded()) {
        vertix::logf(ELL_ERROR, "CAnimationSet::addAnimationLibrary: Unable to add url: %s\n",
                     url != nullptr ? url : "");
        // On failure the result is the index of the last library already added, or -1 when there
        // is none: with two libraries loaded, a third that cannot be opened returns 1.
        return int32_t(libraries_.size()) - 1;
    }
    return addLibrary(db);
}

int32_t CAnimationSet::addLibrary(const CColladaDatabase& db) {
    for (size_t i = 0; i < libraries_.size(); ++i) {
        // Compared by open file, not by path, so adding a file twice gives the first index again.
        // The set can therefore hold fewer libraries than the resource has entries.
        if (libraries_[i].getFile() == db.getFile()) {
            return int32_t(i);
        }
    }
    libraries_.push_back(db);
    return int32_t(libraries_.size()) - 1;
}

// Returns the track that already covers the channel's target, or inserts a new one. The index
// holds only until the next insertion, which may shift later tracks. The first channel to bring a
// target supplies its record and handler.
int32_t CAnimationSet::addTrack(const uint8_t* channel) {
    if (channel == nullptr) {
        return -1;
    }
    // Preparation stores the handler of every channel it accepted; a refused
    // channel (or one without a handler) has none and makes no track. Its
    // records were not checked, so they are not read either.
    auto* handler = setLoad<IAnimationTrackHandler*>(channel + kChannelHandlerSlot);
    if (handler == nullptr) {
        return -1;
    }
    const uint8_t* t = firstTargetOf(channel);
    const int32_t type = targetTypeOf(t);
    const char* name = targetNameOf(t);
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const uint8_t* track = tracks_[i];
        // Types need only overlap, not be equal, but the names must match.
        if (!trackTargetsOverlap(targetTypeOf(track), type) ||
            setCompare(targetNameOf(track), name) != 0) {
            continue;
        }
        // For these two types one name can carry several tracks, told apart by the sub-index byte.
        if ((type == 18 || type == 129) && track[kTrackTargetSubIndex] != t[kTrackTargetSubIndex]) {
            continue;
        }
        // For type 123 the parameter name has to match as well.
        if (type == 123 && setCompare(CColladaDatabase::readName(track + kTrackTargetSubIndex),
                                      CColladaDatabase::readName(t + kTrackTargetSubIndex)) != 0) {
            continue;
        }
        return int32_t(i);
    }
    // Sort order of the list: by type, then by sub-index for type 129 and by target name for the
    // others.
    auto before = [&](const uint8_t* track) {
        const int32_t trackType = targetTypeOf(track);
        if (trackType != type) {
            return trackType < type;
        }
        if (type == 129) {
            return track[kTrackTargetSubIndex] < t[kTrackTargetSubIndex];
        }
        return setCompare(targetNameOf(track), name) < 0;
    };
    // Lower bound search for the insertion place. With types 1, 5, 5, 9 and names "a" and "c" on
    // the two of type 5, a new track of type 5 named "b" goes to index 2.
    size_t low = 0;
    size_t count = tracks_.size();
    while (count > 0) {
        const size_t half = count / 2;
        if (before(tracks_[low + half])) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // tracks_ and handlers_ are parallel arrays, so both take the insertion at the same place.
    tracks_.insert(tracks_.begin() + ptrdiff_t(low), t);
    handlers_.insert(handlers_.begin() + ptrdiff_t(low), handler);
    return int32_t(low);
}

// Needs the libraries in place, since the binding table and the time arrays are sized by them. Its
// steps build on each other: collect the tracks, drop those not shared, bind the rest, then lay
// out the values.
void CAnimationSet::buildTracks() {
    if (!libraries_.empty()) {
        // Only saves reallocations; the first library's channel count is a guess at the total. The
        // max keeps a negative count from becoming a huge size.
        tracks_.reserve(size_t(std::max(libraries_[0].getChannelCount(), 0)));
    }
    if (filter_) {
        filter_->prepare(*this);
    }
    for (const CColladaDatabase& library : libraries_) {
        for (int32_t i = 0; i < library.getChannelCount(); ++i) {
            const uint8_t* channel = library.getChannel(i);
            // The handler test has to come first: without a handler the channel's records were not
            // checked, and firstTargetOf would follow an unchecked offset.
            if (setLoad<void*>(channel + kChannelHandlerSlot) == nullptr ||
                !targetNamesReadable(library, firstTargetOf(channel))) {
                continue;
            }
            if (!filter_ || filter_->accept(firstTargetOf(channel))) {
                addTrack(channel);
            }
        }
    }
    if (filter_) {
        // The filter gets the merged list before the step below removes tracks from it.
        filter_->receiveTracks(*this);
    }
    // The value stored in the library wins over the filter's. Null means that neither has one.
    auto constantOf = [this](const CColladaDatabase& library, const uint8_t* target) -> void* {
        void* value = nullptr;
        if (library.findTargetValue(describeTarget(target), value) && value != nullptr) {
            return value;
        }
        return filter_ ? filter_->constantValue(target) : nullptr;
    };
    // With several libraries, a track stays only if every one of them has a channel or a constant
    // for it. A track animated in the first library but without either in the second is dropped,
    // unless keepAllTracks_ is set.
    if (libraries_.size() > 1 && keepAllTracks_ == 0) {
        for (const CColladaDatabase& library : libraries_) {
            for (size_t k = 0; k < tracks_.size();) {
                const STargetDescriptor d = describeTarget(tracks_[k]);
                if (library.findChannelForTarget(d) == nullptr &&
                    constantOf(library, tracks_[k]) == nullptr) {
                    // k is not advanced here, because the next track has moved into this place.
                    tracks_.erase(tracks_.begin() + ptrdiff_t(k));
                    handlers_.erase(handlers_.begin() + ptrdiff_t(k));
                } else {
                    ++k;
                }
            }
        }
    }
    trackCount_ = int32_t(tracks_.size());
    // One row per library, one column per track, so the track list must be final by now. With 10
    // tracks, library 2 and track 4 use entry 2 * 10 + 4 = 24.
    bindings_.assign(size_t(trackCount_) * libraries_.size(), SBinding{});
    for (size_t j = 0; j < libraries_.size(); ++j) {
        for (int32_t k = 0; k < trackCount_; ++k) {
            SBinding& binding = bindings_[j * size_t(trackCount_) + size_t(k)];
            const STargetDescriptor d = describeTarget(tracks_[size_t(k)]);
            // A channel is preferred to a constant. A track with neither keeps the default binding
            // set by assign above.
            if (uint8_t* channel = libraries_[j].findChannelForTarget(d)) {
                binding = {kBindingChannel, channel};
            } else if (void* value = constantOf(libraries_[j], tracks_[size_t(k)])) {
                binding = {kBindingConstant, value};
            }
        }
    }
    valueSizes_.resize(size_t(trackCount_));
    valueOffsets_.resize(size_t(trackCount_));
    for (int32_t k = 0; k < trackCount_; ++k) {
        // Sizes are stored in one byte and offsets in two, so a handler's value size must not
        // exceed 255, nor an offset 65535.
        valueSizes_[size_t(k)] = uint8_t(handlers_[size_t(k)]->getValueSize());
        // Running sum of the sizes before this track: sizes 12, 16 and 4 give offsets 0, 12 and
        // 28.
        valueOffsets_[size_t(k)] =
            k == 0 ? 0 : uint16_t(valueOffsets_[size_t(k) - 1] + valueSizes_[size_t(k) - 1]);
    }
    // Emptied first, so that a repeated build does not append to the old times. A library without
    // a root gets start, end and duration 0, which keeps the arrays in step with the library
    // indices.
    startTimes_.clear();
    endTimes_.clear();
    durations_.clear();
    for (const CColladaDatabase& library : libraries_) {
        const uint8_t* root = library.getRoot();
        const float start =
            root != nullptr ? float(setLoad<int32_t>(root + kRootTimelineStart)) : 0;
        const float end = root != nullptr ? float(setLoad<int32_t>(root + kRootTimelineEnd)) : 0;
        startTimes_.push_back(start);
        endTimes_.push_back(end);
        durations_.push_back(end - start);
    }
}

// ---- CAnimationPackage

CAnimationPackage::CAnimationPackage(CAnimationSetResource* owner, const uint8_t* record,
                                     CAnimationPackage* base)
    : db_(owner->getDatabase()), owner_(owner), record_(record), base_(base) {
    // The owner is still under construction when it creates its packages. This constructor reads
    // its database, set, library entries and library indices, so the owner must have filled those
    // beforehand.
    set_ = Ref<CAnimationSet>(owner->getSet());
    name_ = db_.getText(record + kPackageName);
    const STable own =
        db_.getTableAt(record + kPackageClipCount, record + kPackageClips, kPackageClipSize);
    // A package without a base defines the clip numbers by its own table. One with a base shares
    // the base's names and starts from a copy of its references, so a number means the same clip
    // name in both.
    if (base == nullptr) {
        names_ = own.first;
        nameCount_ = own.count;
        references_.resize(size_t(std::max(own.count, 0)));
    } else {
        names_ = base->names_;
        nameCount_ = base->nameCount_;
        references_ = base->references_;
    }
    const CAnimationSet* set = owner_->getSet();
    for (int32_t i = 0; i < own.count; ++i) {
        const uint8_t* entry = own.at(i);
        const char* libraryName = db_.getText(entry + kPackageClipLibrary);
        const char* clipName = db_.getText(entry + kPackageClipClip);
        int32_t number = i;
        if (base != nullptr) {
            // Maps the entry to the base's number. With base clips "idle", "run", "walk", an entry
            // "run" replaces references_[1] and records 1 in overrides_; a name the base does not
            // know is skipped.
            number = base->findClip(db_.getText(entry + kPackageClipName));
            if (number < 0) {
                continue;
            }
        }
        SClipReference reference;
        reference.library = libraryOf(libraryName);
        reference.clip = set != nullptr ? findClipInLibrary(*set, reference.library, clipName) : 0;
        references_[size_t(number)] = reference;
        if (base != nullptr) {
            // Only packages with a base record overrides, so importing from one without a base
            // changes nothing.
            overrides_.push_back(number);
        }
    }
    // unique only removes neighbouring duplicates, hence the sort. A clip listed twice ends up
    // here once, with the reference of its later entry.
    std::sort(overrides_.begin(), overrides_.end());
    overrides_.erase(std::unique(overrides_.begin(), overrides_.end()), overrides_.end());
}

// The index is not checked; callers keep it below nameCount_.
const uint8_t* CAnimationPackage::nameEntry(int32_t i) const {
    return names_ + size_t(i) * kPackageClipSize;
}

int32_t CAnimationPackage::libraryOf(const char* libraryName) const {
    const STable& entries = owner_->getLibraryEntries();
    for (int32_t i = 0; i < entries.count; ++i) {
        const char* name = db_.getText(entries.at(i) + kLibraryName);
        if (name != nullptr && libraryName != nullptr && std::strcmp(name, libraryName) == 0) {
            // The entry number is not the library number: entries that name the same file share
            // one library in the set.
            return owner_->getLibraryIndex(i);
        }
    }
    vertix::logf(ELL_ERROR,
                 "[Vertix / Animation Package] - BDAE \"%s\" not found. First Animation in the "
                 "whole set will be used.",
                 libraryName != nullptr ? libraryName : "");
    return 0;
}

int32_t CAnimationPackage::findClipInLibrary(const CAnimationSet& set, int32_t library,
                                             const char* name) {
    // An entry without a clip name means the first clip, and no error is logged for it.
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    // Catches the -1 that stands for a library that could not be added, and index 0 in a set
    // without libraries.
    if (library < 0 || library >= set.getLibraryCount()) {
        return 0;
    }
    const CColladaDatabase& db = set.getLibrary(library);
    // Lower bound search, so the library's clips must be sorted by name in the byte order of
    // setCompare.
    int32_t low = 0;
    int32_t count = db.getClipCount();
    while (count > 0) {
        const int32_t half = count / 2;
        if (setCompare(db.getText(db.getClip(low + half)), name) < 0) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // The search yields the first name not less than the wanted one, which may be a different name
    // or lie past the end.
    if (low < db.getClipCount() && setCompare(db.getText(db.getClip(low)), name) == 0) {
        return low;
    }
    vertix::logf(ELL_ERROR,
                 "[Vertix / Animation Package] - Clip \"%s\" not found in BDAE \"%s\". First clip "
                 "will be used.",
                 name, db.getName());
    return 0;
}

// Returns the clip's number in the shared name table, or -1; unlike findClipInLibrary it does not
// fall back to the first clip. The name table must be sorted in byte order for the search to work.
int32_t CAnimationPackage::findClip(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    int32_t low = 0;
    int32_t count = nameCount_;
    while (count > 0) {
        const int32_t half = count / 2;
        if (setCompare(db_.getText(nameEntry(low + half)), name) < 0) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (low < nameCount_ && setCompare(db_.getText(nameEntry(low)), name) == 0) {
        return low;
    }
    return -1;
}

const SClipReference* CAnimationPackage::getClipReference(const char* name) const {
    const int32_t number = findClip(name);
    // The pointer leads into references_, so a later import into this package shows through it.
    return number >= 0 ? &references_[size_t(number)] : nullptr;
}

Ref<CAnimationSet> CAnimationPackage::getAnimationSet() const {
    return Ref<CAnimationSet>(owner_->getSet());
}

// Animations are created on first request and kept per clip number. The package holds the
// reference; a caller that needs the object beyond the next import and request must take its own.
IRefCounted* CAnimationPackage::getAnimation(uint32_t clip) {
    if (clip >= references_.size()) {
        return nullptr;
    }
    animations_.resize(references_.size());
    Ref<CClipAnimation>& animation = animations_[clip];
    const SClipReference& reference = references_[clip];
    // An import may have redirected the clip since the animation was made; then it is replaced by
    // one for the new reference.
    if (!animation || animation->getClipReference().library != reference.library ||
        animation->getClipReference().clip != reference.clip) {
        animation = Ref<CClipAnimation>(new CClipAnimation(set_, reference));
    }
    return animation.get();
}

void CAnimationPackage::importFromPackageNamed(const char* name, int32_t mode) {
    // A null name selects the owner's first package. An unknown name gives a null package, and the
    // import below then does nothing.
    Ref<CAnimationPackage> package = owner_->findPackage(name);
    importClipReferences(package.get(), mode);
}

// Changes only the clips that the given package overrides. Mode 0 copies its references, mode 1
// takes them from the owner's package with this package's name, and mode 2 resets them to the
// default reference; other modes change nothing.
void CAnimationPackage::importClipReferences(IAnimationPackage* package, int32_t mode) {
    // The cast is unchecked: the argument must really be a CAnimationPackage.
    auto* from = static_cast<CAnimationPackage*>(package);
    if (from == nullptr) {
        return;
    }
    // Looked up only for mode 1. If the package found is this one, the copies below leave it as it
    // was.
    Ref<CAnimationPackage> same = mode == 1 ? owner_->findPackage(name_) : Ref<CAnimationPackage>();
    for (int32_t number : from->overrides_) {
        // The two packages may number their clips differently; a number
        // beyond either table is skipped.
        if (number < 0 || size_t(number) >= references_.size()) {
            continue;
        }
        switch (mode) {
            case 0:
                if (size_t(number) < from->references_.size()) {
                    references_[size_t(number)] = from->references_[size_t(number)];
                }
                break;
            case 1:
                if (same && size_t(number) < same->references_.size()) {
                    references_[size_t(number)] = same->references_[size_t(number)];
                }
                break;
            case 2:
                references_[size_t(number)] = SClipReference{};
                break;
            default:
                return;
        }
    }
}

// ---- CAnimationSetResource

std::string CAnimationSetResource::libraryPath(const char* setFile, const char* relative) {
    // Resolves a library path against the set file's directory. "data/sets/a.bdae" with
    // "../anims/run.bdae" gives "data/anims/run.bdae".
    const std::string file = setFile != nullptr ? setFile : "";
    // No path means that the library is the set's own file. The name is returned unchanged, so the
    // constructor's comparison with the database name succeeds.
    if (relative == nullptr || *relative == '\0') {
        return file;
    }
    // The ".." after the file name removes that name during normalising, which leaves its
    // directory.
    std::string joined = file + "/../" + relative;
    if (relative[0] == '/') {
        joined = relative;
    }
    // Normalise: drop "." and empty components, let ".." remove the one
    // before it.
    std::vector<std::string> parts;
    const bool absolute = !joined.empty() && joined[0] == '/';
    size_t at = 0;
    // The test includes the end position, so the final component is handled too; at then becomes
    // size + 1 and the loop stops.
    while (at <= joined.size()) {
        size_t slash = joined.find_first_of("/\\", at);
        if (slash == std::string::npos) {
            slash = joined.size();
        }
        const std::string part = joined.substr(at, slash - at);
        if (part == "..") {
            // A ".." with nothing left to remove is kept in a relative path, since it leads above
            // the starting directory, and dropped in an absolute one.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        out += (i ? "/" : "") + parts[i];
    }
    // Longer results are cut to 512 characters, not refused.
    if (out.size() > kMaxLibraryPath) {
        out.resize(kMaxLibraryPath);
    }
    return out;
}

CAnimationSetResource::CAnimationSetResource(const CColladaDatabase& db, const uint8_t* entry)
    : db_(db), entry_(entry) {
    name_ = db_.getText(entry + kSetName);
    libraryEntries_ =
        db_.getTableAt(entry + kSetLibraryCount, entry + kSetLibraries, kLibraryEntrySize);
    const STable packages =
        db_.getTableAt(entry + kSetPackageCount, entry + kSetPackages, kPackageRecordSize);

    // A factory may hand out a set that already exists for this entry's
    // name (through a package of it): its tracks are reused, and each
    // library entry is found among the set's libraries.
    CColladaDatabase asking = db_;
    const Ref<IRefCounted> existing = constructAnimationPackage(asking, name_);
    // Null, or an object that is not a package, leaves set_ empty, and the branch below builds a
    // new set.
    const auto* package = dynamic_cast<const IAnimationPackage*>(existing.get());
    if (package != nullptr) {
        set_ = package->getAnimationSet();
    }
    if (set_ != nullptr) {
        for (int32_t i = 0; i < libraryEntries_.count; ++i) {
            const char* relative = db_.getText(libraryEntries_.at(i) + kLibraryPath);
            const std::string path = libraryPath(db_.getName(), relative);
            const CColladaDatabase library =
                path == db_.getName() ? db_ : CColladaDatabase(path.c_str());
            // Stays 0 when the library cannot be loaded or is not in the existing set, so the
            // entry then refers to the set's first library.
            int32_t index = 0;
            for (int32_t j = 0; library.isLoaded() && j < set_->getLibraryCount(); ++j) {
                if (set_->getLibrary(j).getFile() == library.getFile()) {
                    index = j;
                    break;
                }
            }
            libraryIndices_.push_back(index);
        }
    } else {
        set_ = Ref<CAnimationSet>(new CAnimationSet());
        // Must precede buildTracks, which reads this flag to decide whether to drop tracks that
        // are not shared.
        set_->setKeepAllTracks(setLoad<int32_t>(entry + kSetKeepAllTracks));
        for (int32_t i = 0; i < libraryEntries_.count; ++i) {
            const char* relative = db_.getText(libraryEntries_.at(i) + kLibraryPath);
            const std::string path = libraryPath(db_.getName(), relative);
            int32_t index;
            // The set's own file is already open, so its database is passed on instead of being
            // opened again by path.
            if (path == db_.getName() && db_.isLoaded()) {
                index = set_->addLibrary(db_);
            } else {
                index = set_->addAnimationLibrary(path.c_str());
            }
            // Stored for failed libraries too: the list is parallel to the entries, and libraryOf
            // indexes it by entry number.
            libraryIndices_.push_back(index);
        }
        set_->buildTracks();
    }

    for (int32_t i = 0; i < packages.count; ++i) {
        const uint8_t* record = packages.at(i);
        CAnimationPackage* base = nullptr;
        // Without a base name the first package is the base, and the first package itself gets
        // none.
        if (CColladaDatabase::readName(record + kPackageBase) == nullptr) {
            base = packages_.empty() ? nullptr : packages_.front().get();
        } else {
            const char* baseName = db_.getText(record + kPackageBase);
            for (const Ref<CAnimationPackage>& built : packages_) {
                // Only packages already built are searched. If no name matches, base stays null
                // and the package numbers its clips by its own table.
                if (baseName != nullptr && built->getName() != nullptr &&
                    std::strcmp(built->getName(), baseName) == 0) {
                    base = built.get();
                    break;
                }
            }
        }
        packages_.push_back(Ref<CAnimationPackage>(new CAnimationPackage(this, record, base)));
    }

    // The controllers take their clips from the first package.
    const STable controllers =
        db_.getTableAt(entry + kSetControllerCount, entry + kSetControllers, kParametricRecordSize);
    // Null when the set has no packages; the controllers are still created with it.
    IParametricAnimationSource* source = packages_.empty() ? nullptr : packages_.front().get();
    for (int32_t i = 0; i < controllers.count; ++i) {
        Ref<CParametricController> controller =
            createParametricController(db_, controllers.at(i), source);
        // A controller that could not be created is left out, so positions in controllers_ may
        // differ from those in the file's table.
        if (controller) {
            controllers_.push_back(std::move(controller));
        }
    }
}

CAnimationSetResource::~CAnimationSetResource() = default;

// The result is borrowed: the resource keeps the reference. A null or unknown name gives null.
CParametricController* CAnimationSetResource::findController(const char* name) const {
    for (const Ref<CParametricController>& controller : controllers_) {
        if (name != nullptr && std::strcmp(controller->getName(), name) == 0) {
            return controller.get();
        }
    }
    return nullptr;
}

// A null name means the first package, an unknown one gives an empty reference. If names repeat,
// the earliest package wins.
Ref<CAnimationPackage> CAnimationSetResource::findPackage(const char* name) const {
    if (packages_.empty()) {
        return {};
    }
    if (name == nullptr) {
        return packages_.front();
    }
    for (const Ref<CAnimationPackage>& package : packages_) {
        if (package->getName() != nullptr && std::strcmp(package->getName(), name) == 0) {
            return package;
        }
    }
    return {};
}

namespace {

Ref<IRefCounted> createAnimationSetResource(CColladaDatabase& db, const uint8_t* entry) {
    return Ref<IRefCounted>(new CAnimationSetResource(db, entry));
}

}  // namespace

// Has to run before the factory is asked for an animation set, or it will not use this creator.
void installAnimationSets() {
    CColladaFactory::setAnimationSetCreator(&createAnimationSetResource);
}

}  // namespace vertix::collada
