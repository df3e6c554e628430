// Every picture the image-reader tests make (Pillow and ImageMagick files,
// and container files of our fixture writers) asked of the texture manager
// by name, on a real OpenGL ES context: the texture the GL driver makes is
// drawn texel for texel and the framebuffer read back. Built for the ES 3.0
// and the ES 2.0 test programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../tests/gl_test_support.h"
#include "image_reader_fixtures.h"
#include "kqf/task_manager.h"
#include "kqtools/image_fixtures.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/task_threads.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_manager.h"

namespace vertix::video {
namespace {

using imgtest::CFixtureFolder;
using imgtest::SRgba;
using TexturePtr = boost::intrusive_ptr<ITexture>;

// One picture file and the colour each of its texels should show when drawn. expected is a
// function of the texel's position, so the same drawing serves files of many formats, and
// tolerance takes up what a format loses.
struct SPictureCase {
    const char* file;
    std::function<SRgba(uint32_t, uint32_t)> expected;
    // Per channel; 5-bit and JPEG channels are not exact.
    int tolerance;
};

SRgba opaque(SRgba c) {
    c.a = 255;
    return c;
}
SRgba grey(uint32_t x, uint32_t y, uint8_t alpha = 255) {
    const uint8_t g = imgtest::drawGrey(x, y);
    return {g, g, g, alpha};
}
// The index is drawn for colours entries and then folded by modulo. palette(16, 4) turns index 13
// into 1, so a four-colour file can share the 16-colour drawing; the default of 256 leaves any
// index below 256 as it is.
std::function<SRgba(uint32_t, uint32_t)> palette(uint32_t colours, uint32_t modulo = 256) {
    return [=](uint32_t x, uint32_t y) {
        return imgtest::paletteColour(imgtest::drawIndex(x, y, colours) % modulo);
    };
}

// Each row is requested under its file name, and the test ends by comparing the manager's texture
// count with the number of rows, so a file may appear only once. It must also exist in the fixture
// folder.
const SPictureCase kPictures[] = {
    // PNG
    {"rgb.png", [](uint32_t x, uint32_t y) { return opaque(imgtest::drawRgba(x, y)); }, 1},
    {"rgba.png", imgtest::drawRgba, 1},
    {"grey.png", [](uint32_t x, uint32_t y) { return grey(x, y); }, 1},
    {"greya.png", [](uint32_t x, uint32_t y) { return grey(x, y, imgtest::drawRgba(x, y).a); }, 1},
    {"grey_trns.png",
     [](uint32_t x, uint32_t y) {
         // The file's transparent grey is the one at texel (0, 0), so every other texel of the
         // same grey is expected to vanish as well.
         const bool keyed = imgtest::drawGrey(x, y) == imgtest::drawGrey(0, 0);
         return grey(x, y, keyed ? 0 : 255);
     },
     1},
    {"grey16.png", [](uint32_t x, uint32_t y) { return grey(x, y); }, 1},
    {"pal2.png", palette(16, 4), 1},
    // JPEG, at quality 100 without subsampling
    {"rgb.jpg", [](uint32_t x, uint32_t y) { return opaque(imgtest::drawRgba(x, y)); }, 10},
    {"grey.jpg", [](uint32_t x, uint32_t y) { return grey(x, y); }, 10},
    // BMP through Pillow; palettes load as 5:5:5:1
    {"one.bmp",
     [](uint32_t x, uint32_t y) {
         // A single bit of the grey decides between black and white: 48 has bit 16 set and gives
         // 255, 40 has not and gives 0.
         const uint8_t v = (imgtest::drawGrey(x, y) & 16) ? 255 : 0;
         return SRgba{v, v, v, 255};
     },
     1},
    {"p8.bmp", palette(200), 8},
    {"grey8.bmp", [](uint32_t x, uint32_t y) { return grey(x, y); }, 8},
    {"rgb24.bmp", [](uint32_t x, uint32_t y) { return opaque(imgtest::drawRgba(x, y)); }, 1},
    {"rgba32.bmp", imgtest::drawRgba, 1},
    // BMP through ImageMagick
    {"p4.bmp", palette(16), 8},
    {"rle8.bmp", palette(200), 8},
    {"m565.bmp", imgtest::draw565, 1},
    {"m4444.bmp", imgtest::draw4444, 1},
    {"argb32.bmp", imgtest::drawRgba, 1},
    // TGA
    {"rgb_bu.tga", [](uint32_t x, uint32_t y) { return opaque(imgtest::drawRgba(x, y)); }, 1},
    {"rgb_td.tga", [](uint32_t x, uint32_t y) { return opaque(imgtest::drawRgba(x, y)); }, 1},
    {"rgb_rle.tga", [](uint32_t x, uint32_t y) { return opaque(imgtest::drawRgba(x, y)); }, 1},
    {"rgba_bu.tga", imgtest::drawRgba, 1},
    {"rgba_rle_td.tga", imgtest::drawRgba, 1},
    {"grey.tga", [](uint32_t x, uint32_t y) { return grey(x, y); }, 1},
};

// Gives each test a GL context, a driver with its texture manager, and a file system over the
// fixture folder, so that pictures can be asked for by bare file name. drawTexelForTexel and
// matches are the usual pair: the first reads a texture back through the GPU, the second compares
// the result with a colour function.
class GLTextureManager : public test::GLContextFixture {
protected:
    void SetUp() override {
        GLContextFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this test the
        // driver would be set up on a context that may not have been made.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(CFixtureFolder::get().ok()) << "Pillow or ImageMagick could not write the "
                                                   "fixtures (python3-pil, imagemagick)";
        driver = Ref<test::CTestGLDriver>(new test::CTestGLDriver());
        ASSERT_TRUE(driver->genericDriverInit(test::kSize, test::kSize));
        manager = driver->getTextureManager();
        ASSERT_NE(manager, nullptr);
        fileSystem = io::createFileSystem(nullptr);
        ASSERT_TRUE(
            fileSystem->addFolderArchive(CFixtureFolder::get().dir().c_str(), false, false));
        manager->setFileSystem(fileSystem.get());
    }
    // Everything that lives in the context goes before the base class tears the context down, and
    // the driver goes before the file system its manager was given.
    void TearDown() override {
        if (program_ != 0) {
            gl().glDeleteProgram(program_);
        }
        manager = nullptr;
        driver = nullptr;
        fileSystem = nullptr;
        GLContextFixture::TearDown();
    }

    // Draws the texture over a viewport of its own size with nearest
    // filtering, so that pixel (x, y) shows texel (x, y), and reads it back.
    std::vector<SRgba> drawTexelForTexel(TexturePtr texture) {
        // What the driver is to bind: a texture whose full data waits for a
        // loading job is answered by its proxy until the job ran.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The first round may be answered by a proxy; the inner loop then runs queued loading
            // jobs until RunOne reports none left, and the second round asks again. A texture that
            // is ready leaves the loop at once.
            TexturePtr rendered = manager->getLoader()->getTextureForRendering(texture.get());
            if (rendered == texture) {
                break;
            }
            while (kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->RunOne()) {
            }
        }
        const uint32_t w = texture->getWidth(), h = texture->getHeight();
        std::vector<SRgba> pixels(size_t(w) * h);
        // With linear filtering a small rounding error in a coordinate would blend neighbouring
        // texels, and the tight tolerances would no longer hold.
        texture->setMinFilter(ETFT_NEAREST);
        texture->setMagFilter(ETFT_NEAREST);
        EXPECT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
        EXPECT_TRUE(texture->isBound());
        if (program_ == 0) {
            // v_uv maps the corners from -1..1 to 0..1, so pixel centres fall on texel centres. At
            // a width of 4, pixel 1 has its centre at 1.5, which gives u = 0.375, the middle of
            // texel 1.
            program_ = test::linkTestProgram(
                "attribute vec2 a_position;\n"
                "varying vec2 v_uv;\n"
                "void main() { v_uv = a_position * 0.5 + 0.5;\n"
                "  gl_Position = vec4(a_position, 0.0, 1.0); }\n",
                "precision mediump float;\n"
                "uniform sampler2D u_texture;\n"
                "varying vec2 v_uv;\n"
                "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n");
            EXPECT_NE(program_, 0u);
        }
        static const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no vertex buffer bound, glVertexAttribPointer takes corners as an address in memory
        // and not as an offset into a buffer. Going through the driver keeps its cached binding in
        // step with GL.
        driver->bindBufferCached(EBT_VERTEX, 0);
        gl().glUseProgram(program_);
        gl().glUniform1i(gl().glGetUniformLocation(program_, "u_texture"), 0);
        gl().glViewport(0, 0, GLsizei(w), GLsizei(h));
        // The framebuffer must hold the fragment's colour as it is: blending could mix texels that
        // have alpha below 255 with what lies under them.
        gl().glDisable(GL_DEPTH_TEST);
        gl().glDisable(GL_BLEND);
        gl().glClearColor(0, 0, 0, 0);
        gl().glClear(GL_COLOR_BUFFER_BIT);
        gl().glEnableVertexAttribArray(0);
        gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, corners);
        gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl().glUseProgram(0);
        gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL reads rows from the bottom up, and the bottom row was drawn with v near 0, the
        // texture's first row. So pixels[y * w + x] is texel (x, y) and nothing has to be flipped.
        gl().glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels;
    }

    // Stops at the first channel that is off by more than tolerance and names it in the failure,
    // so one bad picture gives one message and not thousands. A difference equal to tolerance
    // passes.
    static ::testing::AssertionResult matches(const std::vector<SRgba>& pixels, uint32_t w,
                                              uint32_t h,
                                              const std::function<SRgba(uint32_t, uint32_t)>& want,
                                              int tolerance) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const SRgba got = pixels[size_t(y) * w + x];
                const SRgba e = want(x, y);
                const int g[4] = {got.r, got.g, got.b, got.a};
                const int x4[4] = {e.r, e.g, e.b, e.a};
                for (int k = 0; k < 4; ++k) {
                    if (std::abs(g[k] - x4[k]) > tolerance) {
                        return ::testing::AssertionFailure()
                               << "texel (" << x << ", " << y << ") channel " << k << ": drawn "
                               << g[k] << ", expected " << x4[k];
                    }
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    // A file of the fixture folder, written there once.
    static void writeFixture(const std::string& name, const kqtools::ImageBytes& bytes) {
        ASSERT_TRUE(kqtools::writeImageBytes(CFixtureFolder::get().dir() + "/" + name, bytes));
    }

    Ref<test::CTestGLDriver> driver;
    // Borrowed from the driver, which is why TearDown clears it before letting the driver go.
    CTextureManager* manager = nullptr;
    Ref<io::CFileSystem> fileSystem;
    GLuint program_ = 0;
};

TEST_F(GLTextureManager, EveryPictureFixtureLoadsAndDrawsItsTexels) {
    // Held here: a texture whose last outside holder lets go leaves the
    // manager.
    std::vector<TexturePtr> held;
    for (const SPictureCase& c : kPictures) {
        SCOPED_TRACE(c.file);
        TexturePtr texture = manager->getTexture(c.file, nullptr);
        held.push_back(texture);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getName(), c.file);
        EXPECT_NE(texture->getId(), kInvalidTextureId);
        EXPECT_EQ(texture->getWidth(), imgtest::kW);
        EXPECT_EQ(texture->getHeight(), imgtest::kH);
        EXPECT_EQ(manager->getTexture(c.file, nullptr), texture);
        const std::vector<SRgba> pixels = drawTexelForTexel(texture);
        EXPECT_TRUE(matches(pixels, imgtest::kW, imgtest::kH, c.expected, c.tolerance));
    }
    EXPECT_EQ(manager->getTextureCount(), std::size(kPictures));
}

// The driver's largest texture, read from the context, bounds what is
// decoded: a wider picture is refused from its header, by name, and leaves
// GL without an error to report.
TEST_F(GLTextureManager, APictureWiderThanTheGPUAllowsIsRefusedFromItsHeader) {
    GLint maxSize = 0;
    gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (uint32_t(maxSize) >= imgtest::kWideW) {
        GTEST_SKIP() << "the context takes textures of " << maxSize << " texels";
    }
    EXPECT_EQ(driver->getLimits().maxTextureSize.width, uint32_t(maxSize));
    vertix::test::ScopedCapture capture;
    EXPECT_FALSE(manager->getTexture("wide.jpg", nullptr));
    EXPECT_TRUE(capture->saw("wide.jpg: image of " + std::to_string(imgtest::kWideW) + "x" +
                             std::to_string(imgtest::kWideH) +
                             " is larger than this device's largest texture"))
        << capture->all();
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The container formats: files of our KTX and PVR writers and ImageMagick's
// DDS files.
TEST_F(GLTextureManager, ContainerFixturesLoadAndDrawTheirTopLevel) {
    // KTX, RGBA bytes, 4 x 2.
    kqtools::KtxTexture rgba;
    rgba.glType = 0x1401;
    rgba.glFormat = 0x1908;
    rgba.glInternalFormat = 0x8058;
    rgba.glBaseInternalFormat = 0x1908;
    rgba.pixelWidth = 4;
    rgba.pixelHeight = 2;
    kqtools::ImageBytes texels;
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const SRgba c = imgtest::drawRgba(x, y);
            texels.insert(texels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    rgba.levels = {{texels}};
    writeFixture("rgba.ktx", kqtools::buildKtx(rgba));

    // KTX, 5:6:5 in big-endian words, 2 x 2: red, green / blue, white.
    kqtools::KtxTexture c565;
    c565.glType = 0x8363;
    c565.glTypeSize = 2;
    c565.glFormat = 0x1907;
    c565.glInternalFormat = 0x1907;
    c565.glBaseInternalFormat = 0x1907;
    c565.pixelWidth = 2;
    c565.pixelHeight = 2;
    c565.elementSize = 2;
    c565.bigEndian = true;
    c565.levels = {{{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}}};
    writeFixture("c565.ktx", kqtools::buildKtx(c565));

    // PVR, 8 x 8 RGBA8888 (type 18) with its mip chain.
    kqtools::PvrTexture pvr;
    pvr.width = 8;
    pvr.height = 8;
    // Counts the levels below the top one: 3 here for the sizes 8, 4, 2 and 1 written below, which
    // the manager later reports as 4 levels.
    pvr.mipMapCount = 3;
    pvr.flags = 18 | 0x100 | 0x8000;
    pvr.bitCount = 32;
    pvr.masks[0] = 0x000000FF;
    pvr.masks[1] = 0x0000FF00;
    pvr.masks[2] = 0x00FF0000;
    pvr.masks[3] = 0xFF000000;
    kqtools::ImageBytes chain;
    for (uint32_t level = 0, size = 8; level < 4; ++level, size /= 2) {
        for (uint32_t y = 0; y < size; ++y) {
            for (uint32_t x = 0; x < size; ++x) {
                // Adding level shifts the drawing by one texel per level. Only the top level
                // matches the expected drawing unshifted, so drawing from a smaller level would be
                // noticed. The chain has 64 + 16 + 4 + 1 = 85 texels.
                const SRgba c = imgtest::drawRgba(x + level, y);
                chain.insert(chain.end(), {c.r, c.g, c.b, c.a});
            }
        }
    }
    pvr.surfaces = {chain};
    writeFixture("chain.pvr", kqtools::buildPvr(pvr));

    // KTX, one ETC1 block of one colour: 4 x 4.
    kqtools::KtxTexture etc;
    etc.glInternalFormat = 0x8D64;
    etc.glBaseInternalFormat = 0x1907;
    etc.pixelWidth = 4;
    etc.pixelHeight = 4;
    // etcColour below works out the expected colour from these same numbers, so the two have to
    // change together.
    etc.levels = {{kqtools::makeEtc1SolidBlock(20, 9, 3, 2, 1)}};
    writeFixture("etc.ktx", kqtools::buildKtx(etc));

    // DDS files of ImageMagick: an 8 x 8 picture of four solid quarters in
    // colours that 5:6:5 holds exactly.
    static const uint8_t kQuarters[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 136}, {0, 0, 255, 255}, {255, 255, 255, 17}};
    const std::string dir = CFixtureFolder::get().dir();
    {
        // The inner block closes the stream, so the whole picture is on disk before convert opens
        // it.
        std::ofstream pam(dir + "/quarters.pam", std::ios::binary);
        pam << "P7\nWIDTH 8\nHEIGHT 8\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                // Integer division picks the quarter: texel (5, 2) gives 0 * 2 + 1 = 1, green, and
                // (1, 6) gives 1 * 2 + 0 = 2, blue.
                pam.write(reinterpret_cast<const char*>(kQuarters[(y / 4) * 2 + x / 4]), 4);
            }
        }
    }
    for (const char* kind : {"dxt1", "dxt5", "none"}) {
        // Running in the fixture folder keeps the file names bare. The kind becomes part of the
        // output name, and the case table below spells out the same three names.
        const std::string command =
            "cd '" + dir + "' && /usr/bin/convert quarters.pam -define dds:compression=" + kind +
            " -define dds:mipmaps=0 quarters_" + kind + ".dds > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The dxt1 file is expected without the quarters' alpha, at 255 throughout, while the other
    // two must give the alpha back.
    const auto quarters = [](bool alpha) {
        return [alpha](uint32_t x, uint32_t y) {
            const uint8_t* c = kQuarters[(y / 4) * 2 + x / 4];
            return SRgba{c[0], c[1], c[2], alpha ? c[3] : uint8_t(255)};
        };
    };
    const auto etcColour = [](uint32_t, uint32_t) {
        const auto channel = [](int c5) {
            // Repeats the top bits of a 5-bit channel in the low ones to reach 8 bits: 20 becomes
            // 160 | 5 = 165, 9 becomes 72 | 2 = 74. The same modifier is then added to all three
            // channels and the sum is clamped to 0..255.
            const int v = ((c5 << 3) | (c5 >> 2)) + kqtools::etc1Modifier(2, 1);
            return uint8_t(std::clamp(v, 0, 255));
        };
        return SRgba{channel(20), channel(9), channel(3), 255};
    };

    struct SContainerCase {
        const char* file;
        uint32_t width, height;
        std::function<SRgba(uint32_t, uint32_t)> expected;
    };
    const SContainerCase cases[] = {
        {"rgba.ktx", 4, 2, imgtest::drawRgba},
        {"c565.ktx", 2, 2,
         [](uint32_t x, uint32_t y) {
             static const SRgba k[4] = {
                 {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
             return k[y * 2 + x];
         }},
        {"chain.pvr", 8, 8, imgtest::drawRgba},
        {"etc.ktx", 4, 4, etcColour},
        {"quarters_dxt1.dds", 8, 8, quarters(false)},
        {"quarters_dxt5.dds", 8, 8, quarters(true)},
        {"quarters_none.dds", 8, 8, quarters(true)},
    };
    for (const SContainerCase& c : cases) {
        SCOPED_TRACE(c.file);
        TexturePtr texture = manager->getTexture(c.file, nullptr);
        ASSERT_TRUE(texture);
        // Asserted and not just expected, because matches indexes the pixels read back with the
        // size from the table and would run past them if the texture were smaller.
        ASSERT_EQ(texture->getWidth(), c.width);
        ASSERT_EQ(texture->getHeight(), c.height);
        EXPECT_TRUE(matches(drawTexelForTexel(texture), c.width, c.height, c.expected, 1));
    }
    // The mipmap rule of the manager: the PVR file's chain is kept.
    EXPECT_EQ(manager->getTexture("chain.pvr", nullptr)->getLevelCount(), 4u);
}

}  // namespace
}  // namespace vertix::video

namespace vertix::video {
namespace {

// The file is deleted between the two requests. Any attempt to open it again would fail and be
// logged, so the same texture together with an empty log shows that the registry gave the answer.
TEST_F(GLTextureManager, ASecondRequestIsAnsweredWithoutOpeningTheFile) {
    const std::string dir = CFixtureFolder::get().dir();
    // A copy is used because the test deletes it and other tests still need rgba.png. Overwriting
    // lets the test run again over a copy left behind.
    std::filesystem::copy_file(dir + "/rgba.png", dir + "/once.png",
                               std::filesystem::copy_options::overwrite_existing);
    TexturePtr first = manager->getTexture("once.png", nullptr);
    ASSERT_TRUE(first);
    EXPECT_STREQ(manager->getTextureFileName(first->getId()), "once.png");
    std::filesystem::remove(dir + "/once.png");
    vertix::test::ScopedCapture capture;
    EXPECT_EQ(manager->getTexture("once.png", nullptr), first);
    EXPECT_TRUE(capture->lines().empty());
}

TEST_F(GLTextureManager, ReadersAreChosenBySignatureThenByExtension) {
    const std::string dir = CFixtureFolder::get().dir();
    std::filesystem::copy_file(dir + "/rgb.jpg", dir + "/photo.dat",
                               std::filesystem::copy_options::overwrite_existing);
    {
        // Each stream is a temporary and closes at the end of its statement, so both files are
        // complete before the manager looks at them. They hold the same bytes, which leaves the
        // extension as the only difference.
        std::ofstream(dir + "/noise.xyz") << "nothing a reader knows";
        std::ofstream(dir + "/noise.png") << "nothing a reader knows";
    }
    vertix::test::ScopedCapture capture;
    // An unknown extension with a known signature.
    TexturePtr photo = manager->getTexture("photo.dat", nullptr);
    ASSERT_TRUE(photo);
    EXPECT_TRUE(matches(
        drawTexelForTexel(photo), imgtest::kW, imgtest::kH,
        [](uint32_t x, uint32_t y) { return opaque(imgtest::drawRgba(x, y)); }, 10));
    // No signature and no known extension.
    EXPECT_FALSE(manager->getTexture("noise.xyz", nullptr));
    EXPECT_TRUE(capture->sawLine("loading noise.xyz: no available loader"));
    EXPECT_TRUE(capture->sawLine("Could not load texture: noise.xyz"));
    // A known extension over bytes its reader refuses.
    EXPECT_FALSE(manager->getTexture("noise.png", nullptr));
    EXPECT_TRUE(capture->sawLine("Could not load texture: noise.png"));
    // A missing file, logged once by the manager.
    EXPECT_FALSE(manager->getTexture("absent.png", nullptr));
    EXPECT_EQ(capture->countLine("Could not find texture file absent.png"), 1u);
    EXPECT_EQ(manager->getTextureCount(), 1u);
}

// Each picture within the budget is not enough: a bundle of them would take
// it many times over. A picture is checked against what the registered
// textures already hold, and a texture that goes gives its share back.
TEST_F(GLTextureManager, PicturesAreCheckedAgainstWhatTheBudgetHasLeft) {
    Ref<io::IReadFile> file =
        io::createReadFile((CFixtureFolder::get().dir() + "/rgba.png").c_str());
    ASSERT_TRUE(file);
    Ref<CImage> image = manager->readImageFile(file.get());
    ASSERT_TRUE(image);
    const uint32_t width = image->getDimension().width;
    const uint32_t height = image->getDimension().height;
    const uint64_t decoded = uint64_t{width} * height * 4;
    const uint64_t base = manager->registeredTextureBytes();
    // Room for one decoded picture and 100 bytes more. While nothing further is registered the
    // picture fits; once a texture of the same size is registered, only the 100 bytes are left.
    const uint64_t limit = base + decoded + 100;
    manager->setImageByteLimit(limit);
    // The read before has moved the file position, so the file is rewound ahead of each new
    // attempt.
    file->seek(0);
    // Fits although the same picture was decoded a moment ago: an image that never becomes a
    // texture takes nothing from the budget.
    EXPECT_TRUE(manager->readImageFile(file.get()));

    STextureDescription description;
    description.type = ETT_2D;
    description.pixelFormat = EPF_A8R8G8B8;
    description.width = width;
    description.height = height;
    description.depth = 1;
    description.mipmaps = 0;
    boost::intrusive_ptr<ITexture> held = manager->addTexture("held", description, false);
    ASSERT_TRUE(held);
    // The refusal text below is built from these figures, so the test stops here if the texture
    // holds more or less than one decoded picture.
    ASSERT_EQ(manager->registeredTextureBytes(), base + decoded);
    file->seek(0);
    {
        vertix::test::ScopedCapture capture;
        EXPECT_FALSE(manager->readImageFile(file.get()));
        const std::string refusal = "image of " + std::to_string(width) + "x" +
                                    std::to_string(height) + " takes " + std::to_string(decoded) +
                                    " bytes decoded, more than the 100 the texture budget of " +
                                    std::to_string(limit) + " has left; not loaded";
        EXPECT_TRUE(capture->saw(refusal)) << capture->all();
        // The texture road counts the same.
        file->seek(0);
        EXPECT_FALSE(manager->getTextureFromFile(file.get(), "again.png"));
        EXPECT_EQ(capture->count(refusal), 2) << capture->all();
    }
    // While its data is not resident (only its header read, or evicted),
    // the texture holds nothing of the budget: the residency policy makes
    // room by evicting, and the picture is not refused for it.
    {
        const std::shared_ptr<STextureResidency> residency = getTextureResidency(held.get());
        ASSERT_TRUE(residency);
        // Sets by hand the state of a texture whose data has yet to arrive. Its share drops out of
        // registeredTextureBytes at once, and setting dataPresent again brings it back, so the
        // figure follows the flags and not the registration.
        residency->deferredData.store(true);
        residency->dataPresent.store(false);
        EXPECT_EQ(manager->registeredTextureBytes(), base);
        file->seek(0);
        EXPECT_TRUE(manager->readImageFile(file.get()));
        residency->dataPresent.store(true);
        EXPECT_EQ(manager->registeredTextureBytes(), base + decoded);
    }
    // Works because held is the only outside holder; the removal returns the share and the picture
    // fits again.
    ASSERT_TRUE(manager->removeTexture(held));
    EXPECT_EQ(manager->registeredTextureBytes(), base);
    file->seek(0);
    EXPECT_TRUE(manager->readImageFile(file.get()));
}

TEST_F(GLTextureManager, TakenNamesGetLetterSuffixesOrTheTakenTexture) {
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = d.height = 4;
    std::vector<TexturePtr> held;
    // The first texture keeps the plain name, the next 26 get A to Z and the one after them starts
    // on two letters, so 28 is the smallest count that reaches AA. held keeps them all registered;
    // a name given up early would be free again.
    for (int i = 0; i < 28; ++i) {
        held.push_back(manager->addTexture("tex", d, false));
        ASSERT_TRUE(held.back());
    }
    EXPECT_EQ(held[0]->getName(), "tex");
    EXPECT_EQ(held[1]->getName(), "texA");
    EXPECT_EQ(held[26]->getName(), "texZ");
    EXPECT_EQ(held[27]->getName(), "texAA");

    vertix::test::ScopedCapture capture;
    // Starts as true so that the check for false proves addTexture wrote to it.
    bool created = true;
    EXPECT_EQ(manager->addTexture("tex", d, true, &created), held[0]);
    EXPECT_FALSE(created);
    EXPECT_TRUE(capture->sawLine("adding texture tex: name exists already"));
    // A taken name too long for a suffix answers the taken texture.
    const std::string longName(1015, 'n');
    TexturePtr longTexture = manager->addTexture(longName.c_str(), d, false);
    ASSERT_TRUE(longTexture);
    // The third argument is false, as in the loop above, yet the taken texture comes back, because
    // no new name can be formed.
    EXPECT_EQ(manager->addTexture(longName.c_str(), d, false), longTexture);
    EXPECT_TRUE(
        capture->sawLine("adding texture " + longName + ": Could not generate a unique name"));
}

TEST_F(GLTextureManager, DefaultTexturesAreNamedPerKindAndType) {
    TexturePtr cube = manager->getDefaultTexture(EDT_NOT_FOUND, ETT_CUBE_MAP);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->getName(), "vertix.texture-not-found-cube-map");
    EXPECT_EQ(cube->getType(), uint32_t(ETT_CUBE_MAP));
    for (uint32_t face = 0; face < 6; ++face) {
        const auto* p = static_cast<const uint8_t*>(cube->getFaceLevelData(face, 0));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{255, 0, 128, 255}));
    }
    EXPECT_EQ(manager->getDefaultTexture(EDT_NOT_FOUND, ETT_CUBE_MAP), cube);

    TexturePtr failed = manager->getDefaultTexture(EDT_BIND_FAILED, ETT_2D);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->getName(), "vertix.texture-bind-failed-2d");
    EXPECT_EQ(failed->getMinFilter(), uint32_t(ETFT_NEAREST));
    EXPECT_TRUE(matches(
        drawTexelForTexel(failed), 1, 1,
        [](uint32_t, uint32_t) {
            return SRgba{55, 215, 55, 255};
        },
        0));
    EXPECT_FALSE(manager->getDefaultTexture(2, ETT_2D));

    // The manager keeps them until it is told to drop what nobody uses.
    const uint32_t registered = manager->getTextureCount();
    cube.reset();
    failed.reset();
    EXPECT_EQ(manager->getTextureCount(), registered);
    // The result is 0 even though textures were dropped, so it does not count them. Both pointers
    // had to be reset first, or the two textures would still be in use.
    EXPECT_EQ(manager->removeUnreferencedTextures(), 0u);
    EXPECT_EQ(manager->getTextureCount(), 0u);
}

TEST_F(GLTextureManager, RemovalNeedsTheCallerToBeTheLastOutsideHolder) {
    TexturePtr texture = manager->getTexture("rgb.png", nullptr);
    ASSERT_TRUE(texture);
    TexturePtr other = texture;
    // Two holders exist, so the removal is refused, but the pointer passed in is cleared all the
    // same. That leaves other as the last one, and its own call succeeds.
    EXPECT_FALSE(manager->removeTexture(texture));
    EXPECT_FALSE(texture);
    EXPECT_NE(other->getId(), kInvalidTextureId);
    EXPECT_EQ(manager->getTextureCount(), 1u);
    EXPECT_TRUE(manager->removeTexture(other));
    EXPECT_EQ(manager->getTextureCount(), 0u);

    // Nothing else holds a texture the manager alone keeps.
    EXPECT_EQ(manager->removeUnreferencedTextures(), 0u);
}

TEST_F(GLTextureManager, ImagesBecomeTexturesUnderUniqueNames) {
    Ref<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<uint32_t>(3, 2)));
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            const SRgba c = imgtest::drawRgba(x, y);
            // Rows start getPitch() bytes apart, which may be more than the 3 * 4 = 12 bytes of
            // texels. The copy relies on SRgba being four bytes in the order r, g, b, a.
            std::memcpy(image->getData() + y * image->getPitch() + x * 4, &c, 4);
        }
    }
    TexturePtr a = manager->addTextureFromImage("image", image.get(), false);
    TexturePtr b = manager->addTextureFromImage("image", image.get(), false);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getName(), "imageA");
    EXPECT_EQ(manager->addTextureFromImage("image", image.get(), true), a);
    EXPECT_TRUE(matches(drawTexelForTexel(b), 3, 2, imgtest::drawRgba, 0));

    // A layout override the image road does not take is dropped, with a
    // warning.
    vertix::test::ScopedCapture capture;
    TexturePtr tiled = manager->addTextureFromImage("tiled", image.get(), false, ETL_TILED_32);
    ASSERT_TRUE(tiled);
    EXPECT_EQ(tiled->getLayout(), uint32_t(ETL_LINEAR));
    EXPECT_TRUE(capture->sawLine(
        "adding texture tiled: ignoring layout override Tiled 32 (not supported when creating "
        "textures from images)"));
    // Uniform pitch is taken for an image without mip levels: the manager
    // asks the driver for it (which stores such textures linearly).
    EXPECT_TRUE(
        manager->addTextureFromImage("uniform", image.get(), false, ETL_LINEAR_UNIFORM_PITCH));
    EXPECT_TRUE(capture->sawLine(
        "creating uniform: Linear Uniform Pitch layout not supported (will convert to linear)"));

    // PVRTC pictures are swizzled whatever layout is asked for.
    Ref<CImage> pvrtc(
        new CImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, core::dimension2d<uint32_t>(8, 8)));
    // The image's blocks are never filled in, and the checks look only at the log and the stored
    // format, not at texels.
    TexturePtr swizzled = manager->addTextureFromImage("pvrtc", pvrtc.get(), false, ETL_LINEAR);
    EXPECT_TRUE(capture->sawLine(
        "adding texture pvrtc: ignore layout override Linear (not supported when creating "
        "textures from images in some PVRTC format)"));
    // A context without PVRTC stores it decoded, converted on the way in.
    ASSERT_TRUE(swizzled);
    // The outcome depends on the context, so the conversion message is required only if the stored
    // format differs from the one asked for.
    if (swizzled->getPixelFormat() != EPF_COMPRESSED_RGBA_PVRTC_4BPP) {
        EXPECT_TRUE(
            capture->sawLine("adding texture pvrtc: slow path pixel format conversion from "
                             "COMPRESSED_RGBA_PVRTC_4BPP to " +
                             std::string(getPixelFormatName(swizzled->getPixelFormat()))));
    }
}

TEST_F(GLTextureManager, DeferredTexturesReloadTheirDataWhenMapped) {
    manager->setCreationFlags(CTextureManager::kDefaultCreationFlags | ETCF_DEFERRED_DATA);
    TexturePtr plain = manager->getTexture("rgba.png", nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getData(), nullptr);
    EXPECT_EQ(plain->getState().source, "rgba.png");
    // Without the reload flag a map gets a zeroed block.
    const auto* zeroed = static_cast<const uint8_t*>(plain->map(1, 0, 0));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed[0] | zeroed[1] | zeroed[2] | zeroed[3], 0);
    plain->unmap();

    manager->setCreationFlags(CTextureManager::kDefaultCreationFlags | ETCF_DEFERRED_DATA |
                              ETCF_RELOAD_ON_MAP);
    // plain still holds the name rgba.png, and a request for it would return that texture, made
    // without the reload flag. A key of its own forces a new load under the new flags.
    TexturePtr reloaded = manager->getTexture("rgba.png", "reloaded");
    ASSERT_TRUE(reloaded);
    // The comparison below reads four bytes per texel as r, g, b, a, so another stored format must
    // stop the test first.
    ASSERT_EQ(reloaded->getPixelFormat(), uint32_t(EPF_R8G8B8A8));
    const auto* texels = static_cast<const uint8_t*>(reloaded->map(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    EXPECT_TRUE(imgtest::samePixels(texels, reloaded->getPitch(), imgtest::kW, imgtest::kH, 4,
                                    [](uint32_t x, uint32_t y, uint8_t* out) {
                                        const SRgba c = imgtest::drawRgba(x, y);
                                        out[0] = c.r;
                                        out[1] = c.g;
                                        out[2] = c.b;
                                        out[3] = c.a;
                                    }));
    reloaded->unmap();
}

TEST_F(GLTextureManager, KeysComeFromTheOpenedFileOrTheAbsolutePathWhenAsked) {
    Ref<io::IReadFile> opened = fileSystem->createAndOpenFile("rgb.png");
    ASSERT_TRUE(opened);
    // The name is learnt by opening the file once by hand, since it depends on how the file system
    // spells it. The handle is released before the manager opens the file itself.
    const std::string openedName = opened->getFileName();
    opened = nullptr;

    manager->setCreationFlags(CTextureManager::kDefaultCreationFlags | ETCF_KEY_OPENED_NAME);
    TexturePtr byOpenedName = manager->getTexture("rgb.png", nullptr);
    ASSERT_TRUE(byOpenedName);
    EXPECT_EQ(byOpenedName->getName(), openedName);
    EXPECT_EQ(manager->getTexture("rgb.png", nullptr), byOpenedName);

    manager->setCreationFlags(CTextureManager::kDefaultCreationFlags | ETCF_KEY_ABSOLUTE_PATH);
    TexturePtr byPath = manager->getTexture("rgba.png", nullptr);
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->getName(), fileSystem->getAbsolutePath("rgba.png"));
}

TEST_F(GLTextureManager, UnloadingAllFromTheGPUKeepsTheRegistry) {
    TexturePtr texture = manager->getTexture("rgba.png", nullptr);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(
        matches(drawTexelForTexel(texture), imgtest::kW, imgtest::kH, imgtest::drawRgba, 1));
    ASSERT_TRUE(texture->isBound());
    manager->unloadAllFromGpu();
    EXPECT_FALSE(texture->isBound());
    EXPECT_FALSE(texture->isDataPresent());
    // The registered texture comes back as the same object even though its data is gone, so
    // holders' pointers stay good.
    EXPECT_EQ(manager->getTexture("rgba.png", nullptr), texture);
}

TEST_F(GLTextureManager, AColourKeyClearsMatchingTexels) {
    vertix::test::ScopedCapture capture;
    TexturePtr texture = manager->createEmptyTexture(core::dimension2d<uint32_t>(2, 1), "keyed",
                                                     EPF_A8R8G8B8, false);
    ASSERT_TRUE(texture);
    if (texture->getPixelFormat() != EPF_A8R8G8B8) {
        // The context stores another format: keys are refused.
        manager->applyColorKey(texture.get(), 0);
        EXPECT_TRUE(capture->sawLine(
            "Error: Unsupported texture color format for making color key channel."));
        return;
    }
    auto* texels = static_cast<uint32_t*>(texture->map(2, 0, 0));
    ASSERT_NE(texels, nullptr);
    // The colour sits in the upper three bytes and alpha in the lowest: the first word is
    // 0x33221140. An alpha of 0x40 is neither 0 nor 0xFF, so both results of the key, cleared and
    // made opaque, can be told from a texel left alone.
    texels[0] = (0x332211u << 8) | 0x40;
    texels[1] = (0x445566u << 8) | 0x40;
    texture->unmap();
    // The key colour has red in its low byte, the texel word in its second.
    manager->applyColorKey(texture.get(), 0x332211u);
    texels = static_cast<uint32_t*>(texture->map(1, 0, 0));
    EXPECT_EQ(texels[0], 0u);
    // A texel that doesn't match keeps its colour and gets full alpha: 0x445566FF.
    EXPECT_EQ(texels[1], (0x445566u << 8) | 0xFF);
    texture->unmap();
    // The key of a texel: the second texel's colour.
    manager->applyColorKeyFromPixel(texture.get(), core::dimension2d<int32_t>(1, 0));
    texels = static_cast<uint32_t*>(texture->map(1, 0, 0));
    // The first texel is no help here, being 0 already; the second supplied the key and so has to
    // be cleared by it.
    EXPECT_EQ(texels[1], 0u);
    texture->unmap();
}

}  // namespace
}  // namespace vertix::video
