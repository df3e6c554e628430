// The player's lifetime seams: a failed load leaves a player every call is
// harmless on, unloading twice, the clips found by filter, and bitmaps
// replaced in every loaded movie.
#include <gtest/gtest.h>

#include "player_fixture.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_definition.h"
#include "ui/render/bitmap_info.h"
#include "ui/script/character_handle.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/player_context.h"

namespace swf::test {
namespace {

using PlayerLifetime = PlayerFixture;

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

}  // namespace
}  // namespace swf::test
