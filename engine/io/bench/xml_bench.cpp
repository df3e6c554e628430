// The XML reader on a large file of typed attributes, beside TinyXML,
// pugixml and tinyxml2 reading the same text. Every reader parses the whole file and visits every
// element and attribute value.
#include <benchmark/benchmark.h>

#include <tinyxml.h>
#include <tinyxml2.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>

#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"

namespace {

// `groups` groups of 100 typed attributes each, in the engine's attribute form.
std::string makeAttributesText(int groups) {
    std::string text = "<?xml version=\"1.0\"?>\r<attributes>\r";
    char line[160];
    for (int g = 0; g < groups; ++g) {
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

template <class Reader>
void readAll(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        vertix::Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
            bytes.data(), static_cast<int64_t>(bytes.size()), "bench.xml", false);
        vertix::Ref<Reader> reader(new Reader(file.get()));
        size_t values = 0;
        while (reader->readNode()) {
            for (uint32_t i = 0; i < reader->attributeCount(); ++i) {
                values += reader->attributeValue(static_cast<int32_t>(i))[0] != 0;
            }
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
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

size_t visit(const TiXmlElement* element) {
    size_t values = 0;
    for (; element != nullptr; element = element->NextSiblingElement()) {
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            values += a->Value()[0] != 0;
        }
        values += visit(element->FirstChildElement());
    }
    return values;
}

void BM_TinyXml(benchmark::State& state) {
    const std::string& text = attributesText();
    for (auto _ : state) {
        TiXmlDocument doc;
        doc.Parse(text.c_str());
        benchmark::DoNotOptimize(visit(doc.FirstChildElement()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TinyXml)->Unit(benchmark::kMillisecond);

size_t visitPugi(const pugi::xml_node& parent) {
    size_t values = 0;
    for (pugi::xml_node element = parent.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element) {
            continue;
        }
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            values += a.value()[0] != 0;
        }
        values += visitPugi(element);
    }
    return values;
}

void BM_Pugixml(benchmark::State& state) {
    const std::string& text = attributesText();
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(visitPugi(doc));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);

size_t visitTiny2(const tinyxml2::XMLElement* element) {
    size_t values = 0;
    for (; element != nullptr; element = element->NextSiblingElement()) {
        for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            values += a->Value()[0] != 0;
        }
        values += visitTiny2(element->FirstChildElement());
    }
    return values;
}

void BM_TinyXml2(benchmark::State& state) {
    const std::string& text = attributesText();
    for (auto _ : state) {
        tinyxml2::XMLDocument doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(visitTiny2(doc.FirstChildElement()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TinyXml2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
