// Every image reader through the texture loader into textures of another
// size and another format than the file's, as proxies, reduced chains and
// the manager's own textures ask: a file with a chain fills a smaller
// texture from its matching level, a file of one level refuses any other
// size with its format's error, a larger texture is refused, and another
// format gets the file's pixels converted. The pictures come from Pillow and
// ImageMagick; KTX and PVR, which neither writes, from the fixture writers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "kqf/thread.h"
#include "temp_sandbox.h"
#include "texture_loading_fixtures.h"
#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_loading.h"

namespace vertix::video {
namespace {

using namespace loadtest;
using TexturePtr = boost::intrusive_ptr<ITexture>;

constexpr uint32_t kSide = 16;

// Made once per program: 16 x 16 pictures of one gradient in every reader's
// format.
class CSeamFixtures {
public:
    static CSeamFixtures& get() {
        static CSeamFixtures fixtures;
        return fixtures;
    }
    ~CSeamFixtures() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool ok() const { return ok_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    CSeamFixtures() {
        dir_ = platform::testing::MakeTempFolder("texture-seams");
        if (dir_.empty()) {
            return;
        }
        std::ofstream(dir_ + "/make.py") << kScript;
        const std::string command =
            "cd '" + dir_ + "' && /usr/bin/python3 make.py " + std::to_string(kSide);
        ok_ = std::system(command.c_str()) == 0;
        // Neither Pillow nor ImageMagick writes KTX or legacy PVR.
        write("chain.ktx", ktxChain(kSide));
        kqtools::PvrTexture pvr;
        pvr.width = pvr.height = kSide;
        pvr.flags = 18 | 0x100 | 0x8000;  // RGBA8 with its chain
        pvr.mipMapCount = 4;
        kqtools::ImageBytes chain;
        for (uint32_t level = 0, s = kSide; s >= 1; s /= 2, ++level) {
            for (uint32_t i = 0; i < s * s * 4; ++i) {
                chain.push_back(pixelByte(level, i));
            }
        }
        pvr.surfaces = {chain};
        write("chain.pvr", kqtools::buildPvr(pvr));
    }
    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static constexpr const char* kScript = R"PY(
import subprocess, sys
from PIL import Image
n = int(sys.argv[1])
rgba = Image.frombytes('RGBA', (n, n), bytes(
    v for y in range(n) for x in range(n)
    for v in (x * 15, y * 15, (x * 7 + y * 5) & 255, 255 - x * 9)))
rgb = rgba.convert('RGB')
rgb.save('pic.png')
rgb.save('pic.jpg', quality=100, subsampling=0)
rgb.save('pic24.bmp')
rgb.quantize(64).save('pal8.png')
Image.open('pal8.png').save('pic8.bmp')
rgba.save('pic.tga')
rgba.save('rle.tga', compression='tga_rle')
def magick(*args):
    subprocess.run(['/usr/bin/convert'] + list(args), check=True)
magick('pal8.png', '-compress', 'RLE', 'BMP3:rle8.bmp')
magick('pic.png', '-define', 'dds:compression=none', 'plain.dds')
magick('pic.png', '-define', 'dds:compression=dxt1', 'dxt1.dds')
)PY";

    std::string dir_;
    bool ok_ = false;
};

class TextureLoadingSeams : public ::testing::Test {
protected:
    void SetUp() override {
        kqf::ThreadManager::GetInstance()->SetMainHandle();
        ASSERT_TRUE(CSeamFixtures::get().ok()) << "Pillow or ImageMagick could not write the "
                                                  "fixtures (python3-pil, imagemagick)";
        // No residency policy: every load fills the texture at once.
        loader_ = std::make_unique<CTextureLoader>(driver_.get(), nullptr,
                                                   Ref<ITextureResidencyPolicy>());
        loader_->setReaders(allReaders());
    }

    STextureDescription header(const std::string& path) {
        Ref<io::IReadFile> file = io::createReadFile(path.c_str());
        IImageReader* reader = file ? loader_->pickReader(file.get()) : nullptr;
        STextureDescription d;
        d.pixelFormat = EPF_A8R8G8B8;
        d.width = d.height = d.depth = 1;
        EXPECT_TRUE(reader && reader->readHeader(file.get(), d)) << path << logger_->all();
        return d;
    }

    // The texture of `d` filled from the file through the loader; null when
    // the load is refused.
    TexturePtr load(const std::string& path, const STextureDescription& d) {
        TexturePtr texture = driver_->createTexture(path.c_str(), d);
        EXPECT_TRUE(texture) << logger_->all();
        Ref<io::IReadFile> file = io::createReadFile(path.c_str());
        if (!texture || !loader_->loadTexture(texture.get(), file.get(), path.c_str(), 0, 0)) {
            return nullptr;
        }
        return texture;
    }

    static std::vector<uint8_t> level(ITexture* texture, uint32_t number) {
        const auto* at = static_cast<const uint8_t*>(texture->getFaceLevelData(0, number));
        const uint32_t size = pixel_format::computeLevelSize(
            texture->getPixelFormat(), texture->getWidth(), texture->getHeight(), number, false);
        return at ? std::vector<uint8_t>(at, at + size) : std::vector<uint8_t>();
    }

    vertix::test::ScopedCapture logger_;
    Ref<CCountingDriver> driver_{new CCountingDriver};
    std::unique_ptr<CTextureLoader> loader_;
};

struct SSeamFile {
    const char* name;
    bool chain;            // carries its mip levels
    uint32_t otherFormat;  // a format the file's pixels convert into (EPF_UNKNOWN: none)
    // Palette images expand straight into the texture's format, at full
    // precision, while the file's own format (R5G5B5A1) keeps five bits.
    int tolerance;
};

const SSeamFile kFiles[] = {
    {"pic.png", false, EPF_R8G8B8A8, 0},   {"pic.jpg", false, EPF_R8G8B8A8, 0},
    {"pic24.bmp", false, EPF_R8G8B8A8, 0}, {"pic8.bmp", false, EPF_R8G8B8A8, 7},
    {"rle8.bmp", false, EPF_R8G8B8A8, 7},  {"pic.tga", false, EPF_R8G8B8A8, 0},
    {"rle.tga", false, EPF_R8G8B8A8, 0},   {"plain.dds", true, EPF_R8G8B8A8, 0},
    {"dxt1.dds", true, EPF_UNKNOWN, 0},    {"chain.ktx", true, EPF_B8G8R8A8, 0},
    {"chain.pvr", true, EPF_R8G8B8A8, 0},
};

::testing::AssertionResult within(const std::vector<uint8_t>& actual,
                                  const std::vector<uint8_t>& expected, int tolerance) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << actual.size() << " bytes, not " << expected.size();
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
            return ::testing::AssertionFailure()
                   << "byte " << i << ": " << int(actual[i]) << ", expected " << int(expected[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(TextureLoadingSeams, ASmallerTextureTakesTheMatchingLevelOrIsRefused) {
    for (const SSeamFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = CSeamFixtures::get().path(f.name);
        const STextureDescription file = header(path);
        TexturePtr whole = load(path, file);
        ASSERT_TRUE(whole) << logger_->all();
        STextureDescription half = file;
        half.width /= 2;
        half.height /= 2;
        logger_->clear();
        TexturePtr small = load(path, half);
        if (f.chain) {
            ASSERT_TRUE(small) << logger_->all();
            EXPECT_EQ(level(small.get(), 0), level(whole.get(), 1));
        } else {
            EXPECT_FALSE(small);
            EXPECT_TRUE(logger_->saw("Format does not support loading of low res mipmap"))
                << logger_->all();
        }
    }
}

TEST_F(TextureLoadingSeams, ALargerTextureIsRefused) {
    for (const SSeamFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = CSeamFixtures::get().path(f.name);
        STextureDescription twice = header(path);
        twice.width *= 2;
        twice.height *= 2;
        logger_->clear();
        EXPECT_FALSE(load(path, twice));
        EXPECT_TRUE(logger_->saw(f.chain ? "requested texture size too large"
                                         : "Format does not support loading of low res mipmap"))
            << logger_->all();
    }
}

TEST_F(TextureLoadingSeams, AnotherFormatGetsTheFilesPixelsConverted) {
    for (const SSeamFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = CSeamFixtures::get().path(f.name);
        const STextureDescription file = header(path);
        STextureDescription other = file;
        other.pixelFormat = f.otherFormat == EPF_UNKNOWN ? EPF_R8G8B8A8 : f.otherFormat;
        if (f.otherFormat == EPF_UNKNOWN) {
            // Block data is not decoded on loading: refused, nothing written.
            EXPECT_FALSE(load(path, other));
            continue;
        }
        TexturePtr whole = load(path, file);
        TexturePtr converted = load(path, other);
        ASSERT_TRUE(whole && converted) << logger_->all();
        const uint32_t levels = f.chain ? 2 : 1;
        for (uint32_t k = 0; k < levels; ++k) {
            const std::vector<uint8_t> source = level(whole.get(), k);
            std::vector<uint8_t> expected(level(converted.get(), k).size());
            const uint32_t side = std::max(1u, kSide >> k);
            ASSERT_TRUE(pixel_format::convert(file.pixelFormat, source.data(), 0, other.pixelFormat,
                                              expected.data(), 0, side, side, false, 0));
            EXPECT_TRUE(within(level(converted.get(), k), expected, f.tolerance)) << "level " << k;
        }
        // Half the size in the other format: the chain's level 1 converted,
        // or refused for a file of one level.
        STextureDescription halfOther = other;
        halfOther.width /= 2;
        halfOther.height /= 2;
        TexturePtr small = load(path, halfOther);
        EXPECT_EQ(bool(small), f.chain);
        if (small) {
            EXPECT_EQ(level(small.get(), 0), level(converted.get(), 1));
        }
    }
}

}  // namespace
}  // namespace vertix::video
