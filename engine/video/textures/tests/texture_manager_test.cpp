/*
 * Checks the texture registry against a stub driver: lookup by name, reuse of ids, and how
 * reference counts decide when an entry leaves. A registered texture is held by its registry and
 * by the test's own pointers, and a flag set in its destructor shows when the last of them lets
 * go. Further tests cover the text form of texture references, the lookup table registry and the
 * cloning of lights. The last two cover size limits, first on plain descriptions and then on real
 * picture files that must be refused from their header.
 */
#include "vertix/video/texture_manager.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "../../../core/tests/capturing_logger.h"
#include "../../tests/stub_driver.h"
#include "vertix/io/read_file.h"
#include "vertix/video/image.h"
#include "vertix/video/light.h"
#include "vertix/video/lookup_table_manager.h"
#include "vertix/video/texture_reference_text.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

using TestDriver = test::CStubDriver;

// Reports its own destruction through the flag, which must therefore outlive the texture. Tests
// that make their own flag declare it before the pointers.
class TestTexture : public ITexture {
public:
    TestTexture(const char* name, bool* destroyed) : ITexture(name), destroyed_(destroyed) {}
    ~TestTexture() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

using TexturePtr = boost::intrusive_ptr<ITexture>;

class TextureManagerTest : public ::testing::Test {
protected:
    // After this the texture has two holders, the returned pointer and the registry. An empty file
    // name registers it without one.
    TexturePtr add(const char* name, const char* file, bool* destroyed) {
        TexturePtr texture(new TestTexture(name, destroyed));
        EXPECT_NE(manager->registerTexture(texture.get(), file), kInvalidTextureId);
        return texture;
    }

    Ref<TestDriver> driver{new TestDriver};
    // Borrowed from the driver, so it is declared after it and is valid only while the driver
    // lives.
    CTextureManager* manager = driver->getTextureManager();
    bool destroyedA = false;
    bool destroyedB = false;
};

TEST_F(TextureManagerTest, FindsRegisteredTexturesByName) {
    TexturePtr a = add("a", "tex/a.png", &destroyedA);
    TexturePtr b = add("b", "", &destroyedB);
    EXPECT_NE(a->getId(), b->getId());
    // The second argument is the name and decides when given, whatever the path says. With a null
    // name, as in the next line, the path itself is looked up as the name.
    EXPECT_EQ(manager->getTexture("ignored", "a"), a);
    EXPECT_EQ(manager->getTexture("b", nullptr), b);
    EXPECT_STREQ(manager->getRegisteredName(a->getId()), "tex/a.png");
    // Registered with an empty file name, which reads back as null, just as for an invalid id.
    EXPECT_EQ(manager->getRegisteredName(b->getId()), nullptr);
    EXPECT_EQ(manager->getRegisteredName(kInvalidTextureId), nullptr);
    EXPECT_EQ(manager->getTextureCount(), 2u);

    // Capturing starts only now, so the single line counted below must come from the failed
    // lookup.
    vertix::test::ScopedCapture capture;
    EXPECT_FALSE(manager->getTexture("missing.png", nullptr));
    ASSERT_EQ(capture->lines().size(), 1u);
    EXPECT_EQ(capture->lines()[0], "Could not find texture file missing.png");
    EXPECT_EQ(capture->levels()[0], ELL_ERROR);
}

TEST_F(TextureManagerTest, RefusesTakenNamesAndSecondRegistrations) {
    TexturePtr a = add("a", "a.png", &destroyedA);
    // Another object under a name already taken: the name is what clashes, not the file.
    TexturePtr twin(new TestTexture("a", &destroyedB));
    EXPECT_EQ(manager->registerTexture(twin.get(), "other.png"), kInvalidTextureId);
    EXPECT_EQ(twin->getId(), kInvalidTextureId);
    EXPECT_EQ(manager->registerTexture(a.get(), "a.png"), kInvalidTextureId);
    EXPECT_EQ(manager->registerTexture(nullptr, "x"), kInvalidTextureId);
    // A refused registration must not keep a reference, so the test's pointer is the only one and
    // the twin dies here.
    twin.reset();
    EXPECT_TRUE(destroyedB);
}

TEST_F(TextureManagerTest, ReplacingAnEntryReusesItsId) {
    TexturePtr a = add("a", "a.png", &destroyedA);
    const uint16_t id = a->getId();
    TexturePtr b(new TestTexture("b", &destroyedB));
    // The third argument names the entry to replace. The new texture takes over its id, so whoever
    // stored the number now reaches b.
    EXPECT_EQ(manager->registerTexture(b.get(), "b.png", a.get()), id);
    EXPECT_EQ(a->getId(), kInvalidTextureId);
    EXPECT_FALSE(manager->getTexture("a", "a"));
    EXPECT_EQ(manager->getTexture("b", "b"), b);
    EXPECT_STREQ(manager->getRegisteredName(id), "b.png");
    // The registry let go of a when it was replaced, so this is the last reference.
    a.reset();
    EXPECT_TRUE(destroyedA);
}

TEST_F(TextureManagerTest, LastOutsideHolderTakesTheTextureOutOfTheRegistry) {
    TexturePtr a = add("a", "a.png", &destroyedA);
    TexturePtr second = a;
    // Two pointers here and the registry's own.
    EXPECT_EQ(a->getReferenceCount(), 3);
    EXPECT_FALSE(manager->removeTextureIfUnreferenced(a.get()));
    // Leaves the count at two, one holder outside and the registry, so the entry stays.
    second.reset();
    EXPECT_FALSE(destroyedA);
    EXPECT_EQ(manager->getTextureCount(), 1u);
    // Now only the registry would be left holding it. That releases the entry, with no call to the
    // manager from the test.
    a.reset();
    EXPECT_TRUE(destroyedA);
    EXPECT_EQ(manager->getTextureCount(), 0u);

    // The freed id is used again.
    TexturePtr b = add("b", "b.png", &destroyedB);
    // The first texture had id 0; the second gets it again instead of 1.
    EXPECT_EQ(b->getId(), 0);
}

TEST(TextureManager, TexturesOutliveTheManagerThatDies) {
    bool destroyed = false;
    TexturePtr kept;
    {
        // The driver and the manager it owns die at the end of this block, while kept still holds
        // the texture.
        Ref<TestDriver> driver(new TestDriver);
        kept = TexturePtr(new TestTexture("k", &destroyed));
        driver->getTextureManager()->registerTexture(kept.get(), "k.png");
    }
    EXPECT_FALSE(destroyed);
    // The dying manager takes its id back and drops its reference, so the texture keeps no link to
    // a registry that is gone.
    EXPECT_EQ(kept->getId(), kInvalidTextureId);
    EXPECT_EQ(kept->getReferenceCount(), 1);
    kept.reset();
    EXPECT_TRUE(destroyed);
}

TEST(TextureManager, DriverUsesAGivenManager) {
    // Declared before the driver that uses it, so it is destroyed after it.
    CTextureManager shared(nullptr);
    Ref<TestDriver> driver(new TestDriver(&shared));
    EXPECT_EQ(driver->getTextureManager(), &shared);
    Ref<TestDriver> own(new TestDriver);
    EXPECT_NE(own->getTextureManager(), nullptr);
    EXPECT_EQ(own->getTextureManager()->getDriver(), own.get());
}

TEST_F(TextureManagerTest, ReferenceTextNamesFileAndTexture) {
    TexturePtr a = add("a", "tex/a.png", &destroyedA);
    TexturePtr memory = add("mem", "", &destroyedB);
    // The text is the file, a semicolon and the name; a texture without a file has <null> in the
    // first place. A null texture or driver gives an empty text.
    EXPECT_EQ(textureToText(a.get(), driver.get()), "tex/a.png;a");
    EXPECT_EQ(textureToText(memory.get(), driver.get()), "<null>;mem");
    EXPECT_EQ(textureToText(a.get(), nullptr), "");
    EXPECT_EQ(textureToText(nullptr, driver.get()), "");

    EXPECT_EQ(textureFromText("tex/a.png;a", driver.get()), a);
    // A text without a semicolon is looked up whole.
    EXPECT_EQ(textureFromText("mem", driver.get()), memory);
    EXPECT_FALSE(textureFromText("", driver.get()));
    EXPECT_FALSE(textureFromText("a", nullptr));
    vertix::test::ScopedCapture capture;
    // A text ending in ';' asks for the empty name under that path.
    EXPECT_FALSE(textureFromText("tex/a.png;", driver.get()));
    ASSERT_EQ(capture->lines().size(), 1u);
    // The message names the path, although it was the empty name that found nothing.
    EXPECT_EQ(capture->lines()[0], "Could not find texture file tex/a.png");

    // The same on the manager itself.
    EXPECT_EQ(textureToReferenceText(manager, a.get()), "tex/a.png;a");
    EXPECT_EQ(textureToReferenceText(nullptr, a.get()), "");
    EXPECT_EQ(textureFromReferenceText("tex/a.png;a", manager), a);
    EXPECT_EQ(textureFromReferenceText("mem", manager), memory);
    EXPECT_FALSE(textureFromReferenceText("", manager));
    EXPECT_FALSE(textureFromReferenceText("a", nullptr));
}

TEST(LookupTableManager, EntriesLeaveWhenOnlyTheRegistryHoldsThem) {
    CLookupTableManager tables(nullptr);
    bool destroyedA = false, destroyedB = false;
    TexturePtr a(new TestTexture("grading", &destroyedA));
    const uint16_t idA = tables.add("grading", a.get());
    // The new texture goes straight in without a pointer kept here, so the registry is its only
    // holder, while a is also held by the test.
    const uint16_t idB = tables.add("fog", new TestTexture("fog", &destroyedB));
    EXPECT_EQ(idA, 0);
    EXPECT_EQ(idB, 1);
    EXPECT_EQ(tables.find("grading"), a);
    EXPECT_EQ(tables.getId("fog"), idB);
    ASSERT_NE(tables.getProperties(idA), nullptr);
    EXPECT_EQ(tables.getProperties(7), nullptr);
    // A null name is refused, and 0xFFFF is the answer in place of an id.
    EXPECT_EQ(tables.add(nullptr, a.get()), 0xFFFF);

    // Held outside: only a forced removal takes it.
    EXPECT_FALSE(tables.remove(idA, false));
    // Returns how many entries went: fog alone, since grading is still held outside.
    EXPECT_EQ(tables.removeAll(false), 1);
    EXPECT_TRUE(destroyedB);
    EXPECT_EQ(tables.getCount(), 1u);
    // Force drops the entry but not the texture: the test's pointer is then the one reference
    // left.
    EXPECT_TRUE(tables.remove(idA, true));
    EXPECT_FALSE(destroyedA);
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(tables.getCount(), 0u);
}

TEST(Light, DefaultsAndBorrowedMatrices) {
    Ref<CLight> light = CLight::create();
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(light->type, ELT_POINT);
    EXPECT_STREQ(CLight::kTypeNames[light->type], "Point");
    EXPECT_EQ(light->outerCone, 45.0f);
    EXPECT_EQ(light->falloff, 2.0f);
    EXPECT_TRUE(light->castsShadows());
    EXPECT_EQ(light->ambient, SColorf(0, 0, 0, 1));
    // About 5.3e18, chosen against overflow: its square is a twelfth of the largest float. The
    // exact comparison works because both sides come from the same expression.
    EXPECT_EQ(light->radius, std::sqrt(std::numeric_limits<float>::max() / 12.0f));
    ASSERT_NE(light->getTransformation(), nullptr);
    EXPECT_TRUE(light->getTransformation()->isIdentity());
    EXPECT_FALSE(light->isBorrowed());

    core::CMatrix4<float>** slot = nullptr;
    core::CMatrix4<float> owned;
    owned[12] = 5.0f;
    // Changed from the defaults of 45 degrees and casting shadows, so the clone shows that it
    // copies the values and does not start afresh.
    light->outerCone = 30.0f;
    light->setCastShadows(false);
    // Given a slot, the clone has no matrix of its own and hands back the address of its matrix
    // pointer. Until the caller stores one there, the transformation is null; afterwards the clone
    // reads the caller's matrix, which must outlive that use.
    Ref<CLight> borrowed = light->clone(&slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(borrowed->isBorrowed());
    EXPECT_EQ(borrowed->getTransformation(), nullptr);
    *slot = &owned;
    EXPECT_EQ(borrowed->getTransformation()->pointer()[12], 5.0f);
    EXPECT_EQ(borrowed->outerCone, 30.0f);
    EXPECT_FALSE(borrowed->castsShadows());

    // A clone without a slot gets an identity matrix of its own.
    Ref<CLight> own = borrowed->clone();
    EXPECT_FALSE(own->isBorrowed());
    EXPECT_TRUE(own->getTransformation()->isIdentity());
}

// Sizes come from file headers: the manager makes no texture beyond its
// largest, whatever the driver would take, and says so.
TEST_F(TextureManagerTest, RefusesTexturesBeyondTheLargestSize) {
    struct Case {
        uint32_t format, width, height, type;
        bool mipmaps, allowed;
    };
    // 16384 x 16384 x 4 is exactly 1 GiB, and mipmaps add about a third. One row of 32769 L8
    // pixels is tiny, so it is the side that is refused there. A cube of 8192 takes 6 x 256 MiB,
    // 1.5 GiB. DXT1 needs half a byte a pixel: 512 MiB, about 683 with its chain.
    const Case cases[] = {
        {EPF_R8G8B8A8, 16384, 16384, ETT_2D, false, true},  // 1 GiB exactly
        {EPF_R8G8B8A8, 16384, 16384, ETT_2D, true, false},  // its chain passes it
        {EPF_L8, 32768, 32768, ETT_2D, false, true},
        {EPF_L8, 32769, 1, ETT_2D, false, false},
        {EPF_R8G8B8A8, 0x7FFFFFFF, 1, ETT_2D, false, false},
        {EPF_R8G8B8A8, 8192, 8192, ETT_CUBE_MAP, false, false},  // six faces of 256 MiB
        {EPF_COMPRESSED_RGBA_S3TC_DXT1, 32768, 32768, ETT_2D, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        STextureDescription d;
        d.type = c.type;
        d.pixelFormat = c.format;
        d.width = c.width;
        d.height = c.height;
        d.depth = 1;
        d.mipmaps = c.mipmaps ? 1 : 0;
        EXPECT_EQ(CTextureManager::isTextureSizeAllowed(d), c.allowed);
    }
    STextureDescription huge;
    huge.type = ETT_2D;
    huge.pixelFormat = EPF_R8G8B8A8;
    huge.width = 0x7FFFFFFF;
    huge.height = 16;
    huge.depth = 1;
    // The static check above says nothing; addTexture must also log the name and the size it
    // refused.
    vertix::test::ScopedCapture capture;
    EXPECT_FALSE(manager->addTexture("huge", huge, false));
    EXPECT_TRUE(
        capture->saw("adding texture huge: size 2147483647x16x1 is beyond the largest "
                     "texture"))
        << capture->all();
}

// A picture of a megabyte may claim gigabytes of pixels. Every road that
// decodes a file asks its header first: a side past the driver's largest
// texture, or pixels past the texture budget, are refused by the file's name
// before a pixel is decoded. Files from ImageMagick, in each format the game
// reads whole (TGA run-length encoded, whose ratio leaves the most room).
TEST_F(TextureManagerTest, PicturesPastTheDeviceAreRefusedFromTheirHeader) {
    // The pictures are made by an outside tool, so without it the test is skipped and does not
    // fail.
    if (std::system("convert -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const std::filesystem::path dir =
        std::filesystem::current_path() /
        (std::string("magick_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // Small limits stand in for a real device: sides up to 256 and at most 100,000 decoded bytes,
    // so small files can cross either one.
    driver->setMaxTextureSize(core::dimension2d<uint32_t>(256, 256));
    manager->setImageByteLimit(100000);
    struct Case {
        const char* size;
        const char* refusal;  // null: the picture loads
    };
    // 257 x 4 and 4 x 300 need only 4112 and 4800 bytes, so they fail on one side alone, width and
    // height in turn. 200 x 200 has sides within 256 but takes 200 x 200 x 4 = 160,000 bytes.
    const Case cases[] = {
        {"150x150", nullptr},  // 90,000 bytes in 32-bit pixels
        {"257x4", "image of 257x4 is larger than this device's largest texture, 256x256"},
        {"4x300", "image of 4x300 is larger than this device's largest texture, 256x256"},
        {"200x200",
         "image of 200x200 takes 160000 bytes decoded, more than the texture budget "
         "of 100000"},
    };
    struct Kind {
        const char* magick;
        const char* extension;
    };
    for (const Kind kind :
         {Kind{"PNG", "png"}, Kind{"JPG", "jpg"}, Kind{"BMP3", "bmp"}, Kind{"TGA", "tga"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.extension) + " " + c.size);
            const std::string name = std::string("p") + c.size + "." + kind.extension;
            const std::string path = (dir / name).string();
            // The prefix before the path sets the format by name, so it does not depend on the
            // extension.
            const std::string command = "convert -size " + std::string(c.size) +
                                        " gradient:red-blue -compress RLE " + kind.magick + ":'" +
                                        path + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            Ref<io::IReadFile> file = io::createReadFile(path.c_str());
            ASSERT_TRUE(file);
            vertix::test::ScopedCapture capture;
            Ref<CImage> image = manager->readImageFile(file.get());
            EXPECT_EQ(image != nullptr, c.refusal == nullptr) << capture->all();
            if (c.refusal != nullptr) {
                EXPECT_TRUE(
                    capture->saw(std::string("loading ") + file->getFileName() + ": " + c.refusal))
                    << capture->all();
                // The texture road refuses it the same way, from the header
                // (sized in the texture's own format there).
                file->seek(0);
                // A capture of its own, so the message already logged by readImageFile cannot
                // satisfy the checks on the texture road.
                vertix::test::ScopedCapture road;
                EXPECT_FALSE(manager->getTextureFromFile(file.get(), name.c_str()));
                // Only the start and the end of the message are compared, because the byte count
                // on this road depends on the texture's format.
                EXPECT_TRUE(road->saw(std::string("loading ") + file->getFileName() +
                                      ": image of " + c.size))
                    << road->all();
                EXPECT_TRUE(road->saw("; not loaded")) << road->all();
            }
        }
    }
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace vertix::video
