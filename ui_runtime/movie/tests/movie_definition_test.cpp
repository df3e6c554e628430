// Whole movies read into definitions through the tag loop and the loader
// registry: the header fields, frames and labels, and every way a movie can
// be damaged (bad signature, lengths that lie, cut bodies, tags after End,
// more frames than declared).
#include "ui/movie/movie_definition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

#include "kqtools/swf_writer.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"

namespace swf {
namespace {

using kqtools::Bytes;

// Collects the texts handed to log() in one string, with the level ignored and no separator added,
// so tests look for substrings and must clear lines between cases that are judged apart.
class LogHost final : public HostInterface {
public:
    void log(int32_t, const char* text) override { lines += text; }
    std::string lines;
};

// A control record from a fixed pool (the context arena's stand-in): the
// definition runs destructors only, as it does for arena records.
struct CountedRecord final : ExecuteTag {
    // The counter belongs to the caller and must outlive the record, because the destructor writes
    // through this pointer.
    explicit CountedRecord(int32_t* destroyed) : destroyed_(destroyed) {}
    ~CountedRecord() override { ++*destroyed_; }
    int32_t* destroyed_;
};
// Raw storage for 64 records, aligned so that placement new is valid. The slots are static, so
// running a record's destructor releases nothing here.
alignas(CountedRecord) unsigned char gPool[64][sizeof(CountedRecord)];
// Runs on across tests and wraps by modulo 64: the 65th record is built in slot 0 again, which
// needs the earlier record there to be destroyed already.
int32_t gPoolUsed = 0;
int32_t gDestroyed = 0;

// Stands in for the loader of tag 12. It reads nothing from the stream, so the tag loop has to
// skip any body by itself, and it hands the new record to the definition, which from then on
// decides when the destructor runs.
void loadCountedRecord(SwfStream&, int32_t, MovieDefinitionSub* definition) {
    definition->addExecuteTag(new (gPool[gPoolUsed++ % 64]) CountedRecord(&gDestroyed));
}

class MovieDefImplTest : public ::testing::Test {
protected:
    // The order matters: registerTagLoaders() registers nothing while the registry holds entries,
    // so the registry is cleared first and the test's own loader for 12 is added last. The
    // destroyed count restarts at 0 because tests compare it with absolute numbers.
    void SetUp() override {
        setHostInterface(&host_);
        clearTagLoaders();
        registerTagLoaders();
        registerTagLoader(12, loadCountedRecord);
        gDestroyed = 0;
    }
    // The host pointer refers to a member of this fixture, so it has to be taken back before the
    // fixture goes away.
    void TearDown() override {
        clearTagLoaders();
        setHostInterface(nullptr);
    }

    RefPtr<MovieDefImpl> load(const Bytes& bytes) {
        RefPtr<MovieDefImpl> definition(new MovieDefImpl(nullptr, nullptr, false, false, "t.swf"));
        definition->read(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
        return definition;
    }

    LogHost host_;
};

// A given length goes into the tag header in place of the body's own size, which lets a tag lie:
// tag(43, {}, true, 400) claims 400 bytes and carries none.
Bytes tag(int code, Bytes body = {}, bool longForm = false, int64_t length = -1) {
    Bytes out;
    kqtools::writeTag(out, code, body, longForm, length);
    return out;
}

Bytes label(const char* text) {
    // The extra byte takes the terminating NUL into the body, so the label "b" is a body of 2
    // bytes.
    Bytes body(text, text + std::strlen(text) + 1);
    return tag(43, body);
}

// Bytes that do not compress, so that cutting a compressed file cuts them.
Bytes noise(size_t n) {
    Bytes out(n);
    // A fixed seed gives the same bytes on every run, so a cut always lands on the same data. Bits
    // 16 to 23 are taken because the low bits of such a generator repeat after short periods.
    uint32_t x = 12345;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Wraps tags in a header whose remaining fields are valid, so a test varies one thing at a time.
// The rate is 8.8 fixed point: 30 << 8 is 0x1E00, or 30.0 frames per second.
Bytes movie(const Bytes& tags, bool compressed = false, uint16_t frames = 1,
            uint16_t rate = 30 << 8, uint8_t version = 8) {
    kqtools::SwfMovieHeader header;
    header.compressed = compressed;
    header.frameCount = frames;
    header.frameRate = rate;
    header.version = version;
    // Sizes are stored in twips, 20 to a pixel: 4000 by 2000 here reads back as 200 by 100 pixels.
    header.frameSize.xMax = 200 * 20;
    header.frameSize.yMax = 100 * 20;
    return kqtools::writeMovie(header, tags);
}

TEST_F(MovieDefImplTest, HeaderFields) {
    // Rates divide by 256: 0x1800 is 6144 / 256 = 24, 0x0C80 is 3200 / 256 = 12.5, and 0x0001 is
    // the smallest step above zero.
    const struct {
        uint16_t rate;
        uint16_t frames;
        uint8_t version;
        float expectedRate;
        int32_t expectedFrames;
    } cases[] = {
        {0x1800, 3, 8, 24.0f, 3},   // bytes 0x00 0x18
        {0x0C80, 0, 10, 12.5f, 1},  // bytes 0x80 0x0C; a stored 0 frames is 1
        {0x0001, 65535, 255, 1.0f / 256, 65535},
    };
    for (bool compressed : {false, true}) {
        for (const auto& c : cases) {
            const Bytes bytes = movie(tag(0), compressed, c.frames, c.rate, c.version);
            RefPtr<MovieDefImpl> d = load(bytes);
            EXPECT_TRUE(d->headerRead());
            EXPECT_EQ(d->getVersion(), c.version);
            EXPECT_FLOAT_EQ(d->getFrameRate(), c.expectedRate);
            EXPECT_EQ(d->getFrameCount(), c.expectedFrames);
            EXPECT_FLOAT_EQ(d->getWidth(), 200.0f);
            // A compressed movie counts inflated body bytes: it ends at L - 8.
            const int32_t plainSize =
                static_cast<int32_t>(movie(tag(0), false, c.frames, c.rate, c.version).size());
            EXPECT_EQ(d->getBytesTotal(), compressed ? plainSize - 8 : plainSize);
            EXPECT_EQ(d->getBytesLoaded(), d->getBytesTotal());
        }
    }
    // The log is not cleared inside the loops, so this one check covers all six loads: an End tag
    // that finishes on the last byte must not be reported as early, whichever way positions are
    // counted.
    EXPECT_EQ(host_.lines.find("warning"), std::string::npos) << host_.lines;
}

TEST_F(MovieDefImplTest, WidthIsTheCeilingOfTheFrameRect) {
    kqtools::SwfMovieHeader header;
    header.frameSize = {10, 2004, 0, 20};  // 0.5 .. 100.2 pixels, 0 .. 1
    RefPtr<MovieDefImpl> d = load(kqtools::writeMovie(header, tag(0)));
    EXPECT_FLOAT_EQ(d->getFrameRect().xMin, 0.5f);
    // The ceiling applies to the difference, not to the right edge: 100.2 - 0.5 = 99.7 gives 100,
    // while rounding xMax alone would give 101.
    EXPECT_FLOAT_EQ(d->getWidth(), 100.0f);
    EXPECT_FLOAT_EQ(d->getHeight(), 1.0f);
}

TEST_F(MovieDefImplTest, ABadSignatureLoadsNothing) {
    for (const char* signature : {"GWS", "FWX", "ZWS"}) {
        Bytes bytes = movie(join({label("a"), tag(1), tag(0)}));
        // Only the three signature bytes change; the header and tags behind them stay valid, so
        // nothing else can explain the refusal.
        std::memcpy(bytes.data(), signature, 3);
        host_.lines.clear();
        RefPtr<MovieDefImpl> d = load(bytes);
        EXPECT_FALSE(d->headerRead());
        EXPECT_EQ(d->getFramesLoaded(), 0);
        EXPECT_EQ(d->loadedFrames(), 0);
        // The bytes carry version 8, so 0 shows that no field was taken from them.
        EXPECT_EQ(d->getVersion(), 0);
        EXPECT_FLOAT_EQ(d->getFrameRate(), 30.0f);
        EXPECT_NE(
            host_.lines.find("MovieDefImpl::read() -- file does not start with a SWF header!"),
            std::string::npos);
    }
    // Shorter than a signature.
    const Bytes two = {'F', 'W'};
    EXPECT_FALSE(load(two)->headerRead());
}

TEST_F(MovieDefImplTest, FramesLabelsAndTheDebugId) {
    Bytes id(16);
    for (int i = 0; i < 16; ++i) {
        // Sixteen different values, 0xA0 to 0xAF, so a shifted or reordered copy fails the
        // comparison.
        id[i] = static_cast<uint8_t>(0xA0 + i);
    }
    // A record or label belongs to the frame numbered by the ShowFrames before it. Frame 0 gets
    // "start" and one record, frame 2 gets "Go" and two records, frame 5 gets "GO", and frames 1,
    // 3 and 4 stay empty.
    const Bytes tags = join({label("start"), tag(12), tag(1), tag(1), label("Go"), tag(12), tag(12),
                             tag(63, id), tag(1), tag(1), tag(1), label("GO"), tag(1), tag(0)});
    RefPtr<MovieDefImpl> d = load(movie(tags, false, 6));
    EXPECT_EQ(d->getFramesLoaded(), 6);
    EXPECT_EQ(d->getPlaylist(0).size(), 1);
    EXPECT_EQ(d->getPlaylist(1).size(), 0);
    EXPECT_EQ(d->getPlaylist(2).size(), 2);
    EXPECT_EQ(d->getPlaylist(6).size(), 0);  // outside: empty, never past the lists
    EXPECT_EQ(std::memcmp(d->debugId(), id.data(), 16), 0);
    int32_t frame = -1;
    // The newest of two labels differing in case wins for either form.
    EXPECT_TRUE(d->getLabeledFrame("go", &frame));
    EXPECT_EQ(frame, 5);
    EXPECT_TRUE(d->getLabeledFrame("Go", &frame));
    EXPECT_EQ(frame, 5);
    EXPECT_TRUE(d->getLabeledFrame("START", &frame));
    EXPECT_EQ(frame, 0);
    EXPECT_FALSE(d->getLabeledFrame("stop", &frame));
    SwfArray<MovieDefImpl::FrameLabel> labels;
    d->getFrameLabels(labels);
    // The list keeps both spellings in file order, although a lookup by name yields just the newer
    // one.
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[1].frame, 2);
    EXPECT_EQ(labels[2].frame, 5);
    EXPECT_STREQ(labels[2].name.c_str(), "GO");
    d.reset();
    // Releasing the last reference destroys the definition and with it the records on its
    // playlists: one from frame 0 and two from frame 2.
    EXPECT_EQ(gDestroyed, 3);
}

TEST_F(MovieDefImplTest, HeaderLengthForms) {
    // If length 62 were taken for the long form, the first four body bytes would be read as the
    // length 0x11111111 and the tags behind would be lost.
    Bytes body62(62, 0x11);
    Bytes body3 = {'x', 'y', 0};
    // Short length 63 reads a 32-bit length; 62 is a body of exactly 62.
    const Bytes tags = join({tag(9, body62), tag(43, body3, true), tag(1), tag(0)});
    RefPtr<MovieDefImpl> d = load(movie(tags));
    int32_t frame = -1;
    EXPECT_TRUE(d->getLabeledFrame("xy", &frame));
    EXPECT_EQ(d->getFramesLoaded(), 1);
    EXPECT_EQ(d->getBytesLoaded(), d->getBytesTotal());
}

// 1023 is the largest code the 10 bits of a tag header can hold. The label is found only if the
// three body bytes of tag 90 are stepped over exactly.
TEST_F(MovieDefImplTest, UnknownCodesAreLoggedAndSkipped) {
    const Bytes tags =
        join({tag(90, {1, 2, 3}), tag(1023, {}, true), label("after"), tag(1), tag(0)});
    RefPtr<MovieDefImpl> d = load(movie(tags));
    EXPECT_NE(host_.lines.find("*** no tag loader for type 90\n"), std::string::npos);
    EXPECT_NE(host_.lines.find("*** no tag loader for type 1023\n"), std::string::npos);
    // A null frame pointer is accepted when just the label's existence is asked for.
    EXPECT_TRUE(d->getLabeledFrame("after", nullptr));
}

// The label "a" and its ShowFrame come before the damage in each case and must survive it. The
// label "b" comes later and shows whether reading went on.
TEST_F(MovieDefImplTest, DamagedMoviesKeepWhatCameBefore) {
    const char* kWarning = "warning: hit stream-end tag, but not at the end of the file yet";
    const struct {
        const char* name;
        Bytes tags;
        bool compressed;
        int64_t cutBytes;  // bytes cut off the file's end
        const char* log;   // expected in the log; null: nothing at level 1
        bool labelAfter;   // whether the label "b" (after the damage) loads
    } cases[] = {
        {"bytes after End", join({label("a"), tag(1), tag(0), label("b"), tag(1)}), false, 0,
         kWarning, false},
        {"End last, compressed", join({label("a"), tag(1), label("b"), tag(0)}), true, 0, nullptr,
         true},
        {"length wraps", join({label("a"), tag(1), tag(12, {}, true, 0xFFFFFFFFll), label("b")}),
         false, 0, "past the end of the movie", false},
        {"tag past the file", join({label("a"), tag(1), tag(43, {}, true, 400), label("b")}), true,
         0, "past the end of the movie", false},
        {"cut compressed body", join({label("a"), tag(1), tag(9, noise(3000)), label("b")}), true,
         400, nullptr, false},
        // The cut falls inside the label's body: End, ShowFrame and 2 bytes.
        {"cut plain body", join({label("a"), tag(1), label("b"), tag(1), tag(0)}), false, 6,
         nullptr, false},
    };
    for (const auto& c : cases) {
        host_.lines.clear();
        // Two frames are declared because "b" follows one ShowFrame and so falls in frame 1. With
        // the default of one frame it would be dropped for that reason, and the undamaged
        // compressed case would fail.
        Bytes bytes = movie(c.tags, c.compressed, 2);
        // The cut comes after the header is written, so the header still claims the full length.
        // In the compressed case 400 bytes reach back into the noise body, well before the label
        // "b".
        bytes.resize(bytes.size() - static_cast<size_t>(c.cutBytes));
        RefPtr<MovieDefImpl> d = load(bytes);
        EXPECT_TRUE(d->headerRead()) << c.name;
        EXPECT_TRUE(d->getLabeledFrame("a", nullptr)) << c.name;
        EXPECT_EQ(d->getLabeledFrame("b", nullptr), c.labelAfter) << c.name;
        // Progress must not exceed the total even when a tag's length or the header's claim is
        // false.
        EXPECT_LE(d->getBytesLoaded(), d->getBytesTotal()) << c.name;
        if (c.log) {
            EXPECT_NE(host_.lines.find(c.log), std::string::npos) << c.name << ": " << host_.lines;
        } else {
            EXPECT_EQ(host_.lines.find("warning"), std::string::npos) << c.name << host_.lines;
        }
    }
}

TEST_F(MovieDefImplTest, RecordsBeyondTheDeclaredFramesAreDropped) {
    // Two frames declared, four ShowFrames; the records of frames 2 and 3
    // have no list to go to.
    const Bytes tags = join({tag(12), tag(1), tag(12), tag(1), tag(12), label("late"), tag(1),
                             tag(12), tag(1), tag(0)});
    RefPtr<MovieDefImpl> d = load(movie(tags, false, 2));
    // Two counts differ on purpose: this one counts the ShowFrames met, 4, while loadedFrames()
    // stops at the 2 declared.
    EXPECT_EQ(d->getFramesLoaded(), 4);
    EXPECT_EQ(d->getFrameCount(), 2);
    EXPECT_EQ(d->loadedFrames(), 2);
    EXPECT_EQ(d->getPlaylist(0).size() + d->getPlaylist(1).size(), 2);
    EXPECT_EQ(d->getPlaylist(2).size(), 0);
    EXPECT_EQ(gDestroyed, 2);  // the dropped ones, at once
    EXPECT_FALSE(d->getLabeledFrame("late", nullptr));
    EXPECT_NE(host_.lines.find("after the movie's 2 declared frames is dropped"),
              std::string::npos);
    d.reset();
    // The two records kept on frames 0 and 1 go with the definition, on top of the two destroyed
    // during loading.
    EXPECT_EQ(gDestroyed, 4);
}

TEST_F(MovieDefImplTest, FileAttributesAndAs3Names) {
    // FileAttributes 0x18: metadata and ActionScript 3. Then two scenes and
    // one label, with an EncodedU32 of two bytes (offset 200); a second
    // tag cut inside its label list keeps what came before the cut.
    const Bytes names = {2, 0, 'A', 0, 0xC8, 0x01, 'B', 0, 1, 3, 'g', 'o', 0};
    // No scenes, then one label for frame 7 whose text "x" has no NUL before the tag ends, so the
    // label is not stored and looking up frame 7 gives null.
    const Bytes cut = {0, 1, 7, 'x'};
    const Bytes tags =
        join({tag(69, {0x18, 0, 0, 0}), tag(86, names), tag(86, cut), tag(1), tag(0)});
    RefPtr<MovieDefImpl> d = load(movie(tags));
    // The flag is compared with 1, so the bit 0x10 has to be reduced to 0 or 1 and not stored as
    // 16.
    EXPECT_EQ(d->hasMetadata, 1);
    EXPECT_EQ(d->usesActionScript3, 1);
    ASSERT_NE(d->scene(0), nullptr);
    EXPECT_STREQ(d->scene(0)->c_str(), "A");
    // Scenes are looked up by frame offset, not by index. The bytes 0xC8 0x01 give 0x48 + (1 << 7)
    // = 72 + 128 = 200.
    ASSERT_NE(d->scene(200), nullptr);
    EXPECT_STREQ(d->scene(200)->c_str(), "B");
    ASSERT_NE(d->as3FrameLabel(3), nullptr);
    EXPECT_STREQ(d->as3FrameLabel(3)->c_str(), "go");
    EXPECT_EQ(d->as3FrameLabel(7), nullptr);
    EXPECT_NE(host_.lines.find("DefineSceneAndFrameLabelData at"), std::string::npos);
    // Flags 0x10 set the metadata flag only.
    RefPtr<MovieDefImpl> plain = load(movie(join({tag(69, {0x10, 0, 0, 0}), tag(0)})));
    EXPECT_EQ(plain->hasMetadata, 1);
    EXPECT_EQ(plain->usesActionScript3, 0);
}

// The least that makes a character definition concrete; the test compares addresses, so the kind
// returned plays no part.
struct PlainCharacter final : CharacterDefinition {
    int32_t definitionKind() const override { return kShape; }
};

TEST(MovieDefImpl, ExportsImportsAndAScriptMadeDefinition) {
    // A definition made by script reads no file: one frame, its flags.
    RefPtr<MovieDefImpl> source(new MovieDefImpl(nullptr, nullptr, true, true, ""));
    EXPECT_EQ(source->getFrameCount(), 1);
    EXPECT_TRUE(source->skipBitmapData());
    EXPECT_TRUE(source->skipGlyphShapes());
    EXPECT_EQ(source->getPlaylist(0).size(), 0);
    RefPtr<CharacterDefinition> hero(new PlainCharacter());
    RefPtr<CharacterDefinition> villain(new PlainCharacter());
    source->exportResource("Hero", 7, hero.get());
    // Exported names are matched without regard to case, unlike the imports checked further down.
    EXPECT_EQ(source->getExportedResource("HERO"), hero.get());
    RefPtr<MovieDefImpl> user(new MovieDefImpl(nullptr, nullptr, false, false, "user.swf"));
    user->addImport(source.get(), 40, "Hero");
    user->addImport(source.get(), 41, "Nobody");  // not exported: nothing
    // The name is exported again with another character after the import was made. An import is
    // resolved when it is added, so the user keeps hero and id 40.
    source->exportResource("Hero", 8, villain.get());
    user->addImport(source.get(), 42, "Hero");  // the first import of a name wins
    int32_t id = 0;
    EXPECT_EQ(user->getImport("Hero", &id), hero.get());
    EXPECT_EQ(id, 40);
    EXPECT_EQ(user->getImport("hero", &id), nullptr);  // imports compare exactly
    EXPECT_EQ(user->getImport("Nobody", &id), nullptr);
    EXPECT_NE(source->sequenceNumber(), user->sequenceNumber());
}

TEST(TagLoaderRegistry, RegistersOnceUntilCleared) {
    // The registry is shared by the whole process, so the test clears it on entry and again on
    // exit and does not depend on which tests ran before.
    clearTagLoaders();
    EXPECT_EQ(tagLoaderSlots(), 0);
    EXPECT_FALSE(findTagLoader(43, nullptr));
    registerTagLoaders();
    // The count is remembered instead of being written as a number, so adding a loader or a
    // lasting extension does not break the comparisons below.
    const int32_t count = tagLoaderCount();
    EXPECT_GT(count, 0);
    EXPECT_EQ(tagLoaderSlots(), 256);
    TagLoader frameLabel = nullptr;
    EXPECT_TRUE(findTagLoader(43, &frameLabel));
    EXPECT_FALSE(findTagLoader(90, nullptr));
    // Any loader will do for the unused code 90; the extra entry shows whether the second
    // registerTagLoaders() call changes anything.
    registerTagLoader(90, frameLabel);
    registerTagLoaders();  // entries held: nothing is registered again
    EXPECT_EQ(tagLoaderCount(), count + 1);
    clearTagLoaders();
    registerTagLoaders();
    EXPECT_EQ(tagLoaderCount(), count);
    // Clearing also forgets loaders added by hand, so 90 does not come back with the built-in set.
    EXPECT_FALSE(findTagLoader(90, nullptr));
    clearTagLoaders();
}

int32_t gExtensionRuns = 0;
void testExtension() {
    ++gExtensionRuns;
    registerTagLoader(91, [](SwfStream&, int32_t, MovieDefinitionSub*) {});
}

TEST(TagLoaderRegistry, ExtensionsJoinEveryRegistration) {
    clearTagLoaders();
    gExtensionRuns = 0;
    addTagLoaderExtension(testExtension);
    // Adding the same function twice keeps one entry, which is why a registration runs it once.
    addTagLoaderExtension(testExtension);
    EXPECT_EQ(gExtensionRuns, 0);  // the registry is absent: nothing yet
    registerTagLoaders();
    EXPECT_EQ(gExtensionRuns, 1);
    EXPECT_TRUE(findTagLoader(91, nullptr));
    // Clearing empties the registry but not the list of extensions, so code 91 returns with the
    // next registration, here and in tests that run later in the process.
    clearTagLoaders();
    registerTagLoaders();
    EXPECT_TRUE(findTagLoader(91, nullptr));
    clearTagLoaders();
}

// damage spoils the stream's header, and expectEnd is the result wanted from inflate_wrapper():
// true only when the end of the stream was reached.
struct InflateCase {
    const char* name;
    size_t bufferSize;
    bool damage;
    bool expectEnd;
};

TEST(InflateWrapper, StopsRightAfterItsStream) {
    LogHost host;
    setHostInterface(&host);
    const Bytes plain = {'p', 'i', 'x', 'e', 'l', 's', '!', '!'};
    uLongf packedSize = compressBound(plain.size());
    Bytes packed(packedSize);
    // packedSize goes in as the room available and comes out as the bytes written, so the vector
    // is shrunk to it afterwards; otherwise the bytes appended later would not follow the stream
    // directly.
    compress2(packed.data(), &packedSize, plain.data(), plain.size(), 9);
    packed.resize(packedSize);
    const InflateCase cases[] = {
        {"exact", 8, false, true},
        {"larger buffer", 64, false, true},
        {"damaged", 8, true, false},
        {"smaller buffer", 4, false, false},
    };
    for (const auto& c : cases) {
        host.lines.clear();
        Bytes file = packed;
        if (c.damage) {
            // A zlib header read as a big-endian 16-bit number must be a multiple of 31. At level
            // 9 it is 0x78DA = 31 * 998; flipping the second byte gives 0x7825, which leaves 5.
            file[1] ^= 0xFF;  // the header check fails
        }
        file.push_back(0xEE);  // the byte after the stream
        file.push_back(0xEF);
        std::unique_ptr<SwfFile> f(makeMemoryFile(file.data(), static_cast<int32_t>(file.size())));
        std::vector<uint8_t> out(c.bufferSize, 0);
        EXPECT_EQ(inflate_wrapper(f.get(), out.data(), static_cast<int32_t>(out.size())),
                  c.expectEnd)
            << c.name;
        if (c.expectEnd) {
            // The file must stand on 0xEE, the first byte after the stream, even if the inflater
            // read ahead, so that whatever follows can be read from there.
            EXPECT_EQ(f->tell(), static_cast<int32_t>(packed.size())) << c.name;
            // Just the 8 plain bytes are compared; with the 64-byte buffer the rest is not looked
            // at.
            EXPECT_EQ(std::memcmp(out.data(), plain.data(), plain.size()), 0) << c.name;
            EXPECT_EQ(host.lines, "") << c.name;
        } else {
            // The text searched for ends before the return code, because a damaged header and a
            // full buffer end with different codes.
            EXPECT_NE(host.lines.find("error: inflate_wrapper() inflate() returned"),
                      std::string::npos)
                << c.name << host.lines;
        }
    }
    // A file that runs dry mid-stream ends the loop.
    std::unique_ptr<SwfFile> cut(makeMemoryFile(packed.data(), 4));
    std::vector<uint8_t> out(8);
    EXPECT_FALSE(inflate_wrapper(cut.get(), out.data(), 8));
    EXPECT_NE(host.lines.find("ran out of data"), std::string::npos);
    // The host is a local variable, so the global pointer to it must be dropped before the test
    // returns.
    setHostInterface(nullptr);
}

}  // namespace
}  // namespace swf
