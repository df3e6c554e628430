// Feeds arbitrary bytes to both XML readers and walks every node and
// attribute. The wide reader keeps its nodes and walks them again after a
// rewind: the second walk must see what the first saw.
#include <cstddef>
#include <cstdint>

#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"

namespace {

template <class Char>
size_t walk(vertix::io::CXMLReaderT<Char>& reader) {
    size_t sink = 0;
    while (reader.readNode()) {
        sink = sink + reader.nodeType() + reader.isSelfClosing();
        for (const Char* p = reader.nodeName(); *p; ++p) {
            sink = sink + static_cast<size_t>(*p);
        }
        const int32_t count = static_cast<int32_t>(reader.attributeCount());
        for (int32_t i = -1; i <= count; ++i) {
            const Char* name = reader.attributeName(i);
            const Char* value = reader.attributeValue(i);
            sink =
                sink + reader.attributeInt(i) + static_cast<size_t>(reader.attributeFloat(i) != 0);
            if (name == nullptr || value == nullptr) {
                continue;
            }
            for (const Char* p = value; *p; ++p) {
                sink = sink + static_cast<size_t>(*p);
            }
            sink = sink + (reader.attributeValue(name) != nullptr) + reader.attributeInt(name);
            sink = sink + static_cast<size_t>(*reader.attributeValueOrEmpty(name));
        }
    }
    return sink + reader.readNode() + reader.readNextElement();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(size ? data : reinterpret_cast<const uint8_t*>(""),
                                         static_cast<int64_t>(size), "fuzz.xml", false);
    if (!file) {
        return 0;
    }
    vertix::Ref<vertix::io::CXMLReader> wide = vertix::io::createXMLReader(file.get());
    wide->keepNodes();
    const size_t seen = walk(*wide);
    wide->rewind();
    if (walk(*wide) != seen) {
        __builtin_trap();
    }
    // The first reader moved the file to its end: the narrow one reads from
    // the start again.
    file->seek(0, false);
    vertix::Ref<vertix::io::CXMLReaderUTF8> narrow = vertix::io::createXMLReaderUTF8(file.get());
    walk(*narrow);
    return 0;
}
