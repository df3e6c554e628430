#include "vertix/io/xml_writer.h"

#include <cwchar>

namespace vertix::io {

static_assert(sizeof(wchar_t) == 4, "the writer puts out 32-bit characters as they lie in memory");

CXMLWriter::CXMLWriter(IWriteFile* file) : file_(file) {}

CXMLWriter::~CXMLWriter() = default;

void CXMLWriter::put(const wchar_t* text, size_t length) {
    // Characters go out as they lie in memory: four bytes each, little-endian
    // on every machine the engine runs on. Write errors are not checked.
    const size_t kMaxChunk = 0x10000000;
    while (length > 0) {
        const size_t chunk = length < kMaxChunk ? length : kMaxChunk;
        file_->write(text, static_cast<uint32_t>(chunk * sizeof(wchar_t)));
        text += chunk;
        length -= chunk;
    }
}

void CXMLWriter::putIndent(int32_t depth) {
    if (depth > 0) {
        put(std::wstring(static_cast<size_t>(depth), L'\t'));
    }
}

void CXMLWriter::writeDocumentHeader() {
    if (!file_) {
        return;
    }
    static const wchar_t kHeader[] = L"\xFEFF<?xml version=\"1.0\"?>";
    put(kHeader, std::wcslen(kHeader));
    writeLineBreak();
    textWrittenLast_ = false;
}

void CXMLWriter::putAttribute(const wchar_t* name, const wchar_t* value) {
    std::wstring head = L" ";
    head += name;
    head += L"=\"";
    put(head);
    writeText(value);
    put(L"\"", 1);
}

void CXMLWriter::closeStartTag(bool selfClosing) {
    if (selfClosing) {
        put(L" />", 3);
    } else {
        put(L">", 1);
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
    std::wstring open = L"<";
    open += name;
    put(open);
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
}

void CXMLWriter::writeStartTag(const wchar_t* name, bool selfClosing,
                               const std::vector<std::wstring>& names,
                               const std::vector<std::wstring>& values) {
    if (!file_ || name == nullptr) {
        return;
    }
    putIndent(depth_);
    std::wstring open = L"<";
    open += name;
    put(open);
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        putAttribute(names[i].c_str(), values[i].c_str());
    }
    closeStartTag(selfClosing);
}

void CXMLWriter::writeComment(const wchar_t* comment) {
    if (!file_ || comment == nullptr) {
        return;
    }
    put(L"<!--", 4);
    writeText(comment);
    put(L"-->", 3);
}

void CXMLWriter::writeEndTag(const wchar_t* name) {
    if (!file_ || name == nullptr) {
        return;
    }
    --depth_;
    if (!textWrittenLast_) {
        putIndent(depth_);
    }
    std::wstring tag = L"</";
    tag += name;
    tag += L">";
    put(tag);
    textWrittenLast_ = false;
}

void CXMLWriter::writeText(const wchar_t* text) {
    if (!file_ || text == nullptr) {
        return;
    }
    std::wstring escaped;
    for (const wchar_t* p = text; *p != 0; ++p) {
        switch (*p) {
            case L'&':
                escaped += L"&amp;";
                break;
            case L'<':
                escaped += L"&lt;";
                break;
            case L'>':
                escaped += L"&gt;";
                break;
            case L'"':
                escaped += L"&quot;";
                break;
            case L'\n':
                escaped += L"&#10;";
                break;
            case L'\r':
                escaped += L"&#13;";
                break;
            default:
                escaped += *p;
                break;
        }
    }
    put(escaped);
    textWrittenLast_ = true;
}

void CXMLWriter::writeLineBreak() {
    if (!file_) {
        return;
    }
    put(L"\r", 1);
}

Ref<CXMLWriter> createXMLWriter(IWriteFile* file) {
    return Ref<CXMLWriter>(new CXMLWriter(file));
}

}  // namespace vertix::io
