// The engine's XML stream writer: start tags with their attributes, texts,
// comments, end tags and line breaks go straight into a write file, in the
// order the caller emits them. Output is UTF-32 little-endian (a byte-order
// mark with the document header), tab indentation and a single carriage
// return per line break, which the wide XML reader reads back. The writer
// keeps no element stack, only the indentation depth; nesting is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/io/write_file.h"
#include "vertix/ref_counted.h"

namespace vertix::io {

class CXMLWriter : public IRefCounted {
public:
    // Holds a reference to `file` until destroyed; with a null file every
    // operation does nothing.
    explicit CXMLWriter(IWriteFile* file);
    ~CXMLWriter() override;

    // The byte-order mark, "<?xml version="1.0"?>" and a line break.
    virtual void writeDocumentHeader();
    // A start tag with up to five attributes; a pair with a null name or value
    // is left out. No line break follows.
    virtual void writeStartTag(
        const wchar_t* name, bool selfClosing, const wchar_t* attr1Name = nullptr,
        const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
        const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
        const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
        const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
        const wchar_t* attr5Value = nullptr);
    // A start tag with the attributes of both lists, pair by pair, as far as
    // the shorter list goes.
    virtual void writeStartTag(const wchar_t* name, bool selfClosing,
                               const std::vector<std::wstring>& names,
                               const std::vector<std::wstring>& values);
    virtual void writeComment(const wchar_t* comment);
    virtual void writeEndTag(const wchar_t* name);
    // Escapes &, <, >, the double quote, line feed and carriage return.
    virtual void writeText(const wchar_t* text);
    // One carriage return.
    virtual void writeLineBreak();

private:
    // Each operation composes its characters in `out_` and writes them to
    // the file in one call before it returns (they went out piece by piece,
    // a write for every few characters).
    void flush();
    void putIndent(int32_t depth);
    void putAttribute(const wchar_t* name, const wchar_t* value);
    // The text with the characters writeText escapes replaced.
    void putEscaped(const wchar_t* text);
    void closeStartTag(bool selfClosing);

    Ref<IWriteFile> file_;
    std::wstring out_;
    int32_t depth_ = 0;
    bool textWrittenLast_ = false;
};

// A writer over `file`, also over a null file (it then writes nothing).
Ref<CXMLWriter> createXMLWriter(IWriteFile* file);

}  // namespace vertix::io
