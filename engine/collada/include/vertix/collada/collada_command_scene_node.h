// A mesh node placed by a command record: it shows the record's geometry like
// any collada mesh node and keeps the record's two texts for the game.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/core/const_string.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::collada {

class CColladaDatabase;

inline constexpr uint32_t kTypeColladaCommand = scene::makeTypeCode('d', 'a', 'c', 'd');

// Fields of the 64-byte command record read here (pointers, 8 bytes).
inline constexpr uint32_t kCommandGeometryUrl = 16;  // '#' and a geometry id
inline constexpr uint32_t kCommandFirstText = 48;
inline constexpr uint32_t kCommandSecondText = 56;

class CCommandSceneNode : public CMeshSceneNode {
public:
    // Over the mesh (may be null) with the two texts ("" for a null text).
    CCommandSceneNode(IColladaMesh* mesh, const char* firstText, const char* secondText);

    // The node for one command record: its geometry's mesh through the
    // database's factory (a URL naming no geometry gives a node without a
    // mesh) and its texts, each read only when it lies whole in the image.
    static Ref<CCommandSceneNode> create(CColladaDatabase& db, video::IVideoDriver* driver,
                                         const uint8_t* commandRecord);

    const char* getFirstText() const;
    const char* getSecondText() const;
    void setTexts(const char* firstText, const char* secondText);

    uint32_t getType() const override { return kTypeColladaCommand; }
    void* getObjectOfType(core::STypeId id) override;

protected:
    ~CCommandSceneNode() override;

private:
    core::SConstString first_;
    core::SConstString second_;
};

}  // namespace vertix::collada
