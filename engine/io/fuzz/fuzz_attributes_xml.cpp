// Reads an attribute container from arbitrary bytes, reads every attribute
// of the tree in several representations, and writes the container back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../video/tests/stub_driver.h"
#include "vertix/io/attributes.h"
#include "vertix/io/attributes_xml.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/video_driver.h"

namespace {

using FuzzDriver = vertix::video::test::CStubDriver;

void walk(vertix::io::IAttributes& attributes) {
    // An explicit stack: the tree may be as deep as the input allows.
    std::vector<int32_t> nextChild{0};
    volatile size_t sink = 0;
    for (;;) {
        if (nextChild.back() == 0) {
            const int32_t count = static_cast<int32_t>(attributes.getAttributeCount());
            for (int32_t i = 0; i < count; ++i) {
                sink = sink + attributes.getStringW(i).size() + attributes.getString(i).size();
                sink = sink + static_cast<size_t>(attributes.getInt(i)) +
                       attributes.getColor(i).color + attributes.getArray(i).size();
                sink = sink + static_cast<size_t>(attributes.getMatrix(i)[0] != 0.0f) +
                       static_cast<size_t>(attributes.getQuaternion(i).w != 0.0f) +
                       static_cast<size_t>(attributes.getPlane(i).d != 0.0f);
                uint8_t bytes[8];
                attributes.getBinary(i, bytes, sizeof(bytes));
            }
        }
        if (static_cast<uint32_t>(nextChild.back()) < attributes.getGroupCount()) {
            attributes.enterGroup(nextChild.back()++);
            nextChild.push_back(0);
            continue;
        }
        nextChild.pop_back();
        if (nextChild.empty()) {
            break;
        }
        attributes.endGroup();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(size ? data : reinterpret_cast<const uint8_t*>(""),
                                         static_cast<int64_t>(size), "fuzz.xml", false);
    if (!file) {
        return 0;
    }
    vertix::Ref<FuzzDriver> driver(new FuzzDriver);
    vertix::Ref<vertix::io::IAttributes> attributes = vertix::io::createAttributes(driver.get());
    vertix::Ref<vertix::io::CXMLReader> reader = vertix::io::createXMLReader(file.get());
    vertix::io::CXMLAttributesReader attributesReader(reader.get(), false);
    attributesReader.read(attributes.get());

    // Walk from the root: the read may have left a nested group current.
    while (!attributes->getGroupName().empty()) {
        attributes->endGroup();
    }
    walk(*attributes);

    // A writer over no file still walks the whole tree.
    vertix::Ref<vertix::io::CXMLWriter> writer = vertix::io::createXMLWriter(nullptr);
    vertix::io::CXMLAttributesWriter attributesWriter(writer.get(), true);
    attributesWriter.write(attributes.get());
    return 0;
}
