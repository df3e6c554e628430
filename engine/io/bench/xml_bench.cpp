// The XML reader on a large file of typed attributes. It is a streaming
// reader, so its peers are the streaming readers a user would pick instead:
// libxml2's pull reader (the same model: step node by node, ask for the
// attributes) and expat (callbacks); the document builders TinyXML, pugixml
// and tinyxml2, which keep the whole tree, are measured beside them for
// reference. Every reader parses the whole file and visits every element and
// attribute value; before timing, each one's elements and attribute values
// are checked equal to the narrow reader's.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/xmlreader.h>
#include <malloc.h>

#include <tinyxml.h>
#include <tinyxml2.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reader_bench_support.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"

namespace {

using reader_bench::readWithEngine;
using reader_bench::Seen;
using reader_bench::visitPugi;

// `groups` groups of 100 typed attributes each, in the engine's attribute
// form, numbered from `first` on.
std::string makeAttributesText(int groups, int first = 0) {
    std::string text = "<?xml version=\"1.0\"?>\r<attributes>\r";
    char line[160];
    for (int g = first; g < first + groups; ++g) {
        std::snprintf(line, sizeof(line), "\t<group name=\"group%d\">\r", g);
        text += line;
        for (int i = 0; i < 25; ++i) {
            std::snprintf(line, sizeof(line), "\t\t<int name=\"n%d\" value=\"%d\" />\r", i, g * i);
            text += line;
            std::snprintf(line, sizeof(line), "\t\t<float name=\"f%d\" value=\"%g\" />\r", i,
                          g * 0.25 + i);
            text += line;
            std::snprintf(line, sizeof(line),
                          "\t\t<string name=\"s%d\" value=\"item &amp; %d &lt;x&gt;\" />\r", i, i);
            text += line;
            std::snprintf(line, sizeof(line),
                          "\t\t<vector3d name=\"v%d\" value=\"%d.5, -1, 2.25\" />\r", i, i);
            text += line;
        }
        text += "\t</group>\r";
    }
    text += "</attributes>\r";
    return text;
}

std::string toUtf32(const std::string& text) {
    std::string out = {'\xFF', '\xFE', '\0', '\0'};
    for (char c : text) {
        out += c;
        out.append(3, '\0');
    }
    return out;
}

const std::string& attributesText() {
    static const std::string text = makeAttributesText(2200);  // 220,000 attributes, about 12 MB
    return text;
}

const Seen& expectedSeen() {
    static const Seen seen = readWithEngine<vertix::io::CXMLReaderUTF8>(attributesText());
    return seen;
}

// Checks the reader's result against the expected one, then times it.
template <class Read>
void timeReader(benchmark::State& state, size_t bytes, Read&& read,
                const Seen& expected = expectedSeen()) {
    if (!(read() == expected)) {
        state.SkipWithError("the reader saw other elements or values");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(read());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

template <class Reader>
void readAll(benchmark::State& state, const std::string& bytes) {
    timeReader(state, bytes.size(), [&] { return readWithEngine<Reader>(bytes); });
}

void BM_NarrowReader(benchmark::State& state) {
    readAll<vertix::io::CXMLReaderUTF8>(state, attributesText());
}
BENCHMARK(BM_NarrowReader)->Unit(benchmark::kMillisecond);

void BM_WideReader(benchmark::State& state) {
    readAll<vertix::io::CXMLReader>(state, attributesText());
}
BENCHMARK(BM_WideReader)->Unit(benchmark::kMillisecond);

void BM_WideReaderUtf32File(benchmark::State& state) {
    static const std::string utf32 = toUtf32(attributesText());
    readAll<vertix::io::CXMLReader>(state, utf32);
}
BENCHMARK(BM_WideReaderUtf32File)->Unit(benchmark::kMillisecond);

// libxml2's pull reader over the text in memory, as its documentation shows.
Seen readWithLibxml2(const std::string& text) {
    Seen seen;
    xmlTextReaderPtr reader =
        xmlReaderForMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, 0);
    if (reader == nullptr) {
        return seen;
    }
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) {
            continue;
        }
        ++seen.elements;
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
            seen.value(reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)));
        }
    }
    xmlFreeTextReader(reader);
    return seen;
}

void BM_Libxml2Reader(benchmark::State& state) {
    const std::string& text = attributesText();
    timeReader(state, text.size(), [&] { return readWithLibxml2(text); });
}
BENCHMARK(BM_Libxml2Reader)->Unit(benchmark::kMillisecond);

// expat: the text in one buffer, a start-element callback.
Seen readWithExpat(const std::string& text) {
    Seen seen;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &seen);
    XML_SetStartElementHandler(parser, [](void* user, const XML_Char*, const XML_Char** atts) {
        Seen& s = *static_cast<Seen*>(user);
        ++s.elements;
        for (const XML_Char** a = atts; *a != nullptr; a += 2) {
            s.value(a[1]);
        }
    });
    XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
    XML_ParserFree(parser);
    return seen;
}

void BM_Expat(benchmark::State& state) {
    const std::string& text = attributesText();
    timeReader(state, text.size(), [&] { return readWithExpat(text); });
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

void visitTiny(const TiXmlElement* element, Seen& seen) {
    for (; element != nullptr; element = element->NextSiblingElement()) {
        ++seen.elements;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            seen.value(a->Value());
        }
        visitTiny(element->FirstChildElement(), seen);
    }
}

void BM_TinyXml(benchmark::State& state) {
    const std::string& text = attributesText();
    timeReader(state, text.size(), [&] {
        TiXmlDocument doc;
        doc.Parse(text.c_str());
        Seen seen;
        visitTiny(doc.FirstChildElement(), seen);
        return seen;
    });
}
BENCHMARK(BM_TinyXml)->Unit(benchmark::kMillisecond);

void BM_Pugixml(benchmark::State& state) {
    const std::string& text = attributesText();
    timeReader(state, text.size(), [&] {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        Seen seen;
        visitPugi(doc, seen);
        return seen;
    });
}
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);

void visitTiny2(const tinyxml2::XMLElement* element, Seen& seen) {
    for (; element != nullptr; element = element->NextSiblingElement()) {
        ++seen.elements;
        for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            seen.value(a->Value());
        }
        visitTiny2(element->FirstChildElement(), seen);
    }
}

void BM_TinyXml2(benchmark::State& state) {
    const std::string& text = attributesText();
    timeReader(state, text.size(), [&] {
        tinyxml2::XMLDocument doc;
        doc.Parse(text.data(), text.size());
        Seen seen;
        visitTiny2(doc.FirstChildElement(), seen);
        return seen;
    });
}
BENCHMARK(BM_TinyXml2)->Unit(benchmark::kMillisecond);

// 2,000 small documents of one group each (about 5.5 KB), as a game reads
// its settings and material files: each one a reader of its own, beside a
// pugixml document of its own.
const std::vector<std::string>& smallTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 2000; ++i) {
            out.push_back(makeAttributesText(1, i));
        }
        return out;
    }();
    return texts;
}

size_t smallBytes() {
    size_t bytes = 0;
    for (const std::string& text : smallTexts()) {
        bytes += text.size();
    }
    return bytes;
}

template <class Reader>
Seen readSmallWithEngine() {
    Seen all;
    for (const std::string& text : smallTexts()) {
        const Seen seen = readWithEngine<Reader>(text);
        all.elements += seen.elements;
        all.values += seen.values;
        all.hash = all.hash * 31 + seen.hash;
    }
    return all;
}

const Seen& expectedSmallSeen() {
    static const Seen seen = readSmallWithEngine<vertix::io::CXMLReaderUTF8>();
    return seen;
}

void BM_NarrowReaderSmallFiles(benchmark::State& state) {
    timeReader(
        state, smallBytes(), [] { return readSmallWithEngine<vertix::io::CXMLReaderUTF8>(); },
        expectedSmallSeen());
}
BENCHMARK(BM_NarrowReaderSmallFiles)->Unit(benchmark::kMillisecond);

void BM_WideReaderSmallFiles(benchmark::State& state) {
    timeReader(
        state, smallBytes(), [] { return readSmallWithEngine<vertix::io::CXMLReader>(); },
        expectedSmallSeen());
}
BENCHMARK(BM_WideReaderSmallFiles)->Unit(benchmark::kMillisecond);

void BM_PugixmlSmallFiles(benchmark::State& state) {
    timeReader(
        state, smallBytes(),
        [] {
            Seen all;
            for (const std::string& text : smallTexts()) {
                pugi::xml_document doc;
                doc.load_buffer(text.data(), text.size());
                Seen seen;
                visitPugi(doc, seen);
                all.elements += seen.elements;
                all.values += seen.values;
                all.hash = all.hash * 31 + seen.hash;
            }
            return all;
        },
        expectedSmallSeen());
}
BENCHMARK(BM_PugixmlSmallFiles)->Unit(benchmark::kMillisecond);

}  // namespace

// Each reader is timed on a warm heap: blocks of any size are kept in it
// once freed. Left to glibc, a block past its threshold (32 MB at most; the
// wide reader's text of the large document is 49 MB) goes back to the
// kernel on every free, and the page faults of taking it again would be
// timed on every pass, as would the trim of a heap that a document builder
// grew; how the heap stood then decided a peer's time more than its work.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
