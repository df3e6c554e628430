// The player's lifetime seams: a failed load leaves a player every call is
// harmless on, unloading twice, the clips found by filter, and bitmaps
// replaced in every loaded movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "kqtools/abc_writer.h"
#include "player_fixture.h"
#include "ui/classlib/class_library.h"
#include "ui/classlib/runtime.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_definition.h"
#include "ui/render/bitmap_info.h"
#include "ui/script/character_handle.h"
#include "ui/script/script_budget.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/glyph_provider.h"

namespace swf::test {
namespace {

using PlayerLifetime = PlayerFixture;

// An ActionScript 3 script initialiser that never ends is abandoned with a
// line naming the movie; the player's later advances go on without it.
TEST_F(PlayerLifetime, AnAs3ScriptThatNeverEndsIsAbandonedAndTheMoviePlaysOn) {
    kqtools::AbcBuilder abc;
    // getlocal0, pushscope, label, then a jump back to the label.
    const uint32_t init = abc.function({0xD0, 0x30, 0x09, 0x10, 0xFB, 0xFF, 0xFF, 0x47});
    abc.scripts.push_back(kqtools::AbcScript{init, {}});
    // The DoABC tag: its flags, an empty name, the block.
    std::string tag = "01 00 00 00 00";
    for (const uint8_t byte : abc.write()) {
        char digits[4];
        std::snprintf(digits, sizeof digits, " %02X", byte);
        tag += digits;
    }
    host.addFile("spin3.swf", compileMovie(R"(<movie rate="10" width="320" height="200">)"
                                           R"(<file_attributes flags="8"/><frame><raw code="82">)" +
                                           tag + "</raw></frame><frame/><frame/></movie>"));
    host.lines.clear();
    // AS3 movies run their blocks once the class library is installed.
    installAs3Movies();
    ASSERT_NE(player->load("spin3.swf"), nullptr);
    player->setViewport(0, 0, 320, 200, 0);
    player->setFlags(34);
    for (int frame = 0; frame < 4; ++frame) {
        player->advance(100, false);
    }
    const std::string line = "1:error: a script of 'spin3.swf' ran past " +
                             std::to_string(kScriptStepBudget) +
                             " steps: the rest of its run is abandoned\n";
    EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), line), 1)
        << ::testing::PrintToString(host.lines);
    EXPECT_NE(player->getRootClip(), nullptr);
}

TEST_F(PlayerLifetime, EveryCallAfterAFailedLoadIsHarmless) {
    EXPECT_EQ(player->load("missing.swf"), nullptr);
    EXPECT_FALSE(player->hasRoot());
    EXPECT_EQ(player->getRoot(), nullptr);
    EXPECT_EQ(player->getRootClip(), nullptr);
    EXPECT_EQ(player->getMovieWidth(), 0);
    EXPECT_EQ(player->getMovieHeight(), 0);
    EXPECT_FALSE(player->setViewport(0, 0, 320, 200, 0));
    player->setFlags(34);
    player->advance(100, false);
    player->display(0);
    EXPECT_TRUE(player->onInputEvent([] {
        kqf::TouchEvent e{};
        e.type = kqf::IET_TOUCHPAD_BEGAN;
        e.touchId = 1;
        return e;
    }()));
    EXPECT_EQ(player->findCharacter("btnA", nullptr), nullptr);
    CharacterHandle empty;
    EXPECT_EQ(player->refreshTextFields(empty), 1);
    SwfArray<CharacterHandle> found;
    EXPECT_EQ(player->findCharacters(found, empty, nullptr, 0), 0);
    player->replaceBitmap("picture", nullptr, nullptr);
    player->unload();
    player->unload();
    // The same player loads a good movie afterwards.
    ASSERT_NE(player->load("buttons.swf"), nullptr);
    EXPECT_TRUE(player->hasRoot());
    EXPECT_EQ(player->getMovieWidth(), 320);
    player->unload();
    EXPECT_FALSE(player->hasRoot());
    EXPECT_STREQ(player->path().c_str(), "");
}

TEST_F(PlayerLifetime, FindCharactersFiltersWholeSubtrees) {
    start(34);
    CharacterHandle root(player->getRootClip());
    SwfArray<CharacterHandle> found;
    EXPECT_EQ(player->findCharacters(found, root, "btn", 0), 3);
    EXPECT_EQ(player->findCharacters(found, root, "btnB", 0x40), 1);
    EXPECT_EQ(player->findCharacters(found, root, "tnB", 0x40), 0);
    EXPECT_EQ(player->findCharacters(found, root, "tnB", 0), 1);
    // Named sprites only: the three buttons (the root has no name).
    EXPECT_EQ(player->findCharacters(found, root, nullptr, 0x0C), 3);
    // An invisible clip hides its visible children.
    CharacterHandle a = player->findCharacterHandle("btnA", root);
    a.setVisible(false);
    EXPECT_EQ(player->findCharacters(found, root, nullptr, 0x01), 5);
    EXPECT_EQ(player->findCharacters(found, root, nullptr, 0), 7);
    // A disabled sprite goes with its subtree under bit 1.
    a.setVisible(true);
    a.setEnabled(0);
    EXPECT_EQ(player->findCharacters(found, root, nullptr, 0x02), 5);
}

// Two movies of one player export a bitmap of the same name: both take the
// new picture's size.
TEST_F(PlayerLifetime, ReplaceBitmapReachesEveryLoadedMovie) {
    const char kPictureMovie[] = R"(<movie rate="10" width="64" height="64">
  <bitmap id="1" tag="lossless2" width="2" height="2">FF0000FF FF0000FF FF0000FF FF0000FF</bitmap>
  <export><asset id="1" name="picture"/></export>
  <frame/>
</movie>)";
    host.addFile("a.swf", compileMovie(kPictureMovie));
    host.addFile("b.swf", compileMovie(kPictureMovie));
    ASSERT_NE(player->load("a.swf"), nullptr);
    PlayerContext* context = player->getRootClip()->context();
    ASSERT_NE(createMovieDefinition(context, "b.swf"), nullptr);
    const int32_t size[2] = {128, 96};
    player->replaceBitmap("picture", nullptr, size);
    int32_t movies = 0;
    context->getLibrary().forEach([&](const SwfString&, RefPtr<CharacterDefinition>& definition) {
        MovieDefImpl* movie = static_cast<SpriteDefinition*>(definition.get())->asMovieDefImpl();
        ASSERT_NE(movie, nullptr);
        BitmapDefinition* bitmap = movie->getBitmapDef(movie->exportId(SwfString("picture")));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->bitmapInfo()->width, 128);
        EXPECT_EQ(bitmap->bitmapInfo()->height, 96);
        ++movies;
    });
    EXPECT_EQ(movies, 2);
}

// The first cache is skipped when a side is negative; the further pairs
// follow in order.
TEST(SwfRuntimeStart, GlyphCachesFollowTheConfiguredSizes) {
    kqtools::TestHost host;
    const int32_t more[] = {256, 128, 64, 32};
    const struct {
        int32_t width, height, moreCount;
        std::vector<int32_t> widths;
    } cases[] = {
        {2048, 2048, 0, {2048}},
        {-1, 2048, 2, {256, 64}},
        {512, 512, 1, {512, 256}},
    };
    for (const auto& c : cases) {
        RuntimeConfig config;
        config.host = &host;
        config.glyphCacheWidth = c.width;
        config.glyphCacheHeight = c.height;
        config.moreGlyphCacheSizes = more;
        config.moreGlyphCacheCount = c.moreCount;
        initSwfRuntime(config);
        ASSERT_NE(glyphProvider(), nullptr);
        std::vector<int32_t> widths;
        for (int32_t i = 0; i < glyphProvider()->pageCount(); ++i) {
            widths.push_back(glyphProvider()->page(i)->width());
        }
        EXPECT_EQ(widths, c.widths);
        shutdownSwfRuntime();
        EXPECT_EQ(glyphProvider(), nullptr);
        EXPECT_EQ(hostInterface(), nullptr);
    }
}

// The text refresh empties every text field of every live movie.
TEST_F(PlayerLifetime, FlushTextCachesEmptiesEveryTextField) {
    const char kFieldMovie[] = R"(<movie rate="10" width="64" height="64">
  <edit_text id="1" bounds="0 0 60 20">hello</edit_text>
  <frame>
    <place depth="1" id="1" name="field"/>
  </frame>
</movie>)";
    host.addFile("field.swf", compileMovie(kFieldMovie));
    RefPtr<Player> second(new Player());
    ASSERT_NE(player->load("field.swf"), nullptr);
    ASSERT_NE(second->load("field.swf"), nullptr);
    CharacterHandle first(player->findCharacter("field", nullptr));
    CharacterHandle other(second->findCharacter("field", nullptr));
    EXPECT_STREQ(first.getText().c_str(), "hello");
    flushTextCaches();
    EXPECT_STREQ(first.getText().c_str(), "");
    EXPECT_STREQ(other.getText().c_str(), "");
}

}  // namespace
}  // namespace swf::test
