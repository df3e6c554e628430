#include "vertix/io/xml_writer.h"

#include <cwchar>

namespace vertix::io {

static_assert(sizeof(wchar_t) == 4, "the writer puts out 32-bit characters as they lie in memory");

CXMLWriter::CXMLWriter(IWriteFile* file) : file_(file) {}

CXMLWriter::~CXMLWriter() = default;

void CXMLWriter::flush() {
    // Characters go out as they lie in memory: four bytes each, little-endian
    // on every machine the engine runs on. Write errors are not checked.
    const size_t kMaxChunk = 0x10000000;
    const wchar_t* text = out_.data();
    size_t length = out_.size();
    while (length > 0) {
        const size_t chunk = length < kMaxChunk ? length : kMaxChunk;
        file_->write(text, static_cast<uint32_t>(chunk * sizeof(wchar_t)));
        text += chunk;
        length -= chunk;
    }
    out_.clear();
}

void CXMLWriter::putIndent(int32_t depth) {
    if (depth > 0) {
        out_.append(static_cast<size_t>(depth), L'\t');
    }
}

void CXMLWriter::writeDocumentHeader() {
    if (!file_) {
        return;
    }
    out_ += L"\xFEFF<?xml version=\"1.0\"?>\r";
    flush();
    textWrittenLast_ = false;
}

void CXMLWriter::putAttribute(const wchar_t* name, const wchar_t* value) {
    out_ += L' ';
    out_ += name;
    out_ += L"=\"";
    putEscaped(value);
    out_ += L'"';
}

void CXMLWriter::closeStartTag(bool selfClosing) {
    if (selfClosing) {
        out_ += L" />";
    } else {
        out_ += L'>';
        ++depth_;
    }
    textWrittenLast_ = false;
}

void CXMLWriter::writeStartTag(const wchar_t* name, bool selfClosing, const wchar_t* attr1Name,
                               const wchar_t* attr1Value, const wchar_t* attr2Name,
                               const wchar_t* attr2Value, const wchar_t* attr3Name,
                               const wchar_t* attr3Value, const wchar_t* attr4Name,
                               const wchar_t* attr4Value, const wchar_t* attr5Name,
                               const wchar_t* attr5Value) {
    if (!file_ || name == nullptr) {
        return;
    }
    putIndent(depth_);
    out_ += L'<';
    out_ += name;
    const wchar_t* pairs[5][2] = {{attr1Name, attr1Value},
                                  {attr2Name, attr2Value},
                                  {attr3Name, attr3Value},
                                  {attr4Name, attr4Value},
                                  {attr5Name, attr5Value}};
    for (const auto& pair : pairs) {
        if (pair[0] != nullptr && pair[1] != nullptr) {
            putAttribute(pair[0], pair[1]);
        }
    }
    closeStartTag(selfClosing);
    flush();
}

void CXMLWriter::writeStartTag(const wchar_t* name, bool selfClosing,
                               const std::vector<std::wstring>& names,
                               const std::vector<std::wstring>& values) {
    if (!file_ || name == nullptr) {
        return;
    }
    putIndent(depth_);
    out_ += L'<';
    out_ += name;
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        putAttribute(names[i].c_str(), values[i].c_str());
    }
    closeStartTag(selfClosing);
    flush();
}

void CXMLWriter::writeComment(const wchar_t* comment) {
    if (!file_ || comment == nullptr) {
        return;
    }
    out_ += L"<!--";
    putEscaped(comment);
    out_ += L"-->";
    flush();
    textWrittenLast_ = true;
}

void CXMLWriter::writeEndTag(const wchar_t* name) {
    if (!file_ || name == nullptr) {
        return;
    }
    --depth_;
    if (!textWrittenLast_) {
        putIndent(depth_);
    }
    out_ += L"</";
    out_ += name;
    out_ += L'>';
    flush();
    textWrittenLast_ = false;
}

void CXMLWriter::putEscaped(const wchar_t* text) {
    // Plain runs are copied whole; only the six escaped characters stop them.
    static const wchar_t kEscaped[] = L"&<>\"\n\r";
    for (const wchar_t* p = text;;) {
        const size_t run = std::wcscspn(p, kEscaped);
        out_.append(p, run);
        p += run;
        switch (*p) {
            case 0:
                return;
            case L'&':
                out_ += L"&amp;";
                break;
            case L'<':
                out_ += L"&lt;";
                break;
            case L'>':
                out_ += L"&gt;";
                break;
            case L'"':
                out_ += L"&quot;";
                break;
            case L'\n':
                out_ += L"&#10;";
                break;
            default:
                out_ += L"&#13;";
                break;
        }
        ++p;
    }
}

void CXMLWriter::writeText(const wchar_t* text) {
    if (!file_ || text == nullptr) {
        return;
    }
    putEscaped(text);
    flush();
    textWrittenLast_ = true;
}

void CXMLWriter::writeLineBreak() {
    if (!file_) {
        return;
    }
    out_ += L'\r';
    flush();
}

Ref<CXMLWriter> createXMLWriter(IWriteFile* file) {
    return Ref<CXMLWriter>(new CXMLWriter(file));
}

}  // namespace vertix::io
