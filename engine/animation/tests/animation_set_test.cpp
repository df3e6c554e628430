// Animation sets (tracks merged and ordered across libraries, bindings and
// the packed value layout) and animation packages (clip lookup by name,
// derived packages, fallbacks to the first library or clip).
#include "vertix/animation/animation_set.h"

#include <array>

#include "kqtools/bdae_animation_sets.h"
#include "track_test_support.h"
#include "vertix/collada/collada_factory.h"

namespace vertix::collada::test {
namespace {

using kqtools::BdaeAnimationPackage;
using kqtools::BdaeAnimationSet;
using kqtools::BdaeClip;

// An unreadable name comes back from readName as null, and building a std::string from null is
// undefined, so it becomes "". Unreadable and empty names therefore look alike to the tests that
// compare through this helper.
std::string nameOf(const uint8_t* target) {
    const char* name = CColladaDatabase::readName(target);
    return name != nullptr ? name : "";
}
// The type is copied out with memcpy because the target is a pointer into raw file bytes, where a
// cast to int32_t* could break alignment and aliasing rules.
int32_t typeOf(const uint8_t* target) {
    int32_t type;
    std::memcpy(&type, target + kTrackTargetType, 4);
    return type;
}

// Builds scene files in memory, loads them through the base fixture's manager and keeps them
// loaded. The databases handed to the tests are made from raw file pointers, so files_ has to hold
// the references for as long as a test uses them.
class AnimationSetTest : public TrackFileTest {
protected:
    struct Channel {
        // The parameter name matters for the material rows of type 123, where two channels can
        // share the target "mat" and differ only in it. Other rows leave it empty.
        Channel(int32_t t, std::string name, std::string parameterName = "")
            : type(t), target(std::move(name)), parameter(std::move(parameterName)) {}
        int32_t type;
        std::string target;
        std::string parameter;
    };

    // A file with one channel per row, clips and animation sets.
    std::vector<uint8_t> fileOf(const std::vector<Channel>& channels,
                                const std::vector<BdaeClip>& clips = {},
                                const std::vector<BdaeAnimationSet>& sets = {}) {
        AnimationSource source;
        for (const Channel& c : channels) {
            // The type decides the bytes per value: 4 for type 123, 16 for types 5 to 9 and 12 for
            // the rest. The buffer of 16 zero bytes is large enough for one key of any of them.
            const bool rotation = c.type >= 5 && c.type <= 9;
            BdaeChannel& channel = source.channel(c.type, BdaeTimeEncoding::S32Milliseconds, {0},
                                                  std::vector<uint8_t>(16),
                                                  c.type == 123 ? 4
                                                  : rotation    ? 16
                                                                : 12);
            channel.targets[0].name = c.target;
            channel.targets[0].parameterName = c.parameter;
            // The mask has one bit per axis: type 2 gives 1 << 0 = 1, type 3 gives 2 and type 4
            // gives 4.
            if (c.type >= 2 && c.type <= 4) {
                // One axis of a position: the others come from the default.
                setDefault(channel, std::vector<uint8_t>(12), 1 << (c.type - 2), 3);
            }
        }
        kqtools::BdaeSceneWriter writer;
        std::string error;
        // A fatal ASSERT needs a function returning void, so a writer error is recorded with
        // EXPECT here and the function still returns bytes.
        EXPECT_TRUE(kqtools::writeAnimation(writer, source.animation, &error)) << error;
        // The range 0 to 300 belongs to the clip library as a whole and doesn't depend on the
        // clips passed in. It is written even when the clip list is empty.
        kqtools::writeClipLibrary(writer, clips, 0, 300);
        kqtools::writeAnimationSets(writer, sets);
        return build(writer);
    }

    // Registers the bytes under the name, loads them and returns a database over the loaded file.
    // That database stays usable until TearDown clears files_. Tests that load several variants
    // give each its own name.
    CColladaDatabase add(const std::string& name, std::vector<uint8_t> bytes) {
        fileSystem_->add(name, std::move(bytes));
        files_.push_back(manager_->load(name.c_str(), kLoadDefault));
        EXPECT_TRUE(files_.back());
        return CColladaDatabase(files_.back().get());
    }

    // The file references go first, while the manager that loaded them is still in place. The base
    // fixture takes down its own state afterwards.
    void TearDown() override {
        files_.clear();
        TrackFileTest::TearDown();
    }

    std::vector<Ref<CBinaryResourceFile>> files_;
};

TEST_F(AnimationSetTest, TracksMergeOverlappingTargetsAndStaySorted) {
    CColladaDatabase db = add("tracks.bdae", fileOf({{5, "b"},
                                                     {1, "z"},
                                                     {5, "a"},
                                                     {1, "hip"},
                                                     {2, "hip"},
                                                     {26, "x"},
                                                     {123, "mat", "Shine"},
                                                     {123, "mat", "Tint"}}));
    Ref<CAnimationSet> set(new CAnimationSet());
    EXPECT_EQ(set->addLibrary(db), 0);
    EXPECT_EQ(set->addLibrary(db), 0) << "one library per file";
    // Each number is the place a channel's track takes at that moment, so later insertions move
    // earlier tracks. (5 b) takes 0, (1 z) goes in front at 0, (5 a) fits between them at 1 and (1
    // hip) goes to the front at 0. Type 2 on "hip" joins the type 1 track and answers the same 0,
    // while type 26 is refused with -1. Both material channels answer 4, yet remain two tracks.
    const int32_t expected[] = {0, 0, 1, 0, 0, -1, 4, 4};
    for (int32_t i = 0; i < db.getChannelCount(); ++i) {
        EXPECT_EQ(set->addTrack(db.getChannel(i)), expected[i]) << "channel " << i;
    }
    // (1 hip) (1 z) (5 a) (5 b) and the two parameters of one material.
    set->buildTracks();
    // Building after the explicit addTrack calls doesn't duplicate anything: eight channels, less
    // the merged one and the refused one, leave six. The assertion is fatal because the loops
    // below index all six.
    ASSERT_EQ(set->getTrackCount(), 6);
    const std::vector<std::pair<int32_t, std::string>> order = {
        {1, "hip"}, {1, "z"}, {5, "a"}, {5, "b"}, {123, "mat"}, {123, "mat"}};
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(typeOf(set->getTrack(k)), order[size_t(k)].first) << k;
        EXPECT_EQ(nameOf(set->getTrack(k)), order[size_t(k)].second) << k;
        EXPECT_NE(set->getTrackHandler(k), nullptr) << k;
    }
    // Packed layout: positions 12 bytes, rotations 16, material floats 4.
    const int sizes[] = {12, 12, 16, 16, 4, 4};
    // The running sum expects offsets 0, 12, 24, 40, 56 and 60, so each value starts right where
    // the previous one ends, with no padding.
    int offset = 0;
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(set->getValueSize(k), sizes[k]) << k;
        EXPECT_EQ(set->getValueOffset(k), offset) << k;
        offset += sizes[k];
        // The first argument of getBinding is the library and the second is the track.
        EXPECT_EQ(set->getBinding(0, k).kind, CAnimationSet::kBindingChannel) << k;
    }
    // The channels have a single key at time 0, so the duration of 300 can't come from the keys.
    // It matches the range that fileOf gives the clip library.
    EXPECT_EQ(set->getStartTime(0), 0.0f);
    EXPECT_EQ(set->getDuration(0), 300.0f);
}

TEST_F(AnimationSetTest, ChannelsWhoseNamesLieOutsideTheFileMakeNoTrack) {
    CColladaDatabase db =
        add("names.bdae", fileOf({{1, "hip"}, {123, "mat", "Tint"}, {123, "mat", ""}, {1, "arm"}}));
    // A damaged file: the name of channel 0's target and the parameter name
    // of channel 1's point nowhere (preparation checks records, not texts).
    const uint64_t nowhere = 0xD0;
    // The field holds a signed 32-bit offset counted from the field's own address, so adding it to
    // that address gives the channel's first target record. The pointer is writable and leads into
    // the loaded image.
    auto targetOf = [&](int32_t channel) {
        uint8_t* at = db.getChannel(channel) + kChannelTargetArray;
        int32_t rel;
        std::memcpy(&rel, at, 4);
        return at + rel;
    };
    // The patch is made after loading, so the load itself has seen intact names and the set is the
    // first to meet the bad ones. The target's name sits at the start of its record, which is why
    // no field offset is added.
    std::memcpy(targetOf(0), &nowhere, 8);
    std::memcpy(targetOf(1) + kTrackTargetSubIndex, &nowhere, 8);
    Ref<CAnimationSet> set(new CAnimationSet());
    set->addLibrary(db);
    // No addTrack call is needed: buildTracks collects the channels of the added libraries itself.
    set->buildTracks();
    // A parameter track with a readable (empty) parameter name stays.
    ASSERT_EQ(set->getTrackCount(), 2);
    EXPECT_EQ(nameOf(set->getTrack(0)), "arm");
    EXPECT_EQ(nameOf(set->getTrack(1)), "mat");
    // Channels 1 and 2 both target "mat", so the name alone can't tell which survived. The binding
    // shows that it is channel 2, the one with the empty parameter name.
    EXPECT_EQ(set->getBinding(0, 1).value, db.getChannel(2));
}

TEST_F(AnimationSetTest, TracksSomeLibraryCannotAnimateAreDroppedUnlessKept) {
    CColladaDatabase a = add("a.bdae", fileOf({{1, "hip"}, {1, "tail"}}));
    CColladaDatabase b = add("b.bdae", fileOf({{1, "hip"}}));
    for (int32_t keep : {0, 1}) {
        SCOPED_TRACE(keep);
        Ref<CAnimationSet> set(new CAnimationSet());
        set->setKeepAllTracks(keep);
        set->addLibrary(a);
        set->addLibrary(b);
        set->buildTracks();
        // "hip" is in both files and "tail" only in the first. By default a track has to be
        // animated by both libraries, which leaves one; with the keep flag both stay.
        ASSERT_EQ(set->getTrackCount(), keep ? 2 : 1);
        EXPECT_EQ(nameOf(set->getTrack(0)), "hip");
        EXPECT_EQ(set->getBinding(1, 0).kind, CAnimationSet::kBindingChannel);
        EXPECT_EQ(set->getBinding(1, 0).value, b.getChannel(0));
        if (keep) {
            EXPECT_EQ(set->getBinding(0, 1).kind, CAnimationSet::kBindingChannel);
            // A kept track has no channel in the library that lacks it. Code that walks the
            // bindings has to look at the kind before it uses the value.
            EXPECT_EQ(set->getBinding(1, 1).kind, CAnimationSet::kBindingNone);
        }
        // The log keeps its lines across both passes of the loop, so the check compares the count
        // before and after the call instead of expecting a fixed number.
        const size_t errors = linesAt(ELL_ERROR).size();
        EXPECT_EQ(set->addAnimationLibrary("missing.bdae"), 1);
        EXPECT_GT(linesAt(ELL_ERROR).size(), errors);
        // A library that can't be loaded leaves the set as it was, with no empty place for it.
        EXPECT_EQ(set->getLibraryCount(), 2);
    }
    const std::vector<std::string> errors = linesAt(ELL_ERROR);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(),
              "CAnimationSet::addAnimationLibrary: Unable to add url: missing.bdae\n");
}

// Adds a hero file whose set spans two libraries and has three packages: a plain one, one derived
// from it and one with references that lead nowhere. The tests read them through resource_.
class AnimationPackageTest : public AnimationSetTest {
protected:
    void SetUp() override {
        AnimationSetTest::SetUp();
        // Sorted by name, these clips become a = 0 and jumpB = 1, whatever order they are written
        // in. That is where the clip number in the derived package's (1, 1) comes from.
        add("other.bdae", fileOf({{1, "hip"}}, {{"jumpB", 50, 100}, {"a", 0, 50}}));
        BdaeAnimationSet set;
        set.name = "hero";
        // An empty path stands for the file that holds the set, so "main" is hero.bdae itself.
        set.libraries = {{"main", ""}, {"other", "other.bdae"}};
        BdaeAnimationPackage base;
        base.name = "base";
        // Each row gives the clip's name in the package, the library's name in the set and the
        // clip's name in that library.
        base.clips = {{"walk", "main", "walk"}, {"idle", "main", "idle"}, {"jump", "main", "jump"}};
        BdaeAnimationPackage derived;
        derived.name = "derived";
        derived.hasBase = true;
        derived.base = "base";
        derived.clips = {{"run", "main", "walk"}, {"jump", "other", "jumpB"}};
        BdaeAnimationPackage broken;
        broken.name = "broken";
        broken.hasBase = true;
        broken.base = "nosuch";
        // Three different misses: a library the set doesn't have, a clip its library doesn't have,
        // and an empty clip name.
        broken.clips = {{"x", "missing", "idle"}, {"y", "main", "nothere"}, {"z", "main", ""}};
        // The order counts: the first package answers a lookup without a name, and a base is
        // searched among the packages before the one that names it.
        set.packages = {base, derived, broken};
        db_ = add("hero.bdae",
                  fileOf({{1, "hip"}, {1, "tail"}},
                         {{"jump", 100, 200}, {"walk", 200, 300}, {"idle", 0, 100}}, {set}));
        const STable sets = db_.getTable(kRootAnimationSets, kAnimationSetSize);
        ASSERT_EQ(sets.count, 1);
        resource_ = Ref<CAnimationSetResource>(new CAnimationSetResource(db_, sets.at(0)));
    }
    // The resource is built over records inside the loaded files, so it is released before they
    // are.
    void TearDown() override {
        resource_.reset();
        AnimationSetTest::TearDown();
    }

    // Returns (library, clip) so that one comparison covers both. The reference is used without a
    // null check, so n has to be a number the package has.
    static std::pair<int32_t, int32_t> at(const IAnimationPackage& p, int32_t n) {
        const SClipReference* r = p.getClipReferenceAt(n);
        return {r->library, r->clip};
    }

    Ref<CAnimationSetResource> resource_;
};

TEST_F(AnimationPackageTest, ClipsAreFoundByNameInEveryLibrary) {
    EXPECT_STREQ(resource_->getName(), "hero");
    ASSERT_EQ(resource_->getPackageCount(), 3);
    CAnimationSet* set = resource_->getSet();
    ASSERT_EQ(set->getLibraryCount(), 2);
    EXPECT_EQ(resource_->getLibraryIndex(0), 0);
    EXPECT_EQ(resource_->getLibraryIndex(1), 1);
    // "tail" is missing from the other library: only "hip" is a track.
    ASSERT_EQ(set->getTrackCount(), 1);

    // A null name asks for the first package in file order.
    Ref<CAnimationPackage> base = resource_->findPackage(nullptr);
    ASSERT_TRUE(base);
    EXPECT_STREQ(base->getName(), "base");
    EXPECT_EQ(base->getAnimationSet().get(), set);
    // Clip libraries are sorted: idle 0, jump 1, walk 2.
    EXPECT_EQ(base->findClip("idle"), 0);
    EXPECT_EQ(base->findClip("jump"), 1);
    EXPECT_EQ(base->findClip("walk"), 2);
    // Names have to match in full: "j" is only a prefix of "jump". "zzz" tests a name that sorts
    // behind the last clip.
    EXPECT_EQ(base->findClip("j"), -1);
    EXPECT_EQ(base->findClip("zzz"), -1);
    // The lookup by name reports a miss with null, where findClip reports it with -1.
    EXPECT_EQ(base->getClipReference("nope"), nullptr);
    EXPECT_EQ(at(*base, 0), std::make_pair(0, 0));
    EXPECT_EQ(at(*base, 1), std::make_pair(0, 1));
    EXPECT_EQ(at(*base, 2), std::make_pair(0, 2));
    EXPECT_TRUE(base->getOverrides().empty());

    // The derived package numbers its clips by the base's names and
    // overrides jump only; run, which the base lacks, is ignored.
    Ref<CAnimationPackage> derived = resource_->findPackage("derived");
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->getBase(), base.get());
    EXPECT_EQ(derived->findClip("run"), -1);
    EXPECT_EQ(at(*derived, 0), std::make_pair(0, 0));
    // Library 1 is "other" and clip 1 is its jumpB. Without the override this would be the base's
    // (0, 1), as the inherited idle and walk show.
    EXPECT_EQ(at(*derived, 1), std::make_pair(1, 1));
    EXPECT_EQ(at(*derived, 2), std::make_pair(0, 2));
    // The overrides are clip numbers in the base's numbering, and the ignored "run" leaves no
    // entry.
    EXPECT_EQ(derived->getOverrides(), std::vector<int32_t>{1});
}

TEST_F(AnimationPackageTest, MissingLibrariesAndClipsFallBackToTheFirst) {
    Ref<CAnimationPackage> broken = resource_->findPackage("broken");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->getBase(), nullptr) << "no earlier package is called nosuch";
    // With no base found, the package numbers its own names x, y and z as 0, 1 and 2. All three
    // end at library 0, clip 0, which is idle in hero.bdae.
    for (int32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(at(*broken, n), std::make_pair(0, 0)) << n;
    }
    const std::vector<std::string> errors = linesAt(ELL_ERROR);
    // Three references fall back but two errors are logged: an empty clip name takes the first
    // clip silently, and so does the unknown base package pass without a line.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              "[Vertix / Animation Package] - BDAE \"missing\" not found. First Animation in the "
              "whole set will be used.");
    EXPECT_EQ(errors[1], "[Vertix / Animation Package] - Clip \"nothere\" not found in BDAE \"" +
                             std::string(db_.getName()) + "\". First clip will be used.");
}

TEST_F(AnimationPackageTest, ImportingReferences) {
    Ref<CAnimationPackage> base = resource_->findPackage("base");
    Ref<CAnimationPackage> derived = resource_->findPackage("derived");
    // Mode 2 clears exactly the numbers the given package overrides.
    base->importClipReferences(derived.get(), 2);
    EXPECT_EQ(at(*base, 0), std::make_pair(0, 0));
    EXPECT_EQ(at(*base, 1), std::make_pair(-1, -1));
    EXPECT_EQ(at(*base, 2), std::make_pair(0, 2));
    // Mode 0 copies them from that package.
    base->importFromPackageNamed("derived", 0);
    EXPECT_EQ(at(*base, 1), std::make_pair(1, 1));
    // Mode 1 takes them from the owner's package of this package's name.
    base->importClipReferences(derived.get(), 1);
    // The owner's package called "base" is this very object, so it copies from itself. The (1, 1)
    // stays, and the (0, 1) read from the file doesn't come back.
    EXPECT_EQ(at(*base, 1), std::make_pair(1, 1));
    // The same holds for a cleared entry: mode 2 sets number 1 to (-1, -1), and mode 1 then copies
    // that from the same object. Mode 1 is no way back to the file's values.
    derived->importClipReferences(derived.get(), 2);
    derived->importClipReferences(derived.get(), 1);
    EXPECT_EQ(at(*derived, 1), std::make_pair(-1, -1)) << "the owner's derived is itself";
    // Unknown packages and modes change nothing.
    base->importFromPackageNamed("nosuch", 2);
    base->importClipReferences(derived.get(), 7);
    EXPECT_EQ(at(*base, 1), std::make_pair(1, 1));
}

// A factory that already has a set for every animation-set entry: it
// answers a package of it.
class CReusingFactory : public CColladaFactory {
public:
    explicit CReusingFactory(Ref<CAnimationPackage> package) : package_(std::move(package)) {}
    // The entry isn't looked at: whatever is asked for, the same package is the answer, and the
    // counter records how often the question came.
    Ref<IRefCounted> createAnimationPackage(CColladaDatabase&, const uint8_t*) override {
        ++asked;
        return Ref<IRefCounted>(package_.get());
    }
    int asked = 0;

private:
    Ref<CAnimationPackage> package_;
};

TEST_F(AnimationPackageTest, AnExistingSetIsReusedWithItsLibraryPlaces) {
    CReusingFactory factory(resource_->findPackage("base"));
    // The new database reads the same loaded file but carries the factory, which is how the
    // resource built from it gets to ask for an existing set.
    const CColladaDatabase db(db_.getFile(), &factory);
    const uint8_t* entry = db.getTable(kRootAnimationSets, kAnimationSetSize).at(0);
    Ref<CAnimationSetResource> again(new CAnimationSetResource(db, entry));
    // The question is asked once for the whole set entry, not once for each of its three packages.
    EXPECT_EQ(factory.asked, 1);
    EXPECT_EQ(again->getSet(), resource_->getSet());
    // Going through the entry's libraries again finds them already in the set, so the count stays
    // at 2 and the indices below are the old ones.
    EXPECT_EQ(again->getSet()->getLibraryCount(), 2);
    EXPECT_EQ(again->getLibraryIndex(0), 0);
    EXPECT_EQ(again->getLibraryIndex(1), 1);
    // Its own packages over the shared set.
    ASSERT_EQ(again->getPackageCount(), 3);
    // The set is shared but the package objects are not, so importing references into a package of
    // one resource doesn't touch the other's.
    EXPECT_NE(again->findPackage("base"), resource_->findPackage("base"));
    EXPECT_EQ(at(*again->findPackage("derived"), 1), std::make_pair(1, 1));
}

TEST_F(AnimationPackageTest, TheFactoryBuildsSetsOnceTheCreatorIsInstalled) {
    // The creator is static and outlives the test, so the previous one is kept here and put back
    // at the end for the tests that follow.
    const CColladaFactory::AnimationSetCreator previous = CColladaFactory::getAnimationSetCreator();
    const uint8_t* entry = db_.getTable(kRootAnimationSets, kAnimationSetSize).at(0);
    CColladaDatabase db = db_;
    CColladaFactory::setAnimationSetCreator(nullptr);
    // With no creator installed the factory answers null instead of failing.
    EXPECT_EQ(CColladaFactory::getDefault().createAnimationSet(db, entry), nullptr);
    installAnimationSets();
    Ref<IRefCounted> built = CColladaFactory::getDefault().createAnimationSet(db, entry);
    // The factory hands the set out as a plain IRefCounted, so the cast also proves which type the
    // installed creator builds.
    auto* resource = dynamic_cast<CAnimationSetResource*>(built.get());
    ASSERT_NE(resource, nullptr);
    EXPECT_STREQ(resource->getName(), "hero");
    EXPECT_EQ(resource->getSet()->getTrackCount(), 1);
    EXPECT_EQ(resource->getPackageCount(), 3);
    // A null entry gives null even with a creator in place.
    EXPECT_EQ(CColladaFactory::getDefault().createAnimationSet(db, nullptr), nullptr);
    CColladaFactory::setAnimationSetCreator(previous);
}

TEST_F(AnimationSetTest, DamagedSetRecordsReadAsEmpty) {
    BdaeAnimationSet set;
    set.name = "hero";
    set.libraries = {{"main", ""}};
    BdaeAnimationPackage package;
    package.name = "only";
    package.clips = {{"idle", "main", "idle"}};
    set.packages = {package};
    // The intact file is built once, and each row damages one field in a copy of it, so a result
    // can be traced to that field.
    const std::vector<uint8_t> good = fileOf({{1, "hip"}}, {{"idle", 0, 100}}, {set});
    auto load32 = [](const std::vector<uint8_t>& bytes, size_t at) {
        int32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    uint64_t root;
    std::memcpy(&root, &good[kBinaryRootField], 8);
    // The root position is an offset from the start of the file. The set table there is a count
    // followed, 4 bytes on, by an offset relative to its own field: a field at 100 holding 40
    // would put the entry at 140.
    const size_t entry = size_t(root) + kRootAnimationSets + 4 +
                         size_t(load32(good, size_t(root) + kRootAnimationSets + 4));
    // The package offset is again relative to its own field and leads to the first package record.
    const size_t record = entry + kSetPackages + size_t(load32(good, entry + kSetPackages));
    struct Row {
        const char* what;
        size_t at;
        int32_t value;
        int32_t libraries;
        int32_t packages;
        int32_t clips;
    };
    // The last three numbers of a row are the libraries, packages and clips that still have to be
    // there. Damage stays local: an impossible library count gives 0 libraries, but the package
    // and its clip name are still read.
    const Row rows[] = {
        {"library count beyond the file", entry + kSetLibraryCount, 0x10000000, 0, 1, 1},
        {"package count beyond the file", entry + kSetPackageCount, 0x10000000, 1, 0, 0},
        {"negative package count", entry + kSetPackageCount, -3, 1, 0, 0},
        {"package clip count beyond the file", record + kPackageClipCount, 0x10000000, 1, 1, 0},
        {"package clips outside the file", record + kPackageClips, -0x1000000, 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[row.at], &row.value, 4);
        // The distance of the row from the start of the array is its index, giving the names
        // damaged0.bdae to damaged4.bdae.
        CColladaDatabase db =
            add(std::string("damaged") + std::to_string(&row - rows) + ".bdae", bytes);
        const STable sets = db.getTable(kRootAnimationSets, kAnimationSetSize);
        ASSERT_EQ(sets.count, 1);
        Ref<CAnimationSetResource> resource(new CAnimationSetResource(db, sets.at(0)));
        EXPECT_EQ(resource->getSet()->getLibraryCount(), row.libraries);
        ASSERT_EQ(resource->getPackageCount(), row.packages);
        // A set without packages has no package 0 to ask.
        if (row.packages > 0) {
            EXPECT_EQ(resource->getPackage(0)->getClipCount(), row.clips);
            EXPECT_EQ(resource->getPackage(0)->findClip("idle"), row.clips > 0 ? 0 : -1);
        }
    }
}

// ---- parametric controllers of a set

// Records what a controller loads into a blender.
class SetControllerBlender : public IParametricBlender {
public:
    int32_t getInputCount() const override { return int32_t(weights.size()); }
    // Entries that exist keep their values, and new ones start with weight 0 and no input. The
    // setters below index without a check, so the resize has to come before them.
    void resizeInputs(int32_t count) override {
        weights.resize(size_t(count), 0.f);
        inputs.resize(size_t(count), nullptr);
    }
    // The pointer is stored without taking a reference, so an input is valid only while something
    // else keeps the animation alive.
    void setInput(int32_t index, IRefCounted* animation) override {
        inputs[size_t(index)] = animation;
    }
    float getWeight(int32_t index) const override { return weights[size_t(index)]; }
    void setWeight(int32_t index, float weight) override { weights[size_t(index)] = weight; }
    int32_t getActiveCount() const override { return active; }
    void setActiveCount(int32_t count) override { active = count; }

    std::vector<float> weights;
    std::vector<IRefCounted*> inputs;
    int32_t active = 0;
};

class AnimationSetControllerTest : public AnimationSetTest {
protected:
    // Keys along x: idle (clip 0) at 0, walk (2) at 1, jump (1) at 3.
    static kqtools::BdaeParametricController speedController() {
        kqtools::BdaeParametricController c;
        c.name = "speed";
        c.type = kParametricAxis;
        c.frame = {1.f, 0.f, 0.f};
        // The keys are ordered by their position on the axis, not by clip number, so neighbours in
        // this list are the clips that blend.
        c.keys = {{0, 0.f}, {2, 1.f}, {1, 3.f}};
        return c;
    }

    // One spherical triangle over x (clip 0), y (1) and z (2), found through
    // the grid of octant 7.
    static kqtools::BdaeParametricController aimController() {
        kqtools::BdaeParametricController c;
        c.name = "aim";
        c.type = kParametricDirection;
        c.directions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        c.triangleWeightVectors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        c.triangleClipSets = {{0, 1, 2}};
        c.triangleVertexSets = {{0, 1, 2}};
        c.triangleInfos = {{0, 0, {0, 1, 2}}};
        c.borderEdges = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}};
        // There is one face per octant, and the seven others stay empty. Directions used with this
        // controller have to lie in octant 7.
        c.faces.resize(8);
        kqtools::BdaeBlendFace& face = c.faces[7];
        face.columns = 1;
        face.rows = 1;
        // The single cell covers -1.5 to 1.5 both ways. For a face normal of (1, 1, 1) / √3 the
        // three corners lie √2, about 1.414, from the centre and so fit inside.
        face.origin = {-1.5f, -1.5f};
        face.extent = {3.f, 3.f};
        face.cellSize = {3.f, 3.f};
        std::array<std::array<float, 2>, 3> corners{};
        for (size_t k = 0; k < 3; ++k) {
            const core::vector3df d(k == 0 ? 1.f : 0.f, k == 1 ? 1.f : 0.f, k == 2 ? 1.f : 0.f);
            core::vector3df n, t, b;
            // The frame comes from the controller class itself, so the corners are laid out in the
            // same plane that the lookup uses.
            CParametricControllerDirection::octantFrame(7, n, t, b);
            // The direction is stretched until its part along n is 1, and subtracting n leaves the
            // offset within the plane. It needs a direction with a positive part along n.
            const core::vector3df onPlane = d * (1.f / n.dotProduct(d)) - n;
            // Moves the range from -1.5 to 1.5 into 0 to 1, so the centre of the face lands on
            // 0.5.
            corners[k] = {(t.dotProduct(onPlane) + 1.5f) / 3.f,
                          (b.dotProduct(onPlane) + 1.5f) / 3.f};
        }
        face.triangles.resize(1);
        EXPECT_TRUE(kqtools::bdaeBlendTriangle(0, corners, face.triangles[0]));
        face.cells = {{0, 1}};
        face.triangleList = {0};
        return c;
    }

    static BdaeAnimationSet heroSet() {
        BdaeAnimationSet set;
        set.name = "hero";
        set.libraries = {{"main", ""}};
        BdaeAnimationPackage package;
        package.name = "base";
        package.clips = {
            {"walk", "main", "walk"}, {"idle", "main", "idle"}, {"jump", "main", "jump"}};
        set.packages = {package};
        set.controllers = {speedController(), aimController()};
        return set;
    }

    std::vector<uint8_t> heroFile(const BdaeAnimationSet& set) {
        return fileOf({{1, "hip"}}, {{"jump", 100, 200}, {"walk", 200, 300}, {"idle", 0, 100}},
                      {set});
    }

    // Loads the file and builds the resource of its single set. If the table doesn't hold exactly
    // one entry the result is an empty Ref, which callers check before using it.
    Ref<CAnimationSetResource> resourceOf(const std::string& name, std::vector<uint8_t> bytes) {
        CColladaDatabase db = add(name, std::move(bytes));
        const STable sets = db.getTable(kRootAnimationSets, kAnimationSetSize);
        EXPECT_EQ(sets.count, 1);
        if (sets.count != 1) {
            return {};
        }
        return Ref<CAnimationSetResource>(new CAnimationSetResource(db, sets.at(0)));
    }

    struct Weighted {
        uint32_t clip;
        float weight;
    };
    static void expectWeights(const CParametricController& controller,
                              const core::vector3df& parameter,
                              const std::vector<Weighted>& expected) {
        SParametricPair pairs[4];
        const int32_t count = controller.computeWeights(parameter, pairs, nullptr);
        // The count is checked before the pairs are read, because entries beyond it hold nothing
        // to compare. A fatal failure leaves this helper only, and the calling test goes on. The
        // order of the pairs is part of the check.
        ASSERT_EQ(count, int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(pairs[i].clip, expected[i].clip) << i;
            EXPECT_NEAR(pairs[i].weight, expected[i].weight, 1e-4f) << i;
        }
    }
};

TEST_F(AnimationSetControllerTest, TheSetBuildsItsControllersOverTheFirstPackage) {
    Ref<CAnimationSetResource> resource = resourceOf("controllers.bdae", heroFile(heroSet()));
    ASSERT_TRUE(resource);
    ASSERT_EQ(resource->getControllerCount(), 2);
    CParametricController* speed = resource->findController("speed");
    CParametricController* aim = resource->findController("aim");
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(resource->getController(0), speed);
    EXPECT_EQ(speed->getType(), uint32_t(kParametricAxis));
    EXPECT_EQ(aim->getType(), uint32_t(kParametricDirection));
    EXPECT_EQ(resource->findController("nosuch"), nullptr);
    // Unlike findPackage, a null name here finds nothing instead of the first entry.
    EXPECT_EQ(resource->findController(nullptr), nullptr);

    expectWeights(*speed, {0.25f, 0.f, 0.f}, {{0, 0.75f}, {2, 0.25f}});
    // The value 2.5 lies between walk at 1 and jump at 3: (2.5 - 1) / (3 - 1) = 0.75 goes to jump,
    // clip 1, and the remaining 0.25 to walk, clip 2.
    expectWeights(*speed, {2.5f, 0.f, 0.f}, {{2, 0.25f}, {1, 0.75f}});
    // Below the first key the value is clamped, giving one pair of full weight rather than a
    // second pair of weight 0.
    expectWeights(*speed, {-4.f, 0.f, 0.f}, {{0, 1.f}});
    const float third = 1.f / 3.f;
    expectWeights(*aim, core::vector3df(1, 1, 1).normalize(), {{0, third}, {1, third}, {2, third}});
    // This direction lies on the edge between x and y, so the corner z has no share and is left
    // out of the pairs.
    expectWeights(*aim, core::vector3df(1, 1, 0).normalize(), {{0, 0.5f}, {1, 0.5f}});

    // The blender receives the package's clips: clip numbers follow the
    // package's sorted names (idle 0, jump 1, walk 2).
    SetControllerBlender blender;
    ASSERT_TRUE(speed->applyToBlender(blender, {0.25f, 0.f, 0.f}, nullptr));
    ASSERT_EQ(blender.getInputCount(), 2);
    EXPECT_EQ(blender.active, 2);
    EXPECT_NEAR(blender.weights[0], 0.75f, 1e-4f);
    EXPECT_NEAR(blender.weights[1], 0.25f, 1e-4f);
    const auto* idle = dynamic_cast<const CClipAnimation*>(blender.inputs[0]);
    const auto* walk = dynamic_cast<const CClipAnimation*>(blender.inputs[1]);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(idle->getSet(), resource->getSet());
    EXPECT_EQ(idle->getClipReference().library, 0);
    EXPECT_EQ(idle->getClipReference().clip, 0);
    EXPECT_EQ(walk->getClipReference().clip, 2);
    CAnimationPackage* package = resource->getPackage(0);
    // The package hands out the same object the blender received, so asking again doesn't create a
    // second animation for a clip.
    EXPECT_EQ(package->getAnimation(0), blender.inputs[0]) << "one animation per clip";
    EXPECT_EQ(package->getAnimation(3), nullptr) << "beyond the package's clips";

    // A controller kept beyond its set still answers its clips.
    Ref<CParametricController> kept(speed);
    // The file stays loaded through files_, so what is tested is that the controller itself keeps
    // the animations it needs once the set resource has let go.
    resource.reset();
    EXPECT_TRUE(kept->applyToBlender(blender, {2.5f, 0.f, 0.f}, nullptr));
    ASSERT_NE(dynamic_cast<const CClipAnimation*>(blender.inputs[1]), nullptr);
    EXPECT_EQ(dynamic_cast<const CClipAnimation*>(blender.inputs[1])->getClipReference().clip, 1);
}

TEST_F(AnimationSetControllerTest, DamagedControllerRecordsBuildNoController) {
    // Without packages the controllers have no animations to hand out.
    BdaeAnimationSet bare = heroSet();
    bare.packages.clear();
    Ref<CAnimationSetResource> noPackage = resourceOf("bare.bdae", heroFile(bare));
    ASSERT_TRUE(noPackage);
    ASSERT_EQ(noPackage->getControllerCount(), 2);
    SetControllerBlender blender;
    // Applying still succeeds and fills the weights, but the input is null. A blender has to cope
    // with inputs that have no animation.
    EXPECT_TRUE(noPackage->getController(0)->applyToBlender(blender, {0.25f, 0, 0}, nullptr));
    EXPECT_EQ(blender.inputs[0], nullptr);

    const std::vector<uint8_t> good = heroFile(heroSet());
    auto load32 = [](const std::vector<uint8_t>& bytes, size_t at) {
        int32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    uint64_t root;
    std::memcpy(&root, &good[kBinaryRootField], 8);
    const size_t entry = size_t(root) + kRootAnimationSets + 4 +
                         size_t(load32(good, size_t(root) + kRootAnimationSets + 4));
    // This is the first controller record, "speed", so the rows that damage the type or its data
    // hit that controller and leave "aim" intact.
    const size_t records = entry + kSetControllers + size_t(load32(good, entry + kSetControllers));
    const size_t fileSize = good.size();
    struct Row {
        const char* what;
        size_t at;
        int32_t value;
        int32_t controllers;
    };
    // The row past the end makes the records start 8 bytes before the end of the file: inside it,
    // but with no room for a record. An unknown type drops "speed" and leaves one controller. Bad
    // type data keeps both, and "speed" then gives no pairs.
    const Row rows[] = {
        {"controller count beyond the file", entry + kSetControllerCount, 0x10000000, 0},
        {"negative controller count", entry + kSetControllerCount, -2, 0},
        {"records before the file", entry + kSetControllers, -0x1000000, 0},
        {"records past the end", entry + kSetControllers,
         int32_t(fileSize - (entry + kSetControllers)) - 8, 0},
        {"unknown type", records + kParametricType, 9, 1},
        {"type data outside the file", records + kParametricData, 0x10000000, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[row.at], &row.value, 4);
        Ref<CAnimationSetResource> resource = resourceOf(
            std::string("badcontrollers") + std::to_string(&row - rows) + ".bdae", bytes);
        ASSERT_TRUE(resource);
        ASSERT_EQ(resource->getControllerCount(), row.controllers);
        // Damage to the controllers doesn't cost the set its package.
        ASSERT_EQ(resource->getPackageCount(), 1);
        // What is left answers from the file only: a controller whose data
        // leaves the file gives no pairs.
        for (int32_t i = 0; i < resource->getControllerCount(); ++i) {
            const CParametricController* controller = resource->getController(i);
            SParametricPair pairs[4];
            const int32_t count =
                controller->computeWeights(core::vector3df(1, 1, 1).normalize(), pairs, nullptr);
            if (std::strcmp(controller->getName(), "aim") == 0) {
                EXPECT_EQ(count, 3);
            } else {
                EXPECT_EQ(count, 0) << controller->getName();
            }
        }
        if (row.controllers == 1) {
            // Skipping a record moves the later ones up: "aim" was number 1 and is now 0. A
            // controller's number is therefore not its place in the file, and the name is the
            // steadier key.
            EXPECT_STREQ(resource->getController(0)->getName(), "aim");
        }
    }
}

TEST(AnimationSetPaths, LibraryPathsAreRelativeToTheSetFile) {
    EXPECT_EQ(CAnimationSetResource::libraryPath("data/hero.bdae", ""), "data/hero.bdae");
    EXPECT_EQ(CAnimationSetResource::libraryPath("data/hero.bdae", "anim/run.bdae"),
              "data/anim/run.bdae");
    // The path is joined to the directory /a/b/ and the ".." then removes b. A plain join would
    // leave "/a/b/../x.bdae", a different string for the same file.
    EXPECT_EQ(CAnimationSetResource::libraryPath("/a/b/hero.bdae", "../x.bdae"), "/a/x.bdae");
    // A set file without a directory adds nothing in front, and the "./" is dropped as well.
    EXPECT_EQ(CAnimationSetResource::libraryPath("hero.bdae", "./run.bdae"), "run.bdae");
}

}  // namespace
}  // namespace vertix::collada::test
