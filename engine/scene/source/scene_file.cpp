// Scene files: the scene manager's tree written as XML through the engine's
// XML writer and attribute writer, and read back through its factories.
#include "vertix/scene/scene_file.h"

#include <cwchar>
#include <string>
#include <vector>

#include "vertix/io/attributes_xml.h"
#include "vertix/io/xml_reader.h"
#include "vertix/io/xml_writer.h"
#include "vertix/logger.h"
#include "vertix/scene/node_factory.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::scene {

namespace {

constexpr const wchar_t* kSceneFileAttributes = L"attributes";
constexpr const wchar_t* kSceneFileMaterials = L"materials";
constexpr const wchar_t* kSceneFileUserData = L"userData";

bool sameName(const wchar_t* a, const std::wstring& b) {
    return a != nullptr && b == a;
}

bool sameName(const wchar_t* a, const wchar_t* b) {
    return a != nullptr && std::wcscmp(a, b) == 0;
}

// Type names are 8-bit: each byte becomes one wide character on writing,
// and each character keeps its low 8 bits on reading.
std::wstring widenBytes(const char* text) {
    std::wstring out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    }
    return out;
}

std::string narrowLowBytes(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; p != nullptr && *p != L'\0'; ++p) {
        out.push_back(static_cast<char>(static_cast<uint32_t>(*p) & 0xFFu));
    }
    return out;
}

// The scene file of one save or load: the manager's factories, attribute
// containers and the caller's handler.
class CSceneFileIO {
public:
    CSceneFileIO(CSceneManager* manager, ISceneFileUserDataHandler* handler)
        : manager_(manager), handler_(handler) {}

    void writeNode(io::CXMLWriter* writer, ISceneNode* node) const;
    void readDocument(io::CXMLReader* reader);

private:
    struct SFrame {
        Ref<ISceneNode> node;
    };

    Ref<io::IAttributes> newAttributes() const;
    const char* typeNameOfCode(uint32_t code) const;
    Ref<ISceneNode> createByName(const char* typeName, ISceneNode* parent) const;
    // The node an element starting here stands for (none is a null node).
    Ref<ISceneNode> chooseNode(io::CXMLReader* reader, ISceneNode* parent) const;
    // Reads the attribute containers up to the end of the named section; the
    // user-data section hands them to the handler.
    void readSection(io::CXMLReader* reader, const wchar_t* section, ISceneNode* node,
                     bool userData);
    void finishFrame(std::vector<SFrame>& frames);

    CSceneManager* manager_;
    ISceneFileUserDataHandler* handler_;
};

Ref<io::IAttributes> CSceneFileIO::newAttributes() const {
    io::CFileSystem* fileSystem = manager_->getFileSystem();
    if (fileSystem != nullptr) {
        return fileSystem->createAttributes(manager_->getVideoDriver());
    }
    return io::createAttributes(manager_->getVideoDriver());
}

const char* CSceneFileIO::typeNameOfCode(uint32_t code) const {
    const std::vector<Ref<INodeFactory>>& factories = manager_->getNodeFactories();
    for (auto it = factories.rbegin(); it != factories.rend(); ++it) {
        if (const char* name = (*it)->getTypeNameOfCode(code)) {
            return name;
        }
    }
    return nullptr;
}

Ref<ISceneNode> CSceneFileIO::createByName(const char* typeName, ISceneNode* parent) const {
    const std::vector<Ref<INodeFactory>>& factories = manager_->getNodeFactories();
    for (auto it = factories.rbegin(); it != factories.rend(); ++it) {
        Ref<ISceneNode> node = (*it)->createNodeByName(typeName, parent);
        if (node) {
            return node;
        }
    }
    return nullptr;
}

void CSceneFileIO::writeNode(io::CXMLWriter* writer, ISceneNode* node) const {
    if (node == nullptr || writer == nullptr || node->isDebugObject()) {
        return;
    }
    const bool isRoot = node == manager_->getRootSceneNode();
    const std::wstring& element =
        isRoot ? manager_->getSceneElementName() : manager_->getNodeElementName();
    if (isRoot) {
        writer->writeStartTag(element.c_str(), false);
    } else {
        const std::wstring type = widenBytes(typeNameOfCode(node->getType()));
        writer->writeStartTag(element.c_str(), false, manager_->getTypeAttributeName().c_str(),
                              type.c_str());
    }
    writer->writeLineBreak();
    writer->writeLineBreak();

    Ref<io::IAttributes> attributes = newAttributes();
    node->serializeAttributes(attributes.get(), nullptr);
    if (attributes && attributes->getAttributeCount() != 0) {
        io::CXMLAttributesWriter(writer, false).write(attributes.get());
        writer->writeLineBreak();
    }
    attributes = nullptr;

    // Materials are not stored: the element only says that the node has some.
    if (node->getMaterialCount() != 0 && manager_->getVideoDriver() != nullptr) {
        writer->writeStartTag(kSceneFileMaterials, false);
        writer->writeLineBreak();
        writer->writeEndTag(kSceneFileMaterials);
        writer->writeLineBreak();
    }

    if (handler_ != nullptr) {
        Ref<io::IAttributes> userData = handler_->makeUserData(node);
        if (userData) {
            writer->writeLineBreak();
            writer->writeStartTag(kSceneFileUserData, false);
            writer->writeLineBreak();
            io::CXMLAttributesWriter(writer, false).write(userData.get());
            writer->writeEndTag(kSceneFileUserData);
            writer->writeLineBreak();
            writer->writeLineBreak();
        }
    }

    // Children may be detached by a handler; walk a counted copy of the list.
    std::vector<Ref<ISceneNode>> children;
    for (ISceneNode* child : node->getChildren()) {
        children.emplace_back(child);
    }
    for (const Ref<ISceneNode>& child : children) {
        writeNode(writer, child.get());
    }

    writer->writeEndTag(element.c_str());
    writer->writeLineBreak();
    writer->writeLineBreak();
}

Ref<ISceneNode> CSceneFileIO::chooseNode(io::CXMLReader* reader, ISceneNode* parent) const {
    const wchar_t* name = reader->nodeName();
    if (parent == nullptr) {
        if (sameName(name, manager_->getSceneElementName())) {
            return Ref<ISceneNode>(manager_->getRootSceneNode());
        }
        return nullptr;
    }
    if (!sameName(name, manager_->getNodeElementName())) {
        return nullptr;
    }
    const std::string type =
        narrowLowBytes(reader->attributeValueOrEmpty(manager_->getTypeAttributeName().c_str()));
    Ref<ISceneNode> node = createByName(type.c_str(), parent);
    if (!node) {
        logWithHint("Could not create scene node of unknown type", type.c_str(), 1);
    }
    return node;
}

void CSceneFileIO::readSection(io::CXMLReader* reader, const wchar_t* section, ISceneNode* node,
                               bool userData) {
    // An empty element is reported as a start followed by its end, so a
    // self-closed section or container ends like any other.
    while (reader->readNode()) {
        const io::E_XML_NODE_TYPE type = reader->nodeType();
        if (type == io::EXN_ELEMENT_END && sameName(reader->nodeName(), section)) {
            return;
        }
        if (type != io::EXN_ELEMENT || !sameName(reader->nodeName(), kSceneFileAttributes)) {
            continue;
        }
        Ref<io::IAttributes> attributes = newAttributes();
        io::CXMLAttributesReader(reader, false).read(attributes.get());
        if (userData && node != nullptr && handler_ != nullptr) {
            handler_->onUserDataRead(node, attributes.get());
        }
    }
}

void CSceneFileIO::finishFrame(std::vector<SFrame>& frames) {
    Ref<ISceneNode> node = std::move(frames.back().node);
    frames.pop_back();
    if (handler_ != nullptr && node) {
        handler_->onNodeRead(node.get());
    }
}

// Node elements nest as deep as the file says: the open ones are kept on a
// list rather than on the call stack, so no file can exhaust the stack.
void CSceneFileIO::readDocument(io::CXMLReader* reader) {
    std::vector<SFrame> frames;
    const std::wstring& sceneName = manager_->getSceneElementName();
    const std::wstring& nodeName = manager_->getNodeElementName();
    // The reader stands on the document's first element already.
    bool standing = true;
    while (standing || reader->readNode()) {
        standing = false;
        const io::E_XML_NODE_TYPE type = reader->nodeType();
        const wchar_t* name = reader->nodeName();
        if (frames.empty()) {
            // Outside the top elements only element starts matter.
            if (type == io::EXN_ELEMENT) {
                frames.push_back({chooseNode(reader, nullptr)});
            }
            continue;
        }
        ISceneNode* current = frames.back().node.get();
        if (type == io::EXN_ELEMENT) {
            if (sameName(name, kSceneFileAttributes)) {
                Ref<io::IAttributes> attributes = newAttributes();
                io::CXMLAttributesReader(reader, false).read(attributes.get());
                if (current != nullptr) {
                    current->deserializeAttributes(attributes.get(), nullptr);
                }
            } else if (sameName(name, kSceneFileMaterials)) {
                readSection(reader, kSceneFileMaterials, current, false);
            } else if (sameName(name, kSceneFileUserData)) {
                readSection(reader, kSceneFileUserData, current, true);
            } else if (sameName(name, nodeName) || sameName(name, sceneName)) {
                frames.push_back({chooseNode(reader, current)});
            } else {
                logWithHint("Found unknown element in vertix scene file",
                            narrowLowBytes(name).c_str(), 1);
            }
        } else if (type == io::EXN_ELEMENT_END &&
                   (sameName(name, nodeName) || sameName(name, sceneName))) {
            finishFrame(frames);
        }
    }
    // A truncated file: the elements still open end with the input.
    while (!frames.empty()) {
        finishFrame(frames);
    }
}

// True when the document's first meaningful node is an element start: text
// other than white space before it means the file is no XML document.
bool startsWithElement(io::CXMLReader* reader) {
    while (reader->readNode()) {
        switch (reader->nodeType()) {
            case io::EXN_ELEMENT:
                return true;
            case io::EXN_TEXT:
            case io::EXN_CDATA:
                for (const wchar_t* p = reader->nodeData(); *p != L'\0'; ++p) {
                    if (*p != L' ' && *p != L'\t' && *p != L'\r' && *p != L'\n') {
                        return false;
                    }
                }
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

bool CSceneManager::saveScene(const char* fileName, ISceneFileUserDataHandler* handler) {
    Ref<io::IWriteFile> file = fileSystem_ ? fileSystem_->createWriteFile(fileName, false, false)
                                           : io::createWriteFile(fileName, false, false);
    if (!file) {
        return false;
    }
    return saveScene(file.get(), handler);
}

bool CSceneManager::saveScene(io::IWriteFile* file, ISceneFileUserDataHandler* handler) {
    if (file == nullptr) {
        return false;
    }
    Ref<io::CXMLWriter> writer =
        fileSystem_ ? fileSystem_->createXMLWriter(file) : io::createXMLWriter(file);
    if (!writer) {
        return false;
    }
    writer->writeDocumentHeader();
    CSceneFileIO(this, handler).writeNode(writer.get(), root_.get());
    return true;
}

bool CSceneManager::loadScene(const char* fileName, ISceneFileUserDataHandler* handler) {
    Ref<io::IReadFile> file =
        fileSystem_ ? fileSystem_->createAndOpenFile(fileName) : io::createReadFile(fileName);
    if (!file) {
        logWithHint("Unable to open scene file", fileName, 3);
        return false;
    }
    return readScene(file.get(), handler);
}

bool CSceneManager::readScene(io::IReadFile* file, ISceneFileUserDataHandler* handler) {
    if (file == nullptr) {
        log("Unable to open scene file", 3);
        return false;
    }
    Ref<io::CXMLReader> reader =
        fileSystem_ ? fileSystem_->createXMLReader(file) : io::createXMLReader(file);
    if (!reader) {
        logWithHint("Scene is not a valid XML file", file->getFileName(), 3);
        return false;
    }
    // Nothing is applied unless the document starts with an element; the
    // reading then begins on that element.
    if (!startsWithElement(reader.get())) {
        logWithHint("Scene is not a valid XML file", file->getFileName(), 3);
        return false;
    }
    CSceneFileIO(this, handler).readDocument(reader.get());
    return true;
}

}  // namespace vertix::scene
