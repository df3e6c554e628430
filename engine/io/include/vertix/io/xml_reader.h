// The engine's XML pull reader. The caller steps from node to node and asks
// the current node for its type, name, text and attributes. The whole file is
// read and converted to the reader's character width at creation; parsing then
// walks that text in place, ending names and values with a zero where they
// stand and replacing entities inside them, so that no node copies or
// allocates. There is no validation, no external entity and no element stack:
// malformed input yields odd nodes, never an error or a read outside the text.
//
// One template serves both widths: `CXMLReader` over 32-bit characters (scene,
// GUI and attribute files) and `CXMLReaderUTF8` over 8-bit characters
// (material and settings texts). Strings answered by a reader stay valid until
// the reader's destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vertix/io/read_file.h"
#include "vertix/ref_counted.h"

namespace vertix::io {

enum E_XML_NODE_TYPE : uint32_t {
    EXN_NONE = 0,         // before the first read
    EXN_ELEMENT = 1,      // element start (see isSelfClosing)
    EXN_ELEMENT_END = 2,  // element end
    EXN_TEXT = 3,
    EXN_COMMENT = 4,
    EXN_CDATA = 5,
    EXN_UNKNOWN = 6  // processing instruction or declaration ("<?...")
};

// Formats of the file's text (source) and of the reader's own text (target).
enum E_TEXT_FORMAT : uint32_t {
    ETF_ASCII = 0,  // 8-bit text without byte-order mark
    ETF_UTF8 = 1,
    ETF_UTF16_BE = 2,
    ETF_UTF16_LE = 3,
    ETF_UTF32_BE = 4,
    ETF_UTF32_LE = 5
};

// Files larger than this are not read; the reader then reports no nodes.
inline constexpr int64_t kMaxXmlFileSize = int64_t{256} << 20;

template <class Char>
class CXMLReaderT final : public IRefCounted {
public:
    using String = std::basic_string<Char>;

    // Reads the whole file now; the file is not kept. A null or unreadable
    // file gives a reader that reports no nodes.
    explicit CXMLReaderT(IReadFile* file);
    ~CXMLReaderT() override;

    // Steps to the next node; false at the end of the input.
    virtual bool readNode();
    // Steps until an element start; false when none is left.
    virtual bool readNextElement();
    virtual E_XML_NODE_TYPE nodeType() const { return nodeType_; }
    virtual uint32_t attributeCount() const { return attributeCount_; }
    // Null when the index is out of range.
    virtual const Char* attributeName(int32_t index) const {
        return inRange(index) ? attributes_[static_cast<uint32_t>(index)].name : nullptr;
    }
    virtual const Char* attributeValue(int32_t index) const {
        return inRange(index) ? attributes_[static_cast<uint32_t>(index)].value : nullptr;
    }
    // The first attribute with exactly that name; null when absent or for a null name.
    virtual const Char* attributeValue(const Char* name) const;
    // As attributeValue, but the empty string instead of null.
    virtual const Char* attributeValueOrEmpty(const Char* name) const;
    // attributeFloat truncated toward zero (and held inside the int range).
    virtual int32_t attributeInt(const Char* name) const;
    virtual int32_t attributeInt(int32_t index) const;
    // The value as a decimal number; 0 when the attribute is absent.
    virtual float attributeFloat(const Char* name) const;
    virtual float attributeFloat(int32_t index) const;
    // The element name for element starts and ends, the text for text,
    // comment and CDATA nodes. Never null.
    virtual const Char* nodeName() const { return nodeText_; }
    virtual const Char* nodeData() const { return nodeText_; }
    virtual bool isSelfClosing() const { return selfClosing_; }
    virtual E_TEXT_FORMAT sourceFormat() const { return sourceFormat_; }
    virtual E_TEXT_FORMAT textFormat() const { return targetFormat_; }

    // Keeps every node read from now on, so that rewind() can give them
    // again without parsing the text twice (their names, texts and
    // attributes point into the text, which parsing never changes behind
    // its position).
    void keepNodes();
    // Steps back to the first node kept: readNode gives the kept nodes
    // again, as they were read, and then goes on from where reading had
    // stopped. Nothing more is kept.
    void rewind();

private:
    // Both point into the text.
    struct Attribute {
        const Char* name;
        const Char* value;
    };
    void load(IReadFile* file);
    bool parseNode();
    // A new text of `length` characters and its zero; false when no block
    // that large can be had.
    bool allocateText(size_t length);
    void parseElementStart();
    void parseElementEnd();
    void parseCData();
    void parseComment();
    void clearAttributes() { attributeCount_ = 0; }
    bool inRange(int32_t index) const {
        return index >= 0 && static_cast<uint32_t>(index) < attributeCount_;
    }
    const Attribute* findAttribute(const Char* name) const;
    // Replaces the known entities of [begin, end) of the text where it
    // stands and ends it with a zero; answers its start.
    const Char* endInPlace(size_t begin, size_t end, bool mayHoldEntities);

    // The converted text, always ending in one zero character; `end_` is the
    // index of that zero, and every scan stops there (zeros written before
    // it end the names and values already read).
    std::unique_ptr<Char[]> text_;
    size_t pos_ = 0;
    size_t end_ = 0;
    // The text node just read ended at a "<" that its zero replaced: the
    // next node starts at `pos_` without looking for it.
    bool tagAtPos_ = false;
    E_XML_NODE_TYPE nodeType_ = EXN_NONE;
    E_TEXT_FORMAT sourceFormat_ = ETF_ASCII;
    E_TEXT_FORMAT targetFormat_;
    const Char* nodeText_;
    bool selfClosing_ = false;
    // Only the first `attributeCount_` slots are live.
    std::vector<Attribute> attributes_;
    uint32_t attributeCount_ = 0;

    // The nodes kept for rewind(), their attributes in one list.
    struct KeptNode {
        E_XML_NODE_TYPE type;
        const Char* text;
        bool selfClosing;
        uint32_t attributeCount;
        size_t firstAttribute;
    };
    std::vector<KeptNode> kept_;
    std::vector<Attribute> keptAttributes_;
    bool keeping_ = false;
    bool replaying_ = false;
    size_t replayAt_ = 0;
};

extern template class CXMLReaderT<wchar_t>;
extern template class CXMLReaderT<char>;

// The wide reader (32-bit characters, target format ETF_UTF32_LE).
using CXMLReader = CXMLReaderT<wchar_t>;
// The 8-bit reader (target format ETF_UTF8). UTF-16 and UTF-32 files are
// encoded as UTF-8; 8-bit files are taken as they are, without decoding.
using CXMLReaderUTF8 = CXMLReaderT<char>;

// Null for a null file; otherwise a reader, even when the file can't be read.
Ref<CXMLReader> createXMLReader(IReadFile* file);
Ref<CXMLReaderUTF8> createXMLReaderUTF8(IReadFile* file);

}  // namespace vertix::io
