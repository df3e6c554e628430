/*
 * Sends attribute containers through the XML writer and reader in memory and checks what survives,
 * what is dropped and how irregular input is read. The fixture's write() turns a container into
 * bytes, and the two read() overloads pass bytes or a narrow literal through open() to a new
 * reader that fills another container. Both containers are made with the same test driver, so a
 * texture registered there before writing can be found again by name on reading. Several tests put
 * a stale attribute into the target first, to prove that a read replaces the old contents instead
 * of adding to them.
 */
#include "vertix/io/attributes_xml.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attribute_fixtures.h"
#include "test_files.h"
#include "vertix/io/memory_read_file.h"

namespace vertix::io {
namespace {

using testing::MemoryWriteFile;

// gtest builds a new fixture object for each test, so no test sees the containers or the driver of
// another.
class AttributesXmlTest : public ::testing::Test {
protected:
    // The container's XML as the writer produces it (UTF-32 with its mark).
    std::vector<uint8_t> write(IAttributes* source, const wchar_t* element = nullptr) {
        Ref<MemoryWriteFile> sink(new MemoryWriteFile);
        Ref<CXMLWriter> xml = createXMLWriter(sink.get());
        CXMLAttributesWriter writer(xml.get(), true, element);
        // This has to be EXPECT and not ASSERT, because a fatal gtest assertion returns without a
        // value and this method returns one.
        EXPECT_TRUE(writer.write(source));
        // Returns a copy, since the sink that holds the bytes is released when the method ends.
        return sink->bytes;
    }

    Ref<CXMLReader> open(const void* bytes, size_t size) {
        // The bytes stay the caller's and must live until the read is over. In read(write(...),
        // ...) that holds because the temporary vector lives to the end of the full expression.
        Ref<IReadFile> file =
            createMemoryReadFile(bytes, static_cast<int64_t>(size), "a.xml", false);
        return createXMLReader(file.get());
    }

    bool read(const std::vector<uint8_t>& bytes, IAttributes* target,
              const wchar_t* element = nullptr) {
        Ref<CXMLReader> xml = open(bytes.data(), bytes.size());
        // With false the reader need not stand on the container element yet, so the tests can hand
        // over a reader that has not been advanced.
        CXMLAttributesReader reader(xml.get(), false, element);
        return reader.read(target);
    }

    bool read(const char* text, IAttributes* target) {
        // The length comes from strlen, so the terminating zero is not part of the input and a
        // literal with an embedded zero would be cut there.
        Ref<CXMLReader> xml = open(text, std::strlen(text));
        CXMLAttributesReader reader(xml.get(), false);
        return reader.read(target);
    }

    // Must stay above the two containers: members are initialised in the order of declaration, and
    // both initialisers use the driver.
    Ref<testing::TestDriver> driver{new testing::TestDriver};
    Ref<IAttributes> source = createAttributes(driver.get());
    Ref<IAttributes> target = createAttributes(driver.get());
};

// Every type the reader takes comes back with its name, type and text, in
// order and inside its group; the creation flag comes back as 0.
TEST_F(AttributesXmlTest, WrittenContainerReadsBackForEveryReadableType) {
    boost::intrusive_ptr<video::ITexture> stone =
        testing::registerTestTexture(*driver, "stone", "tex/stone.png");
    core::CMatrix4<float> matrix;
    for (int i = 0; i < 16; ++i) {
        // Gives sixteen different values, from 1/3 to 1/18, so an element that lands in the wrong
        // cell differs from the expected one. Most of them have no finite binary form, which puts
        // the conversion to text and back to the test.
        matrix[i] = 1.0f / static_cast<float>(i + 3);
    }
    IAttributes& s = *source;
    s.addInt("int", -7, true);
    s.addFloat("float", 0.1f, true);
    s.addBool("bool", true, true);
    // Quotes, angle brackets and the ampersand would break the markup if written raw. XML parsers
    // may turn a raw newline or tab in an attribute value into a space, and the final slash stands
    // close to the end of the tag, where it could be taken for a self-closing mark.
    s.addString("string", "a \"quoted\" <tag> & more\nline\ttab/", true);
    s.addStringW("wide", L"caf\u00e9", true);
    s.addEnum("enum", "second", nullptr, true);
    // The empty item in the middle must keep its place, or the third item would move up to index
    // 1.
    s.addArray("array", {L"one", L"", L"<three>"}, true);
    s.beginGroup("child");
    s.addColor("color", video::SColor(0xFF8000FFu), true);
    s.addColorf("colorf", video::SColorf(0.25f, 0.5f, 1.0f, 0.125f), true);
    s.addVector2d("vector2d", {1.5f, -2.5f}, true);
    s.addVector3d("vector3d", {0.1f, 0.2f, 0.3f}, true);
    // Covers a very small, a very large, a negative zero and a whole number in one value.
    s.addVector4d("vector4d", {1e-8f, 1e8f, -0.0f, 4}, true);
    s.beginGroup("grandchild");
    s.addRect("rect", {1, 2, 3, 4}, true);
    s.addMatrix("matrix", matrix, true);
    s.addQuaternion("quaternion", {0.5f, 0.5f, 0.5f, 0.5f}, true);
    s.addBox3d("box3d", core::aabbox3d<float>(), true);
    s.addPlane("plane", core::plane3d<float>(), true);
    s.endGroup();
    s.addTriangle("triangle", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, true);
    s.addLine2d("line2d", {1, 2, 3, 4}, true);
    s.addLine3d("line3d", {1, 2, 3, 4, 5, 6}, true);
    s.addTexture("texture", stone, true);
    s.endGroup();
    // A group without attributes still has to come back, which the group count in the comparison
    // below checks.
    s.beginGroup("empty");
    s.endGroup();

    const std::vector<uint8_t> bytes = write(source.get());
    target->addInt("stale", 1, false);
    ASSERT_TRUE(read(bytes, target.get()));

    // Walk both trees side by side.
    std::function<void()> compare = [&] {
        // A fatal assertion leaves just this call of the lambda. The outer calls go on, and
        // because no ASSERT stands between an enterGroup() and its endGroup(), both trees return
        // to the same level even after a mismatch.
        ASSERT_EQ(target->getGroupName(), source->getGroupName());
        ASSERT_EQ(target->getAttributeCount(), source->getAttributeCount());
        for (int32_t i = 0; i < static_cast<int32_t>(source->getAttributeCount()); ++i) {
            SCOPED_TRACE(source->getAttributeName(i));
            EXPECT_STREQ(target->getAttributeName(i), source->getAttributeName(i));
            EXPECT_EQ(target->getAttributeType(i), source->getAttributeType(i));
            // Comparing the text form lets one line cover every attribute type. The spot checks
            // after the walk look at typed values.
            EXPECT_EQ(target->getStringW(i), source->getStringW(i));
            EXPECT_EQ(target->getArray(i), source->getArray(i));
        }
        ASSERT_EQ(target->getGroupCount(), source->getGroupCount());
        for (int32_t g = 0; g < static_cast<int32_t>(source->getGroupCount()); ++g) {
            // Both containers keep a current group, and lookups work on that group, so the two
            // must be moved down and up in step.
            source->enterGroup(g);
            target->enterGroup(g);
            compare();
            source->endGroup();
            target->endGroup();
        }
    };
    compare();

    // Spot checks on the values themselves.
    EXPECT_FALSE(target->hasAttribute("stale"));
    EXPECT_EQ(target->getInt("int"), -7);
    // Compared exactly, so the written text needs enough digits to give back the same float and
    // not just a near one.
    EXPECT_EQ(target->getFloat("float"), 0.1f);
    EXPECT_EQ(target->getString("string"), "a \"quoted\" <tag> & more\nline\ttab/");
    EXPECT_EQ(target->getStringW("wide"), L"caf\u00e9");
    EXPECT_STREQ(target->getEnum("enum"), "second");
    EXPECT_EQ(target->getArray("array"), (StringWArray{L"one", L"", L"<three>"}));
    // Steps into the group that the read has made. The lookups that follow would miss their
    // attributes from the root.
    target->beginGroup("child");
    EXPECT_EQ(target->getColor("color").color, 0xFF8000FFu);
    EXPECT_EQ(target->getVector4d("vector4d"), core::vector4d<float>(1e-8f, 1e8f, -0.0f, 4));
    // Compares the object itself, so the reader must have fetched the registered texture and not
    // made another.
    EXPECT_EQ(target->getTexture("texture"), stone);
    target->beginGroup("grandchild");
    EXPECT_EQ(target->getMatrix("matrix"), matrix);
    EXPECT_EQ(target->getBox3d("box3d"), core::aabbox3d<float>());
    EXPECT_EQ(target->getRect("rect"), core::rect<int32_t>(1, 2, 3, 4));
}

TEST_F(AttributesXmlTest, WriterProducesTheDocumentedForm) {
    source->addInt("x", 12, false);
    source->addArray("l", {L"a", L"b"}, false);
    source->beginGroup("g");
    source->addBool("on", false, false);
    source->endGroup();
    const std::vector<uint8_t> bytes = write(source.get(), L"props");
    // The output has four bytes for each character, the size of wchar_t on Linux, so it can be
    // copied straight into a wide string. The mark stays in as the first character, and the checks
    // therefore search the text instead of comparing it from the start.
    std::wstring text(bytes.size() / 4, L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 4);
    EXPECT_NE(text.find(L"<props>"), std::wstring::npos);
    EXPECT_NE(text.find(L"<int name=\"x\" value=\"12\" />"), std::wstring::npos);
    // An array spreads over numbered attributes, value0 to value1 here, and count tells the reader
    // how many to look for.
    EXPECT_NE(text.find(L"<stringwarray name=\"l\" count=\"2\" value0=\"a\" value1=\"b\" />"),
              std::wstring::npos);
    EXPECT_NE(text.find(L"<group name=\"g\">"), std::wstring::npos);
    EXPECT_NE(text.find(L"<bool name=\"on\" value=\"false\" />"), std::wstring::npos);
    EXPECT_NE(text.find(L"</group>"), std::wstring::npos);
    EXPECT_NE(text.find(L"</props>"), std::wstring::npos);
    // The current group is where it was.
    EXPECT_EQ(source->getGroupName(), "");

    ASSERT_TRUE(read(bytes, target.get(), L"props"));
    EXPECT_EQ(target->getInt("x"), 12);
    // The default element name ends nothing here: the whole input is read.
    ASSERT_TRUE(read(bytes, target.get()));
    EXPECT_EQ(target->getInt("x"), 12);
}

TEST_F(AttributesXmlTest, SkippedTypesAreLostAndEnumsLoseTheirLiterals) {
    // The null pointer ends the list, as no length is passed with it.
    static const char* const literals[] = {"a", "b", nullptr};
    int anchor = 0;
    source->addEnum("e", "b", literals, false);
    source->addVector2di("v2i", {1, 2}, false);
    source->addMatrix2("m2", core::CMatrix2<float>(), false);
    source->addMatrix3("m3", core::CMatrix3<float>(), false);
    source->addBinary("bin", "ab", 2, false);
    source->addLight("light", video::CLight::create(), false);
    source->addUserPointer("ptr", &anchor, false);
    source->addInt("kept", 1, false);
    ASSERT_TRUE(read(write(source.get()), target.get()));
    // Eight attributes go out and two come back. The remaining ones close up, so "kept" moves from
    // index 7 to index 1.
    ASSERT_EQ(target->getAttributeCount(), 2u);
    EXPECT_STREQ(target->getAttributeName(0), "e");
    EXPECT_STREQ(target->getAttributeName(1), "kept");
    std::vector<std::string> back;
    target->getEnumLiterals("e", back);
    EXPECT_TRUE(back.empty());
    // The enum kept its text "b" but not its list, so the index is found by looking the text up in
    // the literals given here, where it is the second entry.
    EXPECT_EQ(target->getEnumIndex("e", literals), 1);
}

TEST_F(AttributesXmlTest, EscapedTextComesBackDecodedOnce) {
    struct Row {
        const wchar_t* written;
        const wchar_t* readBack;
    };
    const Row rows[] = {
        {L"&lt;", L"<"},  // escaped twice on the way out, decoded twice on the way in
        {L"&", L"&"},    {L"<", L"<"}, {L"&#47;&#10;", L"/\n"}, {L"plain", L"plain"},
    };
    for (const Row& row : rows) {
        // Empties the source so that each row writes a single attribute named "s".
        source->clear();
        source->addStringW("s", row.written, false);
        ASSERT_TRUE(read(write(source.get()), target.get()));
        // Text that already looks like an entity comes back as the character it stands for, while
        // a bare ampersand or angle bracket is unchanged.
        EXPECT_EQ(target->getStringW("s"), row.readBack);
    }
}

TEST_F(AttributesXmlTest, GroupsWithEmptyNamesLandOneLevelHigher) {
    source->beginGroup("");
    source->addInt("inner", 1, false);
    source->endGroup();
    ASSERT_TRUE(read(write(source.get()), target.get()));
    // No group is made for an empty name, so its content goes into the group around it, here the
    // root.
    EXPECT_EQ(target->getGroupCount(), 0u);
    EXPECT_EQ(target->getInt("inner"), 1);
}

TEST_F(AttributesXmlTest, NamesKeepTheirBytes) {
    // Byte 0xE9 followed by "t" is not valid UTF-8, so the name would not survive a conversion
    // that expects UTF-8.
    source->addInt("\xE9t\xE9", 5, false);
    ASSERT_TRUE(read(write(source.get()), target.get()));
    EXPECT_EQ(target->getInt("\xE9t\xE9"), 5);
    // A wide name keeps the low 8 bits of each character.
    const std::wstring wide = L"\uFEFF<attributes><int name=\"\u0141x\" value=\"3\"/></attributes>";
    std::vector<uint8_t> utf32(wide.size() * 4);
    for (size_t i = 0; i < wide.size(); ++i) {
        const uint32_t c = static_cast<uint32_t>(wide[i]);
        for (int b = 0; b < 4; ++b) {
            // Lays each character out as UTF-32 with the low byte first: U+0141 becomes 41 01 00
            // 00, and the leading mark becomes FF FE 00 00.
            utf32[4 * i + b] = static_cast<uint8_t>(c >> (8 * b));
        }
    }
    ASSERT_TRUE(read(utf32, target.get()));
    // U+0141 cut to its low 8 bits is 0x41, so the name to look for is "Ax".
    EXPECT_EQ(target->getInt("\x41x"), 3);
}

TEST_F(AttributesXmlTest, HandWrittenFilesReadAsDocumented) {
    struct Row {
        const char* label;
        const char* xml;
        std::function<void(IAttributes&)> check;
    };
    const Row rows[] = {
        {"one int replaces everything", "<attributes><int name=\"x\" value=\"12\"/></attributes>",
         [](IAttributes& a) {
             ASSERT_EQ(a.getAttributeCount(), 1u);
             EXPECT_EQ(a.getAttributeType("x"), EATT_INT);
             EXPECT_EQ(a.getInt("x"), 12);
         }},
        {"missing items read as empty",
         "<attributes><stringwarray name=\"l\" count=\"2\" value0=\"a\"/></attributes>",
         [](IAttributes& a) {
             EXPECT_EQ(a.getArray("l"), (StringWArray{L"a", L""}));
         }},
        {"items are matched by their exact names",
         "<attributes><stringwarray name=\"l\" value1=\"b\" value01=\"x\" count=\"3\" "
         "value0=\"a\" value1=\"dup\" value2=\"c\" value3=\"beyond\"/></attributes>",
         [](IAttributes& a) {
             // value01 is not taken for item 1, the first value1 wins over the later duplicate,
             // and value3 lies past the count of 3. The order of the attributes in the tag does
             // not matter.
             EXPECT_EQ(a.getArray("l"), (StringWArray{L"a", L"b", L"c"}));
         }},
        {"negative count gives no items",
         "<attributes><stringwarray name=\"l\" count=\"-4\" value0=\"a\"/></attributes>",
         [](IAttributes& a) {
             // The attribute itself is still created, with its type but no items.
             EXPECT_EQ(a.getAttributeType("l"), EATT_STRINGWARRAY);
             EXPECT_TRUE(a.getArray("l").empty());
         }},
        {"self-closing group opens and closes",
         "<attributes><group name=\"g\"/><int name=\"after\" value=\"1\"/></attributes>",
         [](IAttributes& a) {
             EXPECT_EQ(a.getGroupName(), "");
             EXPECT_EQ(a.getGroupCount(), 1u);
             EXPECT_TRUE(a.hasAttribute("after"));
         }},
        {"missing name and value", "<attributes><int/><float name=\"f\"/><string/></attributes>",
         [](IAttributes& a) {
             ASSERT_EQ(a.getAttributeCount(), 3u);
             EXPECT_STREQ(a.getAttributeName(0), "");
             EXPECT_EQ(a.getFloat("f"), 0.0f);
             // Looked up by index, since the int element has no name either and a lookup by the
             // empty name could not tell them apart.
             EXPECT_EQ(a.getString(2), "");
         }},
        {"unknown and skipped elements",
         "<attributes><mystery name=\"m\" value=\"1\"/><binary name=\"b\" value=\"00\"/>"
         "<intlist name=\"n\" value=\"1\"/><!-- note --> text <int name=\"i\" value=\"1\"/>"
         "</attributes>",
         [](IAttributes& a) {
             // Unknown elements, types the reader does not take, comments and loose text are
             // passed over without ending the read.
             ASSERT_EQ(a.getAttributeCount(), 1u);
             EXPECT_TRUE(a.hasAttribute("i"));
         }},
        {"malformed numbers read as zero",
         "<attributes><int name=\"i\" value=\"x9\"/><float name=\"f\" value=\"--\"/>"
         "<vector3d name=\"v\" value=\"1e999, -, 2\"/><color name=\"c\" value=\"zz\"/>"
         "<int name=\"big\" value=\"123456789012345\"/></attributes>",
         [](IAttributes& a) {
             EXPECT_EQ(a.getInt("i"), 0);
             EXPECT_EQ(a.getFloat("f"), 0.0f);
             EXPECT_EQ(a.getVector3d("v").y, 0.0f);
             EXPECT_EQ(a.getColor("c").color, 0u);
             // The number does not fit 32 bits. The test asks just that the attribute exists and
             // leaves its value open.
             EXPECT_TRUE(a.hasAttribute("big"));
         }},
        {"unbalanced group ends stop at the root",
         "<attributes><group name=\"a\"></group></group></group><int name=\"i\" value=\"1\"/>"
         "</attributes>",
         [](IAttributes& a) {
             // The first end tag closes "a" and the two others find nothing open, so "i" lands in
             // the root.
             EXPECT_EQ(a.getGroupName(), "");
             EXPECT_EQ(a.getInt("i"), 1);
             EXPECT_EQ(a.getGroupCount(), 1u);
         }},
        {"unterminated group leaves it current",
         "<attributes><group name=\"a\"><int name=\"i\" value=\"2\"/>",
         [](IAttributes& a) {
             // The input ends with the group open. The read still reports success, and "i" is
             // found without entering "a" because that group is still current.
             EXPECT_EQ(a.getGroupName(), "a");
             EXPECT_EQ(a.getInt("i"), 2);
         }},
        {"huge item count is skipped",
         "<attributes><stringwarray name=\"l\" count=\"2000000000\"/><int name=\"i\" "
         "value=\"1\"/></attributes>",
         [](IAttributes& a) {
             // The element is dropped as a whole, not cut to a smaller count, and reading goes on
             // behind it.
             EXPECT_FALSE(a.hasAttribute("l"));
             EXPECT_TRUE(a.hasAttribute("i"));
         }},
        {"reading stops at the container's end",
         "<attributes><int name=\"i\" value=\"1\"/></attributes><int name=\"j\" value=\"2\"/>",
         [](IAttributes& a) {
             EXPECT_TRUE(a.hasAttribute("i"));
             EXPECT_FALSE(a.hasAttribute("j"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The marker goes into whatever group the last row left current, which is "a" after the
        // unterminated one, so the read has to clear more than the root.
        target->addInt("stale", 1, false);
        EXPECT_TRUE(read(row.xml, target.get()));
        EXPECT_FALSE(target->hasAttribute("stale"));
        row.check(*target);
    }
}

TEST_F(AttributesXmlTest, CheckStartRequiresTheContainerElement) {
    const char* xml = "<other><int name=\"x\" value=\"1\"/></other>";
    Ref<CXMLReader> reader = open(xml, std::strlen(xml));
    // With the start check on, the reader must already stand on the container element, so it is
    // moved to the first node here.
    ASSERT_TRUE(reader->readNode());
    target->addInt("stale", 1, false);
    CXMLAttributesReader strict(reader.get(), true);
    EXPECT_FALSE(strict.read(target.get()));
    // The old contents are gone although the read failed, so a caller cannot count on keeping
    // them.
    EXPECT_EQ(target->getAttributeCount(), 0u);

    // Uses the same reader again, which works because the failed attempt left it standing on the
    // same element.
    CXMLAttributesReader named(reader.get(), true, L"other");
    EXPECT_TRUE(named.read(target.get()));
    EXPECT_EQ(target->getInt("x"), 1);

    CXMLAttributesReader none(nullptr, false);
    // Without an XML reader the read still succeeds, but a null target or a null writer is
    // reported as failure.
    EXPECT_TRUE(none.read(target.get()));
    EXPECT_FALSE(none.read(nullptr));
    CXMLAttributesWriter noWriter(nullptr, true);
    EXPECT_FALSE(noWriter.write(target.get()));
}

// A reader that called itself for each group would need 100000 stack frames here.
TEST_F(AttributesXmlTest, DeeplyNestedGroupsReadWithoutRecursion) {
    std::string xml = "<attributes>";
    for (int i = 0; i < 100000; ++i) {
        xml += "<group name=\"g\">";
    }
    xml += "<int name=\"deep\" value=\"1\"/>";
    ASSERT_TRUE(read(xml.c_str(), target.get()));
    // None of the groups is closed, so the innermost one is current after the read and the lookup
    // needs no descent.
    EXPECT_EQ(target->getInt("deep"), 1);
    // Clearing has to take down the same 100000 levels, so the depth is put to the test a second
    // time.
    target->clear();
}

}  // namespace
}  // namespace vertix::io
