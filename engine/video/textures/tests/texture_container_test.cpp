// Split and multi-texture zip files: which parts become which textures,
// where their sources are recorded, and the refusals of broken archives.
// Archives come from the project's zip writer and from Python's zipfile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "kqtools/archive_writer.h"
#include "temp_sandbox.h"
#include "texture_loading_fixtures.h"
#include "vertix/video/texture_container.h"
#include "vertix/video/texture_loading.h"

namespace vertix::video {
namespace {

using namespace loadtest;
using TexturePtr = boost::intrusive_ptr<ITexture>;

// What the manager would do, reduced to a registry map and the loader.
class TextureContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = platform::testing::MakeTempFolder("texture-container");
        ASSERT_FALSE(folder_.empty());
        loader_.setReaders(allReaders());
        // Stands in for the manager's decoding: the reader is picked from the file, the header
        // gives the texture's description, and the loader then fills the texture. A null result at
        // any step means the part could not be loaded.
        road_.decode = [this](io::IReadFile* file, const char* fileName, int64_t offset,
                              const char* key, ITexture*) -> TexturePtr {
            IImageReader* reader = loader_.pickReader(file);
            STextureDescription d;
            d.pixelFormat = EPF_A8R8G8B8;
            d.width = d.height = 1;
            // The seek makes the header read start at byte 0, wherever picking the reader left the
            // position.
            if (reader == nullptr || !file->seek(0) || !reader->readHeader(file, d)) {
                return nullptr;
            }
            TexturePtr texture = driver_->createTexture(key, d);
            // The offset goes on to the loader together with the archive's name. Both turn up
            // again in the texture's recorded source, which expectSplit checks.
            if (!texture || !loader_.loadTexture(texture.get(), file, fileName, offset, 0)) {
                return nullptr;
            }
            return texture;
        };
        // Entries are keyed by the texture's own name, not by the file name, so the colour and
        // alpha textures of one archive stay apart.
        road_.enroll = [this](ITexture* texture, const char* fileName, ITexture*) {
            registry_[texture->getName()] = {texture, fileName};
        };
        // Uses find rather than operator[], which would insert an empty entry and upset the tests
        // that expect an empty registry.
        road_.find = [this](const char* key) -> TexturePtr {
            auto it = registry_.find(key);
            return it == registry_.end() ? nullptr : it->second.first;
        };
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string writeFile(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned. An existing file of that name is overwritten.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string writeZip(const std::string& name,
                         const std::vector<kqtools::ArchiveEntry>& entries) {
        Bytes bytes;
        EXPECT_TRUE(kqtools::buildZip(entries, {}, bytes));
        return writeFile(name, bytes);
    }
    // Lowest byte first, as the SPLIT entry stores its channel number: le32(2) is 2, 0, 0, 0.
    static Bytes le32(uint32_t v) {
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }

    // The file reference ends with this call, so whatever a test reads afterwards has to be opened
    // again from the recorded source.
    ETextureContainerResult decode(const std::string& path, const char* key, TexturePtr& out,
                                   uint32_t flags = ETCF_TEXTURE_CONTAINERS) {
        Ref<io::IReadFile> file = io::createReadFile(path.c_str());
        EXPECT_TRUE(file);
        return decodeTextureContainer(file.get(), key, flags, nullptr, nullptr, road_, out);
    }

    // The split archive's checks: a texture under the key, its alpha
    // texture under key-alpha on `channel`, both recorded at their part's
    // bytes in the archive.
    void expectSplit(const std::string& path, const char* key, uint32_t channel,
                     const Bytes& rgbBytes, const Bytes& alphaBytes) {
        TexturePtr texture;
        ASSERT_EQ(decode(path, key, texture), ETextureContainerResult::kLoaded);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getName(), key);
        const std::string alphaKey = std::string(key) + "-alpha";
        // Checked before the lookup below, because operator[] on a missing key would add a null
        // texture instead of failing.
        ASSERT_EQ(registry_.count(alphaKey), 1u);
        TexturePtr alpha = registry_[alphaKey].first;
        EXPECT_EQ(texture->getState().alphaTexture, alpha);
        // The alpha channel number sits in bits 13 and 14 of the second state word. Channel 2 is
        // stored as 0x4000, and shifting by 13 gives 2 back.
        EXPECT_EQ((texture->getState().secondWord >> 13) & 3u, channel);
        EXPECT_EQ(registry_[key].second, path);
        for (auto [t, bytes] : {std::pair{texture, rgbBytes}, std::pair{alpha, alphaBytes}}) {
            EXPECT_EQ(t->getState().source, path);
            // The part's data can't start at 0, since a zip entry's data is preceded by at least
            // its own local header.
            EXPECT_GT(t->getState().sourceValue0, 0);
            Ref<io::IReadFile> part = loader_.openTextureSource(t.get());
            ASSERT_TRUE(part);
            // The buffer takes the part's own size, not the expected one, so a part that reaches
            // into the neighbouring entry shows up as a wrong read count.
            Bytes read(size_t(part->getSize()));
            ASSERT_EQ(part->read(read.data(), uint32_t(read.size())), int32_t(bytes.size()));
            EXPECT_EQ(read, bytes);
        }
    }

    Ref<CCountingDriver> driver_{new CCountingDriver};
    // The loader gets a bare pointer to the driver, so driver_ must be declared before it. Members
    // are destroyed in reverse, which also releases the registry's textures before the loader and
    // the driver.
    CTextureLoader loader_{driver_.get(), nullptr, nullptr};
    STextureContainerRoad road_;
    std::map<std::string, std::pair<TexturePtr, std::string>> registry_;
    std::string folder_;
};

TEST_F(TextureContainerTest, SplitArchiveJoinsColourAndAlpha) {
    const Bytes rgb = tgaImage(4, 4), alpha = tgaImage(4, 4);
    const std::string path =
        writeZip("split.zip", {{"SPLIT", le32(2)}, {"rgb.tga", rgb}, {"alpha.tga", alpha}});
    // The suffix is added to the whole key, extension included, so the alpha texture is looked up
    // as "tex/split.tga-alpha".
    expectSplit(path, "tex/split.tga", 2, rgb, alpha);
}

TEST_F(TextureContainerTest, ArchiveFromPythonZipfileReadsTheSame) {
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // The different sizes give files of 146 and 82 bytes (an 18-byte header plus 4 bytes a pixel),
    // so swapped parts can't pass the byte comparison.
    const Bytes rgb = tgaImage(8, 4), alpha = tgaImage(4, 4);
    writeFile("rgb.tga", rgb);
    writeFile("alpha.tga", alpha);
    writeFile("split_marker", le32(1));
    const std::string path = folder_ + "/py.zip";
    // The alpha part is written first, and both parts have a directory, mixed case and a longer
    // name, so finding them can't depend on entry order or on exact names. The entries are stored
    // uncompressed.
    const std::string command = "cd '" + folder_ +
                                "' && python3 -c \"import zipfile\n"
                                "z = zipfile.ZipFile('py.zip', 'w', zipfile.ZIP_STORED)\n"
                                "z.write('split_marker', 'SPLIT')\n"
                                "z.write('alpha.tga', 'Textures/Alpha_part.tga')\n"
                                "z.write('rgb.tga', 'Textures/RGB_part.tga')\n"
                                "z.close()\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    expectSplit(path, "py", 1, rgb, alpha);
}

TEST_F(TextureContainerTest, MultiArchiveGivesTheEntryNamedLikeTheFile) {
    // The widths differ, 2 against 8, so the width alone tells which entry was decoded.
    const Bytes a = tgaImage(2, 2), b = tgaImage(8, 2);
    const std::string path =
        writeZip("pack.zip", {{"MULTI", {}}, {"a.tga", a}, {"b.tga", b, true}});
    // The requested file is opened under its own name: directories and case
    // do not matter.
    Ref<io::IReadFile> file = io::createReadFile(path.c_str());
    file->setFileName("Some/Dir/B.TGA");
    TexturePtr texture;
    ASSERT_EQ(decodeTextureContainer(file.get(), "b", ETCF_TEXTURE_CONTAINERS, nullptr, nullptr,
                                     road_, texture),
              ETextureContainerResult::kLoaded);
    EXPECT_EQ(texture->getWidth(), 8u);
    EXPECT_FALSE(texture->getState().alphaTexture);
    // No entry of that name: the archive is handed back as a plain file.
    file->setFileName("c.tga");
    // The first decode may have moved the position, so it is reset before the second one. The
    // check at the end then shows that a refused archive is handed back at its start, ready to be
    // read as a plain file.
    file->seek(0);
    EXPECT_EQ(decodeTextureContainer(file.get(), "c", ETCF_TEXTURE_CONTAINERS, nullptr, nullptr,
                                     road_, texture),
              ETextureContainerResult::kNotContainer);
    EXPECT_EQ(file->getPos(), 0);
}

// Three separate reasons for the same answer: a zip without a marker entry, a complete split
// archive with the flag cleared, and a file that is no zip at all. None of them may enroll a
// texture.
TEST_F(TextureContainerTest, PlainArchivesAndClearedFlagAreNotContainers) {
    const Bytes rgb = tgaImage(4, 4);
    const std::string plain = writeZip("plain.zip", {{"rgb.tga", rgb}});
    const std::string split =
        writeZip("s.zip", {{"SPLIT", le32(0)}, {"rgb.tga", rgb}, {"alpha.tga", rgb}});
    const std::string image = writeFile("i.tga", rgb);
    TexturePtr texture;
    EXPECT_EQ(decode(plain, "p", texture), ETextureContainerResult::kNotContainer);
    EXPECT_EQ(decode(split, "s", texture, 0), ETextureContainerResult::kNotContainer);
    EXPECT_EQ(decode(image, "i", texture), ETextureContainerResult::kNotContainer);
    EXPECT_TRUE(registry_.empty());
}

TEST_F(TextureContainerTest, BrokenSplitArchivesAreRefusedWithTheirReason) {
    const Bytes rgb = tgaImage(4, 4);
    struct SCase {
        std::vector<kqtools::ArchiveEntry> entries;
        std::string message;
    };
    // The marker must hold four bytes, so three are corrupt, and the channel must fit 0 to 3, so 4
    // is the first invalid value. The remaining cases leave out one part or both, and each has its
    // own message.
    const std::vector<SCase> cases = {
        {{{"SPLIT", {1, 0, 0}}, {"rgb.tga", rgb}, {"alpha.tga", rgb}},
         "loading k: corrupt SPLIT file"},
        {{{"SPLIT", le32(4)}, {"rgb.tga", rgb}, {"alpha.tga", rgb}},
         "loading k: invalid alpha channel: 4"},
        {{{"SPLIT", le32(0)}, {"alpha.tga", rgb}}, "loading k: incomplete split texture (no rgb)"},
        {{{"SPLIT", le32(0)}, {"rgb.tga", rgb}}, "loading k: incomplete split texture (no alpha)"},
        {{{"SPLIT", le32(0)}, {"other.tga", rgb}},
         "loading k: incomplete split texture (no rgb and no alpha)"},
    };
    for (const SCase& c : cases) {
        // Every case reuses the same file name; the previous archive is replaced, and its file
        // reference was already dropped by decode.
        const std::string path = writeZip("broken.zip", c.entries);
        vertix::test::ScopedCapture logger;
        TexturePtr texture;
        EXPECT_EQ(decode(path, "k", texture), ETextureContainerResult::kFailed) << c.message;
        EXPECT_FALSE(texture);
        // Exactly one line is expected, so a reason reported twice fails as well.
        EXPECT_EQ(logger->count(c.message), 1) << logger->all();
        EXPECT_TRUE(registry_.empty());
    }
}

TEST_F(TextureContainerTest, AFailedAlphaPartKeepsTheColourTexture) {
    const Bytes rgb = tgaImage(4, 4);
    const Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string path =
        writeZip("halfsplit.zip", {{"SPLIT", le32(3)}, {"rgb.tga", rgb}, {"alpha.bin", junk}});
    vertix::test::ScopedCapture logger;
    TexturePtr texture;
    // A missing alpha entry refuses the whole archive, but one that is present and can't be
    // decoded costs only the alpha texture.
    ASSERT_EQ(decode(path, "h", texture), ETextureContainerResult::kLoaded);
    EXPECT_FALSE(texture->getState().alphaTexture);
    // The part is named in the log as the archive's path, a slash and the entry's name.
    EXPECT_EQ(logger->count("Could not load texture: " + path + "/alpha.bin"), 1) << logger->all();
    EXPECT_EQ(registry_.count("h-alpha"), 0u);
}

}  // namespace
}  // namespace vertix::video
