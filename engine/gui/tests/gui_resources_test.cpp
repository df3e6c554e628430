// Sprite banks (frame choice, slots, centring) and the environment's caches
// of sprite banks and bitmap fonts: sorted by name, loaded once, the
// built-in font the first in name order, missing files logged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "capturing_logger.h"
#include "font_image_writer.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/gui/gui_sprite_bank.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/io/xml_reader.h"
#include "vertix/io/write_file.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture.h"

namespace vertix {
namespace {

using Rect = core::rect<int32_t>;

struct FrameCase {
    uint32_t start;
    uint32_t now;
    bool loop;
    uint32_t frame;
};

TEST(GUISpriteBank, FramesFollowTheClockUnsignedAndDestinationsCentre) {
    Ref<CGUISpriteBank> bank(new CGUISpriteBank(static_cast<CGUIEnvironment*>(nullptr)));
    Ref<video::IVideoDriver> driver(new video::CNullDriver(nullptr, 64, 64));
    video::STextureDescription description;
    description.pixelFormat = video::EPF_R8G8B8A8;
    description.width = 16;
    description.height = 16;
    Ref<video::ITexture> texture = driver->createTexture("sprite", description);
    ASSERT_TRUE(texture);
    bank->addTexture(texture.get());
    bank->getRectangles() = {{0, 0, 15, 9}, {1, 1, 4, 4}, {2, 2, 6, 6}};
    SGUISprite sprite;
    sprite.frames = {{0, 0}, {0, 1}, {0, 2}};
    sprite.frameTime = 100;
    bank->getSprites().push_back(sprite);

    const FrameCase cases[] = {
        {1000, 1250, false, 2},
        {1000, 1350, true, 0},
        {1000, 1350, false, 2},
        {1000, 1000, true, 0},
        {1000, 1099, true, 0},
        {1000, 1100, false, 1},
        // Before the start: (2^32 - 100) / 100 = 42949671, modulo 3 is 0.
        {1000, 900, true, 42949671u % 3},
        {1000, 900, false, 2},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.now << " " << c.loop);
        CGUISpriteBank::SResolved resolved;
        ASSERT_TRUE(bank->resolveSprite(0, {0, 0}, c.start, c.now, c.loop, false, resolved));
        EXPECT_EQ(resolved.frame, c.frame);
    }
    // A centred 15 x 9 rectangle at (100, 100) lands at (93, 96).
    CGUISpriteBank::SResolved resolved;
    ASSERT_TRUE(bank->resolveSprite(0, {100, 100}, 0, 0, false, true, resolved));
    EXPECT_EQ(resolved.destination, core::vector2d<int32_t>(93, 96));
    EXPECT_EQ(resolved.source, core::rect<int32_t>(0, 0, 15, 9));

    // Not animated: always frame 0. Unknown sprites, empty slots and missing
    // rectangles draw nothing.
    bank->getSprites()[0].frameTime = 0;
    ASSERT_TRUE(bank->resolveSprite(0, {0, 0}, 0, 99999, false, false, resolved));
    EXPECT_EQ(resolved.frame, 0u);
    EXPECT_FALSE(bank->resolveSprite(1, {0, 0}, 0, 0, false, false, resolved));
    bank->getSprites().push_back({{{3, 0}}, 0});
    EXPECT_FALSE(bank->resolveSprite(1, {0, 0}, 0, 0, false, false, resolved));
    bank->getSprites().push_back({{{0, 3}}, 0});
    EXPECT_FALSE(bank->resolveSprite(2, {0, 0}, 0, 0, false, false, resolved));
    bank->getSprites().push_back({});
    EXPECT_FALSE(bank->resolveSprite(3, {0, 0}, 0, 0, false, false, resolved));

    // Slots grow with empty entries; one past the end is empty.
    bank->setTexture(3, texture.get());
    EXPECT_EQ(bank->getTextureCount(), 4u);
    EXPECT_EQ(bank->getTexture(1), nullptr);
    EXPECT_EQ(bank->getTexture(2), nullptr);
    EXPECT_EQ(bank->getTexture(3), texture);
    EXPECT_EQ(bank->getTexture(4), nullptr);
    EXPECT_TRUE(bank->resolveSprite(1, {0, 0}, 0, 0, false, false, resolved));
    bank->setTexture(3, nullptr);
    EXPECT_EQ(bank->getTexture(3), nullptr);
    EXPECT_FALSE(bank->resolveSprite(1, {0, 0}, 0, 0, false, false, resolved));
}

class GUIResourcesTest : public testing::Test {
protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("gui_resources_" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        fileSystem_ = Ref<io::CFileSystem>(new io::CFileSystem(nullptr));
        ASSERT_TRUE(fileSystem_->addFolderArchive(directory_.string().c_str(), false, false));
        driver_ = Ref<video::IVideoDriver>(new video::CNullDriver(nullptr, 64, 64));
        env_ = Ref<CGUIEnvironment>(new CGUIEnvironment(fileSystem_.get(), driver_.get(), nullptr));
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string writeFont(const char* name) {
        const std::string path = (directory_ / name).string();
        test::SFontImageSpec spec;
        spec.last = 'C';
        Ref<video::CImage> image = test::writeFontImage(spec);
        Ref<io::IWriteFile> file = io::createWriteFile(path.c_str(), false, false);
        EXPECT_TRUE(file && video::writeImageToFile(file.get(), image.get(), 0));
        return name;
    }

    std::filesystem::path directory_;
    Ref<io::CFileSystem> fileSystem_;
    Ref<video::IVideoDriver> driver_;
    Ref<CGUIEnvironment> env_;
};

TEST_F(GUIResourcesTest, SpriteBanksAreCachedByNameAndNeverLoaded) {
    test::ScopedCapture capture;
    Ref<IGUISpriteBank> bank = env_->addEmptySpriteBank("icons");
    ASSERT_TRUE(bank);
    EXPECT_EQ(env_->addEmptySpriteBank("icons"), nullptr);
    EXPECT_EQ(env_->getSpriteBank("icons"), bank);
    EXPECT_EQ(capture->all(), "");
    EXPECT_EQ(env_->getSpriteBank("missing.bank"), nullptr);
    EXPECT_EQ(capture->linesAt(ELL_ERROR),
              std::vector<std::string>{
                  "Could not load sprite bank because the file does not exist missing.bank"});
    env_->removeSpriteBank("icons");
    EXPECT_EQ(env_->getSpriteBank("icons"), nullptr);
    EXPECT_EQ(bank->getReferenceCount(), 1);
}

TEST_F(GUIResourcesTest, TheBuiltInFontHasAllCellsAndIsTheSkinsDefault) {
    Ref<CGUIFont> builtIn = env_->getBuiltInFont();
    ASSERT_TRUE(builtIn);
    EXPECT_STREQ(builtIn->getFilename(), "#DefaultFont");
    // 16 x 16 cells of 8 pixels, read through the engine's BMP reader.
    ASSERT_EQ(builtIn->getAreas().size(), 256u);
    EXPECT_EQ(builtIn->getRectangles()[0], Rect(0, 0, 7, 7));
    EXPECT_EQ(builtIn->getRectangles()[255], Rect(120, 120, 127, 127));
    EXPECT_EQ(builtIn->getMaxHeight(), 7);
    EXPECT_EQ(builtIn->getAreaIndex(L' '), 0);
    EXPECT_EQ(builtIn->getDimension(L"Abc").width, 21);
    EXPECT_EQ(env_->getSkin()->getFont(EGDF_DEFAULT), builtIn);
    EXPECT_EQ(env_->getFont("#DefaultFont"), builtIn);
}

TEST_F(GUIResourcesTest, BitmapFontsKeepTheirGlyphsInTheBankOfTheirName) {
    test::ScopedCapture capture;
    Ref<CGUIFont> builtIn = env_->getBuiltInFont();
    ASSERT_TRUE(builtIn);
    Ref<IGUISpriteBank> bank = env_->getSpriteBank("#DefaultFont");
    ASSERT_TRUE(bank);
    EXPECT_EQ(builtIn->getSpriteBank(), bank);
    EXPECT_EQ(bank->getSprites().size(), 256u);
    EXPECT_EQ(bank->getTextureCount(), 1u);
    // The skin draws its icons from it: "windowResize" is cell 242.
    EXPECT_EQ(env_->getSkin()->getSpriteBank(), bank);
    CGUISpriteBank::SResolved resolved;
    ASSERT_TRUE(static_cast<CGUISpriteBank*>(bank.get())
                    ->resolveSprite(env_->getSkin()->getIcon(EGDI_WINDOW_RESIZE), {100, 100}, 0, 0,
                                    true, true, resolved));
    EXPECT_EQ(resolved.source, Rect(16, 120, 23, 127));
    EXPECT_EQ(resolved.destination, core::vector2d<int32_t>(97, 97));

    // Two fonts of one name share a bank; the font's end takes the bank's
    // entry with it.
    Ref<CGUIFont> a(new CGUIFont(env_.get(), "shared.png"));
    Ref<CGUIFont> b(new CGUIFont(env_.get(), "shared.png"));
    EXPECT_EQ(a->getSpriteBank(), b->getSpriteBank());
    EXPECT_EQ(env_->getSpriteBank("shared.png"), a->getSpriteBank());
    a.reset();
    EXPECT_EQ(env_->getSpriteBank("shared.png"), nullptr);
    EXPECT_NE(b->getSpriteBank(), nullptr);
}

// A widget keeps its font while the fonts are reloaded (a language change):
// the font loaded again under that name shares the bank, which already holds
// the first one's rectangles. An image with more lower-right markers than
// upper-left ones ends the scan at the cells it opened itself, and the
// first font keeps its glyphs.
TEST_F(GUIResourcesTest, AFontReloadedIntoItsSharedBankClosesOnlyItsOwnCells) {
    test::ScopedCapture capture;
    const std::string name = writeFont("ui_font.png");
    Ref<CGUIFont> kept = env_->getFont(name.c_str());
    ASSERT_TRUE(kept) << capture->all();
    const std::vector<Rect> rectangles = kept->getRectangles();
    const size_t areas = kept->getAreas().size();
    env_->removeFont(name.c_str());
    const std::string path = VERTIX_GUI_TEST_DATA "/hostile/font_more_lower_right.bmp";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    Ref<io::IReadFile> damaged = io::createMemoryReadFile(
        bytes.data(), static_cast<int64_t>(bytes.size()), name.c_str(), false);
    capture->clear();
    Ref<CGUIFont> again = env_->getFont(damaged.get());
    EXPECT_FALSE(again);
    EXPECT_EQ(capture->count("Either no upper or lower corner pixels"), 1) << capture->all();
    EXPECT_EQ(capture->count("be corrupted. " + name), 1) << capture->all();  // names the file
    EXPECT_EQ(kept->getAreas().size(), areas);
    ASSERT_GE(kept->getRectangles().size(), rectangles.size());
    for (size_t i = 0; i < rectangles.size(); ++i) {
        EXPECT_EQ(kept->getRectangles()[i], rectangles[i]) << i;
    }
    EXPECT_GT(kept->getDimension(L"ABC").width, 0);
}

// A font image whose bitmap has no width and 1,543,503,880 rows (found by
// fuzzing: its rows take no bytes of the 146-byte file, and each was walked)
// is refused at its header, naming the file.
TEST_F(GUIResourcesTest, AFontImageWithoutPixelsIsRefusedAtItsHeader) {
    Ref<io::IReadFile> file = io::createReadFile(VERTIX_GUI_TEST_DATA "/hostile/font_no_width.bmp");
    ASSERT_TRUE(file);
    test::ScopedCapture capture;
    EXPECT_FALSE(env_->getFont(file.get()));
    EXPECT_EQ(capture->count("font_no_width.bmp: corrupt BMP header"), 1) << capture->all();
}

// A font picture is sized from its header against the device before it is
// decoded, as every picture the texture manager reads: one wider than the
// driver's largest texture is refused by the file's name, and loads once the
// driver takes it.
TEST_F(GUIResourcesTest, AFontPicturePastTheDeviceIsRefusedBeforeDecoding) {
    const std::string name = writeFont("wide_font.png");
    driver_->setMaxTextureSize(core::dimension2d<uint32_t>(8, 8));
    test::ScopedCapture capture;
    EXPECT_FALSE(env_->getFont(name.c_str()));
    EXPECT_EQ(capture->count("wide_font.png: image of "), 1) << capture->all();
    EXPECT_EQ(capture->count("is larger than this device's largest texture, 8x8; not loaded"), 1)
        << capture->all();
    EXPECT_EQ(capture->count("corner pixels"), 0) << capture->all();
    driver_->setMaxTextureSize(core::dimension2d<uint32_t>(4096, 4096));
    EXPECT_TRUE(env_->getFont(name.c_str())) << capture->all();
}

// Glyph rectangles from a description are drawn from their texture (here
// 32 x 32 in slot 0): one reaching past it is cut to the texture when read,
// with a log line, and a pen pushed to the end of int32 by an underhang
// still draws.
TEST_F(GUIResourcesTest, GlyphRectanglesAreHeldToTheirTexture) {
    Ref<CGUIFont> font(new CGUIFont(env_.get(), "font_huge_glyph.xml"));
    video::STextureDescription d;
    d.pixelFormat = video::EPF_R8G8B8A8;
    d.width = 32;
    d.height = 32;
    Ref<video::ITexture> texture = driver_->createTexture("glyphs", d);
    ASSERT_TRUE(texture);
    font->getSpriteBank()->setTexture(0, texture.get());
    Ref<io::IReadFile> file = io::createReadFile(VERTIX_GUI_TEST_DATA "/hostile/font_huge_glyph.xml");
    ASSERT_TRUE(file);
    Ref<io::CXMLReader> reader = io::createXMLReader(file.get());
    test::ScopedCapture capture;
    ASSERT_TRUE(font->load(reader.get(), ""));
    EXPECT_EQ(capture->count("Font glyph rectangles outside their texture were cut to it"), 1)
        << capture->all();
    ASSERT_EQ(font->getRectangles().size(), 3u);
    EXPECT_EQ(font->getRectangles()[0], Rect(0, 0, 32, 17));
    EXPECT_EQ(font->getAreas()[0].width, 32);
    EXPECT_EQ(font->getRectangles()[1], Rect(4, 2, 9, 12));
    EXPECT_EQ(font->getAreas()[1].width, 5);
    font->draw(L"XYZZX", {0, 0, 64, 64}, video::SColor(0xFFFFFFFF), false, false, nullptr);
    EXPECT_EQ(font->getDimension(L"XY").width, 37);
}

TEST_F(GUIResourcesTest, FontsLoadOnceAndTheFirstByNameIsTheBuiltInFont) {
    test::ScopedCapture capture;
    const std::string zeta = writeFont("zeta.png");
    const std::string early = writeFont("!early.png");
    Ref<CGUIFont> builtIn = env_->getBuiltInFont();
    Ref<CGUIFont> first = env_->getFont(zeta.c_str());
    ASSERT_TRUE(first) << capture->all();
    EXPECT_EQ(first->getAreas().size(), size_t('C' - 32 + 1));
    EXPECT_EQ(env_->getFont(zeta.c_str()), first);
    EXPECT_EQ(env_->getBuiltInFont(), builtIn);
    // A name that sorts before "#DefaultFont" takes the built-in place.
    Ref<CGUIFont> second = env_->getFont(early.c_str());
    ASSERT_TRUE(second);
    EXPECT_EQ(env_->getBuiltInFont(), second);
    env_->removeFont(early.c_str());
    EXPECT_EQ(env_->getBuiltInFont(), builtIn);

    const std::string missing = "missing.png";
    EXPECT_EQ(env_->getFont(missing.c_str()), nullptr);
    // (The null driver refuses the band's non-square texture; the glyph data stays.)
    ASSERT_FALSE(capture->linesAt(ELL_ERROR).empty());
    EXPECT_EQ(capture->linesAt(ELL_ERROR).back(),
              "Could not load font because the file does not exist " + missing);
    // A file that is no image loads nothing and caches nothing.
    const std::string text = "text.png";
    {
        Ref<io::IWriteFile> file =
            io::createWriteFile((directory_ / text).string().c_str(), false, false);
        ASSERT_TRUE(file);
        file->write("not a picture", 13);
    }
    EXPECT_EQ(env_->getFont(text.c_str()), nullptr);
    EXPECT_EQ(env_->getBuiltInFont(), builtIn);
}

TEST(GUINamedCache, SortsByUnsignedBytesWithPrefixesFirst) {
    CGUIEnvironment::CNamedCache<IGUISpriteBank> cache;
    const char* names[] = {"b", "\xc3\xa9", "ab", "a", "B"};
    for (const char* name : names) {
        cache.insert(name, new CGUISpriteBank(static_cast<CGUIEnvironment*>(nullptr)));
    }
    ASSERT_EQ(cache.size(), 5u);
    const char* sorted[] = {"B", "a", "ab", "b", "\xc3\xa9"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cache.nameAt(i), sorted[i]);
    }
    EXPECT_NE(cache.find("\xc3\xa9"), nullptr);
    EXPECT_EQ(cache.find("c"), nullptr);
    cache.remove("ab");
    EXPECT_EQ(cache.find("ab"), nullptr);
    EXPECT_EQ(cache.size(), 4u);
}

}  // namespace
}  // namespace vertix
