// Hostile image files kept under tests/data, replayed through the same body
// the image readers' fuzz targets run (loads into textures of the file's own
// and of other sizes and formats, the converter's image of the top level,
// the whole-file image), under the sanitizers of the test build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/container_reader_fuzz.h"
#include "capturing_logger.h"
#include "vertix/logger.h"

namespace vertix::video {
namespace {

IImageReader* readerFor(const std::string& name) {
    const std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "bmp")
        return createImageReaderBMP();
    if (extension == "png")
        return createImageReaderPNG();
    if (extension == "jpg")
        return createImageReaderJPG();
    if (extension == "tga")
        return createImageReaderTGA();
    if (extension == "ktx")
        return createImageReaderKTX();
    if (extension == "dds")
        return createImageReaderDDS();
    if (extension == "pvr")
        return createImageReaderPVR();
    return nullptr;
}

TEST(ImageReproducers, ReplayWithoutFaultAndLogTheirRefusal) {
    const std::string dir = VERTIX_TEXTURES_TEST_DATA;
    std::ifstream list(dir + "/image_inputs.txt");
    ASSERT_TRUE(list.good());
    Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    setLogger(logger.get());
    std::string line;
    int replayed = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string name = line.substr(0, tab);
        const std::string expected = line.substr(tab + 1);
        std::ifstream in(dir + "/" + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        IImageReader* reader = readerFor(name);
        ASSERT_NE(reader, nullptr) << name;
        logger->clear();
        fuzz::runImageReader(reader, bytes.data(), bytes.size(), name.c_str());
        if (expected != "-") {
            EXPECT_TRUE(logger->saw(expected)) << name << " logged:\n" << logger->all();
        }
        ++replayed;
    }
    setLogger(nullptr);
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vertix::video
