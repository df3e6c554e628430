// The loaders that share a movie's assets and stream its sound: exports by
// kind, imports through the import host (working-directory retry, count 0,
// a movie importing itself), FileAttributes flags, symbol classes and the
// sound-stream tags with and without a sound handler.
#include "ui/movie/asset_loaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kqtools/swf_writer.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"

namespace swf {
namespace asset_loaders_test {

using kqtools::Bytes;

// Records every sound call; stream ids start at 7.
struct RecordingSoundHandler final : SoundHandler {
    int32_t load(HostFile&, const char*) override { return -1; }
    int32_t createSound(uint8_t, uint32_t, const uint8_t*, int32_t) override { return -1; }
    void play(int32_t, int32_t) override {}
    void stop(int32_t) override {}
    void setVolume(int32_t, int32_t) override {}
    void deleteSound(int32_t) override {}
    int32_t position(int32_t) override { return 0; }
    // Each call becomes one string with its arguments, so a test can compare a whole sequence of
    // calls at once, as in "stream 2 44100 stereo 576".
    int32_t createStreamingSound(uint8_t format, int32_t rateHz, bool stereo,
                                 uint32_t sampleCount) override {
        calls.push_back("stream " + std::to_string(format) + " " + std::to_string(rateHz) + " " +
                        (stereo ? "stereo " : "mono ") + std::to_string(sampleCount));
        return 7;
    }
    void appendStreamData(int32_t id, const uint8_t* data, int32_t size) override {
        calls.push_back("data " + std::to_string(id) + " " +
                        std::string(reinterpret_cast<const char*>(data), size));
    }
    std::vector<std::string> calls;
};

struct Host final : HostInterface {
    // The level is ignored, so comparing lines with an empty string proves that nothing at all was
    // logged.
    void log(int32_t, const char* text) override { lines += text; }
    SoundHandler* soundHandler() override { return sound; }
    std::string lines;
    SoundHandler* sound = nullptr;
};

// Stand-ins for the loaders of other libraries: a font (until fonts are
// read) and a character, each given by its id.
struct StandInFont final : RefCounted {};
struct StandInCharacter final : CharacterDefinition {
    int32_t definitionKind() const override { return kShape; }
};
void loadStandInFont(SwfStream& stream, int32_t, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    RefPtr<StandInFont> font(new StandInFont());
    definition->asSpriteDefinition()->asMovieDefImpl()->addFont(id, font.get());
}
void loadStandInCharacter(SwfStream& stream, int32_t, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    // The local reference is gone when the loader returns; the character lives on through the one
    // addCharacter() stores in the movie's dictionary.
    RefPtr<StandInCharacter> character(new StandInCharacter());
    definition->asSpriteDefinition()->addCharacter(id, character.get());
}
constexpr int kFontCode = 10;
constexpr int kCharacterCode = 2;

Bytes tag(int code, const Bytes& body = {}) {
    Bytes out;
    kqtools::writeTag(out, code, body, false, -1);
    return out;
}
// Little-endian, as SWF stores its integers: 576 (0x0240) becomes 40 02.
Bytes u16(int v) {
    return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
Bytes text(const char* s) {
    // The + 1 takes in the closing zero, which ends a string in a SWF tag.
    return Bytes(s, s + std::strlen(s) + 1);
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes movieOf(const Bytes& tags) {
    kqtools::SwfMovieHeader header;
    header.frameCount = 1;
    header.version = 8;
    // ShowFrame (1) and End (0) close the movie, so the tags under test all belong to its single
    // frame.
    return kqtools::writeMovie(header, tags + tag(1) + tag(0));
}

// The movies an import may reach, by the URL it asks for.
std::vector<std::pair<std::string, MovieDefImpl*>> gServed;
std::vector<std::string> gAsked;
std::string gWorkDir;
// gServed holds plain pointers and the match is exact, so a test must keep its RefPtr to the
// library while an importing movie loads.
MovieDefImpl* serveMovie(PlayerContext*, const char* url) {
    gAsked.push_back(url);
    for (auto& [name, movie] : gServed) {
        if (name == url) {
            return movie;
        }
    }
    return nullptr;
}
SwfString workDir(PlayerContext*) {
    return SwfString(gWorkDir.c_str());
}

class AssetLoaders : public ::testing::Test {
protected:
    void SetUp() override {
        setHostInterface(&host);
        clearTagLoaders();
        registerTagLoaders();
        registerTagLoader(kFontCode, loadStandInFont);
        registerTagLoader(kCharacterCode, loadStandInCharacter);
        MovieImportHost imports;
        imports.open = serveMovie;
        imports.workDir = workDir;
        setMovieImportHost(imports);
        gServed.clear();
        gAsked.clear();
        gWorkDir.clear();
    }
    void TearDown() override {
        setMovieImportHost(MovieImportHost());
        clearTagLoaders();
        // host is a member of this fixture and dies with it, so it must not stay registered.
        setHostInterface(nullptr);
    }
    // Makes a fresh movie each time, while host.lines goes on collecting over all the loads of a
    // test.
    RefPtr<MovieDefImpl> load(const Bytes& tags, const char* url = "t.swf") {
        const Bytes bytes = movieOf(tags);
        RefPtr<MovieDefImpl> definition(new MovieDefImpl(nullptr, nullptr, false, false, url));
        definition->read(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
        return definition;
    }
    static MovieDefImpl::ExportKind kindOf(MovieDefImpl* movie, const char* name) {
        // Starts at a kind that no test here expects, so a failed lookup cannot pass for a right
        // answer.
        MovieDefImpl::ExportKind kind = MovieDefImpl::kExportSound;
        EXPECT_TRUE(movie->exportKind(name, &kind)) << name;
        return kind;
    }

    Host host;
};

TEST_F(AssetLoaders, ExportsTakeTheFirstKindThatKnowsTheIdAndReportUnknownIds) {
    // Id 3 is both a font and a character: the font wins.
    RefPtr<MovieDefImpl> movie = load(
        tag(kFontCode, u16(3)) + tag(kCharacterCode, u16(3)) + tag(kCharacterCode, u16(4)) +
        tag(56, u16(3) + u16(3) + text("both") + u16(9) + text("none") + u16(4) + text("shape")));
    EXPECT_EQ(kindOf(movie.get(), "both"), MovieDefImpl::kExportFont);
    EXPECT_EQ(movie->getExportedResource("both"), nullptr) << "a font is no character export";
    // Export names are found whatever their case: the tag says "shape".
    EXPECT_EQ(kindOf(movie.get(), "SHAPE"), MovieDefImpl::kExportCharacter);
    EXPECT_EQ(movie->getExportedResource("shape"), movie->getDefinition(4));
    EXPECT_FALSE(movie->exportKind("none", nullptr));
    EXPECT_EQ(host.lines, "export error: don't know how to export resource 'none'\n");
    // Id 9 was never defined, so of the three exports listed two remain, with the first listed
    // still first.
    ASSERT_EQ(movie->exportNames().size(), 2);
    EXPECT_STREQ(movie->exportNames()[0].c_str(), "both");
    EXPECT_EQ(movie->exportId("shape"), 4);
}

TEST_F(AssetLoaders, ImportsRetryInTheWorkingDirectoryAndCountZeroTakesEveryExport) {
    // The library lists its exports in the opposite order to their ids, so a mix-up of id and
    // position would show.
    RefPtr<MovieDefImpl> library =
        load(tag(kCharacterCode, u16(1)) + tag(kCharacterCode, u16(2)) +
             tag(56, u16(2) + u16(2) + text("second") + u16(1) + text("first")));
    // Served only under the longer name, so the first request fails and the second, made by
    // putting gWorkDir directly before the URL, succeeds.
    gServed.emplace_back("data/lib.swf", library.get());
    gWorkDir = "data/";
    // ImportAssets2 carries two bytes more before its count.
    RefPtr<MovieDefImpl> all = load(tag(71, text("lib.swf") + Bytes{1, 0} + u16(0)));
    EXPECT_EQ(gAsked, (std::vector<std::string>{"lib.swf", "data/lib.swf"}));
    int32_t id = 0;
    EXPECT_EQ(all->getImport("first", &id), library->getDefinition(1));
    // With count 0 the imports keep the library's own ids.
    EXPECT_EQ(id, 1);
    EXPECT_EQ(all->getImport("second", &id), library->getDefinition(2));
    EXPECT_EQ(id, 2);
    // A first miss that the retry makes good is not reported.
    EXPECT_EQ(host.lines, "");

    // A listed import takes its own id for the name.
    RefPtr<MovieDefImpl> one = load(tag(57, text("lib.swf") + u16(1) + u16(40) + text("first")));
    // The definition is still the library's character 1; only the id under which this movie knows
    // it is 40.
    EXPECT_EQ(one->getImport("first", &id), library->getDefinition(1));
    EXPECT_EQ(id, 40);
    EXPECT_EQ(one->getImport("second", nullptr), nullptr);
}

TEST_F(AssetLoaders, FailedImportsReadNoEntry) {
    const struct {
        const char* workDir;
        std::vector<std::string> asked;
    } cases[] = {
        {"", {"lib.swf"}},
        {"data/", {"lib.swf", "data/lib.swf"}},
    };
    // An empty working directory means a single request, since the prefix would only give the same
    // URL again.
    for (const auto& c : cases) {
        gWorkDir = c.workDir;
        gAsked.clear();
        host.lines.clear();
        RefPtr<MovieDefImpl> movie =
            load(tag(57, text("lib.swf") + u16(1) + u16(1) + text("first")));
        EXPECT_EQ(gAsked, c.asked) << c.workDir;
        // One message, with the URL as the tag gives it, even after two requests.
        EXPECT_EQ(host.lines, "can't import movie from url lib.swf\n");
        EXPECT_EQ(movie->getImport("first", nullptr), nullptr);
    }
}

TEST_F(AssetLoaders, AMovieThatImportsItselfIsRefused) {
    // The import host answers with the very movie being read, as a library
    // that cached it early would.
    RefPtr<MovieDefImpl> self(new MovieDefImpl(nullptr, nullptr, false, false, "self.swf"));
    gServed.emplace_back("self.swf", self.get());
    const Bytes bytes = movieOf(tag(kCharacterCode, u16(1)) + tag(56, u16(1) + u16(1) + text("a")) +
                                tag(57, text("self.swf") + u16(0)));
    // load() cannot be used: the movie has to be in gServed before its own reading begins.
    self->read(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(host.lines, "can't import movie from url self.swf\n");
    // The export of "a" precedes the import, so an accepted self-import with count 0 would have
    // found it.
    EXPECT_EQ(self->getImport("a", nullptr), nullptr);
}

TEST_F(AssetLoaders, FileAttributesSetOnlyTheirTwoFlags) {
    const struct {
        uint8_t flags;
        uint8_t metadata;
        uint8_t as3;
    } cases[] = {{0x10, 1, 0}, {0x08, 0, 1}, {0x18, 1, 1}, {0xE7, 0, 0}};
    for (const auto& c : cases) {
        // Needs a new movie per case, as loadFileAttributes() sets usesActionScript3 but does not
        // clear it. 0xE7 has every bit except 0x10 and 0x08.
        RefPtr<MovieDefImpl> movie = load(tag(69, Bytes{c.flags, 0, 0, 0}));
        EXPECT_EQ(movie->hasMetadata, c.metadata) << int(c.flags);
        EXPECT_EQ(movie->usesActionScript3, c.as3) << int(c.flags);
    }
}

TEST_F(AssetLoaders, SymbolClassesAreRegisteredInAMovieAndDroppedInASprite) {
    RefPtr<MovieDefImpl> movie =
        load(tag(76, u16(2) + u16(0) + text("Main") + u16(5) + text("Button")));
    // Id 0 belongs to no character; SWF uses it for the class of the main timeline.
    ASSERT_NE(movie->symbolClass(0), nullptr);
    EXPECT_STREQ(movie->symbolClass(0)->c_str(), "Main");
    ASSERT_NE(movie->symbolClass(5), nullptr);
    EXPECT_STREQ(movie->symbolClass(5)->c_str(), "Button");
    // A list cut by its tag keeps the pairs before the cut.
    RefPtr<MovieDefImpl> cut = load(tag(76, u16(3) + u16(1) + text("A") + u16(2)));
    // The list promises three pairs but ends after the id of the second, so only (1, "A") is
    // complete.
    EXPECT_NE(cut->symbolClass(1), nullptr);
    EXPECT_NE(host.lines.find("SymbolClass at "), std::string::npos) << host.lines;
}

TEST_F(AssetLoaders, SoundStreamsReachTheHandlerAndFormatTwoSkipsItsSeekFields) {
    RecordingSoundHandler sound;
    host.sound = &sound;
    // Head: format 2 (MP3), rate 3 (44100), 16 bits, stereo, 576 samples,
    // latency; each block's data follows a sample count and a seek.
    const Bytes head = tag(18, Bytes{0, 0x2F} + u16(576) + u16(0));
    RefPtr<MovieDefImpl> movie =
        load(head + tag(19, u16(576) + u16(0) + Bytes{'a', 'b'}) + tag(19, u16(1) + u16(0)));
    // The byte 0x2F is 0010 11 1 1: format 2, rate 3, 16 bits, stereo. The second block has its
    // two leading fields and no data, so no call follows for it.
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"stream 2 44100 stereo 576", "data 7 ab"}));
    EXPECT_EQ(movie->streamSoundId, 7);
    EXPECT_EQ(movie->streamStartFrame, 0);

    // A block with no head before it reads nothing; ADPCM (format 1) has no
    // seek fields.
    sound.calls.clear();
    // 0x14 is 0001 01 0 0: format 1, rate 1 (11025), 8 bits, mono. The lone 'x' comes before any
    // head of this movie and so leaves no call, although the movie before it had opened a stream.
    load(tag(19, Bytes{'x'}) + tag(45, Bytes{0, 0x14} + u16(10)) + tag(19, Bytes{'y', 'z'}));
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"stream 1 11025 mono 10", "data 7 yz"}));

    // Without a sound handler nothing is made.
    host.sound = nullptr;
    RefPtr<MovieDefImpl> silent = load(head + tag(19, u16(1) + u16(0) + Bytes{'a'}));
    EXPECT_EQ(silent->streamSoundId, -1);
}

}  // namespace asset_loaders_test
}  // namespace swf
