// Movies that broke the runtime (kept under tests/data) and the damage they
// stand for: headers and tags whose lengths lie, a listener that unloads the
// player from inside its frame script, and movies cut short.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kqtools/swf_writer.h"
#include "kqtools/test_host.h"
#include "swf_source.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/player/player.h"
#include "ui/script/do_action.h"
#include "ui/script/timeline.h"

namespace swf {
namespace {

std::vector<uint8_t> dataFile(const char* name) {
    const std::string path = std::string(UI_TIMELINE_DATA) + "/" + name;
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        std::fclose(file);
    }
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

// The same movie as "CWS": its header kept (the length it claims included),
// the body deflated by zlib.
std::vector<uint8_t> compressed(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out(plain.begin(), plain.begin() + 8);
    out[0] = 'C';
    uLongf size = compressBound(plain.size() - 8);
    std::vector<uint8_t> body(size);
    compress2(body.data(), &size, plain.data() + 8, plain.size() - 8, 9);
    out.insert(out.end(), body.begin(), body.begin() + static_cast<long>(size));
    return out;
}

struct SampleSizes final : SoundHandler {
    int32_t load(HostFile&, const char*) override { return -1; }
    int32_t createSound(uint8_t, uint32_t, const uint8_t*, int32_t size) override {
        sizes.push_back(size);
        return 1;
    }
    void play(int32_t, int32_t) override {}
    void stop(int32_t) override {}
    void setVolume(int32_t, int32_t) override {}
    void deleteSound(int32_t) override {}
    int32_t position(int32_t) override { return 0; }
    std::vector<int32_t> sizes;
};

struct SampleHost final : kqtools::TestHost {
    SoundHandler* soundHandler() override { return &sounds; }
    SampleSizes sounds;
};

struct DamagedMovies : ::testing::Test {
    DamagedMovies() { setHostInterface(&host); }
    ~DamagedMovies() override {
        player.reset();
        setHostInterface(nullptr);
    }
    bool logged(const std::string& line) const {
        return std::find(host.lines.begin(), host.lines.end(), line) != host.lines.end();
    }
    SampleHost host;
    RefPtr<Player> player{new Player()};
};

// A plain movie's data ends with its file whatever its header claims, so no
// tag can claim more; a compressed one's inflated size is unknown, and its
// readers take only the bytes that arrive (the sound and the action block
// below claim about 2 GB in a file of 50 and 38 bytes).
TEST_F(DamagedMovies, LengthsThatLieAreBoundByTheBytesThatArrive) {
    for (const char* name : {"h01_sound_lie.swf", "h02_doaction_lie.swf"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> plain = dataFile(name);
        MovieSource source;
        ASSERT_TRUE(source.openMemory(plain.data(), static_cast<int32_t>(plain.size())));
        EXPECT_EQ(source.header().fileLength, 0x7FFFFFFFu);
        EXPECT_EQ(source.stream().movieEnd(), static_cast<int32_t>(plain.size()));
    }

    const struct {
        const char* name;
        bool compress;
        const char* line;  // a line the load logs
    } cases[] = {
        {"h01_sound_lie.swf", false,
         "1:error: tag 14 at 21 claims 2147418112 bytes past the end of the movie; loading "
         "stops\n"},
        {"h01_sound_lie.swf", true,
         "1:error: DefineSound 1 claims 2147418105 bytes, the movie "
         "holds 16\n"},
        {"h02_doaction_lie.swf", false,
         "1:error: tag 12 at 21 claims 2147418112 bytes past the end of the movie; loading "
         "stops\n"},
        {"h02_doaction_lie.swf", true, "1:error: action buffer ends without END at 27\n"},
    };
    PlayerContext* context = player->createContext();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.compress ? " compressed" : " plain"));
        host.lines.clear();
        host.sounds.sizes.clear();
        const std::vector<uint8_t> bytes =
            c.compress ? compressed(dataFile(c.name)) : dataFile(c.name);
        MovieSource source;
        ASSERT_TRUE(source.openMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        RefPtr<TimelineDefinition> definition(new TimelineDefinition(context));
        EXPECT_FALSE(definition->load(source));
        EXPECT_TRUE(logged(c.line)) << ::testing::PrintToString(host.lines);
        EXPECT_TRUE(host.sounds.sizes.empty()) << "no sound is made of a cut sample";
        // An action block that arrived holds what arrived, in a buffer of its
        // size rather than of the tag's claim.
        for (ExecuteTag* tag : definition->getPlaylist(0)) {
            if (tag->isActionTag()) {
                EXPECT_LE(static_cast<DoActionTag*>(tag)->buffer.capacity(), 256);
            }
        }
    }
}

// An action block is held whole, and a compressed movie can claim one of
// gigabytes in a few kilobytes: the block ends at the bound a tag may hold,
// with a line, and the movie goes on loading.
TEST_F(DamagedMovies, AnActionBlockStopsAtTheBoundATagMayHold) {
    kqtools::Bytes records;
    const int64_t wanted = kMaxHeldTagBytes + (int64_t{1} << 20);
    while (static_cast<int64_t>(records.size()) < wanted) {
        records.push_back(0x96);  // Push, 65,535 bytes of zeros
        records.push_back(0xFF);
        records.push_back(0xFF);
        records.resize(records.size() + 0xFFFF, 0);
    }
    records.push_back(0);
    kqtools::Bytes tags;
    kqtools::writeTag(tags, 12, records);
    kqtools::writeTag(tags, 1, {});
    kqtools::writeTag(tags, 0, {});
    const std::vector<uint8_t> bytes =
        compressed(kqtools::writeMovie(kqtools::SwfMovieHeader(), tags));
    ASSERT_LT(bytes.size(), size_t{1} << 20);

    PlayerContext* context = player->createContext();
    MovieSource source;
    ASSERT_TRUE(source.openMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context));
    definition->load(source);
    const auto line = std::find_if(host.lines.begin(), host.lines.end(), [](const std::string& l) {
        return l.find("holds more than the 67108864 bytes a script may; it ends there") !=
               std::string::npos;
    });
    EXPECT_NE(line, host.lines.end()) << ::testing::PrintToString(host.lines);
    bool sawBlock = false;
    for (ExecuteTag* tag : definition->getPlaylist(0)) {
        if (tag->isActionTag()) {
            sawBlock = true;
            EXPECT_LE(static_cast<DoActionTag*>(tag)->buffer.capacity(), kMaxHeldTagBytes);
        }
    }
    EXPECT_TRUE(sawBlock);
}

// A fuzzed movie whose script sets an array's length to 772,609 and traces
// it: the array's text of "undefined" pieces is built in one step, which
// took minutes while every few appended bytes copied the whole text again.
TEST_F(DamagedMovies, AHugeArrayConvertsToTextInOneStep) {
    host.addFile("big.swf", dataFile("fuzz_ui_movie_loaders-timeout.bin"));
    ASSERT_NE(player->load("big.swf"), nullptr);
    player->advance(100, false);
    const auto length = std::find(host.lines.begin(), host.lines.end(), "0:772609\n");
    ASSERT_NE(length, host.lines.end());
    const auto text = std::find_if(length, host.lines.end(), [](const std::string& l) {
        return l.compare(0, 20, "0:undefined,undefine") == 0;
    });
    EXPECT_NE(text, host.lines.end()) << "the array's text is traced";
    EXPECT_NE(std::find(text, host.lines.end(), "0:10,9,1\n"), host.lines.end())
        << "the script ran on to its sorts";
}

// Bitmaps of zeros deflate to almost nothing, so the file's size bounds
// nothing: the movies alive decode at most the pixel budget together (a
// setting, here 150 pixels), the bitmaps past it keep their size with a
// placeholder, and a movie's end gives its pixels back.
TEST_F(DamagedMovies, BitmapsPastTheMoviesPixelBudgetArePlaceholders) {
    const std::vector<uint8_t> zeros(8 * 8 * 4, 0);
    uLongf packedSize = compressBound(zeros.size());
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, zeros.data(), zeros.size(), 9);
    kqtools::Bytes tags;
    for (uint8_t id = 1; id <= 3; ++id) {
        kqtools::Bytes body = {id, 0, 5, 8, 0, 8, 0};  // 32-bit, 8 x 8
        body.insert(body.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
        kqtools::writeTag(tags, 36, body);
    }
    kqtools::writeTag(tags, 1, {});
    kqtools::writeTag(tags, 0, {});
    const kqtools::Bytes movie = kqtools::writeMovie(kqtools::SwfMovieHeader(), tags);

    setMoviePixelBudget(150);
    PlayerContext* context = player->createContext();
    const auto line = [](int id) {
        return "1:error: bitmap " + std::to_string(id) +
               " of 8x8 pixels would pass the budget of 150 decoded pixels the movies alive "
               "share; it shows a placeholder\n";
    };
    const int64_t before = liveMoviePixels();
    const auto load = [&](int decoded) {
        host.lines.clear();
        MovieSource source;
        EXPECT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
        RefPtr<TimelineDefinition> definition(new TimelineDefinition(context));
        EXPECT_TRUE(definition->load(source));
        for (int32_t id = 1; id <= 3; ++id) {
            BitmapDefinition* bitmap = definition->getBitmapDef(id);
            EXPECT_NE(bitmap, nullptr) << id;
            if (bitmap != nullptr) {
                EXPECT_EQ(bitmap->kind(), id * 64 <= decoded ? BitmapDefinition::kRgbaImage
                                                             : BitmapDefinition::kAlphaImage)
                    << id;
                EXPECT_EQ(bitmap->width(), 8);
            }
        }
        EXPECT_EQ(definition->decodedPixels(), decoded);
        EXPECT_EQ(liveMoviePixels(), before + decoded + (decoded == 0 ? 128 : 0));
        return definition;
    };
    {
        SCOPED_TRACE("first movie");
        RefPtr<TimelineDefinition> first = load(128);
        EXPECT_EQ(host.lines, std::vector<std::string>{line(3)});
        SCOPED_TRACE("second movie while the first lives: the budget is spent");
        RefPtr<TimelineDefinition> second = load(0);
        EXPECT_EQ(host.lines, (std::vector<std::string>{line(1), line(2), line(3)}));
    }
    EXPECT_EQ(liveMoviePixels(), before);
    {
        SCOPED_TRACE("a movie after both ended");
        RefPtr<TimelineDefinition> third = load(128);
        EXPECT_EQ(host.lines, std::vector<std::string>{line(3)});
    }
    EXPECT_EQ(liveMoviePixels(), before);
    setMoviePixelBudget(0);
    EXPECT_EQ(moviePixelBudget(), kDefaultMoviePixelBudget);
}

struct UnloadOnCommand final : PlayerListener {
    void onFSCommand(const char* command, const char*) override {
        commands.push_back(command);
        player->unload();
        rootDuringCommand = player->hasRoot();
    }
    Player* player = nullptr;
    std::vector<std::string> commands;
    bool rootDuringCommand = false;
};

// The movie's frame script sends "quit" and goes on making objects, a clip
// and a trace; the listener's unload waits for the advance to end, so the
// script finishes, and everything it made goes with the player's contexts
// (the leak checker sees nothing left).
TEST_F(DamagedMovies, UnloadFromTheCommandListenerWaitsForTheAdvance) {
    host.addFile("u01.swf", dataFile("u01_fscommand_unload.swf"));
    UnloadOnCommand listener;
    listener.player = player.get();
    player->setListener(&listener);
    ASSERT_NE(player->load("u01.swf"), nullptr);
    player->advance(100, false);
    EXPECT_EQ(listener.commands, std::vector<std::string>{"quit"});
    EXPECT_TRUE(listener.rootDuringCommand);
    EXPECT_TRUE(logged("0:after the command: 42\n")) << ::testing::PrintToString(host.lines);
    EXPECT_FALSE(player->hasRoot());
    EXPECT_EQ(player->getRootClip(), nullptr);
    player->advance(100, false);  // harmless without a movie
    player->unload();             // and twice
}

// A listener that switches screens, unload and then load in one command: the
// load cancels the unload that waited for the advance, so the next screen is
// still there when the advance ends. The listener also drops the player's
// last outside reference: the player holds itself until the advance is over.
struct SwitchScreensOnCommand final : PlayerListener {
    void onFSCommand(const char* command, const char*) override {
        commands.push_back(command);
        player->unload();
        loaded = player->load("next.swf") != nullptr;
        holder.reset();
    }
    Player* player = nullptr;
    RefPtr<Player> holder;
    std::vector<std::string> commands;
    bool loaded = false;
};

TEST_F(DamagedMovies, AMovieLoadedAfterAnUnloadInTheCommandListenerStays) {
    host.addFile("u01.swf", dataFile("u01_fscommand_unload.swf"));
    host.addFile("next.swf", dataFile("u01_fscommand_unload.swf"));
    SwitchScreensOnCommand listener;
    listener.player = player.get();
    player->setListener(&listener);
    ASSERT_NE(player->load("u01.swf"), nullptr);
    player->advance(100, false);
    EXPECT_EQ(listener.commands, std::vector<std::string>{"quit"});
    EXPECT_TRUE(listener.loaded);
    EXPECT_TRUE(player->hasRoot()) << "the screen loaded by the listener was unloaded";

    // The last reference dropped inside the listener: the advance ends on a
    // live player, which goes when it returns.
    RefPtr<Player> second(new Player());
    SwitchScreensOnCommand dropping;
    dropping.player = second.get();
    dropping.holder = second;
    second->setListener(&dropping);
    ASSERT_NE(second->load("u01.swf"), nullptr);
    Player* raw = second.get();
    second.reset();
    raw->advance(100, false);
    EXPECT_TRUE(dropping.loaded);
    player->setListener(nullptr);
}

// Native bitmaps (tag 200) count against the movie's pixel budget, their
// bytes at four a pixel and their declared pixels: n01 holds three of 10 x 10
// pixels whose files inflate to 40,000 bytes (10,100 pixels each) and one
// that declares 64 MiB. With a budget of 25,000 pixels two load, and the
// others show placeholders with a line each, before any buffer is made.
TEST_F(DamagedMovies, NativeBitmapsPastTheMoviesPixelBudgetArePlaceholders) {
    const std::vector<uint8_t> movie = dataFile("n01_native_budget.swf");
    ASSERT_FALSE(movie.empty());
    setMoviePixelBudget(25000);
    PlayerContext* context = player->createContext();
    host.lines.clear();
    MovieSource source;
    ASSERT_TRUE(source.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context));
    EXPECT_TRUE(definition->load(source));
    for (int32_t id = 1; id <= 4; ++id) {
        BitmapDefinition* bitmap = definition->getBitmapDef(id);
        ASSERT_NE(bitmap, nullptr) << id;
        EXPECT_EQ(bitmap->kind(),
                  id < 3 ? BitmapDefinition::kFileBytes : BitmapDefinition::kAlphaImage)
            << id;
        if (id < 3) {
            EXPECT_EQ(bitmap->fileBytes().size(), 40000);
        }
    }
    EXPECT_EQ(definition->decodedPixels(), 20200);
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{
                  "1:error: native bitmap 3 of 40000 bytes would pass the budget of 25000 "
                  "decoded pixels the movies alive share; it shows a placeholder\n",
                  "1:error: native bitmap 4 of 67108864 bytes would pass the budget of 25000 "
                  "decoded pixels the movies alive share; it shows a placeholder\n"}));
    // Under the default budget the declared 64 MiB is never allocated: the
    // file inflates to 40,000 bytes and is refused as cut short.
    setMoviePixelBudget(0);
    host.lines.clear();
    MovieSource again;
    ASSERT_TRUE(again.openMemory(movie.data(), static_cast<int32_t>(movie.size())));
    RefPtr<TimelineDefinition> whole(new TimelineDefinition(context));
    EXPECT_TRUE(whole->load(again));
    EXPECT_EQ(whole->getBitmapDef(3)->kind(), BitmapDefinition::kFileBytes);
    EXPECT_EQ(whole->getBitmapDef(4)->kind(), BitmapDefinition::kAlphaImage);
    EXPECT_EQ(host.lines,
              std::vector<std::string>{"1:error: native bitmap 4: its file does not inflate\n"});
}

// A movie cut before its first frame would show nothing while the game took
// it for loaded: it is refused with a line naming it. Cut after a frame, it
// keeps what was read and says so.
TEST_F(DamagedMovies, AMovieCutShortNamesItselfAndBeforeItsFirstFrameIsNoMovie) {
    kqtools::Bytes whole;
    std::string error;
    ASSERT_TRUE(kqtools::compileSwfSource(R"(<movie rate="10" width="320" height="200">
  <frame><action>Push "frame 1"
Trace
End</action></frame>
  <frame><action>Push "frame 2 is a longer text, so that the cut falls inside it"
Trace
End</action></frame>
</movie>)",
                                          ".", whole, error))
        << error;
    const std::vector<uint8_t> bytes(whole.begin(), whole.end());
    // The header (20 bytes), frame 1's DoAction (2 + 13) and ShowFrame (2).
    const size_t firstShowFrame = 20 + 2 + 13 + 2;
    const struct {
        const char* name;
        size_t size;
        bool loads;
        std::string line;
    } cases[] = {
        {"title.swf", 20, false,
         "1:error: movie 'title.swf' cannot be loaded: it is damaged or cut short after 20 of "
         "the " +
             std::to_string(bytes.size()) + " bytes its header gives, before its first frame\n"},
        {"inside.swf", 24, false,
         "1:error: movie 'inside.swf' cannot be loaded: it is damaged or cut short after 24 of "
         "the " +
             std::to_string(bytes.size()) + " bytes its header gives, before its first frame\n"},
        {"half.swf", bytes.size() - 8, true,
         "1:error: movie 'half.swf' is damaged or cut short after " +
             std::to_string(bytes.size() - 8) + " of the " + std::to_string(bytes.size()) +
             " bytes its header gives; 1 of its 2 frames are shown\n"},
    };
    ASSERT_GT(bytes.size() - 8, firstShowFrame);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.lines.clear();
        host.addFile(c.name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.size));
        RefPtr<Player> viewer(new Player());
        testing::internal::CaptureStderr();
        const bool loaded = viewer->load(c.name) != nullptr;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads);
        EXPECT_TRUE(logged(c.line)) << ::testing::PrintToString(host.lines);
    }
}

}  // namespace
}  // namespace swf
