#include "kqwebtools/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using kqwebtools::JsonReader;
using kqwebtools::JsonWriter;
using kqwebtools::Variant;

// The stream records, built outside the assertion macros.
template <typename T>
JsonReader::ByName<T> Member(const char* name, T& target) {
    return {name, target};
}
template <typename T>
JsonReader::ByIndex<T> Element(uint32_t index, T& target) {
    return {index, target};
}
template <typename T>
JsonWriter::ByName<T> Out(const char* name, const T& source) {
    return {name, source};
}
kqwebtools::ExcludeItems<std::map<std::string, Variant>> Excluding(
    const char* const* first, const char* const* last, std::map<std::string, Variant>& target) {
    return {first, last, target};
}

TEST(JsonReader, TypedReadsFollowTheThirtyTwoBitModel) {
    enum Read { kInt, kUInt, kDouble, kBool, kString };
    const struct {
        const char* text;
        Read read;
        int32_t result;
        double value;  // the number read, or 1/0 for bools
    } cases[] = {
        {"7", kInt, 0, 7},
        {"-2147483648", kInt, 0, -2147483648.0},
        {"3000000000", kInt, 0, -1294967296.0},  // wraps
        {"4294967295", kUInt, 0, 4294967295.0},
        {"-1", kUInt, 0, 4294967295.0},
        {"4294967296", kUInt, -100002, 0},  // past 32 bits: a real
        {"-2147483649", kInt, -100002, 0},
        {"4294967296", kDouble, 0, 4294967296.0},
        {"7", kDouble, 0, 7.0},
        {"7.5", kInt, -100002, 0},
        {"7.5", kDouble, 0, 7.5},
        {"\"7\"", kInt, -100002, 0},
        {"1", kString, -100002, 0},
        {"true", kBool, 0, 1},
        {"1", kBool, -100002, 0},
        {"null", kInt, -100003, 0},
        {"null", kString, -100003, 0},
        {"[1]", kDouble, -100002, 0},
        {"// a comment\n 12 /* and another */", kInt, 0, 12},
    };
    for (const auto& c : cases) {
        JsonReader reader(c.text);
        int32_t i = 99;
        uint32_t u = 99;
        double d = 99;
        bool b = false;
        std::string s = "untouched";
        int32_t result = 0;
        double got = 0;
        switch (c.read) {
            case kInt:
                result = reader.ReadInt(i);
                got = i;
                break;
            case kUInt:
                result = reader.ReadUInt(u);
                got = u;
                break;
            case kDouble:
                result = reader.ReadDouble(d);
                got = d;
                break;
            case kBool:
                result = reader.ReadBool(b);
                got = b ? 1 : 0;
                break;
            case kString:
                result = reader.ReadString(s);
                EXPECT_EQ(s, "untouched");
                break;
        }
        EXPECT_EQ(result, c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(got, c.value) << c.text;
        } else if (c.read == kInt) {
            EXPECT_EQ(i, 99) << c.text;  // the target stays untouched
        }
    }
}

TEST(JsonReader, MembersByNameAndIndex) {
    JsonReader reader("{\"n\": null, \"i\": 4, \"s\": \"x\", \"list\": [1, \"a\"]}");
    int32_t number = 0;
    EXPECT_EQ(reader >> Member<int32_t>("i", number), 0);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(reader >> Member<int32_t>("n", number), -100003);
    EXPECT_EQ(reader >> Member<int32_t>("absent", number), -100002);
    EXPECT_EQ(reader >> Member<int32_t>("s", number), -100002);
    EXPECT_EQ(reader["list"] >> Member<int32_t>("i", number), -100003);
    std::string text;
    EXPECT_EQ(reader["list"] >> Element<std::string>(1, text), 0);
    EXPECT_EQ(text, "a");
    EXPECT_EQ(reader["list"] >> Element<std::string>(2, text), -100002);
    EXPECT_EQ(reader >> Element<std::string>(0, text), -100003);

    kqwebtools::OptionalArgument<int32_t> optional;
    EXPECT_EQ(reader >> Member<kqwebtools::OptionalArgument<int32_t>>("absent", optional), 0);
    EXPECT_EQ(reader >> Member<kqwebtools::OptionalArgument<int32_t>>("n", optional), 0);
    EXPECT_FALSE(optional.isSet);
    EXPECT_EQ(reader >> Member<kqwebtools::OptionalArgument<int32_t>>("s", optional), -100002);
    EXPECT_FALSE(optional.isSet);
    EXPECT_EQ(reader >> Member<kqwebtools::OptionalArgument<int32_t>>("i", optional), 0);
    EXPECT_TRUE(optional.isSet);
    EXPECT_EQ(optional.value, 4);
    EXPECT_EQ(JsonReader() >> Member<kqwebtools::OptionalArgument<int32_t>>("i", optional), 0);

    EXPECT_EQ(reader.size(), 4u);
    EXPECT_FALSE(reader["nope"].IsValid());
    EXPECT_FALSE(reader[nullptr].IsValid());
    EXPECT_FALSE(reader[0u].IsValid());
    EXPECT_TRUE(JsonReader().IsObject());
    EXPECT_TRUE(JsonReader().IsArray());
    EXPECT_FALSE(JsonReader("3").IsObject());
}

TEST(JsonReader, IteratorsWalkInValueOrder) {
    JsonReader object("{\"b\": 1, \"a\": 2}");
    std::string names;
    for (auto it = object.begin(); it != object.end(); ++it) {
        names += it.name();
        EXPECT_EQ(it.index(), 4294967295u);
    }
    EXPECT_EQ(names, "ab");
    JsonReader array("[10, 20, 30]");
    uint32_t expected = 0;
    for (auto it = array.begin(); it != array.end(); it++) {
        EXPECT_EQ(it.index(), expected);
        int32_t value = 0;
        EXPECT_EQ((*it).ReadInt(value), 0);
        EXPECT_EQ(value, static_cast<int32_t>(10 * (expected + 1)));
        ++expected;
    }
    EXPECT_EQ(expected, 3u);
    JsonReader scalar("5");
    EXPECT_TRUE(scalar.begin() == scalar.end());
    EXPECT_TRUE(JsonReader().begin() == JsonReader().end());
}

TEST(JsonVariant, ReadsAndWritesByTag) {
    const struct {
        const char* text;
        int32_t tag;
        const char* variantText;
    } cases[] = {
        {"2.5", 4, "2.50"},
        {"-5", 1, "-5"},
        {"true", 5, "true"},
        {"\"x y\"", 6, "x y"},
        {"[1,2]", 7, "[1,2]\n"},
        {"3000000000", 2, "3000000000"},
        {"{\"b\":[],\"a\":{}}", 7, "{\"a\":{},\"b\":[]}\n"},
    };
    for (const auto& c : cases) {
        Variant variant;
        ASSERT_EQ(JsonReader(c.text).Read(variant), 0) << c.text;
        EXPECT_EQ(variant.GetTag(), c.tag) << c.text;
        EXPECT_EQ(variant.GetText(), c.variantText) << c.text;
        JsonWriter writer;
        ASSERT_EQ(writer.Write(variant), 0) << c.text;
        Variant again;
        ASSERT_EQ(JsonReader(*writer.GetCurrent()).Read(again), 0);
        EXPECT_EQ(again, variant) << c.text;
    }
    Variant variant;
    EXPECT_EQ(JsonReader("null").Read(variant), -100002);

    JsonWriter writer;
    writer.WriteInt(3);
    EXPECT_EQ(writer.Write(Variant(9, "1")), 0);
    EXPECT_EQ(writer.ToString(), "3\n");  // nothing written
    EXPECT_EQ(writer.Write(Variant()), -100002);
    EXPECT_EQ(writer.Write(Variant(7, "[1,")), -100002);
    EXPECT_EQ(writer.Write(Variant(5, "true")), 0);
    EXPECT_EQ(writer.ToString(), "true\n");
    EXPECT_EQ(writer.Write(Variant(1, "not a number")), 0);
    EXPECT_EQ(writer.ToString(), "0\n");

    std::string out;
    EXPECT_EQ(Variant("s").GetString(out), 0);
    EXPECT_EQ(out, "s");
    EXPECT_EQ(Variant(1, "2").GetString(out), -100002);
    EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).GetTag(), 0);
}

TEST(JsonReader, ContainerReads) {
    JsonReader reader("{\"c\": 2, \"b\": \"x\", \"a\": 1}");
    const char* excluded[] = {"a", "c"};
    std::map<std::string, Variant> map;
    map["z"] = Variant("kept");
    EXPECT_EQ(reader >> Excluding(excluded, excluded + 2, map), 0);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map["b"], Variant(6, "x"));
    const char* withNull[] = {nullptr, "a"};
    EXPECT_EQ(reader.ReadExcludeItems(withNull, withNull + 2, map), -100002);
    EXPECT_EQ(reader.ReadExcludeItems(nullptr, nullptr, map), -100002);
    EXPECT_EQ(JsonReader("[]").ReadExcludeItems(excluded, excluded, map), -100003);

    kqwebtools::StringPairList pairs;
    EXPECT_EQ(JsonReader("{\"b\": 1, \"a\": \"x\"}").ReadStringMap(pairs), 0);
    const kqwebtools::StringPairList expected = {{"a", "\"x\"\n"}, {"b", "1\n"}};
    EXPECT_EQ(pairs, expected);
    kqwebtools::StringPairList rest = {{"b", "old"}};
    EXPECT_EQ(reader.ReadExcludeItems(excluded, excluded + 2, rest), 0);
    EXPECT_EQ(rest, (kqwebtools::StringPairList{{"b", "\"x\"\n"}}));

    std::vector<std::pair<uint32_t, std::string>> elements = {{1, "old"}};
    EXPECT_EQ(JsonReader("[true, {}]").ReadStringArray(elements), 0);
    EXPECT_EQ(elements,
              (std::vector<std::pair<uint32_t, std::string>>{{1, "{}\n"}, {0, "true\n"}}));
    EXPECT_EQ(JsonReader("{}").ReadStringArray(elements), -100003);
}

TEST(JsonWriter, BuildsNodesAndConvertsThem) {
    JsonWriter writer;
    EXPECT_EQ(writer.ToString(), "null\n");
    writer.WriteInt(3);
    EXPECT_EQ(writer["x"].WriteInt(1), 0);
    EXPECT_EQ(writer.ToString(), "{\"x\":1}\n");
    JsonWriter nowhere = writer[static_cast<const char*>(nullptr)];
    nowhere.WriteString("lost");
    EXPECT_EQ(writer.ToString(), "{\"x\":1}\n");
    EXPECT_EQ(writer.WriteMemberText("k", "[1,"), -100002);
    EXPECT_EQ(writer.ToString(), "{\"x\":1}\n");
    EXPECT_EQ(writer.WriteMemberText("k", "[1]"), 0);
    EXPECT_EQ(writer.WriteMember("b", 2.5), 0);
    EXPECT_EQ(writer.WriteMember("a", "t"), 0);
    EXPECT_EQ(writer.WriteMember("n", static_cast<const char*>(nullptr)), -100002);
    EXPECT_EQ(writer.ToString(), "{\"a\":\"t\",\"b\":2.5,\"k\":[1],\"x\":1}\n");

    JsonWriter fromInt;
    fromInt.WriteInt(3);
    fromInt["x"];
    EXPECT_EQ(fromInt.ToString(), "{\"x\":null}\n");

    JsonWriter sparse;
    EXPECT_EQ(sparse[4u].WriteInt(1), 0);
    EXPECT_EQ(sparse.ToString(), "[null,null,null,null,1]\n");
    EXPECT_EQ(JsonReader(*sparse.GetCurrent()).size(), 5u);
    sparse["now"].WriteBool(false);  // the array is dropped
    EXPECT_EQ(sparse.ToString(), "{\"now\":false}\n");

    kqwebtools::OptionalArgument<int32_t> unset;
    JsonWriter optional;
    optional.WriteInt(7);
    EXPECT_EQ(optional << Out<kqwebtools::OptionalArgument<int32_t>>("o", unset), -100002);
    EXPECT_EQ(optional.ToString(), "7\n");  // not even converted
    unset.Set(5);
    EXPECT_EQ(optional << Out<kqwebtools::OptionalArgument<int32_t>>("o", unset), 0);
    EXPECT_EQ(optional << Out<uint32_t>("u", 4000000000u), 0);
    EXPECT_EQ(optional.ToString(), "{\"o\":5,\"u\":4000000000}\n");

    std::map<std::string, Variant> members = {
        {"a", Variant(1, "1")}, {"b", Variant()}, {"c", Variant(6, "x")}};
    JsonWriter mapped;
    EXPECT_EQ(mapped.WriteMap(members), -100002);
    EXPECT_EQ(mapped.ToString(), "{\"a\":1}\n");
    JsonWriter listed;
    EXPECT_EQ(listed.WriteArray({{1, "\"b\""}, {0, "{\"x\":[]}"}}), 0);
    EXPECT_EQ(listed.ToString(), "[{\"x\":[]},\"b\"]\n");
    EXPECT_EQ(listed.WriteObjectMap({{"k", "1"}, {"bad", "}"}, {"never", "2"}}), -100002);
    EXPECT_EQ(listed.ToString(), "{\"k\":1}\n");
}

TEST(JsonWriter, MapNamesWithANulByteStayWhole) {
    const std::string cut("price\0x", 7);
    JsonWriter mapped;
    EXPECT_EQ(mapped.WriteMap({{"price", Variant(1, "5")}, {cut, Variant(1, "9")}}), 0);
    ASSERT_EQ(mapped.GetCurrent()->size(), 2u);
    EXPECT_EQ((*mapped.GetCurrent())["price"].asInt(), 5);
    EXPECT_EQ((*mapped.GetCurrent())[cut].asInt(), 9);
    JsonWriter listed;
    EXPECT_EQ(listed.WriteObjectMap({{cut, "2"}, {"price", "1"}}), 0);
    ASSERT_EQ(listed.GetCurrent()->size(), 2u);
    EXPECT_EQ((*listed.GetCurrent())[cut].asInt(), 2);
    EXPECT_EQ((*listed.GetCurrent())["price"].asInt(), 1);
}

std::string Nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

TEST(JsonReader, RefusesTextsNestedTooDeep) {
    EXPECT_EQ(JsonReader().Parse(Nested(64)), 0);
    EXPECT_EQ(JsonReader().Parse(Nested(65)), -100002);
    JsonReader deep;
    EXPECT_EQ(deep.Parse(Nested(200000)), -100002);
    EXPECT_FALSE(deep.IsValid());
    // Brackets inside strings and comments do not count.
    const std::string quoted = "[\"" + std::string(100, '[') + "\\\"\", /* " +
                               std::string(100, '{') + " */ // " + std::string(100, '[') + "\n 1]";
    JsonReader reader(quoted);
    EXPECT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.size(), 2u);
    // JsonCpp ends a line comment at a carriage return too: what follows it
    // counts (a locator answer of this form overflowed the client thread).
    EXPECT_EQ(JsonReader().Parse("//\r" + Nested(5000)), -100002);
    EXPECT_EQ(JsonReader().Parse("// x\r\n" + Nested(65)), -100002);
    JsonReader commented("// x\r" + Nested(64));
    EXPECT_TRUE(commented.IsValid());
    // Nothing after the value JsonCpp reads nests in it, and a stray closing
    // bracket lowers no depth.
    EXPECT_EQ(JsonReader().Parse("[] " + std::string(5000, '[')), 0);
    EXPECT_EQ(JsonReader().Parse(std::string(5000, ']') + Nested(5000)), -100002);
    EXPECT_EQ(JsonReader().Parse(static_cast<const char*>(nullptr)), -100002);
    EXPECT_EQ(JsonReader().Parse("{\"a\": "), -100002);
    JsonWriter writer;
    EXPECT_EQ(writer.Parse(Nested(65)), -100002);
}

// The depth one byte at a time, as JsonCpp's tokens see the text.
int DepthByteByByte(const std::vector<char>& text, int limit) {
    const size_t length = text.size();
    int depth = 0;
    int deepest = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < length && text[i] != '"'; ++i) {
                i += text[i] == '\\' ? 1 : 0;
            }
        } else if (c == '/' && i + 1 < length && (text[i + 1] == '/' || text[i + 1] == '*')) {
            const bool line = text[i + 1] == '/';
            for (i += 2; i < length; ++i) {
                if (line ? text[i] == '\n' || text[i] == '\r'
                         : i + 1 < length && text[i] == '*' && text[i + 1] == '/') {
                    break;
                }
            }
            i += line ? 0 : 1;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) {
                return deepest;
            }
        } else if ((c == ']' || c == '}') && (depth == 0 || --depth == 0)) {
            return deepest;
        }
    }
    return deepest;
}

// The scan skips eight bytes at a time: every token that changes the depth
// or hides brackets is met at each place in a word, at the very end of the
// text (a cut string, escape or comment), and in random texts, each in a
// buffer of its exact size so that a read past it is caught.
TEST(JsonNestingDepth, MatchesAByteByByteScanAtEveryAlignment) {
    const char* const kTokens[] = {"[",  "{",  "]",   "}",       "\"[\"",    "\"\\\"[\"", "\"\\",
                                   "\\", "/",  "//[", "//[\r[",  "//[\n[",   "/*[*/[",    "/*[",
                                   "/*", "*/", "\"",  "[\"]\"]", "\"\\\\\"["};
    std::vector<std::string> texts;
    for (const char* token : kTokens) {
        for (size_t before = 0; before < 18; ++before) {
            for (size_t after : {size_t(0), size_t(1), size_t(7), size_t(9)}) {
                texts.push_back("[" + std::string(before, '1') + token + std::string(after, ','));
            }
        }
    }
    std::mt19937 random(155);
    const char kAlphabet[] = "[]{}\"\\/*\n\r 0,ab";
    for (int n = 0; n < 20000; ++n) {
        std::string text(random() % 40, ' ');
        for (char& c : text) {
            c = kAlphabet[random() % (sizeof kAlphabet - 1)];
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const std::vector<char> exact(text.begin(), text.end());
        for (int limit : {2, 64}) {
            ASSERT_EQ(kqwebtools::JsonNestingDepth(exact.data(), exact.size(), limit),
                      DepthByteByByte(exact, limit))
                << text << " limit " << limit;
        }
    }
    // A large answer: its array is passed eight bytes at a time.
    std::string big = "{\"a\": [";
    for (int i = 0; i < 5000; ++i) {
        big += std::to_string(i) + ",\"s\\\"[" + std::to_string(i) + "\",";
    }
    big += "[[0]]]}";
    const std::vector<char> exact(big.begin(), big.end());
    EXPECT_EQ(kqwebtools::JsonNestingDepth(exact.data(), exact.size(), 64), 4);
}

// Values as JsonCpp builds them: the budget a reader checks before parsing
// must count what the parse will hold.
size_t ParsedValues(const Json::Value& value) {
    size_t count = 1;
    if (value.isArray() || value.isObject()) {
        for (const Json::Value& element : value) {
            count += ParsedValues(element);
        }
    }
    return count;
}

TEST(JsonValueCount, CountsTheValuesAParseHolds) {
    const char* const kTexts[] = {
        "1",
        "\"a,b[{\"",
        "[]",
        "{}",
        "[ ]",
        "[1,2]",
        "[{},{}]",
        "{\"a\":1,\"b\":[2,[]]}",
        "[\"\\\",[\",3]",
        "[1, // x, [\n 2]",
        "[1 /* ,{,[ */ ,2]",
        "[1 /* ] */ ]",
        "{\"k,\":{\"[\":[]}}",
        "[[[]],[[],[]],{\"e\":{}}]",
    };
    for (const char* text : kTexts) {
        Json::Value parsed;
        ASSERT_EQ(kqwebtools::ParseJson(text, std::strlen(text), parsed), 0) << text;
        EXPECT_EQ(kqwebtools::JsonValueCount(text, std::strlen(text), 1000), ParsedValues(parsed))
            << text;
    }
    // A catalogue of empty entries: three bytes of text a value.
    std::string list = "{\"prices\":[";
    for (int i = 0; i < 5000; ++i) {
        list += i == 0 ? "{}" : ",{}";
    }
    list += "]}";
    EXPECT_EQ(kqwebtools::JsonValueCount(list.data(), list.size(), 100000), 5002u);
    // At the limit, however its last entry ends; counting stops once past it.
    EXPECT_EQ(kqwebtools::JsonValueCount(list.data(), list.size(), 5002), 5002u);
    EXPECT_GT(kqwebtools::JsonValueCount(list.data(), list.size(), 5001), 5001u);
    EXPECT_GT(kqwebtools::JsonValueCount(list.data(), list.size(), 100), 100u);
    EXPECT_LT(kqwebtools::JsonValueCount(list.data(), list.size(), 100), 110u);
}

TEST(JsonWriter, PythonReadsWhatItWrites) {
    JsonWriter writer;
    writer["text"].WriteString("quote \" backslash \\ tab \t line \n \xc3\xa9 \x01");
    writer["int"].WriteInt(-2147483647 - 1);
    writer["uint"].WriteUInt(4294967295u);
    writer["real"].WriteDouble(0.1);
    writer["big"].WriteDouble(1e300);
    writer["list"][2u].WriteBool(true);
    writer["empty"]["inner"];
    const std::string path =
        kqwebtools_test::TempDir() + "/json_" + std::to_string(std::random_device()()) + ".json";
    std::ofstream(path, std::ios::binary) << writer.ToString();
    const std::string check =
        "python3 -c \"import json,sys; t=open(sys.argv[1],encoding='utf-8').read(); "
        "assert t.endswith('\\n') and t.count('\\n') == 1; d=json.loads(t); "
        "assert d['text'] == 'quote \\\" backslash \\\\\\\\ tab \\t line \\n \\u00e9 \\x01', "
        "d['text']; "
        "assert d['int'] == -2147483648 and d['uint'] == 4294967295; "
        "assert d['real'] == 0.1 and d['big'] == 1e300; "
        "assert d['list'] == [None, None, True] and d['empty'] == {'inner': None}\" " +
        path;
    EXPECT_EQ(std::system(check.c_str()), 0) << writer.ToString();
    std::remove(path.c_str());
}

}  // namespace

namespace {

TEST(SettingsValues, ListsMapsAndNumberTexts) {
    kqwebtools::StringMap map;
    map["a"] = "1";
    EXPECT_EQ(map.Get("a"), "1");
    EXPECT_EQ(map.Get("missing"), "");
    EXPECT_EQ(&map.Get("missing"), &map.Get("other"));  // one shared empty text

    kqwebtools::StringPairList list = {{"k", "first"}, {"k", "second"}};
    EXPECT_EQ(kqwebtools::FindOrAddString(list, "k"), "first");
    EXPECT_EQ(kqwebtools::FindOrAddString(list, "K"), "");  // case matters: appended
    EXPECT_EQ(list.size(), 3u);
    kqwebtools::SetString(list, "k", "third");
    EXPECT_EQ(list[0].second, "third");
    EXPECT_EQ(list[1].second, "second");

    EXPECT_EQ(kqwebtools::ParseInt("12x"), 12);
    EXPECT_EQ(kqwebtools::ParseInt("x"), 0);
    EXPECT_EQ(kqwebtools::ParseInt(" -7"), -7);
    EXPECT_EQ(kqwebtools::ParseUInt("4294967295"), 4294967295u);
    EXPECT_EQ(kqwebtools::ParseDouble("2.5e1"), 25.0);
    EXPECT_EQ(kqwebtools::ParseDouble(""), 0.0);
    EXPECT_TRUE(kqwebtools::ParseBool("true"));
    EXPECT_FALSE(kqwebtools::ParseBool("1"));
    EXPECT_FALSE(kqwebtools::ParseBool("yes"));

    kqwebtools::SettingsPair pair("name", Variant("v"));
    EXPECT_EQ(pair.GetName(), "name");
    EXPECT_EQ(pair.GetValue(), Variant(6, "v"));
}

}  // namespace
