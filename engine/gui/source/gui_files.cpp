// The environment's GUI files: whole trees written as attribute XML and
// built again through the element factories.
#include "vertix/gui/gui_environment.h"

#include <climits>
#include <cwchar>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vertix/io/attributes_xml.h"
#include "vertix/logger.h"

namespace vertix {

namespace {

const wchar_t kGUIElement[] = L"vertix_gui";
const wchar_t kElement[] = L"element";
const wchar_t kAttributes[] = L"attributes";

bool sameName(const wchar_t* a, const wchar_t* b) {
    return a != nullptr && std::wcscmp(a, b) == 0;
}

// The attribute reader of engine/io leaves "vector2di" entries out, but the
// elements write their minimum and maximum sizes and a menu its position
// as such pairs: GUI files read them too.
class CGUIAttributesReader : public io::CXMLAttributesReader {
public:
    explicit CGUIAttributesReader(io::CXMLReader* reader)
        : io::CXMLAttributesReader(reader, false), reader_(reader) {}

protected:
    void readAttribute(io::IAttributes* attributes) override {
        if (sameName(reader_->nodeName(), L"vector2di")) {
            const std::string name = io::narrowText(reader_->attributeValue(L"name"));
            attributes->addVector2diFromString(name.c_str(), reader_->attributeValue(L"value"),
                                               false);
            return;
        }
        io::CXMLAttributesReader::readAttribute(attributes);
    }

private:
    io::CXMLReader* reader_;
};

// GUI elements nest no deeper than this in a file (the element it loads
// under counted): reading, drawing and destroying a tree recurse once per
// level, so a deeper file is refused whole rather than run the stack out.
// It is the tree's own bound, measured on what draws deepest.
constexpr size_t kMaxGUIFileDepth = CGUIElement::kMaxNesting;
static_assert(kMaxGUIFileDepth == 64, "the refusal line names the bound");
// A file holds no more GUI elements than this. Our screens hold a few dozen;
// a phone takes about a second and a hundred megabytes to build, draw and
// save a file at this bound, so a larger one is refused whole.
constexpr size_t kMaxGUIFileElements = 2048;

bool isGUIElementName(const wchar_t* name) {
    return sameName(name, kGUIElement) || sameName(name, kElement);
}

// A GUI file is used only when it is well-formed to its end (every element
// closed by its own name), nests its GUI elements no deeper than
// kMaxGUIFileDepth, holds at least one GUI element and no more than
// kMaxGUIFileElements: a cut or damaged copy
// would otherwise build part of a tree over the current one. The names
// compared are the reader's own, which stay put while it reads on.
bool isWholeGUIFile(io::CXMLReader* reader, const char* fileName) {
    std::vector<const wchar_t*> open;
    bool guiElement = false;
    size_t elements = 0;
    size_t depth = 0;
    while (reader->readNode()) {
        switch (reader->nodeType()) {
            case io::EXN_ELEMENT:
                if (isGUIElementName(reader->nodeName())) {
                    guiElement = true;
                    if (++depth > kMaxGUIFileDepth) {
                        logWithHint("GUI file nests its elements deeper than 64 levels", fileName,
                                    ELL_ERROR);
                        return false;
                    }
                    // The file's root element stands for the parent it loads
                    // under and is not counted.
                    if (sameName(reader->nodeName(), kElement) &&
                        ++elements > kMaxGUIFileElements) {
                        logWithHint("GUI file holds more than 2048 elements", fileName, ELL_ERROR);
                        return false;
                    }
                }
                // The reader follows an empty element with its end node.
                open.push_back(reader->nodeName());
                break;
            case io::EXN_ELEMENT_END:
                if (open.empty() || !sameName(open.back(), reader->nodeName())) {
                    return false;
                }
                if (isGUIElementName(reader->nodeName())) {
                    --depth;
                }
                open.pop_back();
                break;
            default:
                break;
        }
    }
    return guiElement && open.empty();
}

}  // namespace

bool CGUIEnvironment::saveGUI(const char* filename, CGUIElement* start) {
    if (!fileSystem_ || filename == nullptr) {
        return false;
    }
    Ref<io::IWriteFile> file = fileSystem_->createWriteFile(filename, false, false);
    if (!file) {
        return false;
    }
    return saveGUI(file.get(), start);
}

bool CGUIEnvironment::saveGUI(io::IWriteFile* file, CGUIElement* start) {
    if (file == nullptr) {
        return false;
    }
    Ref<io::CXMLWriter> writer = io::createXMLWriter(file);
    if (!writer) {
        return false;
    }
    writer->writeDocumentHeader();
    writeGUIElement(writer.get(), start != nullptr ? start : this);
    return true;
}

void CGUIEnvironment::writeGUIElement(io::CXMLWriter* writer, CGUIElement* element) {
    if (writer == nullptr || element == nullptr) {
        return;
    }
    Ref<io::IAttributes> attributes =
        fileSystem_ ? fileSystem_->createAttributes(nullptr) : io::createAttributes(nullptr);
    element->serializeAttributes(attributes.get(), nullptr);
    const bool tagged = attributes->getAttributeCount() != 0;
    const wchar_t* name = element == this ? kGUIElement : kElement;
    if (tagged) {
        if (element == this) {
            writer->writeStartTag(name, false);
        } else {
            std::wstring type;
            for (const char* c = element->getTypeName(); *c != '\0'; ++c) {
                type.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
            }
            writer->writeStartTag(name, false, L"type", type.c_str());
        }
        writer->writeLineBreak();
        writer->writeLineBreak();
        io::CXMLAttributesWriter attributeWriter(writer, false);
        attributeWriter.write(attributes.get());
        writer->writeLineBreak();
    }
    // The list is copied: a child's serialisation never changes it, but the
    // walk must not depend on that.
    const ChildList children = element->getChildren();
    for (CGUIElement* child : children) {
        if (!child->isSubElement()) {
            writeGUIElement(writer, child);
        }
    }
    if (tagged) {
        writer->writeEndTag(name);
        writer->writeLineBreak();
        writer->writeLineBreak();
    }
}

bool CGUIEnvironment::loadGUI(const char* filename, CGUIElement* parent) {
    Ref<io::IReadFile> file =
        fileSystem_ && filename != nullptr ? fileSystem_->createAndOpenFile(filename) : nullptr;
    if (!file) {
        logWithHint("Unable to open gui file", filename != nullptr ? filename : "", ELL_ERROR);
        return false;
    }
    return loadGUI(file.get(), parent);
}

bool CGUIEnvironment::loadGUI(io::IReadFile* file, CGUIElement* parent) {
    if (file == nullptr) {
        log("Unable to open GUI file", ELL_ERROR);
        return false;
    }
    // The check reads the whole file first; the nodes it read are kept and
    // given again to the build, which so parses nothing twice.
    Ref<io::CXMLReader> reader = io::createXMLReader(file);
    reader->keepNodes();
    if (!isWholeGUIFile(reader.get(), file->getFileName())) {
        logWithHint("GUI is not a valid XML file", file->getFileName(), ELL_ERROR);
        return false;
    }
    reader->rewind();
    ++readingGUIFiles_;
    while (reader->readNode()) {
        readGUIElement(reader.get(), parent);
    }
    if (--readingGUIFiles_ == 0) {
        placePendingTabOrders();
    }
    return true;
}

bool CGUIEnvironment::deferTabOrder(CGUIElement* element) {
    if (readingGUIFiles_ == 0 || element == nullptr) {
        return false;
    }
    pendingTabOrders_.emplace_back(element);
    return true;
}

// Whether the search of `scope` for its highest tab order would see the
// element: below the scope's own children, invisible elements and what they
// hold are passed over.
static bool seenBySearch(CGUIElement* element, CGUIElement* scope) {
    for (CGUIElement* e = element; e != scope; e = e->getParent()) {
        if (e == nullptr) {
            return false;
        }
        if (e->getParent() != scope && !e->isVisible()) {
            return false;
        }
    }
    return element != scope;
}

// In the order they were made; those that read an order from the file keep
// it. The others take the order after the highest of their tab scope: the
// scope is searched for the first of them, and each one placed after it
// raises that order by one if the search would see it as a tab stop, so a
// scope is searched once however many of its elements wait.
void CGUIEnvironment::placePendingTabOrders() {
    std::vector<Ref<CGUIElement>> pending;
    pending.swap(pendingTabOrders_);
    std::map<std::pair<CGUIElement*, bool>, int32_t> next;
    for (const Ref<CGUIElement>& element : pending) {
        if (!element->isTabOrderPending()) {
            continue;
        }
        CGUIElement* scope = element->getTabGroup();
        if (element->isTabGroup()) {
            for (scope = element.get(); scope->getParent() != nullptr;) {
                scope = scope->getParent();
            }
        }
        if (scope == nullptr || scope == element.get()) {
            element->setTabOrder(-1);
            continue;
        }
        const std::pair<CGUIElement*, bool> key(scope, element->isTabGroup());
        const auto found = next.find(key);
        if (found == next.end()) {
            element->setTabOrder(-1);
        } else {
            element->setTabOrder(found->second);
        }
        const int32_t order = element->getTabOrder();
        const bool raises =
            element->isTabStop() && order < INT32_MAX && seenBySearch(element.get(), scope);
        next[key] = raises ? order + 1 : order;
    }
}

void CGUIEnvironment::readGUIElement(io::CXMLReader* reader, CGUIElement* parent) {
    if (reader == nullptr) {
        return;
    }
    const io::E_XML_NODE_TYPE kind = reader->nodeType();
    if (kind == io::EXN_NONE || kind == io::EXN_ELEMENT_END || kind == io::EXN_UNKNOWN) {
        return;
    }
    // Held while its attributes and children are read: its parent's list may
    // drop it meanwhile (a context menu losing the focus leaves the tree).
    Ref<CGUIElement> node;
    if (kind == io::EXN_ELEMENT && parent == nullptr && sameName(reader->nodeName(), kGUIElement)) {
        node = Ref<CGUIElement>(this);
    } else if (kind == io::EXN_ELEMENT && sameName(reader->nodeName(), kElement)) {
        const std::string typeName = io::narrowText(reader->attributeValue(L"type"));
        node = createElementByName(typeName.c_str(), parent);
        if (!node) {
            logWithHint("Could not create GUI element of unknown type", typeName.c_str(),
                        ELL_INFORMATION);
        }
    }
    while (reader->readNode()) {
        const wchar_t* name = reader->nodeName();
        switch (reader->nodeType()) {
            case io::EXN_ELEMENT:
                if (sameName(name, kAttributes)) {
                    Ref<io::IAttributes> attributes =
                        fileSystem_ ? fileSystem_->createAttributes(driver_.get())
                                    : io::createAttributes(driver_.get());
                    CGUIAttributesReader attributeReader(reader);
                    attributeReader.read(attributes.get());
                    if (node) {
                        node->deserializeAttributes(attributes.get(), nullptr);
                    }
                } else if (sameName(name, kElement) || sameName(name, kGUIElement)) {
                    readGUIElement(reader, node.get());
                } else {
                    const std::string unknown = io::narrowText(name);
                    logWithHint("Found unknown element in vertix GUI file", unknown.c_str(),
                                ELL_INFORMATION);
                }
                break;
            case io::EXN_ELEMENT_END:
                if (sameName(name, kElement) || sameName(name, kGUIElement)) {
                    return;
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace vertix
