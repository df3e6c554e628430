// Attribute containers as XML. A container is one element ("attributes"
// unless named otherwise) whose children are its attributes and groups:
//
//   <attributes>
//       <int name="x" value="12"/>
//       <group name="child"> ... </group>
//       <stringwarray name="list" count="2" value0="a" value1="b"/>
//   </attributes>
//
// Each attribute element is named by the value's type text and carries the
// value's wide text. Readers and writers are plain objects made for one load
// or save, usually on the stack.
#pragma once

#include "vertix/io/attributes.h"
#include "vertix/io/xml_reader.h"
#include "vertix/io/xml_writer.h"

namespace vertix::io {

class CXMLAttributesReader {
public:
    // With `checkStart`, read first requires that the reader stands on the
    // container element. A null element name means "attributes".
    CXMLAttributesReader(CXMLReader* reader, bool checkStart, const wchar_t* elementName = nullptr);
    virtual ~CXMLAttributesReader();

    // Empties the container, then fills it up to the container element's end
    // or the end of the input. False only when `checkStart` is set and the
    // reader does not stand on the container element.
    virtual bool read(IAttributes* attributes);

protected:
    // Handles one element start.
    virtual void readAttribute(IAttributes* attributes);

private:
    Ref<CXMLReader> reader_;
    bool checkStart_;
    const wchar_t* elementName_;
};

class CXMLAttributesWriter {
public:
    // With `writeHeader`, write begins with the document header. A null
    // element name means "attributes".
    CXMLAttributesWriter(CXMLWriter* writer, bool writeHeader,
                         const wchar_t* elementName = nullptr);
    virtual ~CXMLAttributesWriter();

    // Writes the container element with the tree below the current group,
    // which is current again afterwards. Answers true.
    virtual bool write(IAttributes* attributes);

protected:
    // Writes the current group and, recursively, its child groups.
    void writeGroup(IAttributes* attributes);

private:
    // The group's start tag and its attributes; its end tag.
    void openGroup(IAttributes* attributes);
    void closeGroup(IAttributes* attributes);

    Ref<CXMLWriter> writer_;
    bool writeHeader_;
    const wchar_t* elementName_;
};

}  // namespace vertix::io
