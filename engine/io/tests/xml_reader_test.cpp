#include "vertix/io/xml_reader.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"
#include "vertix/io/memory_read_file.h"

namespace {

using vertix::Ref;
using vertix::io::CXMLReader;
using vertix::io::CXMLReaderT;
using vertix::io::CXMLReaderUTF8;
using vertix::io::IReadFile;

// A memory file holding its own copy of the bytes.
Ref<IReadFile> fileOf(const std::string& bytes) {
    uint8_t* copy = new uint8_t[bytes.size() + 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    return vertix::io::createMemoryReadFile(copy, static_cast<int64_t>(bytes.size()), "test.xml",
                                            true);
}

template <class Char>
std::string narrow(const Char* text) {
    std::string out;
    for (; *text; ++text) {
        out += static_cast<char>(*text);
    }
    return out;
}

// Every node of a reader as one line: "<a k=v/>" for element starts, "</a>"
// for ends, "T[..]" text, "C[..]" comments, "D[..]" CDATA and "?" for
// declarations, joined by "|". `text` turns the reader's strings into bytes,
// by default one byte per character.
template <class Char>
std::string trace(CXMLReaderT<Char>& reader, std::string (*text)(const Char*) = narrow<Char>) {
    std::string out;
    int guard = 0;
    while (reader.readNode() && ++guard < 1000) {
        if (!out.empty()) {
            out += '|';
        }
        const std::string name = text(reader.nodeName());
        switch (reader.nodeType()) {
            case vertix::io::EXN_ELEMENT:
                out += "<" + name;
                for (uint32_t i = 0; i < reader.attributeCount(); ++i) {
                    out += " " + text(reader.attributeName(i)) + "=" +
                           text(reader.attributeValue(static_cast<int32_t>(i)));
                }
                out += reader.isSelfClosing() ? "/>" : ">";
                break;
            case vertix::io::EXN_ELEMENT_END:
                out += "</" + name + ">";
                break;
            case vertix::io::EXN_TEXT:
                out += "T[" + name + "]";
                break;
            case vertix::io::EXN_COMMENT:
                out += "C[" + name + "]";
                break;
            case vertix::io::EXN_CDATA:
                out += "D[" + name + "]";
                break;
            case vertix::io::EXN_UNKNOWN:
                out += "?";
                break;
            default:
                out += "!";
                break;
        }
    }
    return out;
}

struct TraceCase {
    const char* input;
    const char* expected;
};

const TraceCase kTraceCases[] = {
    {"<a b='1'/>", "<a b=1/>|</a>"},
    {"<a b=\"1\" c='x y'></a>", "<a b=1 c=x y>|</a>"},
    {"<a/>", "<a/>|</a>"},
    {"<a>x</a>", "<a>|T[x]|</a>"},
    {"<a> </a>", "<a>|</a>"},
    {"<a>\r\n</a>", "<a>|</a>"},
    {"<a>   </a>", "<a>|T[   ]|</a>"},
    {"<a>a&amp;b</a>", "<a>|T[a&b]|</a>"},
    {"<a>&amp;x</a>", "<a>|T[&x]|</a>"},
    {"<a>&lt;&gt;&quot;&apos;</a>", "<a>|T[<>\"']|</a>"},
    {"<a>1&#10;2&#13;</a>", "<a>|T[1\n2\r]|</a>"},
    {"<a>&nbsp;&#65;</a>", "<a>|T[&nbsp;&#65;]|</a>"},
    {"<a>a&b</a>", "<a>|T[a&b]|</a>"},
    {"<a>&am</a>", "<a>|T[&am]|</a>"},
    {"<a v='&amp;lt;'/>", "<a v=&lt;/>|</a>"},
    {"<a>x</a>tail", "<a>|T[x]|</a>"},
    // Names, values and texts end where they stand: a text right before a
    // tag, entities at a value's end, values without space between them.
    {"<a>x&amp;<b/>y</a><c>z</c>", "<a>|T[x&]|<b/>|</b>|T[y]|</a>|<c>|T[z]|</c>"},
    {"<a v='x&amp;' w=\"&lt;\"/>", "<a v=x& w=</>|</a>"},
    {"<a b='1'c='2'>t</a>", "<a b=1 c=2>|T[t]|</a>"},
    {"<?xml version=\"1.0\"?><a/>", "?|<a/>|</a>"},
    {"<a><![CDATA[x<y]]></a>", "<a>|D[x<y]|</a>"},
    {"<a><!-- note --></a>", "<a>|C[ note ]|</a>"},
    {"<!DOCTYPE a [<!ENTITY x \"y\">]><a/>", "C[CTYPE a [<!ENTITY x \"y\"]|<a/>|</a>"},
    // A comment ends only at "-->" and a processing instruction only at "?>",
    // whatever angle brackets or quotes stand inside them.
    {"<r><!-- a < b --><y/></r>", "<r>|C[ a < b ]|<y/>|</y>|</r>"},
    {"<r><!-- a > b --><y/></r>", "<r>|C[ a > b ]|<y/>|</y>|</r>"},
    {"<r><!--<x>--><y/></r>", "<r>|C[<x>]|<y/>|</y>|</r>"},
    {"<r><!----><y/></r>", "<r>|C[]|<y/>|</y>|</r>"},
    {"<r><!-- a -- b --></r>", "<r>|C[ a -- b ]|</r>"},
    {"<r><?pi a=\"x>y\"?><y/></r>", "<r>|?|<y/>|</y>|</r>"},
    {"<r><?pi <x> ?><y/></r>", "<r>|?|<y/>|</y>|</r>"},
    {"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", "C[CTYPE r [<!ELEMENT r ANY]|<r/>|</r>"},
    // A slash in a start tag ends it at its ">", wherever that stands.
    {"<r><a / ><b/></r>", "<r>|<a/>|</a>|<b/>|</b>|</r>"},
    {"<r><a x='1' / ><b/></r>", "<r>|<a x=1/>|</a>|<b/>|</b>|</r>"},
    {"<r><a/ ><b/></r>", "<r>|<a/>|</a>|<b/>|</b>|</r>"},
    // Malformed input: odd nodes, but nothing outside the text is read.
    {"<a><!></a>", "<a>|C[]|</a>"},
    {"<!", "C[]"},
    {"<!-->", "C[>]"},
    {"<!-->x-->", "C[>x]"},
    {"<!-- open", "C[ open]"},
    {"<!-- open -", "C[ open -]"},
    {"<?pi x='>' <a/>", "?"},
    {"<?><a/>", "?"},
    {"<a><![CDATA[xy", "<a>|D[]"},
    {"<![CDATA]]>", "D[]"},
    {"<![CD", "D[]"},
    {"</a></b>", "</a>|</b>"},
    {"</a", "</a>"},
    {"<?xml", "?"},
    {"<", "<>"},
    {"<>", "<>"},
    {"<a", "<a>"},
    {"<a><bc", "<a>|<bc>"},
    // An attribute cut off by the end keeps the previous node's name.
    {"<a><b c=\"1\" d", "<a>|<a c=1>"},
    {"<a><b c=\"1\" d=\"x", "<a>|<a c=1>"},
    {"<a b=1>", "<>"},
    {"<a b", "<>"},
    {"<a / >", "<a/>|</a>"},
    {"<a x='1'/><b/>", "<a x=1/>|</a>|<b/>|</b>"},
    {"plain text", ""},
    {"", ""},
};

TEST(XMLReader, NodeSequencesInBothWidths) {
    for (const TraceCase& c : kTraceCases) {
        Ref<CXMLReaderUTF8> narrowReader = vertix::io::createXMLReaderUTF8(fileOf(c.input).get());
        Ref<CXMLReader> wideReader = vertix::io::createXMLReader(fileOf(c.input).get());
        ASSERT_TRUE(narrowReader && wideReader);
        EXPECT_EQ(trace(*narrowReader), c.expected) << "input: " << c.input;
        EXPECT_EQ(trace(*wideReader), c.expected) << "input: " << c.input;
        EXPECT_FALSE(wideReader->readNode()) << "input: " << c.input;
    }
}

// Kept nodes come back as they were read, after a whole read and after one
// cut short (where reading then goes on parsing), in both widths.
template <class Reader>
void expectRewindsOf(Ref<Reader> (*make)(IReadFile*)) {
    for (const TraceCase& c : kTraceCases) {
        for (int first = 0; first < 4; ++first) {
            Ref<Reader> r = make(fileOf(c.input).get());
            r->keepNodes();
            if (first == 0) {
                EXPECT_EQ(trace(*r), c.expected) << "input: " << c.input;
            } else {
                for (int i = 0; i < first && r->readNode(); ++i) {
                }
            }
            r->rewind();
            EXPECT_EQ(trace(*r), c.expected) << "input: " << c.input << ", kept " << first;
            EXPECT_FALSE(r->readNode()) << "input: " << c.input;
        }
    }
    Ref<Reader> r = make(fileOf("<a n='7' s='x&amp;'/><b m='2.5'/>").get());
    r->keepNodes();
    while (r->readNode()) {
    }
    r->rewind();
    ASSERT_TRUE(r->readNode());
    EXPECT_EQ(r->attributeInt(r->attributeName(0)), 7);
    EXPECT_EQ(narrow(r->attributeValueOrEmpty(r->attributeName(1))), "x&");
    ASSERT_TRUE(r->readNode() && r->readNode());
    EXPECT_EQ(r->attributeFloat(0), 2.5f);
    EXPECT_TRUE(r->isSelfClosing());
}

TEST(XMLReader, RewindGivesTheKeptNodesAgain) {
    expectRewindsOf<CXMLReader>(vertix::io::createXMLReader);
    expectRewindsOf<CXMLReaderUTF8>(vertix::io::createXMLReaderUTF8);
}

// The same document in every encoding the reader accepts.
std::string encode(const std::string& ascii, int width, bool bigEndian, bool mark) {
    std::u32string units;
    if (mark) {
        units += U'\xFEFF';
    }
    for (char c : ascii) {
        units += static_cast<char32_t>(static_cast<unsigned char>(c));
    }
    std::string out;
    for (char32_t u : units) {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            out += static_cast<char>((u >> shift) & 0xFF);
        }
    }
    return out;
}

TEST(XMLReader, ReadsUtf16AndUtf32InBothByteOrders) {
    const std::string doc =
        "<?xml version=\"1.0\"?>\r<attributes>\r\t<int name=\"n\" value=\"3\" />"
        "\r</attributes>\r";
    const std::string expected = trace(*vertix::io::createXMLReaderUTF8(fileOf(doc).get()));
    ASSERT_EQ(expected, "?|<attributes>|<int name=n value=3/>|</int>|</attributes>");

    struct Encoding {
        int width;
        bool bigEndian;
        vertix::io::E_TEXT_FORMAT format;
    };
    const Encoding encodings[] = {{2, false, vertix::io::ETF_UTF16_LE},
                                  {2, true, vertix::io::ETF_UTF16_BE},
                                  {4, false, vertix::io::ETF_UTF32_LE},
                                  {4, true, vertix::io::ETF_UTF32_BE}};
    for (const Encoding& e : encodings) {
        const std::string bytes = encode(doc, e.width, e.bigEndian, true);
        // A trailing partial unit is dropped; the text before it reads the same.
        for (size_t extra = 0; extra < static_cast<size_t>(e.width); ++extra) {
            const std::string padded = bytes + std::string(extra, '\x7f');
            Ref<CXMLReader> wide = vertix::io::createXMLReader(fileOf(padded).get());
            Ref<CXMLReaderUTF8> narrowReader =
                vertix::io::createXMLReaderUTF8(fileOf(padded).get());
            EXPECT_EQ(wide->sourceFormat(), e.format);
            EXPECT_EQ(narrowReader->sourceFormat(), e.format);
            EXPECT_EQ(trace(*wide), expected) << e.width << e.bigEndian << extra;
            EXPECT_EQ(trace(*narrowReader), expected) << e.width << e.bigEndian << extra;
        }
    }
    Ref<CXMLReader> wide = vertix::io::createXMLReader(fileOf(doc).get());
    EXPECT_EQ(wide->sourceFormat(), vertix::io::ETF_ASCII);
    EXPECT_EQ(wide->textFormat(), vertix::io::ETF_UTF32_LE);
    EXPECT_EQ(vertix::io::createXMLReaderUTF8(fileOf(doc).get())->textFormat(),
              vertix::io::ETF_UTF8);
}

// Converts text with the C library's iconv, an encoder independent of the
// reader; a conversion that fails gives a marker that matches no trace.
std::string iconvert(const std::string& in, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return "<no converter>";
    }
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1) || inLeft != 0) {
        return "<not convertible>";
    }
    out.resize(out.size() - outLeft);
    return out;
}

// A wide node text as UTF-8.
std::string utf8(const wchar_t* text) {
    const std::wstring wide(text);
    return iconvert(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 4),
                    "UTF-32LE", "UTF-8");
}

// Characters whose low byte is zero, characters beyond 16 bits (a surrogate
// pair in UTF-16) and plain ASCII, in every encoding the readers accept: both
// readers give the same nodes, the narrow one in UTF-8.
TEST(XMLReader, ReadsCharactersBeyondAsciiInEveryEncoding) {
    struct Case {
        const char* document;  // UTF-8
        const char* expected;
    };
    const Case cases[] = {
        {"<r a='\u0100\u4E00'>\u0100x\u4E00</r><y/>",
         "<r a=\u0100\u4E00>|T[\u0100x\u4E00]|</r>|<y/>|</y>"},
        {"<r>\U0001F600</r><y v='\U0001F641\u00E9'/>",
         "<r>|T[\U0001F600]|</r>|<y v=\U0001F641\u00E9/>|</y>"},
        {"<r><!-- \u2264 --><y/></r>", "<r>|C[ \u2264 ]|<y/>|</y>|</r>"},
    };
    const char* encodings[] = {"UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(trace(*vertix::io::createXMLReaderUTF8(fileOf(c.document).get())), c.expected);
        for (const char* encoding : encodings) {
            SCOPED_TRACE(encoding);
            const std::string bytes =
                iconvert(std::string("\uFEFF") + c.document, "UTF-8", encoding);
            Ref<CXMLReaderUTF8> narrowReader = vertix::io::createXMLReaderUTF8(fileOf(bytes).get());
            Ref<CXMLReader> wide = vertix::io::createXMLReader(fileOf(bytes).get());
            EXPECT_EQ(trace(*narrowReader), c.expected);
            EXPECT_EQ(trace(*wide, utf8), c.expected);
        }
    }
}

// A UTF-16 surrogate without its partner is no character: the narrow reader
// writes the replacement character, the wide reader keeps the unit.
TEST(XMLReader, KeepsReadingAfterALoneSurrogate) {
    // FF FE, then "<a>", a lone high surrogate D800, "x", a lone low surrogate
    // DC00, "</a><b/>", little-endian.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : std::u16string(u"<a>\xD800x\xDC00</a><b/>")) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    EXPECT_EQ(trace(*vertix::io::createXMLReaderUTF8(fileOf(bytes).get())),
              "<a>|T[\uFFFDx\uFFFD]|</a>|<b/>|</b>");
    Ref<CXMLReader> wide = vertix::io::createXMLReader(fileOf(bytes).get());
    ASSERT_TRUE(wide->readNode());
    ASSERT_TRUE(wide->readNode());
    EXPECT_EQ(std::wstring(wide->nodeName()),
              (std::wstring{static_cast<wchar_t>(0xD800), L'x', static_cast<wchar_t>(0xDC00)}));
    EXPECT_EQ(trace(*wide), "</a>|<b/>|</b>");
}

TEST(XMLReader, CharacterWidthsFollowTheReader) {
    // UTF-32 with characters beyond 8 and 16 bits: the wide reader keeps them,
    // the narrow reader encodes them as UTF-8.
    std::u32string text = U"\xFEFF<a v=\"\x4E2D\x1F641\x142\"/>";
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 4);
    Ref<CXMLReader> wide = vertix::io::createXMLReader(fileOf(bytes).get());
    ASSERT_TRUE(wide->readNode());
    EXPECT_EQ(std::wstring(wide->attributeValue(L"v")), std::wstring(L"\x4E2D\x1F641\x142"));
    Ref<CXMLReaderUTF8> narrowReader = vertix::io::createXMLReaderUTF8(fileOf(bytes).get());
    ASSERT_TRUE(narrowReader->readNode());
    EXPECT_STREQ(narrowReader->attributeValue("v"), "\xE4\xB8\xAD\xF0\x9F\x99\x81\xC5\x82");

    // A UTF-8 byte-order mark is not recognised: its bytes are a text node, and
    // the wide reader widens each byte as a signed value.
    const std::string marked = "\xEF\xBB\xBF<a/>";
    Ref<CXMLReader> wideMarked = vertix::io::createXMLReader(fileOf(marked).get());
    ASSERT_TRUE(wideMarked->readNode());
    EXPECT_EQ(wideMarked->nodeType(), vertix::io::EXN_TEXT);
    EXPECT_EQ(std::wstring(wideMarked->nodeName()),
              (std::wstring{static_cast<wchar_t>(-17), static_cast<wchar_t>(-69),
                            static_cast<wchar_t>(-65)}));
    Ref<CXMLReaderUTF8> narrowMarked = vertix::io::createXMLReaderUTF8(fileOf(marked).get());
    EXPECT_EQ(trace(*narrowMarked), "T[\xEF\xBB\xBF]|<a/>|</a>");
}

// What a reader answered stays as it was while it reads on.
TEST(XMLReader, StringsOfEarlierNodesStayValid) {
    Ref<CXMLReaderUTF8> r = vertix::io::createXMLReaderUTF8(
        fileOf("<root k='v&amp;w'>text &lt;here<!-- note --><leaf a='1'/></root>").get());
    std::vector<const char*> seen;
    while (r->readNode()) {
        seen.push_back(r->nodeName());
        for (uint32_t i = 0; i < r->attributeCount(); ++i) {
            seen.push_back(r->attributeName(static_cast<int32_t>(i)));
            seen.push_back(r->attributeValue(static_cast<int32_t>(i)));
        }
    }
    std::string joined;
    for (const char* text : seen) {
        joined += std::string(text) + "|";
    }
    EXPECT_EQ(joined, "root|k|v&w|text <here| note |leaf|a|1|leaf|root|");
}

TEST(XMLReader, AttributeLookupsAndNumbers) {
    Ref<IReadFile> file =
        fileOf("<n a='12.9' b='-3.7' c='abc' d='1e20' e='-1e20' f='nan' g='2.5e-1' a='dup'/>");
    Ref<CXMLReaderUTF8> r = vertix::io::createXMLReaderUTF8(file.get());
    ASSERT_TRUE(r->readNextElement());
    EXPECT_EQ(r->attributeCount(), 8u);
    const struct {
        const char* name;
        int32_t asInt;
        float asFloat;
    } cases[] = {{"a", 12, 12.9f},      {"b", -3, -3.7f},       {"c", 0, 0.0f},
                 {"d", INT_MAX, 1e20f}, {"e", INT_MIN, -1e20f}, {"g", 0, 0.25f},
                 {"missing", 0, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(r->attributeInt(c.name), c.asInt) << c.name;
        EXPECT_FLOAT_EQ(r->attributeFloat(c.name), c.asFloat) << c.name;
    }
    EXPECT_EQ(r->attributeInt("f"), 0);
    EXPECT_STREQ(r->attributeValue("a"), "12.9");  // the first of equal names
    EXPECT_EQ(r->attributeValue("A"), nullptr);    // names are case-sensitive
    EXPECT_EQ(r->attributeValue(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_STREQ(r->attributeValueOrEmpty("missing"), "");
    EXPECT_STREQ(r->attributeValueOrEmpty(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(r->attributeInt(1), -3);
    EXPECT_FLOAT_EQ(r->attributeFloat(6), 0.25f);
    for (int32_t bad : {-1, 8, INT_MAX}) {
        EXPECT_EQ(r->attributeName(bad), nullptr);
        EXPECT_EQ(r->attributeValue(bad), nullptr);
        EXPECT_EQ(r->attributeFloat(bad), 0.0f);
        EXPECT_EQ(r->attributeInt(bad), 0);
    }
    // The end reported for the empty element carries no attributes.
    ASSERT_TRUE(r->readNode());
    EXPECT_EQ(r->nodeType(), vertix::io::EXN_ELEMENT_END);
    EXPECT_EQ(r->attributeCount(), 0u);
    EXPECT_STREQ(r->nodeName(), "n");
    EXPECT_STREQ(r->nodeData(), "n");
    EXPECT_FALSE(r->readNextElement());

    Ref<IReadFile> wideFile = fileOf("<n v='-3.7' w='x'/>");
    Ref<CXMLReader> w = vertix::io::createXMLReader(wideFile.get());
    ASSERT_TRUE(w->readNextElement());
    EXPECT_EQ(w->attributeInt(L"v"), -3);
    EXPECT_FLOAT_EQ(w->attributeFloat(0), -3.7f);
    EXPECT_STREQ(w->attributeValueOrEmpty(L"w"), L"x");
}

TEST(XMLReader, UnreadableFilesGiveEmptyReaders) {
    EXPECT_FALSE(vertix::io::createXMLReader(nullptr));
    EXPECT_FALSE(vertix::io::createXMLReaderUTF8(nullptr));

    using vertix::io::testing::ScriptedReadFile;
    Ref<ScriptedReadFile> failing(new ScriptedReadFile);
    failing->data = "<a/>";
    failing->claimedSize = 4;
    failing->failReads = true;
    Ref<CXMLReader> r = vertix::io::createXMLReader(failing.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nodeType(), vertix::io::EXN_NONE);
    EXPECT_FALSE(r->readNode());
    EXPECT_STREQ(r->nodeName(), L"");

    // Sizes the reader won't allocate for, and negative ones.
    for (int64_t size : {int64_t{-1}, vertix::io::kMaxXmlFileSize + 1, INT64_MAX}) {
        Ref<ScriptedReadFile> liar(new ScriptedReadFile);
        liar->data = "<a/>";
        liar->claimedSize = size;
        EXPECT_FALSE(vertix::io::createXMLReaderUTF8(liar.get())->readNode()) << size;
    }

    // A file that delivers less than it claimed is read as far as it goes.
    Ref<ScriptedReadFile> shortFile(new ScriptedReadFile);
    shortFile->data = "<a><b/>";
    shortFile->claimedSize = 1000;
    EXPECT_EQ(trace(*vertix::io::createXMLReaderUTF8(shortFile.get())), "<a>|<b/>|</b>");
    // The reader held the file only while reading it.
    EXPECT_EQ(shortFile->getReferenceCount(), 1);
}

TEST(XMLReader, TextEndsAtTheFirstZeroCharacter) {
    const std::string doc("<a>x</a>\0<b/>", 13);
    EXPECT_EQ(trace(*vertix::io::createXMLReaderUTF8(fileOf(doc).get())), "<a>|T[x]|</a>");
    EXPECT_EQ(trace(*vertix::io::createXMLReader(fileOf(doc).get())), "<a>|T[x]|</a>");
}

// Hostile inputs kept under tests/data (and any input the fuzzer finds) are
// replayed through both readers; each line of the list names a file and,
// after a tab, the node trace both readers must give.
TEST(XMLReader, ReplaysHostileInputs) {
    const std::string dir = VERTIX_IO_TEST_DATA;
    std::ifstream list(dir + "/fuzz_inputs.txt");
    ASSERT_TRUE(list.good());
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
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(trace(*vertix::io::createXMLReader(fileOf(bytes.str()).get())), expected) << name;
        EXPECT_EQ(trace(*vertix::io::createXMLReaderUTF8(fileOf(bytes.str()).get())), expected)
            << name;
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
