// The light of a scene database: an engine light node whose light values are
// filled once, at construction, from a 64-byte light record of a loaded scene
// file. The node holds its database, so the file (and the record, which stays
// in the file's image) lives as long as the node.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_database.h"
#include "vertix/scene/light_scene_node.h"

namespace vertix::collada {

// Light record fields.
constexpr uint32_t kLightId = 0;
constexpr uint32_t kLightKind = 16;
constexpr uint32_t kLightColors = 20;
constexpr uint32_t kLightIntensity = 32;
constexpr uint32_t kLightExtras = 36;
constexpr uint32_t kLightParameters = 60;
// The parameter block: three attenuations, inner and outer cone, falloff,
// aspect ratio.
constexpr uint32_t kLightParameterBlockSize = 28;

enum ELightRecordKind : uint32_t {
    kLightRecordAmbient = 0,
    kLightRecordPoint = 1,
    kLightRecordSpot = 2,
    kLightRecordDirectional = 3,
};

// Sets `light` from a light record of `db`'s image: type, colours, intensity
// and the parameter block's values the record's kind uses. A parameter block
// that leaves the image is ignored.
void applyLightRecord(video::CLight& light, const CColladaDatabase& db, const uint8_t* record);

class CLightSceneNode : public scene::CLightSceneNode {
public:
    CLightSceneNode(const CColladaDatabase& db, const uint8_t* record);

    const uint8_t* getRecord() const { return record_; }
    const CColladaDatabase& getDatabase() const { return database_; }

    // The record's id text.
    const char* getUID() const override;
    void* getObjectOfType(core::STypeId id) override;

protected:
    ~CLightSceneNode() override;

private:
    CColladaDatabase database_;
    const uint8_t* record_;
};

}  // namespace vertix::collada
