#include "vertix/io/attributes_xml.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <boost/algorithm/string/replace.hpp>

#include "vertix/logger.h"

namespace vertix::io {

namespace {

const wchar_t kDefaultElement[] = L"attributes";

// A string list in a file names its item count; the items themselves may be
// missing (they read as empty). A count beyond this is a broken file, not a
// list, and would otherwise make the reader build millions of empty items.
constexpr int32_t kMaxStringArrayItems = 1 << 16;

bool same(const wchar_t* a, const wchar_t* b) {
    return std::wcscmp(a, b) == 0;
}

// Names are plain ASCII in practice; a file's wider characters keep their
// low 8 bits.
std::string narrowName(const wchar_t* text) {
    return narrowText(text);
}

std::wstring valueOrEmpty(const CXMLReader& reader, const wchar_t* name) {
    const wchar_t* value = reader.attributeValue(name);
    return value ? value : L"";
}

// The item position of an attribute named "value" followed by decimal
// digits, exactly as the writer forms it ("value0", "value12"; no sign, no
// leading zeros); -1 for any other name.
int32_t itemIndex(const wchar_t* name) {
    if (name == nullptr || std::wcsncmp(name, L"value", 5) != 0) {
        return -1;
    }
    const wchar_t* digits = name + 5;
    if (*digits < L'0' || *digits > L'9' || (digits[0] == L'0' && digits[1] != L'\0')) {
        return -1;
    }
    int64_t value = 0;
    for (const wchar_t* p = digits; *p != L'\0'; ++p) {
        if (*p < L'0' || *p > L'9') {
            return -1;
        }
        value = value * 10 + (*p - L'0');
        if (value > kMaxStringArrayItems) {
            return -1;
        }
    }
    return static_cast<int32_t>(value);
}

using FromString = void (IAttributes::*)(const char*, const wchar_t*, bool);

struct TypeReader {
    const wchar_t* type;
    FromString add;
};

// The types a file's values are read back into; every other element is
// skipped.
const TypeReader kTypeReaders[] = {
    {L"color", &IAttributes::addColorFromString},
    {L"colorf", &IAttributes::addColorfFromString},
    {L"float", &IAttributes::addFloatFromString},
    {L"int", &IAttributes::addIntFromString},
    {L"bool", &IAttributes::addBoolFromString},
    {L"texture", &IAttributes::addTextureFromString},
    {L"vector2d", &IAttributes::addVector2dFromString},
    {L"vector3d", &IAttributes::addVector3dFromString},
    {L"vector4d", &IAttributes::addVector4dFromString},
    {L"rect", &IAttributes::addRectFromString},
    {L"matrix", &IAttributes::addMatrixFromString},
    {L"quaternion", &IAttributes::addQuaternionFromString},
    {L"box3d", &IAttributes::addBox3dFromString},
    {L"plane", &IAttributes::addPlaneFromString},
    {L"triangle", &IAttributes::addTriangleFromString},
    {L"line2d", &IAttributes::addLine2dFromString},
    {L"line3d", &IAttributes::addLine3dFromString},
};

}  // namespace

// ---------------------------------------------------------------------------
// Reading

CXMLAttributesReader::CXMLAttributesReader(CXMLReader* reader, bool checkStart,
                                           const wchar_t* elementName)
    : reader_(reader), checkStart_(checkStart), elementName_(elementName) {}

CXMLAttributesReader::~CXMLAttributesReader() = default;

bool CXMLAttributesReader::read(IAttributes* attributes) {
    if (attributes == nullptr) {
        return false;
    }
    attributes->clear();
    if (!reader_) {
        return !checkStart_;
    }
    const wchar_t* element = elementName_ ? elementName_ : kDefaultElement;
    if (checkStart_ && !same(reader_->nodeName(), element)) {
        return false;
    }
    while (reader_->readNode()) {
        switch (reader_->nodeType()) {
            case EXN_ELEMENT:
                readAttribute(attributes);
                break;
            case EXN_ELEMENT_END:
                if (same(reader_->nodeName(), element)) {
                    return true;
                }
                if (same(reader_->nodeName(), L"group")) {
                    // The container stops unbalanced ends at its root.
                    attributes->endGroup();
                }
                break;
            default:
                break;
        }
    }
    return true;
}

void CXMLAttributesReader::readAttribute(IAttributes* attributes) {
    const wchar_t* node = reader_->nodeName();
    const std::string name = narrowName(reader_->attributeValue(L"name"));

    if (same(node, L"group")) {
        attributes->beginGroup(name.c_str());
        return;
    }
    if (same(node, L"enum")) {
        const std::string literal = narrowName(reader_->attributeValue(L"value"));
        attributes->addEnum(name.c_str(), literal.c_str(), nullptr, false);
        return;
    }
    if (same(node, L"string")) {
        // The reader has replaced the standard entities once; the writer's
        // escaping of an already escaped text is undone by a second pass.
        std::wstring text = valueOrEmpty(*reader_, L"value");
        boost::algorithm::replace_all(text, L"&amp;", L"&");
        boost::algorithm::replace_all(text, L"&#38;", L"&");
        boost::algorithm::replace_all(text, L"&lt;", L"<");
        boost::algorithm::replace_all(text, L"&gt;", L">");
        boost::algorithm::replace_all(text, L"&quot;", L"\"");
        boost::algorithm::replace_all(text, L"&#47;", L"/");
        boost::algorithm::replace_all(text, L"&#10;", L"\n");
        boost::algorithm::replace_all(text, L"&#13;", L"\r");
        attributes->addStringW(name.c_str(), text.c_str(), false);
        return;
    }
    if (same(node, L"stringwarray")) {
        const int32_t count = reader_->attributeInt(L"count");
        if (count > kMaxStringArrayItems) {
            logf(ELL_WARNING, "attributes: string list %s claims %d items; skipped", name.c_str(),
                 count);
            return;
        }
        // One pass over the element's attributes instead of one lookup per
        // item: item i is the first attribute named "value" followed by the
        // decimal digits of i.
        StringWArray items(static_cast<size_t>(std::max(count, 0)));
        std::vector<bool> found(items.size(), false);
        const int32_t attributeCount = static_cast<int32_t>(reader_->attributeCount());
        for (int32_t a = 0; a < attributeCount; ++a) {
            const int32_t item = itemIndex(reader_->attributeName(a));
            if (item >= 0 && item < count && !found[static_cast<size_t>(item)]) {
                found[static_cast<size_t>(item)] = true;
                const wchar_t* value = reader_->attributeValue(a);
                items[static_cast<size_t>(item)] = value ? value : L"";
            }
        }
        attributes->addArray(name.c_str(), items, false);
        return;
    }
    for (const TypeReader& type : kTypeReaders) {
        if (same(node, type.type)) {
            (attributes->*type.add)(name.c_str(), reader_->attributeValue(L"value"), false);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Writing

CXMLAttributesWriter::CXMLAttributesWriter(CXMLWriter* writer, bool writeHeader,
                                           const wchar_t* elementName)
    : writer_(writer), writeHeader_(writeHeader), elementName_(elementName) {}

CXMLAttributesWriter::~CXMLAttributesWriter() = default;

bool CXMLAttributesWriter::write(IAttributes* attributes) {
    if (!writer_ || attributes == nullptr) {
        return false;
    }
    if (writeHeader_) {
        writer_->writeDocumentHeader();
    }
    const wchar_t* element = elementName_ ? elementName_ : kDefaultElement;
    writer_->writeStartTag(element, false);
    writer_->writeLineBreak();
    writeGroup(attributes);
    writer_->writeEndTag(element);
    writer_->writeLineBreak();
    return true;
}

void CXMLAttributesWriter::writeGroup(IAttributes* attributes) {
    // The tree is walked with an explicit stack, so that a deeply nested
    // container read from a file can't exhaust the thread's stack. Each
    // entry is the next child position of one open group.
    std::vector<int32_t> nextChild;
    openGroup(attributes);
    nextChild.push_back(0);
    while (!nextChild.empty()) {
        if (static_cast<uint32_t>(nextChild.back()) < attributes->getGroupCount()) {
            attributes->enterGroup(nextChild.back()++);
            openGroup(attributes);
            nextChild.push_back(0);
            continue;
        }
        closeGroup(attributes);
        nextChild.pop_back();
        if (!nextChild.empty()) {
            attributes->endGroup();
        }
    }
}

void CXMLAttributesWriter::openGroup(IAttributes* attributes) {
    const std::wstring groupName = widenText(attributes->getGroupName().c_str());
    if (!groupName.empty()) {
        writer_->writeStartTag(L"group", false, L"name", groupName.c_str());
        writer_->writeLineBreak();
    }

    const int32_t count = static_cast<int32_t>(attributes->getAttributeCount());
    for (int32_t i = 0; i < count; ++i) {
        const std::wstring name = widenText(attributes->getAttributeName(i));
        if (attributes->getAttributeType(i) == EATT_STRINGWARRAY) {
            const StringWArray items = attributes->getArray(i);
            std::vector<std::wstring> names = {L"name", L"count"};
            std::vector<std::wstring> values = {name, std::to_wstring(items.size())};
            for (size_t k = 0; k < items.size(); ++k) {
                names.push_back(L"value" + std::to_wstring(k));
                values.push_back(items[k]);
            }
            writer_->writeStartTag(attributes->getAttributeTypeName(i), true, names, values);
        } else {
            const std::wstring value = attributes->getStringW(i);
            writer_->writeStartTag(attributes->getAttributeTypeName(i), true, L"name", name.c_str(),
                                   L"value", value.c_str());
        }
        writer_->writeLineBreak();
    }
}

void CXMLAttributesWriter::closeGroup(IAttributes* attributes) {
    if (!attributes->getGroupName().empty()) {
        writer_->writeEndTag(L"group");
        writer_->writeLineBreak();
    }
}

}  // namespace vertix::io
