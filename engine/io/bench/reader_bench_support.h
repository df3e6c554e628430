// What the I/O benchmarks share: what an XML reader saw of a document, the
// engine's readers and pugixml walked over one, and the little-endian words
// of the archive formats the plain peers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"

namespace reader_bench {

// What a reader saw: elements, attribute values and a hash over the values'
// characters in document order. The same for every reader that agrees.
struct Seen {
    uint64_t elements = 0;
    uint64_t values = 0;
    uint64_t hash = 1469598103934665603ull;

    template <class Char>
    void value(const Char* text) {
        ++values;
        for (; *text != 0; ++text) {
            hash = (hash ^ static_cast<uint32_t>(*text)) * 1099511628211ull;
        }
        hash = (hash ^ 0xFFu) * 1099511628211ull;
    }
    bool operator==(const Seen&) const = default;
};

// The engine's reader over the text in memory, every element and attribute
// value visited.
template <class Reader>
Seen readWithEngine(const std::string& bytes) {
    vertix::Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
        bytes.data(), static_cast<int64_t>(bytes.size()), "bench.xml", false);
    vertix::Ref<Reader> reader(new Reader(file.get()));
    Seen seen;
    while (reader->readNode()) {
        if (reader->nodeType() != vertix::io::EXN_ELEMENT) {
            continue;
        }
        ++seen.elements;
        for (uint32_t i = 0; i < reader->attributeCount(); ++i) {
            seen.value(reader->attributeValue(static_cast<int32_t>(i)));
        }
    }
    return seen;
}

// pugixml's tree, walked in document order.
inline void visitPugi(const pugi::xml_node& parent, Seen& seen) {
    for (pugi::xml_node element = parent.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element) {
            continue;
        }
        ++seen.elements;
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            seen.value(a.value());
        }
        visitPugi(element, seen);
    }
}

// An archive entry's bytes: letters that compress, with a random byte in
// every five; `state` carries the generator from one entry to the next.
inline std::vector<uint8_t> patternBytes(size_t size, uint32_t& state) {
    std::vector<uint8_t> data(size);
    for (size_t j = 0; j < size; ++j) {
        state = state * 1103515245u + 12345u;
        data[j] = static_cast<uint8_t>(j % 5 == 0 ? state >> 24 : 'a' + j % 13);
    }
    return data;
}

inline uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace reader_bench
