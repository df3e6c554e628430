/*
 * Compares the writer's whole text after short runs of calls, covering commas, escapes, nesting,
 * refused calls and numbers JSON cannot hold.
 */
#include "sonmo/debug_json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SonmoDebugJsonWriter, PlacesCommasAndRefusesFieldsOutsideObjects) {
    sonmo::DebugJsonWriter writer;
    // Refused calls leave no trace: the final text starts with the object opened later.
    EXPECT_EQ(writer.WriteString("type", "RAW"), -1);
    EXPECT_EQ(writer.EndObject(), -1);
    writer.BeginObject();
    EXPECT_EQ(writer.WriteString("type", "RAW"), 0);
    // 2^32, one more than 32 bits hold.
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

TEST(SonmoDebugJsonWriter, NumbersAreShortestAndNeverOutsideJson) {
    sonmo::DebugJsonWriter writer;
    writer.BeginObject();
    // Widened to double, 0.1f would print as 0.10000000149011612; the shortest form depends on
    // keeping it a float.
    writer.WriteNumber("a", 0.1f);
    writer.WriteNumber("b", 0.1);
    writer.WriteNumber("nan", std::nan(""));
    writer.WriteNumber("inf", -std::numeric_limits<double>::infinity());
    writer.EndObject();
    EXPECT_EQ(writer.Text(), "{\"a\":0.1,\"b\":0.1,\"nan\":null,\"inf\":null}");
}

}  // namespace
