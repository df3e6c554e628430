/*
 * Reads light records from a COLLADA database image and presents them as scene nodes.
 * applyLightRecord copies one record into an engine light; the node's constructor runs it on the
 * light it gets from getLight and then updates the bounding box, so the box follows the loaded
 * values. The node also keeps the record pointer, because getUID reads its text on demand, so the
 * record's bytes have to outlive the node.
 */
#include "vertix/collada/collada_light_scene_node.h"

#include <cstring>

#include "construction_scope.h"

namespace vertix::collada {

namespace {

template <class T>
T readLightField(const uint8_t* record, uint32_t offset) {
    // The field is copied out byte by byte, since a record offset need not be aligned for T.
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

video::SColorf lightColor(const uint8_t* record, uint32_t index) {
    // A colour is four bytes, so colour 2 starts 8 bytes into the block; a byte of 51 becomes 0.2.
    const uint8_t* c = record + kLightColors + index * 4;
    return video::SColorf{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

}  // namespace

void applyLightRecord(video::CLight& light, const CColladaDatabase& db, const uint8_t* record) {
    if (record == nullptr) {
        return;
    }
    const uint32_t kind = readLightField<uint32_t>(record, kLightKind);
    // Fields beyond the kind are taken from this block only when the parameters resolve; otherwise
    // the light keeps its present attenuation and cone values.
    float block[7] = {};
    const uint8_t* parameters = nullptr;
    if (kind != kLightRecordAmbient) {
        parameters = db.resolve(record + kLightParameters, kLightParameterBlockSize);
        if (parameters != nullptr) {
            std::memcpy(block, parameters, sizeof(block));
        }
    }
    switch (kind) {
        case kLightRecordAmbient:
            light.type = video::ELT_AMBIENT;
            // An ambient record has its one used colour in slot 0. The other kinds read slot 0 as
            // diffuse and slot 1 as ambient.
            light.ambient = lightColor(record, 0);
            light.diffuse = video::SColorf{0.0f, 0.0f, 0.0f, 0.0f};
            light.specular = video::SColorf{0.0f, 0.0f, 0.0f, 0.0f};
            break;
        case kLightRecordPoint:
        case kLightRecordSpot:
        case kLightRecordDirectional:
            light.type = kind == kLightRecordPoint  ? video::ELT_POINT
                         : kind == kLightRecordSpot ? video::ELT_SPOT
                                                    : video::ELT_DIRECTIONAL;
            light.ambient = lightColor(record, 1);
            light.diffuse = lightColor(record, 0);
            light.specular = lightColor(record, 2);
            if (parameters != nullptr) {
                if (kind != kLightRecordDirectional) {
                    light.attenuation[0] = block[0];
                    light.attenuation[1] = block[1];
                    light.attenuation[2] = block[2];
                }
                if (kind != kLightRecordPoint) {
                    light.innerCone = block[3];
                    light.outerCone = block[4];
                    light.aspectRatio = block[6];
                }
                if (kind == kLightRecordSpot) {
                    light.falloff = block[5];
                }
            }
            break;
        default:
            break;
    }
    // Intensity is set for an unknown kind too, while its type and colours stay as they were.
    light.intensity = readLightField<float>(record, kLightIntensity);
}

CLightSceneNode::CLightSceneNode(const CColladaDatabase& db, const uint8_t* record)
    : database_(db), record_(record) {
    if (video::CLight* light = getLight()) {
        applyLightRecord(*light, database_, record_);
    }
    updateLightBoundingBox();
}

CLightSceneNode::~CLightSceneNode() = default;

const char* CLightSceneNode::getUID() const {
    const char* id = record_ ? imageText(database_, record_ + kLightId) : nullptr;
    return id ? id : "";
}

void* CLightSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CLightSceneNode");
    return id == own ? static_cast<scene::ISceneNode*>(this)
                     : scene::CLightSceneNode::getObjectOfType(id);
}

}  // namespace vertix::collada
