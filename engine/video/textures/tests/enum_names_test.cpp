// Enumeration name tables: lengths, positions and the exact stored spellings.
#include "vertix/video/enum_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vertix::video {
namespace {

// Counts names up to the closing null, which is not included. A table without that null would send
// the loop past its end.
size_t enumNamesCount(const char* const* table) {
    size_t n = 0;
    while (table[n] != nullptr) {
        ++n;
    }
    return n;
}

// count pins a table's length and index one entry in it. The strings are compared byte for byte,
// so "Substract" and the trailing space of "TangentSpace Point Light " must stay in the tables as
// they are.
TEST(EnumNames, TablesEndAfterTheirLastNameAndKeepStoredSpellings) {
    const struct {
        const char* const* table;
        size_t count;
        size_t index;
        const char* name;
    } cases[] = {
        {getBufferUsageNames(), 10, 9, "none"},
        {getShadeModelNames(), 2, 1, "Smooth"},
        {getFogModeNames(), 4, 3, "Exp2"},
        {getHintNames(), 3, 2, "Don't Care"},
        {getTextureEnvModeNames(), 6, 5, "Combine"},
        {getCombineModeNames(), 7, 5, "Substract"},
        {getCombineSourceNames(), 4, 3, "Primary Color"},
        {getCombineOperandNames(), 4, 1, "1 - Source Color"},
        {getTexGenNames(), 3, 1, "Simple Sphere Map"},
        {getColorGenNames(), 7, 6, "TangentSpace Point Light "},
        {getLightTypeNames(), 4, 2, "Directional"},
        {getBuiltInRendererNames(), 23, 21, "Invalid"},
        {getExtensionNames(), 626, 500, "GL_OES_depth24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enumNamesCount(c.table), c.count);
        EXPECT_STREQ(c.table[c.index], c.name);
    }
    EXPECT_STREQ(getBuiltInRendererNames()[16], "vertix.force-commit-texture-1d-fx");
    EXPECT_STREQ(getExtensionNames()[0], "GL_ARB_multitexture");
    // Index 625 is the last name of 626, so together with index 0 this catches a shift at either
    // end.
    EXPECT_STREQ(getExtensionNames()[625], "GL_IMG_texture_npot");
}

}  // namespace
}  // namespace vertix::video
