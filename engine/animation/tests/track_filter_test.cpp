// The animation set's track filter: its source builders, its track test and
// the constant sources it supplies for targets a library does not animate.
#include "vertix/animation/track_filter.h"

#include "track_test_support.h"

namespace vertix::collada::test {
namespace {

// A provider that counts how often it is asked.
class CountingProvider : public IFilterSourceProvider {
public:
    // The counter belongs to the test, so it can still be read after the provider has been moved
    // into the filter.
    explicit CountingProvider(int* asked) : asked_(asked) {}
    void* getSource() override {
        ++*asked_;
        return bytes_;
    }
    // Public so that a test can note the address and later compare it with what the filter stored.
    uint8_t bytes_[12] = {};

private:
    // Not owned; it must stay valid for as long as getSource can be called.
    int* asked_;
};

TEST(TrackFilterSources, BuildersMakeSourcesOnlyForEntriesWithoutOne) {
    // Resetting and building must both cope with a filter that has no entries.
    CAnimationSetTrackFilter empty;
    resetSources(empty);
    buildMissingSources(empty);
    EXPECT_EQ(empty.getBuiltSourceCount(), 0u);

    CAnimationSetTrackFilter filter;
    int asked[2] = {0, 0};
    auto first = std::make_unique<CountingProvider>(&asked[0]);
    auto second = std::make_unique<CountingProvider>(&asked[1]);
    // Read before the moves below, which leave the unique_ptrs null. The provider itself does not
    // move, so the address stays right.
    void* firstBytes = first->bytes_;
    SFilterEntry* a = filter.addEntry("hip", 1, std::move(first));
    SFilterEntry* b = filter.addEntry("tail", 5, std::move(second));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // An entry without a provider is refused with null and leaves the list unchanged, hence the
    // two entries checked next.
    EXPECT_EQ(filter.addEntry("none", 1, nullptr), nullptr);
    ASSERT_EQ(filter.getEntries().size(), 2u);
    // Adding an entry builds nothing; the provider is not asked until buildMissingSources runs.
    EXPECT_EQ(a->built, 0);
    EXPECT_EQ(a->source, nullptr);

    buildMissingSources(filter);
    ASSERT_NE(a->source, nullptr);
    EXPECT_EQ(a->built, 1);
    EXPECT_EQ(a->source->source, firstBytes);
    // The record's value is the type number given to addEntry: 1 for the first entry, 5 for the
    // second.
    EXPECT_EQ(a->source->value, 1);
    EXPECT_EQ(b->source->value, 5);
    const SFilterSource* before = a->source;

    // Everything built: a second build creates nothing and asks no provider.
    buildMissingSources(filter);
    EXPECT_EQ(a->source, before);
    EXPECT_EQ(filter.getBuiltSourceCount(), 2u);
    EXPECT_EQ(asked[0], 1);

    // Only a forgotten entry gets a new source.
    b->built = 0;
    buildMissingSources(filter);
    EXPECT_EQ(a->source, before);
    EXPECT_EQ(asked[0], 1);
    EXPECT_EQ(asked[1], 2);

    // Clears the flag and the pointer of every entry, but not the records built so far.
    resetSources(filter);
    for (SFilterEntry* entry : filter.getEntries()) {
        EXPECT_EQ(entry->built, 0);
        EXPECT_EQ(entry->source, nullptr);
    }
    // The forgotten records stay alive: the set may still point at them.
    EXPECT_EQ(filter.getBuiltSourceCount(), 3u);
    buildMissingSources(filter);
    EXPECT_NE(a->source, nullptr);
    EXPECT_EQ(asked[0], 2);
    // The three old records plus one new one for each of the two entries.
    EXPECT_EQ(filter.getBuiltSourceCount(), 5u);
}

class TrackFilterSetTest : public TrackFileTest {
protected:
    // A file animating the positions (type 1) of the named nodes.
    CColladaDatabase positionsOf(const std::string& file, const std::vector<std::string>& nodes) {
        AnimationSource source;
        for (const std::string& node : nodes) {
            // One key at time 0 whose value is 12 zero bytes, as wide as the stride. The reference
            // holds only until the next channel is added, since the channel list may then move.
            BdaeChannel& channel = source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0},
                                                  std::vector<uint8_t>(12), 12);
            channel.targets[0].name = node;
        }
        kqtools::BdaeSceneWriter writer;
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(kqtools::writeAnimation(writer, source.animation, &error)) << error;
        fileSystem_->add(file, build(writer));
        // The database is made from a raw pointer, so the file is kept in files_ while the test
        // uses it.
        files_.push_back(manager_->load(file.c_str(), kLoadDefault));
        EXPECT_TRUE(files_.back());
        return CColladaDatabase(files_.back().get());
    }

    void TearDown() override {
        // Lets go of the files before the base class restores the hooks and takes down its own
        // setup.
        files_.clear();
        TrackFileTest::TearDown();
    }

    static std::string trackName(const CAnimationSet& set, int32_t k) {
        const char* name = CColladaDatabase::readName(set.getTrack(k));
        // A missing name becomes an empty string, as std::string must not be built from null.
        return name != nullptr ? name : "";
    }

    std::vector<Ref<CBinaryResourceFile>> files_;
};

TEST_F(TrackFilterSetTest, EntriesKeepTargetsALibraryLacksAsConstantSources) {
    // Only the first library animates "tail". Without a matching filter entry, the set drops that
    // track.
    CColladaDatabase full = positionsOf("full.bdae", {"hip", "tail"});
    CColladaDatabase partial = positionsOf("partial.bdae", {"hip"});
    struct Case {
        const char* label;
        const char* entryName;
        int32_t entryType;
        bool kept;
    };
    // The name must match in full and the type must match too: "tai" is a prefix of "tail" and
    // still does not count.
    const Case cases[] = {
        {"entry for the missing target", "tail", 1, true},
        {"entry of another type", "tail", 5, false},
        {"entry of another name", "tai", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<CAnimationSet> set(new CAnimationSet());
        set->addLibrary(full);
        set->addLibrary(partial);
        auto* filter = new CAnimationSetTrackFilter();
        auto provider = std::make_unique<CConstantSourceProvider>(std::vector<uint8_t>(12, 7));
        // Noted before the provider is moved away, to check that the binding points at these very
        // bytes.
        void* bytes = provider->getSource();
        filter->addEntry(c.entryName, c.entryType, std::move(provider));
        set->setTrackFilter(filter);
        set->buildTracks();
        ASSERT_EQ(set->getTrackCount(), c.kept ? 2 : 1);
        EXPECT_EQ(trackName(*set, 0), "hip");
        if (c.kept) {
            EXPECT_EQ(trackName(*set, 1), "tail");
            // The arguments are track and library: the second library has its own channel for
            // "hip", while "tail" falls back to the constant.
            EXPECT_EQ(set->getBinding(0, 1).kind, CAnimationSet::kBindingChannel);
            EXPECT_EQ(set->getBinding(1, 1).kind, CAnimationSet::kBindingConstant);
            EXPECT_EQ(set->getBinding(1, 1).value, bytes);
        }

        // A rebuild builds the sources anew and binds the same value.
        set->buildTracks();
        // One entry built once per buildTracks call makes two, even in the cases where the entry
        // matches no track.
        EXPECT_EQ(filter->getBuiltSourceCount(), 2u);
        ASSERT_EQ(set->getTrackCount(), c.kept ? 2 : 1);
        if (c.kept) {
            EXPECT_EQ(set->getBinding(1, 1).value, bytes);
        }
    }
}

TEST_F(TrackFilterSetTest, TheTrackTestChoosesTheTracks) {
    CColladaDatabase db = positionsOf("three.bdae", {"arm", "hip", "leg"});
    Ref<CAnimationSet> set(new CAnimationSet());
    set->addLibrary(db);
    auto* filter = new CAnimationSetTrackFilter();
    std::vector<std::pair<std::string, int32_t>> asked;
    // Records each question and rejects "hip". The list is captured by reference, so it must be
    // alive whenever the tracks are built.
    filter->setTrackTest([&asked](const char* name, int32_t type) {
        asked.emplace_back(name, type);
        return std::string(name) != "hip";
    });
    set->setTrackFilter(filter);
    set->buildTracks();
    ASSERT_EQ(set->getTrackCount(), 2);
    EXPECT_EQ(trackName(*set, 0), "arm");
    EXPECT_EQ(trackName(*set, 1), "leg");
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"arm", 1}, {"hip", 1}, {"leg", 1}};
    // Each candidate is asked about exactly once, in track order, including the one that is
    // rejected.
    EXPECT_EQ(asked, expected);
}

}  // namespace
}  // namespace vertix::collada::test
