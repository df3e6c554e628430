// Writers of the scene part of a binary scene file: visual scenes with their
// node trees, the instance entries of the nodes (geometry with bound
// materials, lights, cameras, nested node trees), the scene-instance list,
// lights and cameras.
//
// Record layouts, as the reader expects them (offsets in bytes):
//   visual scene (24): +0 id, +8 name, +16 top-level node count, +20 rel to
//     the first of them; table at root 0xCC.
//   node (96): +0 id, +8 name, +16 scope id, +24 position, +36 rotation
//     (x, y, z, w), +52 scale, +64 visible, +68 child count, +72 rel to the
//     children, +76 instance count, +80 rel to the instance entries, +84 rel
//     to the extra record, +88 rel to the billboard data (0 for none; 32
//     bytes: +0 mode, +4 facing source, +8 front axis, +20 up axis).
//   instance entry (8): +0 kind, +4 rel to the instance data.
//   instance data, by kind:
//     geometry (3) and controller (2), 40 bytes: +0 file (null = this file),
//       +8 URL, +20 bound-material count, +24 rel to the bound materials,
//       +28 rendering layer, +32 visible;
//     light (4), 24 bytes: +8 URL, +16 rendering layer;
//     camera (1), 16 bytes: +8 URL;
//     node reference (10), 16 bytes: +0 file (null = this file), +8 URL.
//   bound material (88): +0 file (null = this file), +8 material URL, +16
//     index of the material record in this file (-1 with a file), +28 .. +63
//     five empty attribute-binding lists, +72 and +80 runtime words (0).
//   scene instance (8, table at root 0x104): kind 6, rel to 16 bytes whose +8
//     is the URL of a visual scene.
//   light (64, table at root 0x84): +0 id, +16 kind, +20 colours 1 to 3 (RGBA
//     bytes), +32 intensity, +36 u16, +38 u8, +39 u8, +40 .. +56 five 32-bit
//     extra values, +60 rel to the 28-byte parameter block (attenuations,
//     inner and outer cone, falloff, aspect ratio).
//   camera (64, table at root 0x74): +0 id, +8 projection (0 perspective),
//     +12 field of view or orthographic half height, +16 aspect, +20 near,
//     +24 far, +28 local up, +40 local look, +56 target text ('#' and a node
//     id, null for none).
//
// References by name: a node's geometry, light and camera are the records of
// those names (a geometry of another file is named by its URL text only); a
// bound material names a material record written by the material writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

// Root-directory offsets of the tables written here.
constexpr uint32_t kBdaeRootCameras = 0x74;
constexpr uint32_t kBdaeRootLights = 0x84;
constexpr uint32_t kBdaeRootVisualScenes = 0xCC;
constexpr uint32_t kBdaeRootSceneInstances = 0x104;

// Instance kinds of node records.
enum class BdaeInstanceKind : int32_t {
    Camera = 1,
    Controller = 2,
    Geometry = 3,
    Light = 4,
    VisualScene = 6,
    // Same data as a geometry instance; the target is a particle emitter id
    // (bdae_particles.h).
    ParticleSystem = 9,
    NodeReference = 10,
    // Same data as a geometry instance; the target is a coronas id
    // (bdae_periphery.h).
    Coronas = 11,
    // 16 bytes: +0 URL of a level-of-detail selector controller (the
    // target), +8 level count, +12 rel to one instance entry per level
    // (geometry or controller instances, BdaeInstance::levels).
    LodMesh = 14,
    // Same data as a camera instance; the target is a force id.
    Force = 12,
    // No data of its own: the entry points at the modular instance record
    // whose id is the target (bdae_modular.h).
    ModularSkinnedMesh = 13,
    // 8 bytes: +0 the index of a command record (bdae_periphery.h).
    Command = 16,
    // The top record of a level-of-detail tree (BdaeInstance::tree): +0
    // the file holding the selector (BdaeInstance::file), +8 the selector's
    // URL (the target), +16 the tree node's own node record, +112 level
    // node count, +116 rel to the level node records, +120 child count,
    // +124 rel to one instance entry (kind 15) per child tree record, +128
    // the selector link, 0 until the file is prepared.
    LodTree = 15,
    // Same data as a geometry instance; the target is a particle system id.
    ParticleSystemV3 = 17,
};

// The material bound to one primitive group of a geometry or controller.
struct BdaeBoundMaterial {
    // Name of a material record of this file; with `file`, the material's
    // name in that file.
    std::string material;
    // Another scene file holding the material (empty = this file).
    std::string file;
    // Index of the material record in this file's material table; -1 when the
    // material lies in another file.
    int32_t index = -1;
};

struct BdaeLodTree;

// One instance entry of a node.
struct BdaeInstance {
    BdaeInstanceKind kind = BdaeInstanceKind::Geometry;
    // Geometry, controller, light, camera or node id referred to.
    std::string target;
    // Another scene file (geometry and node references); empty = this file.
    std::string file;
    std::vector<BdaeBoundMaterial> materials;
    uint32_t renderingLayer = 0;
    bool visible = true;
    // Command instances: the index of the command record.
    int32_t commandIndex = 0;
    // Level-of-detail mesh instances: one geometry or controller instance
    // per level, nearest first.
    std::vector<BdaeInstance> levels;
    // Level-of-detail tree instances: the top tree (one element; the
    // selector lies in `file`, whose controller `target` names).
    std::vector<BdaeLodTree> tree;
    // Particle emitters (kind 9): the UIDs of the nodes that carry the force
    // instances acting on the emitter, written at +32 as a count and a rel
    // to that many pointers to "#" and a UID (in place of the visible word).
    std::vector<std::string> forces;
};

// A node's billboard data: the node turns towards the camera.
struct BdaeBillboard {
    // 2 = about the up axis; anything else = full facing.
    int32_t mode = 2;
    // 2 = the camera's axes; anything else = towards the camera's position.
    int32_t facing = 0;
    std::array<float, 3> front{0.0f, 0.0f, 1.0f};
    std::array<float, 3> up{0.0f, 1.0f, 0.0f};
};

struct BdaeNode {
    std::string id;
    std::string name;
    std::string scopeId;
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    bool visible = true;
    std::vector<BdaeInstance> instances;
    std::vector<BdaeNode> children;
    // The node's extra record (copied as it is; empty for none). Its first 8
    // bytes are the node's extra value.
    std::vector<uint8_t> extra;
    bool isBillboard = false;
    BdaeBillboard billboard;
};

// One node of a level-of-detail tree: its own node (the whole subtree at
// this node's level), the nodes shown while it is expanded, and its child
// trees (one level finer each).
struct BdaeLodTree {
    BdaeNode node;
    std::vector<BdaeNode> levelNodes;
    std::vector<BdaeLodTree> children;
};

struct BdaeVisualScene {
    std::string id;
    std::string name;
    std::vector<BdaeNode> nodes;
    // Listed in the file's scene-instance list (the scenes that get built).
    bool instantiate = true;
};

enum class BdaeLightKind : uint32_t { Ambient = 0, Point = 1, Spot = 2, Directional = 3 };

struct BdaeLight {
    std::string id;
    uint32_t kind = static_cast<uint32_t>(BdaeLightKind::Point);
    // Colours 1 to 3, RGBA bytes (diffuse, ambient, specular for every kind
    // but ambient, whose ambient colour is colour 1).
    std::array<uint8_t, 4> colors[3] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    float intensity = 1.0f;
    uint16_t extra1 = 0;
    uint8_t extra2 = 0;
    uint8_t extra3 = 0;
    std::array<uint32_t, 5> extraWords{};
    // Constant, linear, quadratic attenuation.
    std::array<float, 3> attenuation{1.0f, 0.0f, 0.0f};
    float innerCone = 0.0f;
    float outerCone = 45.0f;
    float falloff = 2.0f;
    float aspectRatio = 1.0f;
    // Write the parameter block (point, spot and directional lights).
    bool hasParameters = true;
};

struct BdaeCamera {
    std::string id;
    bool orthographic = false;
    // Field of view (radians) or orthographic half height.
    float fovOrHalfHeight = 0.785398f;
    float aspect = 4.0f / 3.0f;
    float znear = 1.0f;
    float zfar = 1000.0f;
    std::array<float, 3> up{0.0f, 1.0f, 0.0f};
    std::array<float, 3> look{0.0f, 0.0f, -1.0f};
    // Id of the node the camera looks at (empty for none).
    std::string target;
};

// Writes the visual scenes with their nodes and instances, their table and
// the scene-instance list. Records: (VisualScene, id) and (Node, id) for every
// node with an id.
void writeVisualScenes(BdaeSceneWriter& writer, const std::vector<BdaeVisualScene>& scenes);
// Writes the light records and their table; records (Light, id).
void writeLights(BdaeSceneWriter& writer, const std::vector<BdaeLight>& lights);
// Writes the camera records and their table; records (Camera, id).
void writeCameras(BdaeSceneWriter& writer, const std::vector<BdaeCamera>& cameras);

}  // namespace kqtools
