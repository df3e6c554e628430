/*
 * Makes a mesh node that carries two texts taken from a command record. create() looks up the
 * geometry the record names, has the database's factory or the default one build a mesh from it,
 * and passes that mesh and both texts to the constructor.
 */
#include "vertix/collada/collada_command_scene_node.h"

#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/scene/mesh.h"

namespace vertix::collada {

CCommandSceneNode::CCommandSceneNode(IColladaMesh* mesh, const char* firstText,
                                     const char* secondText)
    : CMeshSceneNode(mesh) {
    setTexts(firstText, secondText);
}

CCommandSceneNode::~CCommandSceneNode() = default;

Ref<CCommandSceneNode> CCommandSceneNode::create(CColladaDatabase& db, video::IVideoDriver* driver,
                                                 const uint8_t* commandRecord) {
    if (commandRecord == nullptr) {
        return nullptr;
    }
    // Stays null when the record names no geometry or the name is not found. The node is created
    // all the same, with its texts and without a mesh.
    Ref<scene::IMesh> mesh;
    if (const char* url = db.getText(commandRecord + kCommandGeometryUrl)) {
        // The reference may be written with or without a leading '#': "#box" and "box" find the
        // same geometry.
        const uint8_t* geometry = db.findGeometry(url[0] == '#' ? url + 1 : url);
        if (geometry != nullptr) {
            CColladaFactory* factory = db.getFactory();
            mesh = (factory != nullptr ? *factory : CColladaFactory::getDefault())
                       .createMesh(db, driver, geometry);
        }
    }
    return Ref<CCommandSceneNode>(new CCommandSceneNode(
        asColladaMesh(mesh.get()), db.getText(commandRecord + kCommandFirstText),
        db.getText(commandRecord + kCommandSecondText)));
}

const char* CCommandSceneNode::getFirstText() const {
    return first_ ? first_.c_str() : "";
}

const char* CCommandSceneNode::getSecondText() const {
    return second_ ? second_.c_str() : "";
}

void CCommandSceneNode::setTexts(const char* firstText, const char* secondText) {
    // A missing text is stored as an empty one.
    first_ = core::SConstString(firstText != nullptr ? firstText : "");
    second_ = core::SConstString(secondText != nullptr ? secondText : "");
}

void* CCommandSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CCommandSceneNode");
    return id == own ? static_cast<scene::ISceneNode*>(this) : CMeshSceneNode::getObjectOfType(id);
}

}  // namespace vertix::collada
