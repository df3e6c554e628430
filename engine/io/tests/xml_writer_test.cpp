/*
 * Drives the XML writer against a file kept in memory and compares the exact characters it puts
 * out. Most tests share a fixture that pairs one sink with one writer, so each starts with nothing
 * written and no open tags. The calls build up state in the writer, namely the nesting depth and
 * whether text was written last, and the expected strings follow from their order. The last test
 * feeds the sink's bytes to the reader and checks that the same nodes and values come back.
 */
#include "vertix/io/xml_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"

namespace {

using vertix::Ref;
using vertix::io::CXMLReader;
using vertix::io::CXMLWriter;
using vertix::io::testing::MemoryWriteFile;

// The sink is declared first because members are initialised in order and the writer is created
// from it.
struct XMLWriter : ::testing::Test {
    Ref<MemoryWriteFile> sink{new MemoryWriteFile};
    Ref<CXMLWriter> writer = vertix::io::createXMLWriter(sink.get());
};

TEST_F(XMLWriter, WritesUtf32WithMarkTabsAndCarriageReturns) {
    writer->writeDocumentHeader();
    writer->writeStartTag(L"a", false);
    writer->writeLineBreak();
    writer->writeStartTag(L"b", true, L"n", L"1");
    writer->writeLineBreak();
    writer->writeEndTag(L"a");
    writer->writeLineBreak();

    const std::vector<uint8_t> mark = {0xFF, 0xFE, 0x00, 0x00};
    // Eight bytes are the mark plus one character. Stopping here when there are fewer keeps the
    // iterator ranges below inside the vector.
    ASSERT_GE(sink->bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(sink->bytes.begin(), sink->bytes.begin() + 4), mark);
    // '<' as a little-endian 32-bit unit.
    EXPECT_EQ(std::vector<uint8_t>(sink->bytes.begin() + 4, sink->bytes.begin() + 8),
              (std::vector<uint8_t>{'<', 0, 0, 0}));
    // A line break is a lone carriage return. The self-closed b gets one tab for the open a but
    // does not deepen the nesting, so the closing a is back at depth 0 with no tab.
    EXPECT_EQ(sink->wide(), L"\xFEFF<?xml version=\"1.0\"?>\r<a>\r\t<b n=\"1\" />\r</a>\r");
}

TEST_F(XMLWriter, EscapesSixCharactersButNotTheApostrophe) {
    writer->writeStartTag(L"v", true, L"s", L"&<>\"\n\r'x");
    // There is no mark in front, since no document header was written. The apostrophe can stay as
    // it is because values stand in double quotes.
    EXPECT_EQ(sink->wide(), L"<v s=\"&amp;&lt;&gt;&quot;&#10;&#13;'x\" />");
}

TEST_F(XMLWriter, IndentsByDepthExceptAfterText) {
    writer->writeStartTag(L"a", false);
    writer->writeStartTag(L"b", false);
    writer->writeText(L"t");
    writer->writeEndTag(L"b");  // right after text: no indentation
    writer->writeStartTag(L"c", false);
    writer->writeEndTag(L"c");
    writer->writeEndTag(L"a");
    writer->writeEndTag(L"x");  // unbalanced: the depth goes negative, no tabs
    writer->writeEndTag(L"y");
    // The end tag lowers the depth before it indents: c opens at depth 1 with one tab, raises it
    // to 2, and its end tag drops it to 1 and gets one tab again. The end of a is at 0, x at -1
    // and y at -2.
    EXPECT_EQ(sink->wide(), L"<a>\t<b>t</b>\t<c>\t</c></a></x></y>");
}

TEST_F(XMLWriter, CommentsAreEscapedAndNotIndented) {
    writer->writeStartTag(L"r", false);
    writer->writeStartTag(L"a", false);
    writer->writeComment(L"x<y");
    writer->writeEndTag(L"a");  // the comment counts as text written last
    // At depth 2 the comment would have had two tabs, and the end tag after it one.
    EXPECT_EQ(sink->wide(), L"<r>\t<a><!--x&lt;y--></a>");
}

TEST_F(XMLWriter, AttributePairsWithAMissingPartAreLeftOut) {
    // The arguments pair up as a=1, b=null, null=3, d=4 and e=5. A gap drops its own pair without
    // shifting or ending the ones after it.
    writer->writeStartTag(L"e", true, L"a", L"1", L"b", nullptr, nullptr, L"3", L"d", L"4", L"e",
                          L"5");
    // With lists of unequal length the surplus name z has no value and is dropped.
    writer->writeStartTag(L"l", true, std::vector<std::wstring>{L"x", L"y", L"z"},
                          std::vector<std::wstring>{L"1", L"2"});
    EXPECT_EQ(sink->wide(), L"<e a=\"1\" d=\"4\" e=\"5\" /><l x=\"1\" y=\"2\" />");
}

TEST_F(XMLWriter, NullNamesAndTextsWriteNothing) {
    writer->writeStartTag(nullptr, false);
    // Spelling out the vector type picks the overload that takes lists; bare braces could also
    // stand for null attribute pointers.
    writer->writeStartTag(nullptr, true, std::vector<std::wstring>{}, {});
    writer->writeEndTag(nullptr);
    writer->writeText(nullptr);
    writer->writeComment(nullptr);
    EXPECT_TRUE(sink->bytes.empty());
    // The null start tag did not deepen the indentation either.
    writer->writeStartTag(L"a", true);
    EXPECT_EQ(sink->wide(), L"<a />");
}

TEST(XMLWriterWithoutFile, AcceptsEveryCall) {
    Ref<CXMLWriter> writer = vertix::io::createXMLWriter(nullptr);
    ASSERT_TRUE(writer);
    writer->writeDocumentHeader();
    writer->writeStartTag(L"a", false, L"n", L"v");
    writer->writeStartTag(L"a", false, std::vector<std::wstring>{L"n"}, {L"v"});
    writer->writeText(L"t");
    writer->writeComment(L"c");
    writer->writeEndTag(L"a");
    writer->writeLineBreak();
    EXPECT_EQ(writer->getReferenceCount(), 1);
}

TEST_F(XMLWriter, HoldsItsFileUntilDestroyed) {
    // One reference is the fixture's and the other the writer's. Dropping the writer's last
    // reference destroys it, which gives its hold on the sink back.
    EXPECT_EQ(sink->getReferenceCount(), 2);
    writer.reset();
    EXPECT_EQ(sink->getReferenceCount(), 1);
}

// What the writer puts out, the wide reader reads back: names, attribute
// values with every escaped character, texts beyond 16 bits, and nesting.
TEST_F(XMLWriter, RoundTripsThroughTheWideReader) {
    // The last character needs a wchar_t of 32 bits. The newline and carriage return must survive
    // as themselves, both as an attribute value and as text.
    const std::wstring tricky = L"a&b<c>d\"e'f\ng\rh \x4E2D\x1F600";
    writer->writeDocumentHeader();
    writer->writeStartTag(L"attributes", false);
    writer->writeLineBreak();
    writer->writeStartTag(L"group", false, L"name", L"g");
    writer->writeLineBreak();
    writer->writeStartTag(L"string", true, L"name", L"s", L"value", tricky.c_str());
    writer->writeLineBreak();
    writer->writeStartTag(L"int", true, L"name", L"n", L"value", L"-42");
    writer->writeLineBreak();
    writer->writeEndTag(L"group");
    writer->writeLineBreak();
    writer->writeStartTag(L"text", false);
    writer->writeText(tricky.c_str());
    writer->writeEndTag(L"text");
    writer->writeComment(L"done <here>");
    writer->writeLineBreak();
    writer->writeEndTag(L"attributes");
    writer->writeLineBreak();

    Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
        sink->bytes.data(), static_cast<int64_t>(sink->bytes.size()), "saved.xml", false);
    Ref<CXMLReader> reader = vertix::io::createXMLReader(file.get());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->sourceFormat(), vertix::io::ETF_UTF32_LE);

    // The name is copied into a string so that it stays valid after the reader moves on.
    struct Node {
        vertix::io::E_XML_NODE_TYPE type;
        std::wstring name;
    };
    std::vector<Node> nodes;
    std::wstring stringValue;
    int32_t intValue = 0;
    // Before the string element, for example, the break and two tabs make three characters and
    // arrive as a text node. The filter drops nodes made of nothing else, so the real text, which
    // has other characters too, is kept.
    while (reader->readNode()) {
        // Indentation of three or more characters comes back as text.
        if (reader->nodeType() == vertix::io::EXN_TEXT &&
            std::wstring(reader->nodeName()).find_first_not_of(L"\t\r") == std::wstring::npos) {
            continue;
        }
        nodes.push_back({reader->nodeType(), reader->nodeName()});
        // The type is checked as well because a self-closed element also yields an end node of the
        // same name.
        if (reader->nodeType() == vertix::io::EXN_ELEMENT && nodes.back().name == L"string") {
            stringValue = reader->attributeValueOrEmpty(L"value");
        }
        if (reader->nodeType() == vertix::io::EXN_ELEMENT && nodes.back().name == L"int") {
            intValue = reader->attributeInt(L"value");
        }
    }
    using vertix::io::EXN_COMMENT;
    using vertix::io::EXN_ELEMENT;
    using vertix::io::EXN_ELEMENT_END;
    using vertix::io::EXN_TEXT;
    using vertix::io::EXN_UNKNOWN;
    // The first entry is the document header, which the reader reports as an unknown node with an
    // empty name.
    const std::vector<std::pair<vertix::io::E_XML_NODE_TYPE, std::wstring>> expected = {
        {EXN_UNKNOWN, L""},
        {EXN_ELEMENT, L"attributes"},
        {EXN_ELEMENT, L"group"},
        {EXN_ELEMENT, L"string"},
        {EXN_ELEMENT_END, L"string"},
        {EXN_ELEMENT, L"int"},
        {EXN_ELEMENT_END, L"int"},
        {EXN_ELEMENT_END, L"group"},
        {EXN_ELEMENT, L"text"},
        {EXN_TEXT, tricky},
        {EXN_ELEMENT_END, L"text"},
        {EXN_COMMENT, L"done <here>"},
        {EXN_ELEMENT_END, L"attributes"},
    };
    // The loop indexes both lists by the same position, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].type, expected[i].first) << i;
        // A comment's entities are not replaced on reading.
        if (nodes[i].type == EXN_COMMENT) {
            // For a comment just the type comes from the table; the name listed there is the
            // unescaped text that was written.
            EXPECT_EQ(nodes[i].name, L"done &lt;here&gt;");
        } else {
            EXPECT_EQ(nodes[i].name, expected[i].second) << i;
        }
    }
    EXPECT_EQ(stringValue, tricky);
    // The variable starts at 0, so -42 shows that the element was met and its sign was read.
    EXPECT_EQ(intValue, -42);
}

}  // namespace
