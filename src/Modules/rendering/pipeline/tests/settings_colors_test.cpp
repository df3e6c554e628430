// The build's colour converter (tools/settings_colors) against the table
// reader: a colour written in RGB in a source comes back from the converted
// table as that colour, alpha exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "material_params_manager.h"
#include "param_group_set.h"
#include "vertix/io/memory_read_file.h"

namespace {

// Falls back to /tmp when TMPDIR is unset.
std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

// Runs the converter on source and returns the raw status of std::system, where 0 means success.
// The old content of converted is replaced either way, and it ends up empty when the tool wrote no
// output file.
int Convert(const std::string& source, std::string& converted) {
    const std::string in = TempPath("settings_colors_in.xml");
    const std::string out = TempPath("settings_colors_out.xml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(in, std::ios::binary) << source;
    // Both tests use the same output path, so a result left by an earlier call would otherwise be
    // read back as this call's output.
    std::remove(out.c_str());
    const int status = std::system(
        (std::string(KQ_SETTINGS_COLORS) + " " + in + " " + out + " 2>/dev/null").c_str());
    std::ifstream file(out, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    converted = text.str();
    return status;
}

TEST(SettingsColors, ConvertedColoursReadBackAsWritten) {
    std::string converted;
    ASSERT_EQ(Convert(R"(<attributes><group name="G">
        <color name="Orange" rgb="FFA040"/>
        <color name="Glass" rgba="10203080"/>
        <color name="White" rgb="ffffff"/>
        </group></attributes>)",
                      converted),
              0);
    CParamGroupSet set;
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        converted.data(), static_cast<int64_t>(converted.size()), "colors.xml", false));
    set.LoadFromXml(file.get());
    const CParamBlock* group = set.FindGroup("G");
    ASSERT_NE(group, nullptr) << converted;
    const struct {
        const char* key;
        int r, g, b, a;
    } cases[] = {{"Orange", 0xFF, 0xA0, 0x40, 0xFF},
                 {"Glass", 0x10, 0x20, 0x30, 0x80},
                 {"White", 0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto& c : cases) {
        int32_t packed = 0;
        ASSERT_TRUE(group->GetInt(FixedString128(c.key), packed)) << c.key;
        float rgba[4];
        // The table holds the colour as one packed HSV integer, so the round trip may move red,
        // green and blue a little: 0xA0 is 160, and anything from 156 to 164 passes. Alpha has to
        // match to float rounding.
        PackedHsvToRgba(static_cast<uint32_t>(packed), rgba);
        EXPECT_NEAR(rgba[0] * 255.0f, c.r, 4.0f) << c.key;
        EXPECT_NEAR(rgba[1] * 255.0f, c.g, 4.0f) << c.key;
        EXPECT_NEAR(rgba[2] * 255.0f, c.b, 4.0f) << c.key;
        EXPECT_FLOAT_EQ(rgba[3] * 255.0f, static_cast<float>(c.a)) << c.key;
    }
}

// "12" has too few digits, while "GGHHII" has the right length but no hex digits, so length and
// digits are checked separately.
TEST(SettingsColors, AMalformedColourFailsTheConversion) {
    std::string converted;
    EXPECT_NE(Convert(R"(<attributes><color name="Bad" rgb="12"/></attributes>)", converted), 0);
    EXPECT_NE(Convert(R"(<attributes><color name="Bad" rgb="GGHHII"/></attributes>)", converted),
              0);
}

}  // namespace
