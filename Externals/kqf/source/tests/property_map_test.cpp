#include "kqf/property_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sandbox_fixture.h"

namespace kqf {
namespace {

using testing::ConsoleCapture;

class PropertyMapTest : public testing::SandboxTest {
protected:
    std::string SavedFile() const { return platform::DocumentsPath() + "/properties.bin"; }
};

TEST_F(PropertyMapTest, IsTheProcessWideMapWhileItLives) {
    {
        PropertyMap map;
        EXPECT_EQ(GetPropertyMap(), &map);
    }
    EXPECT_EQ(GetPropertyMap(), nullptr);
}

TEST_F(PropertyMapTest, FillsTheHardwareFacts) {
    PropertyMap map;
    const PropertyResult mem = map.GetProperty("hw.memSize", kPropertyInt32);
    EXPECT_EQ(mem.status, PropertyResult::kOtherType);
    EXPECT_EQ(mem.property.type, kPropertyInt64);
    EXPECT_GT(mem.property.value.i64, 0);
    EXPECT_EQ(mem.property.flags, 0);

    for (const char* key : {"hw.ncpu", "hw.pageSize", "hw.availCpu", "hw.byteOrder"}) {
        const PropertyResult r = map.GetProperty(key, kPropertyInt32);
        EXPECT_EQ(r.status, PropertyResult::kFound) << key;
        EXPECT_GT(r.property.value.i32, 0) << key;
    }
    EXPECT_EQ(map.GetProperty("hw.maxId", kPropertyAny).status, PropertyResult::kFound);
    EXPECT_FALSE(map.GetStringRef("hw.machine").empty());
    EXPECT_EQ(map.GetProperty("hw.model", kPropertyString).status, PropertyResult::kFound);
    EXPECT_EQ(map.GetProperties().size(), 22u);
}

TEST_F(PropertyMapTest, ReadsTypedValues) {
    PropertyMap map;
    const int32_t i = -7;
    const int64_t big = int64_t{1} << 40;
    map.SetInt32("a.int", &i, 0);
    map.SetInt64("a.big", &big, 0);
    map.SetString("a.text", "hello", 0);
    map.SetProperty("a.float", Property::Float(2.5f), 0);
    map.SetProperty("a.bool", Property::Bool(true), 0);

    EXPECT_EQ(map.GetProperty("a.int", kPropertyInt32).property.value.i32, -7);
    EXPECT_EQ(map.GetProperty("a.big", kPropertyAny).property.value.i64, big);
    EXPECT_EQ(map.GetProperty("a.float", kPropertyFloat).property.value.f32, 2.5f);
    EXPECT_TRUE(map.GetProperty("a.bool", kPropertyBool).property.value.b);
    EXPECT_EQ(map.GetStringRef("a.text"), "hello");
    EXPECT_EQ(map.GetStringRef("a.int"), "");  // not a string
    EXPECT_EQ(map.GetStringRef("absent"), "");

    const PropertyResult absent = map.GetProperty("absent", kPropertyAny);
    EXPECT_EQ(absent.status, PropertyResult::kNotFound);
    EXPECT_EQ(absent.property.type, kPropertyInvalid);
    EXPECT_EQ(absent.property.flags, 0);
    EXPECT_TRUE(absent.property.text.empty());

    const size_t before = map.GetProperties().size();
    map.SetString("a.null", static_cast<const char*>(nullptr), 0);
    map.SetInt32("a.null", nullptr, 0);
    EXPECT_EQ(map.GetProperties().size(), before);

    // A key may change type; the old text does not linger.
    map.SetInt32("a.text", &i, 0);
    EXPECT_EQ(map.GetProperty("a.text", kPropertyString).status, PropertyResult::kOtherType);
    EXPECT_EQ(map.GetStringRef("a.text"), "");
}

TEST_F(PropertyMapTest, AnExistingKeyKeepsItsFlags) {
    PropertyMap map;
    map.SetPersist(true);
    const int32_t one = 1;
    const int32_t two = 2;
    map.SetInt32("a", &one, 0);
    map.SetInt32("a", &two, 1);
    const PropertyResult r = map.GetProperty("a", kPropertyInt32);
    EXPECT_EQ(r.property.value.i32, 2);
    EXPECT_EQ(r.property.flags, 0);
    EXPECT_FALSE(std::filesystem::exists(SavedFile()));  // no save was attempted
}

TEST_F(PropertyMapTest, WritesNothingWhilePersistenceIsOff) {
    PropertyMap map;
    const int32_t level = 3;
    map.SetInt32("session.memoryWarningLevel", &level, 5);
    map.Save();
    EXPECT_FALSE(std::filesystem::exists(SavedFile()));
    map.Load();
    EXPECT_EQ(map.GetProperty("session.memoryWarningLevel", kPropertyInt32).property.value.i32, 3);
}

TEST_F(PropertyMapTest, PersistentPropertiesAreSavedAsTextLines) {
    PropertyMap map;
    EXPECT_FALSE(map.SetPersist(true));
    const int64_t big = -9000000000;
    map.SetString("z.name", "two words", 3);
    map.SetInt64("b.big", &big, 1);
    map.SetProperty("c.ratio", Property::Float(0.1f), 1);
    map.SetProperty("d.flag", Property::Bool(false), 15);
    map.SetString("e.transient", "not saved", 4);
    const int32_t level = 4;
    map.SetInt32("session.memoryWarningLevel", &level, 5);
    EXPECT_EQ(ReadFile(SavedFile()),
              "b.big int64 0 -9000000000\n"
              "c.ratio float 0 0.1\n"
              "d.flag bool 14 0\n"
              "session.memoryWarningLevel int32 4 4\n"
              "z.name string 2 two words\n");

    // Each save rewrites the whole set.
    map.SetString("z.name", "x", 0);
    EXPECT_EQ(ReadFile(SavedFile()),
              "b.big int64 0 -9000000000\n"
              "c.ratio float 0 0.1\n"
              "d.flag bool 14 0\n"
              "session.memoryWarningLevel int32 4 4\n"
              "z.name string 2 x\n");
}

TEST_F(PropertyMapTest, LogsChangesWhenAsked) {
    PropertyMap map;
    ConsoleCapture console;
    const int32_t i = 5;
    map.SetInt32("quiet", &i, 0);
    EXPECT_FALSE(map.SetLogChanges(true));
    const int64_t big = 1234567890123;
    map.SetInt32("k.i", &i, 0);
    map.SetInt64("k.l", &big, 0);
    map.SetProperty("k.f", Property::Float(1.5f), 0);
    map.SetProperty("k.b", Property::Bool(true), 0);
    map.SetString("k.s", "text", 0);
    map.SetProperty("k.none", Property{}, 0);
    EXPECT_EQ(console.Text(),
              "SetProperty k.i -> 5\n"
              "SetProperty k.l -> 1234567890123\n"
              "SetProperty k.f -> 1.500000\n"
              "SetProperty k.b -> true\n"
              "SetProperty k.s -> text\n");
}

TEST(PropertyTypeName, NamesEveryType) {
    const char* names[] = {"any", "int32", "int64", "float", "bool", "string", "invalid"};
    for (int32_t t = 0; t <= kPropertyInvalid; ++t) {
        EXPECT_STREQ(PropertyTypeName(t), names[t]);
    }
    EXPECT_EQ(PropertyTypeName(7), nullptr);
    EXPECT_EQ(PropertyTypeName(-1), nullptr);
}

}  // namespace
}  // namespace kqf
