#include "sonmo/debug_json_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(SonmoDebugJsonWriter, PlacesCommasAndRefusesFieldsOutsideObjects) {
    sonmo::DebugJsonWriter writer;
    EXPECT_EQ(writer.WriteString("type", "RAW"), -1);
    EXPECT_EQ(writer.EndObject(), -1);
    writer.BeginObject();
    EXPECT_EQ(writer.WriteString("type", "RAW"), 0);
    EXPECT_EQ(writer.WriteUInt("size", 4294967296ull), 0);
    writer.BeginObject("cursor");
    writer.WriteString("path", "a\"b\\c");
    writer.EndObject();
    writer.BeginObject();
    writer.EndObject();
    writer.EndObject();
    EXPECT_EQ(writer.Text(),
              "{\"type\":\"RAW\",\"size\":4294967296,\"cursor\":{\"path\":\"a\\\"b\\\\c\"},{}}");
}

}  // namespace
