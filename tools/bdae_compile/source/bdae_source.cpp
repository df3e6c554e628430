/*
 * Turns the text of a scene description into a BdaeScene. parseBdaeSource builds a tree of
 * elements, and SourceParser walks it with a method for each kind of element, which checks the
 * attributes through a shared Reader, fills a record and returns false at the first fault. Ids are
 * registered as they are met, while references are checked together after the last element, so an
 * element may name one that comes later. Only then are names turned into indexes, because the
 * tables of materials, effects and commands must be complete. The caller's scene is replaced only
 * if all of this succeeds.
 */
#include "kqtools/bdae_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bdae_animation_set_source.h"
#include "bdae_animation_source.h"
#include "bdae_lod_source.h"
#include "bdae_modular_source.h"
#include "bdae_morph_source.h"
#include "bdae_skin_source.h"
#include "bdae_source_reader.h"
#include "vertix/io/attributes.h"
#include "vertix/video/enum_names.h"
#include "vertix/video/fixed_gl_shader.h"

namespace kqtools {

namespace {

using source::Element;
using source::Keyword;
using source::Reader;
using source::Scope;

// Kinds of ids, as faults name them.
constexpr const char* kImage = "image";
constexpr const char* kEffect = "effect";
constexpr const char* kMaterial = "material";
// The skin and morph readers spell this kind as the literal "geometry" when they refer to one, so
// the text here has to match theirs.
constexpr const char* kGeometry = "geometry";
constexpr const char* kLight = "light";
constexpr const char* kCamera = "camera";
constexpr const char* kVisualScene = "visual scene";
constexpr const char* kNode = "node";
constexpr const char* kCoronas = "coronas";
constexpr const char* kCommand = "command";
constexpr const char* kEmitter = "emitter";
constexpr const char* kForce = "force";
constexpr const char* kParticleProgram = "particle program";
constexpr const char* kParticleSystem = "particle system";
// Skins and morphs share this kind: their readers define both under the literal "controller",
// which is why one <instance_controller> can name either. The text has to stay the same in all
// three places.
constexpr const char* kController = "controller";

// Hard caps on what one element may list: a source is reviewed text, and a
// runaway list is a mistake, not a scene.
constexpr size_t kMaxValues = size_t{1} << 26;
// For the short lists written inside an attribute: the "dimensions" of a parameter and the
// "inputs" of a group.
constexpr size_t kMaxSmallList = 4096;

// The words a <param> may use as its "type". The type also decides how the value is written, as
// child elements or as numbers in the text; see the tests further down and parameter().
const std::initializer_list<Keyword> kValueTypes = {
    {"char", kBdaeChar},
    {"char4", kBdaeChar4},
    {"int", kBdaeInt},
    {"int2", kBdaeInt2},
    {"int3", kBdaeInt3},
    {"int4", kBdaeInt4},
    {"float", kBdaeFloat},
    {"float2", kBdaeFloat2},
    {"float3", kBdaeFloat3},
    {"float4", kBdaeFloat4},
    {"float2x2", kBdaeFloat2x2},
    {"float3x3", kBdaeFloat3x3},
    {"float4x4", kBdaeFloat4x4},
    {"matrix_texture", kBdaeMatrixTexture},
    {"sampler1d", kBdaeSampler1D},
    {"sampler2d", kBdaeSampler2D},
    {"sampler3d", kBdaeSampler3D},
    {"sampler_cube", kBdaeSamplerCube},
    {"sampler_rect", kBdaeSamplerRect},
    {"color", kBdaeColor},
    {"colorf", kBdaeColorf},
    {"light", kBdaeLight},
    {"url", kBdaeUrl},
    {"technique", kBdaeTechniqueValue},
};

// The numbers are stored in the stream as they stand. They are not contiguous: "texcoord12" is 16
// and "binormal0" is 18, so no word yields 17.
const std::initializer_list<Keyword> kSemantics = {
    {"position", 0},    {"normal", 1},     {"color0", 2},      {"color1", 3},
    {"texcoord0", 4},   {"texcoord1", 5},  {"texcoord2", 6},   {"texcoord3", 7},
    {"texcoord4", 8},   {"texcoord5", 9},  {"texcoord6", 10},  {"texcoord7", 11},
    {"texcoord8", 12},  {"texcoord9", 13}, {"texcoord10", 14}, {"texcoord11", 15},
    {"texcoord12", 16}, {"binormal0", 18}, {"binormal1", 19},  {"binormal2", 20},
    {"binormal3", 21},  {"tangent0", 22},  {"tangent1", 23},   {"tangent2", 24},
    {"tangent3", 25},   {"weights", 26},   {"joints", 27},
};

const std::initializer_list<Keyword> kComponentTypes = {
    {"byte", uint32_t(BdaeComponentType::Byte)},   {"ubyte", uint32_t(BdaeComponentType::UByte)},
    {"short", uint32_t(BdaeComponentType::Short)}, {"ushort", uint32_t(BdaeComponentType::UShort)},
    {"int", uint32_t(BdaeComponentType::Int)},     {"uint", uint32_t(BdaeComponentType::UInt)},
    {"float", uint32_t(BdaeComponentType::Float)},
};

const std::initializer_list<Keyword> kPrimitives = {
    {"triangles", 0},  {"triangle_strip", 1}, {"lines", 2},
    {"line_strip", 3}, {"line_loop", 4},      {"points", 5},
};

const std::initializer_list<Keyword> kLightKinds = {
    {"ambient", uint32_t(BdaeLightKind::Ambient)},
    {"point", uint32_t(BdaeLightKind::Point)},
    {"spot", uint32_t(BdaeLightKind::Spot)},
    {"directional", uint32_t(BdaeLightKind::Directional)},
};

// Compares the lengths first, so the loop can index both strings up to the same end. The casts to
// unsigned char are needed because std::tolower is undefined for negative values, which a plain
// char above 127 may be.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A test by range, which holds only while the sampler types keep consecutive values from
// kBdaeSampler1D to kBdaeSamplerRect.
bool isSampler(uint32_t type) {
    return type >= kBdaeSampler1D && type <= kBdaeSamplerRect;
}
// Values of these types are names, kept as strings in the value's `texts`.
bool isText(uint32_t type) {
    return type == kBdaeLight || type == kBdaeUrl || type == kBdaeTechniqueValue;
}
// Types up to kBdaeChar4 are bytes, and so is "color". "colorf" is not among them, so parameter()
// reads it as floats.
bool isByteValue(uint32_t type) {
    return type <= kBdaeChar4 || type == kBdaeColor;
}
// Like isSampler, this relies on the order of the type values: kBdaeInt to kBdaeInt4 must stay
// together.
bool isIntValue(uint32_t type) {
    return type >= kBdaeInt && type <= kBdaeInt4;
}

// The language, read element by element into the scene. Every reader answers
// false once a fault is recorded; the caller stops at the first.
class SourceParser {
public:
    // Keeps references to both arguments, so the reader and the scene must outlive the parser.
    SourceParser(Reader& reader, BdaeScene& scene) : r_(reader), scene_(scene) {}

    bool parse(const Element& root);

private:
    bool image(const Element& e);
    bool effect(const Element& e);
    bool profile(const Element& e, BdaeEffectProfile& out);
    bool technique(const Element& e, const BdaeEffectProfile& profile, bool fixed,
                   BdaeTechnique& out);
    bool pass(const Element& e, const BdaeEffectProfile& profile, bool fixed, BdaePass& out);
    bool stage(const Element& e, const BdaeEffectProfile& profile, BdaeShaderStage& out);
    bool binding(const Element& e, const BdaeEffectProfile& profile, BdaeShaderStage& out);
    // The fixed-function states, in the engine's own names.
    bool vertexState(const Element& e, uint32_t& word);
    bool pixelState(const Element& e, std::vector<uint8_t>& out);
    bool texEnv(const Element& e, vertix::io::IAttributes& attributes, bool seen[8]);
    // The engine literal of `names` that the attribute `key` names, compared
    // without regard to case; `out` stays empty when the attribute is absent.
    bool engineName(const Element& e, const char* key, const char* const* names, std::string& out);
    bool parameter(const Element& e, bool ofEffect, BdaeParameter& out);
    bool checkCount(const BdaeValue& value, size_t elements);
    bool material(const Element& e);
    bool geometry(const Element& e);
    bool light(const Element& e);
    bool camera(const Element& e);
    bool visualScene(const Element& e);
    bool externalFile(const Element& e);
    // Reads the <binding> of the root, which ties a node of this scene to a name in another. The
    // overload with three arguments reads the <bind> and <bind_global> of a shader stage and has
    // nothing to do with it.
    bool binding(const Element& e);
    bool nodeLink(const Element& e);
    bool node(const Element& e, BdaeNode& out);
    bool coronas(const Element& e);
    bool command(const Element& e);
    bool billboard(const Element& e, BdaeNode& out);
    bool peripheryInstance(const Element& e, BdaeInstance& out);
    bool emitter(const Element& e);
    bool force(const Element& e);
    bool particleProgram(const Element& e);
    bool particleSystem(const Element& e);
    bool particleOverride(const Element& e, BdaeParticleOverride& out);
    bool particleInstance(const Element& e, BdaeInstance& out);
    void indexCommands(BdaeNode& node);
    bool instance(const Element& e, BdaeInstance& out);
    // Bound materials get their index in the material table once every
    // material is known.
    void indexBoundMaterials(BdaeNode& node);
    void indexBoundMaterials(BdaeInstance& instance);
    void indexBoundMaterials(BdaeLodTree& tree);

    // Colours as four bytes 0-255, red, green, blue, alpha.
    bool color(const Element& e, const char* key, std::array<uint8_t, 4>& out);
    bool byteList(const Element& e, std::vector<uint8_t>& out);

    // Shared by all methods, so a fault recorded at any depth is the one parseBdaeSource reports.
    Reader& r_;
    // Filled while the text is read, so it is incomplete after a fault. parseBdaeSource passes a
    // local scene for that reason.
    BdaeScene& scene_;
    // The source ids of the command records, in file order.
    std::vector<std::string> commandIds_;
};

// Handles the children of the root in the order of the text. Each table of the scene therefore
// keeps that order, and an index found later is a record's place among the elements of its kind.
// The steps after the loop need complete tables and must stay behind it.
bool SourceParser::parse(const Element& root) {
    Scope scope(r_, root);
    if (root.name != "bdae") {
        return r_.fail("the root element must be <bdae>");
    }
    // Starts from the scene's own value, so a root without "up_axis" keeps the default.
    uint32_t upAxis = scene_.upAxis;
    if (!r_.allowAttributes(root, {"up_axis", "dependency", "dependency_file"}) ||
        !r_.noText(root) ||
        !r_.keyword(root, "up_axis", {{"x", 0}, {"y", 1}, {"z", 2}}, upAxis, false) ||
        !r_.string(root, "dependency", scene_.dependency, false) ||
        !r_.boolean(root, "dependency_file", scene_.dependencyFile, false)) {
        return false;
    }
    scene_.upAxis = upAxis;
    for (const Element& child : root.children) {
        bool good = false;
        if (child.name == "image") {
            good = image(child);
        } else if (child.name == "effect") {
            good = effect(child);
        } else if (child.name == "material") {
            good = material(child);
        } else if (child.name == "geometry") {
            good = geometry(child);
        } else if (child.name == "light") {
            good = light(child);
        } else if (child.name == "camera") {
            good = camera(child);
        } else if (child.name == "visual_scene") {
            good = visualScene(child);
        } else if (child.name == "external_file") {
            good = externalFile(child);
        } else if (child.name == "binding") {
            good = binding(child);
        } else if (child.name == "node_link") {
            good = nodeLink(child);
        } else if (child.name == "coronas") {
            good = coronas(child);
        } else if (child.name == "command") {
            good = command(child);
        } else if (child.name == "emitter") {
            good = emitter(child);
        } else if (child.name == "force") {
            good = force(child);
        } else if (child.name == "particle_program") {
            good = particleProgram(child);
        } else if (child.name == "particle_system") {
            good = particleSystem(child);
        } else if (child.name == "skin") {
            // The record is added first and then filled in place. If the reader refuses the
            // element, a half-filled record stays behind, which does no harm because the whole
            // scene is dropped after a fault.
            good = source::parseSkin(r_, child, scene_.skins.emplace_back());
        } else if (child.name == "morph") {
            good = source::parseMorph(r_, child, scene_.morphs.emplace_back());
        } else if (child.name == "modular_mesh") {
            good = source::parseModularMesh(r_, child, scene_.modularMeshes.emplace_back());
        } else if (child.name == "lod_selector") {
            good = source::parseLodSelector(r_, child, scene_.lodSelectors.emplace_back());
        } else if (child.name == "clip_library" || child.name == "animation_set" ||
                   child.name == "animation_events") {
            good = source::parseAnimationElement(r_, child, scene_);
        } else if (child.name == "animation") {
            good = source::parseAnimation(r_, child, scene_);
        } else {
            good = r_.unknownElement(child);
        }
        if (!good) {
            return false;
        }
    }
    // Must wait until the last element has defined its id, since references may point forward. The
    // steps below run only when it succeeds and report no faults themselves.
    if (!r_.checkReferences()) {
        return false;
    }
    source::finishAnimation(scene_);
    for (BdaeVisualScene& scene : scene_.visualScenes) {
        for (BdaeNode& node : scene.nodes) {
            indexBoundMaterials(node);
            indexCommands(node);
        }
    }
    // Built in the order of the material table, so a place in this list is also the index of the
    // material.
    std::vector<std::string> materialIds;
    for (const BdaeMaterial& material : scene_.materials) {
        materialIds.push_back(material.id);
    }
    source::indexModularMaterials(scene_.modularMeshes, materialIds);
    for (BdaeMaterial& material : scene_.materials) {
        material.effectIndex = -1;
        // A material with a file name finds its effect in that file, so the loop does not start
        // and effectIndex stays -1. Otherwise the first effect with the same id wins: "#glass"
        // matches an effect "glass", and if that is the third in the table the index becomes 2.
        for (size_t i = 0; material.fileName.empty() && i < scene_.effects.size(); ++i) {
            if ("#" + scene_.effects[i].id == material.effect) {
                material.effectIndex = static_cast<int32_t>(i);
                break;
            }
        }
    }
    return true;
}

// Calls itself for the children and the overload for each instance. That one may come back here,
// because a level-of-detail tree holds nodes of its own.
void SourceParser::indexBoundMaterials(BdaeNode& node) {
    for (BdaeInstance& instance : node.instances) {
        indexBoundMaterials(instance);
    }
    for (BdaeNode& child : node.children) {
        indexBoundMaterials(child);
    }
}

// The levels of a level-of-detail mesh and the nodes of a level-of-detail
// tree bind materials as any instance does: left unindexed, their meshes
// would be built without a material and draw nothing.
void SourceParser::indexBoundMaterials(BdaeInstance& instance) {
    for (BdaeBoundMaterial& bound : instance.materials) {
        // The loop is skipped for a material that lies in another file, which leaves -1 as the
        // mark that no entry of this table applies. For the others the first equal id gives the
        // index.
        bound.index = -1;
        for (size_t i = 0; bound.file.empty() && i < scene_.materials.size(); ++i) {
            if (scene_.materials[i].id == bound.material) {
                bound.index = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // Levels are instances themselves, so they take the same path and may nest further.
    for (BdaeInstance& level : instance.levels) {
        indexBoundMaterials(level);
    }
    for (BdaeLodTree& tree : instance.tree) {
        indexBoundMaterials(tree);
    }
}

// A tree keeps nodes in three places: its own node, the nodes of its levels and its child trees.
// Each needs a visit, or the materials bound there would stay without an index.
void SourceParser::indexBoundMaterials(BdaeLodTree& tree) {
    indexBoundMaterials(tree.node);
    for (BdaeNode& node : tree.levelNodes) {
        indexBoundMaterials(node);
    }
    for (BdaeLodTree& child : tree.children) {
        indexBoundMaterials(child);
    }
}

// Reads the four components as numbers and turns them into bytes only when each is a whole number
// from 0 to 255. Nothing is rounded or clamped.
bool SourceParser::color(const Element& e, const char* key, std::array<uint8_t, 4>& out) {
    float values[4];
    if (!r_.numbers(e, key, values, 4, false)) {
        return false;
    }
    // Without the attribute `values` was never set and must not be looked at. The colour keeps its
    // default, and that is no fault.
    if (e.attribute(key) == nullptr) {
        return true;
    }
    for (size_t i = 0; i < 4; ++i) {
        // The comparison with std::floor refuses fractions such as 127.5, and NaN too, which
        // passes both range tests but is not equal to itself.
        if (values[i] < 0.0f || values[i] > 255.0f || values[i] != std::floor(values[i])) {
            return r_.fail("\"" + std::string(key) + "\" needs four whole numbers 0 to 255");
        }
        out[i] = static_cast<uint8_t>(values[i]);
    }
    return true;
}

// Reads 32-bit numbers and narrows them one by one, so that 256 is refused instead of becoming 0.
// Earlier content of `out` is dropped, unlike in the lists that add to what is there.
bool SourceParser::byteList(const Element& e, std::vector<uint8_t>& out) {
    std::vector<uint32_t> values;
    if (!r_.unsignedList(e, values, kMaxValues)) {
        return false;
    }
    out.clear();
    for (uint32_t value : values) {
        if (value > 255) {
            return r_.fail("byte " + std::to_string(value) + " is above 255");
        }
        out.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

bool SourceParser::image(const Element& e) {
    Scope scope(r_, e);
    BdaeImage image;
    // The chain stops at the first call that fails, so that the first fault is the one reported
    // and the id is defined only after the attributes were accepted. The other readers are built
    // the same way.
    if (!r_.allowAttributes(e, {"id", "file"}) || !r_.noText(e) ||
        !r_.name(e, "id", image.id, true) || !r_.string(e, "file", image.fileName, true) ||
        !r_.define(kImage, image.id) || !r_.noChildren(e)) {
        return false;
    }
    scene_.images.push_back(std::move(image));
    return true;
}

// Serves the parameters of effects and of materials. Sampler and text types take one child element
// for each element of the value; the remaining types take numbers from the text. Both ways end in
// checkCount, which compares the stated count with what was given.
bool SourceParser::parameter(const Element& e, bool ofEffect, BdaeParameter& out) {
    Scope scope(r_, e);
    // The parameters of an effect may also carry "shader_type" and "dimensions". On a material
    // these two are refused here, so the reads further down find them absent.
    if (ofEffect ? !r_.allowAttributes(e, {"name", "type", "count", "shader_type", "dimensions"})
                 : !r_.allowAttributes(e, {"name", "type", "count"})) {
        return false;
    }
    uint32_t type = 0;
    if (!r_.name(e, "name", out.name, true) || !r_.keyword(e, "type", kValueTypes, type, true) ||
        !r_.integer(e, "count", out.value.count, false) ||
        !r_.unsignedInteger(e, "shader_type", out.shaderType, false)) {
        return false;
    }
    out.value.type = type;
    // unsignedList reads the text of an element, so the attribute is copied into a temporary one.
    // The same device serves "inputs" and "clip_planes".
    if (const std::string* dimensions = e.attribute("dimensions")) {
        Element list;
        list.text = *dimensions;
        if (!r_.unsignedList(list, out.dimensions, kMaxSmallList)) {
            return false;
        }
    }
    // Both -1 and 0 pass here and also in checkCount, which looks only at positive counts.
    if (out.value.count < -1) {
        return r_.fail("\"count\" must be -1 or more");
    }
    // One element of a matrix texture is five numbers here, whatever bdaeValueComponents would say
    // about that type. The number is used only by the types written as plain numbers.
    const uint32_t components = type == kBdaeMatrixTexture ? 5 : bdaeValueComponents(type);
    size_t size = 0;
    if (isSampler(type) || isText(type)) {
        if (!r_.noText(e)) {
            return false;
        }
        for (const Element& child : e.children) {
            // The type picks the one child name that is allowed, so a <text> in a sampler
            // parameter is an unknown element.
            if (child.name != (isSampler(type) ? "sampler" : "text")) {
                return r_.unknownElement(child);
            }
            Scope inner(r_, child);
            if (isSampler(type)) {
                // The image is optional. If one is named, it must be an <image> of this text,
                // though it may stand further down.
                BdaeSampler sampler;
                if (!r_.allowAttributes(child, {"image", "wrap_u", "wrap_v", "wrap_w", "mip_filter",
                                                "min_filter"}) ||
                    !r_.noText(child) ||
                    !r_.reference(child, "image", kImage, sampler.image, false) ||
                    !r_.unsignedInteger(child, "wrap_u", sampler.wrapU, false) ||
                    !r_.unsignedInteger(child, "wrap_v", sampler.wrapV, false) ||
                    !r_.unsignedInteger(child, "wrap_w", sampler.wrapW, false) ||
                    !r_.unsignedInteger(child, "mip_filter", sampler.mipFilter, false) ||
                    !r_.unsignedInteger(child, "min_filter", sampler.minFilter, false)) {
                    return false;
                }
                out.value.samplers.push_back(std::move(sampler));
            } else {
                std::string text;
                if (!r_.allowAttributes(child, {"value"}) || !r_.noText(child) ||
                    !r_.string(child, "value", text, true)) {
                    return false;
                }
                out.value.texts.push_back(std::move(text));
            }
        }
        size = isSampler(type) ? out.value.samplers.size() : out.value.texts.size();
        if (size == 0) {
            return r_.fail(std::string("a ") + (isSampler(type) ? "<sampler>" : "<text>") +
                           " is needed");
        }
        // Each child is one element of the value, so the number of children is compared with the
        // count directly.
        return checkCount(out.value, size);
    }
    if (!r_.noChildren(e)) {
        return false;
    }
    // The order of the branches matters little, but the last one takes all that is left: floats,
    // matrices, matrix textures and "colorf".
    if (isByteValue(type)) {
        if (!byteList(e, out.value.bytes)) {
            return false;
        }
        size = out.value.bytes.size();
    } else if (isIntValue(type)) {
        if (!r_.integerList(e, out.value.ints, kMaxValues)) {
            return false;
        }
        size = out.value.ints.size();
    } else {
        if (!r_.numberList(e, out.value.floats, kMaxValues)) {
            return false;
        }
        size = out.value.floats.size();
    }
    // An empty value is refused, and so is a broken element: for "float3", six numbers make two
    // elements, while seven leave a remainder of 1.
    if (size == 0 || size % components != 0) {
        return r_.fail("a " + std::string(e.attribute("type")->c_str()) + " value needs " +
                       (components == 1
                            ? std::string("numbers")
                            : "a multiple of " + std::to_string(components) + " numbers") +
                       ", not " + std::to_string(size));
    }
    return checkCount(out.value, size / components);
}

bool SourceParser::checkCount(const BdaeValue& value, size_t elements) {
    // A count may say less than the values give, never more: the file
    // would pad the rest, and a mistyped count would make it huge.
    if (value.count > 0 && static_cast<size_t>(value.count) > elements) {
        return r_.fail("\"count\" " + std::to_string(value.count) + " is more than the " +
                       std::to_string(elements) + " elements given");
    }
    return true;
}

// Reads a shader stage: its defines, and the bindings that connect shader parameters with those of
// the profile or with globals. The profile must already hold all its parameters, since a binding
// looks them up at once.
bool SourceParser::stage(const Element& e, const BdaeEffectProfile& profile, BdaeShaderStage& out) {
    Scope scope(r_, e);
    if (!r_.allowAttributes(e, {"shader", "options"}) || !r_.noText(e) ||
        !r_.string(e, "shader", out.shader, false) ||
        !r_.string(e, "options", out.options, false)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name == "define") {
            Scope inner(r_, child);
            BdaeDefine define;
            if (!r_.allowAttributes(child, {"name", "value"}) || !r_.noText(child) ||
                !r_.name(child, "name", define.name, true) ||
                !r_.string(child, "value", define.value, false)) {
                return false;
            }
            out.defines.push_back(std::move(define));
        } else if (child.name == "bind" || child.name == "bind_global") {
            // Both kinds of binding go to one method, which looks at the element's name again to
            // tell them apart.
            if (!binding(child, profile, out)) {
                return false;
            }
        } else {
            return r_.unknownElement(child);
        }
    }
    return true;
}

// A <bind> is resolved to a position in the profile's parameter list, while a <bind_global> keeps
// the global's name as text, and no check is made here that such a global exists.
bool SourceParser::binding(const Element& e, const BdaeEffectProfile& profile,
                           BdaeShaderStage& out) {
    Scope scope(r_, e);
    if (e.name == "bind") {
        // Parameters are named here; the record keeps their index.
        BdaeBinding binding;
        std::string parameter;
        if (!r_.allowAttributes(e, {"shader_parameter", "parameter"}) || !r_.noText(e) ||
            !r_.name(e, "shader_parameter", binding.shaderParameter, true) ||
            !r_.name(e, "parameter", parameter, true)) {
            return false;
        }
        size_t index = 0;
        // The first parameter of that name wins. With the parameters "diffuse" and "gloss", the
        // name "gloss" gives 1; a name that is not found leaves the index at the size of the list,
        // which is the fault below.
        while (index < profile.parameters.size() && profile.parameters[index].name != parameter) {
            ++index;
        }
        if (index == profile.parameters.size()) {
            return r_.fail("\"parameter\": the profile has no parameter \"" + parameter + "\"");
        }
        binding.parameter = static_cast<uint16_t>(index);
        out.bindings.push_back(std::move(binding));
        return true;
    }
    BdaeGlobalBinding binding;
    if (!r_.allowAttributes(e, {"shader_parameter", "global"}) || !r_.noText(e) ||
        !r_.name(e, "shader_parameter", binding.shaderParameter, true) ||
        !r_.name(e, "global", binding.global, true)) {
        return false;
    }
    out.globalBindings.push_back(std::move(binding));
    return true;
}

// Walks a list of names that ends with a null pointer, so `names` must be terminated that way. An
// absent attribute is a success, and callers tell the two cases apart by whether `out` is still
// empty.
bool SourceParser::engineName(const Element& e, const char* key, const char* const* names,
                              std::string& out) {
    const std::string* found = e.attribute(key);
    if (found == nullptr) {
        return true;
    }
    std::string choices;
    for (const char* const* name = names; *name != nullptr; ++name) {
        if (equalsIgnoringCase(*found, *name)) {
            // Takes the spelling of the list rather than that of the text, as callers pass the
            // literal on together with the same list.
            out = *name;
            return true;
        }
        // Collected along the way, so that a failed search can name all the choices in its fault.
        choices += choices.empty() ? *name : std::string(", ") + *name;
    }
    return r_.fail("unknown " + std::string(key) + " \"" + *found + "\" (" + choices + ")");
}

// Does not compute any bits itself: it translates the attributes of the element into the engine's
// attribute names, collects them and lets readVertexState encode the word. What the element leaves
// out is not added, so the engine's reader decides what that means.
bool SourceParser::vertexState(const Element& e, uint32_t& word) {
    Scope scope(r_, e);
    if (!r_.allowAttributes(
            e, {"color_material", "normalize", "shade_model", "two_side", "light_count", "fog_mode",
                "fog_hint", "tex_gen0", "tex_gen1", "tex_gen2", "tex_gen3", "color_gen"}) ||
        !r_.noText(e) || !r_.noChildren(e)) {
        return false;
    }
    // The engine's own reader encodes the word from its attribute names, so
    // that the bits mean what the fixed-function shaders take them to mean.
    vertix::Ref<vertix::io::CAttributes> attributes(new vertix::io::CAttributes());
    static constexpr struct {
        const char* key;
        const char* attribute;
    } kFlags[] = {{"color_material", "ColorMaterialEnable"},
                  {"normalize", "NormalizeEnable"},
                  {"two_side", "LightModelTwoSideEnable"}};
    for (const auto& flag : kFlags) {
        bool value = false;
        if (!r_.boolean(e, flag.key, value, false)) {
            return false;
        }
        // Adding an absent flag as false would state a value the text does not give, so only flags
        // that are present are passed on.
        if (e.attribute(flag.key) != nullptr) {
            attributes->addBool(flag.attribute, value, false);
        }
    }
    uint32_t lights = 0;
    if (!r_.unsignedInteger(e, "light_count", lights, false)) {
        return false;
    }
    if (lights > 255) {
        return r_.fail("\"light_count\" must be 0 to 255");
    }
    if (e.attribute("light_count") != nullptr) {
        attributes->addInt("LightCount", static_cast<int32_t>(lights), false);
    }
    // Pairs each attribute of the text with the engine's name for it and the list of literals it
    // may take. A further state of this kind needs a row here and its key in the list of allowed
    // attributes above.
    const struct {
        const char* key;
        const char* attribute;
        const char* const* names;
    } kEnums[] = {{"shade_model", "ShadeModel", vertix::video::getShadeModelNames()},
                  {"fog_mode", "FogMode", vertix::video::getFogModeNames()},
                  {"fog_hint", "FogHint", vertix::video::getHintNames()},
                  {"color_gen", "ColorGen", vertix::video::getColorGenNames()}};
    for (const auto& entry : kEnums) {
        std::string literal;
        if (!engineName(e, entry.key, entry.names, literal)) {
            return false;
        }
        if (!literal.empty()) {
            attributes->addEnum(entry.attribute, literal.c_str(), entry.names, false);
        }
    }
    // The names inside the group are plain "TexCoord0" to "TexCoord3", so "tex_gen2" becomes
    // "TexCoord2" within "TexGen". The group has to be closed before the attributes are read back.
    attributes->beginGroup("TexGen");
    for (uint32_t unit = 0; unit < 4; ++unit) {
        const std::string key = "tex_gen" + std::to_string(unit);
        std::string literal;
        if (!engineName(e, key.c_str(), vertix::video::getTexGenNames(), literal)) {
            return false;
        }
        if (!literal.empty()) {
            const std::string attribute = "TexCoord" + std::to_string(unit);
            attributes->addEnum(attribute.c_str(), literal.c_str(), vertix::video::getTexGenNames(),
                                false);
        }
    }
    attributes->endGroup();
    // Cleared first, so that no earlier bits of the caller's word can mix with the ones encoded
    // now.
    word = 0;
    vertix::video::readVertexState(word, attributes.get());
    return true;
}

// Gathers the states in an attribute set, has the engine encode them into its record and returns
// the bytes of that record. The <tex_env> children write into the same set, so they must be read
// before the record is made.
bool SourceParser::pixelState(const Element& e, std::vector<uint8_t>& out) {
    Scope scope(r_, e);
    bool alphaTest = false;
    uint32_t units = 0;
    std::string alphaFunc;
    if (!r_.allowAttributes(e, {"alpha_test", "alpha_func", "active_units", "clip_planes"}) ||
        !r_.noText(e) || !r_.boolean(e, "alpha_test", alphaTest, false) ||
        !engineName(e, "alpha_func", vertix::video::kAlphaFuncNames, alphaFunc) ||
        !r_.unsignedInteger(e, "active_units", units, false)) {
        return false;
    }
    if (units > 7) {
        return r_.fail("\"active_units\" must be 0 to 7");
    }
    vertix::Ref<vertix::io::CAttributes> attributes(new vertix::io::CAttributes());
    if (e.attribute("alpha_test") != nullptr) {
        attributes->addBool("AlphaTestEnable", alphaTest, false);
    }
    if (!alphaFunc.empty()) {
        attributes->addEnum("AlphaFunc", alphaFunc.c_str(), vertix::video::kAlphaFuncNames, false);
    }
    if (e.attribute("active_units") != nullptr) {
        attributes->addInt("ActiveUnitCount", static_cast<int32_t>(units), false);
    }
    // The list names the planes to switch on: "0 3" adds ClipPlaneEnable0 and ClipPlaneEnable3.
    // Planes not named are not mentioned to the engine at all.
    if (const std::string* planes = e.attribute("clip_planes")) {
        Element list;
        list.text = *planes;
        std::vector<uint32_t> numbers;
        if (!r_.unsignedList(list, numbers, 6)) {
            return false;
        }
        for (uint32_t plane : numbers) {
            if (plane > 5) {
                return r_.fail("clip plane " + std::to_string(plane) + " is not one of 0 to 5");
            }
            attributes->addBool(("ClipPlaneEnable" + std::to_string(plane)).c_str(), true, false);
        }
    }
    // One flag for each texture unit, shared by the calls below, so that texEnv can refuse a unit
    // described twice.
    bool seen[8] = {};
    for (const Element& child : e.children) {
        if (child.name != "tex_env") {
            return r_.unknownElement(child);
        }
        if (!texEnv(child, *attributes, seen)) {
            return false;
        }
    }
    vertix::video::SPixelStateRecord record;
    vertix::video::readPixelState(record, attributes.get());
    // The bytes are the record as it lies in memory, so their number and order follow
    // SPixelStateRecord as this program was built with it. pass() uses the same form for the
    // default state and takes the size as the limit for <fixed_state>.
    out.resize(sizeof record);
    std::memcpy(out.data(), &record, sizeof record);
    return true;
}

// Writes the states of one texture unit as a group of the caller's attribute set, with a nested
// group for each of the three combiner inputs. The checks that can return early all come before
// the first group is opened.
bool SourceParser::texEnv(const Element& e, vertix::io::IAttributes& attributes, bool seen[8]) {
    Scope scope(r_, e);
    if (!r_.allowAttributes(
            e, {"unit", "mode", "rgb_scale", "alpha_scale", "rgb_combine", "alpha_combine",
                "rgb_source0", "rgb_source1", "rgb_source2", "alpha_source0", "alpha_source1",
                "alpha_source2", "rgb_operand0", "rgb_operand1", "rgb_operand2", "alpha_operand0",
                "alpha_operand1", "alpha_operand2"}) ||
        !r_.noText(e) || !r_.noChildren(e)) {
        return false;
    }
    uint32_t unit = 0;
    float rgbScale = 1.0f;
    float alphaScale = 1.0f;
    if (!r_.unsignedInteger(e, "unit", unit, true) || !r_.number(e, "rgb_scale", rgbScale, false) ||
        !r_.number(e, "alpha_scale", alphaScale, false)) {
        return false;
    }
    // Has to precede the use of `seen`, which has eight places.
    if (unit > 7) {
        return r_.fail("\"unit\" must be 0 to 7");
    }
    if (seen[unit]) {
        return r_.fail("a second <tex_env> of unit " + std::to_string(unit));
    }
    seen[unit] = true;
    attributes.beginGroup("TexEnv", static_cast<int32_t>(unit));
    const struct {
        const char* key;
        const char* attribute;
        const char* const* names;
    } kEnums[] = {{"mode", "EnvMode", vertix::video::getTextureEnvModeNames()},
                  {"rgb_combine", "RGBMode", vertix::video::getCombineModeNames()},
                  {"alpha_combine", "AlphaMode", vertix::video::getCombineModeNames()}};
    // From here on a fault is remembered instead of returned, so that each beginGroup still meets
    // its endGroup. Once it is false, the && keeps further lookups from running, and the first
    // fault stands.
    bool good = true;
    for (const auto& entry : kEnums) {
        std::string literal;
        good = good && engineName(e, entry.key, entry.names, literal);
        if (good && !literal.empty()) {
            attributes.addEnum(entry.attribute, literal.c_str(), entry.names, false);
        }
    }
    // The default of 1 exists only to give the variable a value; a scale that is absent is not
    // added.
    if (e.attribute("rgb_scale") != nullptr) {
        attributes.addFloat("RGBScale", rgbScale, false);
    }
    if (e.attribute("alpha_scale") != nullptr) {
        attributes.addFloat("AlphaScale", alphaScale, false);
    }
    // For n = 1 this reads "rgb_source1", "alpha_source1", "rgb_operand1" and "alpha_operand1"
    // into the group CombinerState 1. After a fault the loop ends, but only once the group of the
    // current round has been closed.
    for (uint32_t n = 0; good && n < 3; ++n) {
        attributes.beginGroup("CombinerState", static_cast<int32_t>(n));
        const std::string digit = std::to_string(n);
        const struct {
            std::string key;
            const char* attribute;
            const char* const* names;
        } kStates[] = {
            {"rgb_source" + digit, "RGBSource", vertix::video::getCombineSourceNames()},
            {"alpha_source" + digit, "AlphaSource", vertix::video::getCombineSourceNames()},
            {"rgb_operand" + digit, "RGBOperand", vertix::video::getCombineOperandNames()},
            {"alpha_operand" + digit, "AlphaOperand", vertix::video::getCombineOperandNames()}};
        for (const auto& entry : kStates) {
            std::string literal;
            good = good && engineName(e, entry.key.c_str(), entry.names, literal);
            if (good && !literal.empty()) {
                attributes.addEnum(entry.attribute, literal.c_str(), entry.names, false);
            }
        }
        attributes.endGroup();
    }
    attributes.endGroup();
    return good;
}

// `fixed` tells which children are known. A fixed-function pass takes bindings and states
// directly, while a programmable one takes <vertex> and <fragment>. The elements <render_state>,
// <varying>, <semantic> and <fixed_state> are accepted in both.
bool SourceParser::pass(const Element& e, const BdaeEffectProfile& profile, bool fixed,
                        BdaePass& out) {
    Scope scope(r_, e);
    bool alphaTest = false;
    uint32_t compare = 0;
    if (!r_.allowAttributes(e, {"alpha_test", "compare", "fixed_key"}) || !r_.noText(e) ||
        !r_.boolean(e, "alpha_test", alphaTest, false) ||
        !r_.unsignedInteger(e, "compare", compare, false) ||
        !r_.unsignedInteger(e, "fixed_key", out.fixedKey, false)) {
        return false;
    }
    // Keeps the value within the upper byte of the 16-bit flags assembled below.
    if (compare > 255) {
        return r_.fail("\"compare\" must be 0 to 255");
    }
    // Bit 0 is the alpha test and the upper byte the comparison: with the test on and "compare" 7
    // the flags are 1 | 7 << 8, which is 1793.
    out.flags = static_cast<uint16_t>((alphaTest ? 1u : 0u) | (compare << 8));
    bool haveVertex = false;
    bool haveFragment = false;
    // The attribute "fixed_key" already is a vertex state, so it counts as given, and a
    // <vertex_state> after it would overwrite it.
    bool haveVertexState = e.attribute("fixed_key") != nullptr;
    bool havePixelState = false;
    for (const Element& child : e.children) {
        if (fixed && (child.name == "bind" || child.name == "bind_global")) {
            // A fixed-function pass has no stages: its bindings are stage 0's.
            if (!binding(child, profile, out.stages[0])) {
                return false;
            }
        } else if (fixed && child.name == "vertex_state") {
            if (haveVertexState) {
                // Opened only for the fault, so that it is reported at the repeated child and not
                // at the pass.
                Scope inner(r_, child);
                return r_.fail("the vertex state is given twice (fixed_key or <vertex_state>)");
            }
            haveVertexState = true;
            if (!vertexState(child, out.fixedKey)) {
                return false;
            }
        } else if (fixed && child.name == "pixel_state") {
            if (havePixelState) {
                Scope inner(r_, child);
                return r_.fail("the pixel state is given twice (<fixed_state> or <pixel_state>)");
            }
            havePixelState = true;
            if (!pixelState(child, out.fixedState)) {
                return false;
            }
        } else if (!fixed && (child.name == "vertex" || child.name == "fragment")) {
            // A reference, so that the assignment below marks the stage this child belongs to. The
            // vertex stage is stages[0] and the fragment stage stages[1].
            bool& seen = child.name == "vertex" ? haveVertex : haveFragment;
            if (seen) {
                Scope inner(r_, child);
                return r_.fail("a second <" + child.name + ">");
            }
            seen = true;
            if (!stage(child, profile, out.stages[child.name == "vertex" ? 0 : 1])) {
                return false;
            }
        } else if (child.name == "render_state") {
            Scope inner(r_, child);
            std::vector<uint32_t> words;
            if (!r_.allowAttributes(child, {}) || !r_.unsignedList(child, words, 17)) {
                return false;
            }
            // Checked before the copy, which writes as many words as the text gives. With 15 words
            // the sixteenth of the pass keeps its default.
            if (words.size() != 15 && words.size() != 16) {
                return r_.fail("needs 15 or 16 words, not " + std::to_string(words.size()));
            }
            std::copy(words.begin(), words.end(), out.renderState.begin());
        } else if (child.name == "varying" || child.name == "semantic") {
            Scope inner(r_, child);
            std::string name;
            if (!r_.allowAttributes(child, {"name"}) || !r_.noText(child) ||
                !r_.name(child, "name", name, true)) {
                return false;
            }
            (child.name == "varying" ? out.varyings : out.semantics).push_back(std::move(name));
        } else if (child.name == "fixed_state") {
            // The raw form of what <pixel_state> describes in words. Both set the same flag, so a
            // pass can have only one of them.
            Scope inner(r_, child);
            if (havePixelState) {
                return r_.fail("the pixel state is given twice (<fixed_state> or <pixel_state>)");
            }
            havePixelState = true;
            if (!r_.allowAttributes(child, {}) || !byteList(child, out.fixedState)) {
                return false;
            }
            // Fewer bytes than the record are accepted and kept as given; more than the record can
            // hold are refused.
            if (out.fixedState.size() > sizeof(vertix::video::SPixelStateRecord)) {
                return r_.fail("at most " +
                               std::to_string(sizeof(vertix::video::SPixelStateRecord)) + " bytes");
            }
        } else {
            return r_.unknownElement(child);
        }
    }
    if (fixed && !havePixelState) {
        // Without a word on it, a fixed-function pass gets the engine's
        // default pixel state rather than zeros (whose scales are 0).
        vertix::video::SPixelStateRecord record;
        // An empty attribute set makes the engine fill in its own default for each state. A pass
        // that has a <fixed_state> or a <pixel_state>, even an empty one, does not come here.
        vertix::Ref<vertix::io::CAttributes> none(new vertix::io::CAttributes());
        vertix::video::readPixelState(record, none.get());
        out.fixedState.resize(sizeof record);
        std::memcpy(out.fixedState.data(), &record, sizeof record);
    }
    return true;
}

// Hands the profile and the `fixed` flag down to the passes, which need the one to resolve
// bindings and the other to know their children.
bool SourceParser::technique(const Element& e, const BdaeEffectProfile& profile, bool fixed,
                             BdaeTechnique& out) {
    Scope scope(r_, e);
    uint32_t word = 0;
    if (!r_.allowAttributes(e, {"name", "word"}) || !r_.noText(e) ||
        !r_.name(e, "name", out.name, true) || !r_.unsignedInteger(e, "word", word, false)) {
        return false;
    }
    // Read as 32 bits and tested before the cast, which would turn 65536 into 0.
    if (word > 0xFFFF) {
        return r_.fail("\"word\" must be 0 to 65535");
    }
    out.word = static_cast<uint16_t>(word);
    for (const Element& child : e.children) {
        if (child.name != "pass") {
            return r_.unknownElement(child);
        }
        if (!pass(child, profile, fixed, out.passes.emplace_back())) {
            return false;
        }
    }
    return true;
}

// Goes through the children twice, once for the parameters and once for the techniques. The second
// loop also finds unknown elements, so such a child is reported only after all parameters were
// read.
bool SourceParser::profile(const Element& e, BdaeEffectProfile& out) {
    Scope scope(r_, e);
    uint32_t flag = 0;
    if (!r_.allowAttributes(e, {"technique_flag"}) || !r_.noText(e) ||
        !r_.unsignedInteger(e, "technique_flag", flag, false)) {
        return false;
    }
    if (flag > 255) {
        return r_.fail("\"technique_flag\" must be 0 to 255");
    }
    out.techniqueFlag = static_cast<uint8_t>(flag);
    // Parameters first, whatever their place: passes bind them by name.
    for (const Element& child : e.children) {
        if (child.name == "param" && !parameter(child, true, out.parameters.emplace_back())) {
            return false;
        }
    }
    for (const Element& child : e.children) {
        if (child.name == "param") {
            continue;
        }
        if (child.name != "technique") {
            return r_.unknownElement(child);
        }
        // `out` is passed as the profile to read from while one of its own techniques is being
        // filled. That works because the passes only look at its parameters, and that list no
        // longer grows.
        if (!technique(child, out, e.name == "fixed_function", out.techniques.emplace_back())) {
            return false;
        }
    }
    return true;
}

// An effect has at most one profile of each sort, and the name of the child decides which one it
// fills. Neither of the two is required.
bool SourceParser::effect(const Element& e) {
    Scope scope(r_, e);
    BdaeEffect effect;
    if (!r_.allowAttributes(e, {"id", "name"}) || !r_.noText(e) ||
        !r_.name(e, "id", effect.id, true) || !r_.string(e, "name", effect.name, false) ||
        !r_.define(kEffect, effect.id)) {
        return false;
    }
    // The name is optional in the text, and the id stands in for it.
    if (effect.name.empty()) {
        effect.name = effect.id;
    }
    bool haveFixed = false;
    bool haveProgrammable = false;
    for (const Element& child : e.children) {
        const bool fixed = child.name == "fixed_function";
        if (!fixed && child.name != "programmable") {
            return r_.unknownElement(child);
        }
        // Bound to the flag of the profile at hand, so one test and one assignment serve both
        // sorts.
        bool& seen = fixed ? haveFixed : haveProgrammable;
        if (seen) {
            Scope inner(r_, child);
            return r_.fail("a second <" + child.name + ">");
        }
        seen = true;
        if (!profile(child, fixed ? effect.fixedFunction : effect.programmable)) {
            return false;
        }
    }
    scene_.effects.push_back(std::move(effect));
    return true;
}

// The effect named here is tied to its place in the effect table only at the end of parse(), which
// allows a material to stand before its effect.
bool SourceParser::material(const Element& e) {
    Scope scope(r_, e);
    BdaeMaterial material;
    std::string effect;
    if (!r_.allowAttributes(e, {"id", "file", "effect", "word"}) || !r_.noText(e) ||
        !r_.name(e, "id", material.id, true) || !r_.string(e, "file", material.fileName, false) ||
        !r_.unsignedInteger(e, "word", material.word, false) ||
        !r_.define(kMaterial, material.id)) {
        return false;
    }
    // With a file, the effect lies there and is linked when both are loaded;
    // only an effect of this file can be checked.
    if (material.fileName.empty() ? !r_.reference(e, "effect", kEffect, effect, true)
                                  : !r_.hashed(e, "effect", effect)) {
        return false;
    }
    // Stored with the '#', the form that parse() compares with when it looks for the effect's
    // index.
    material.effect = "#" + effect;
    for (const Element& child : e.children) {
        if (child.name != "param") {
            return r_.unknownElement(child);
        }
        // A material's parameter is read with `ofEffect` false, so it holds a value but no shader
        // type or dimensions.
        if (!parameter(child, false, material.parameters.emplace_back())) {
            return false;
        }
    }
    scene_.materials.push_back(std::move(material));
    return true;
}

// Reads vertex streams and primitive groups in any order. All streams must describe the same
// number of vertices, and the groups are compared with that number after the loop, because a group
// may stand before the streams it uses.
bool SourceParser::geometry(const Element& e) {
    Scope scope(r_, e);
    BdaeGeometry geometry;
    if (!r_.allowAttributes(e, {"id", "kind", "compressed"}) || !r_.noText(e) ||
        !r_.name(e, "id", geometry.name, true) ||
        !r_.unsignedInteger(e, "kind", geometry.kind, false) ||
        !r_.boolean(e, "compressed", geometry.compressed, false) ||
        !r_.define(kGeometry, geometry.name)) {
        return false;
    }
    size_t vertices = 0;
    for (const Element& child : e.children) {
        if (child.name != "stream" && child.name != "group") {
            return r_.unknownElement(child);
        }
        Scope inner(r_, child);
        if (child.name == "stream") {
            BdaeVertexStream stream;
            // Starts from the stream's default, which stays in force when "quantized" is absent.
            // The separate variable is needed because keyword() fills a plain number, not an
            // enumeration.
            uint32_t quantized = uint32_t(stream.quantizedType);
            if (!r_.allowAttributes(child, {"semantic", "components", "quantized", "disabled"}) ||
                !r_.keyword(child, "semantic", kSemantics, stream.semantic, true) ||
                !r_.unsignedInteger(child, "components", stream.components, true) ||
                !r_.keyword(child, "quantized", kComponentTypes, quantized, false) ||
                !r_.boolean(child, "disabled", stream.disabled, false) ||
                !r_.numberList(child, stream.values, kMaxValues)) {
                return false;
            }
            stream.quantizedType = static_cast<BdaeComponentType>(quantized);
            // Must come before the remainder and the division below, where 0 components would
            // divide by zero.
            if (stream.components < 1 || stream.components > 4) {
                return r_.fail("\"components\" must be 1 to 4");
            }
            // With three components, 12 numbers make four vertices, while 13 are refused.
            if (stream.values.empty() || stream.values.size() % stream.components != 0) {
                return r_.fail("needs a whole number of vertices of " +
                               std::to_string(stream.components) + " numbers, not " +
                               std::to_string(stream.values.size()) + " numbers");
            }
            const size_t count = stream.values.size() / stream.components;
            // The first stream sets the number of vertices, and each later one has to match it.
            if (!geometry.streams.empty() && count != vertices) {
                return r_.fail("has " + std::to_string(count) + " vertices, the first stream " +
                               std::to_string(vertices));
            }
            vertices = count;
            geometry.streams.push_back(std::move(stream));
        } else {
            BdaePrimitiveGroup group;
            if (!r_.allowAttributes(child, {"material", "primitive", "inputs"}) ||
                !r_.string(child, "material", group.material, false) ||
                !r_.keyword(child, "primitive", kPrimitives, group.primitive, false) ||
                !r_.unsignedList(child, group.indices, kMaxValues)) {
                return false;
            }
            if (const std::string* inputs = child.attribute("inputs")) {
                Element list;
                list.text = *inputs;
                if (!r_.unsignedList(list, group.inputs, kMaxSmallList)) {
                    return false;
                }
            }
            // Indices are required, although a group may leave out its material, its primitive and
            // its inputs.
            if (group.indices.empty()) {
                return r_.fail("a group without indices");
            }
            geometry.groups.push_back(std::move(group));
        }
    }
    // Streams are required but groups are not: a geometry with streams alone is accepted.
    if (geometry.streams.empty()) {
        return r_.fail("a geometry without streams");
    }
    // Checked here rather than by the writer, so that the fault has a place.
    for (size_t g = 0; g < geometry.groups.size(); ++g) {
        const BdaePrimitiveGroup& group = geometry.groups[g];
        // Indexes count from 0, so with four vertices 3 is the last one accepted.
        for (uint32_t index : group.indices) {
            if (index >= vertices) {
                return r_.fail("group " + std::to_string(g) + ": index " + std::to_string(index) +
                               " is past the " + std::to_string(vertices) + " vertices");
            }
        }
        // An input is the position of a stream in this geometry, counted in the order of the text.
        for (uint32_t input : group.inputs) {
            if (input >= geometry.streams.size()) {
                return r_.fail("group " + std::to_string(g) + ": input " + std::to_string(input) +
                               " is past the " + std::to_string(geometry.streams.size()) +
                               " streams");
            }
        }
    }
    scene_.geometries.push_back(std::move(geometry));
    return true;
}

// All attributes are accepted for each kind of light; those that a kind has no use for are stored
// without complaint.
bool SourceParser::light(const Element& e) {
    Scope scope(r_, e);
    BdaeLight light;
    // The record's fields are narrower than the 32-bit numbers the reader delivers. These copies
    // start with the defaults and are written back only after the range test.
    uint32_t extra1 = light.extra1;
    uint32_t extra2 = light.extra2;
    uint32_t extra3 = light.extra3;
    if (!r_.allowAttributes(e, {"id", "type", "color1", "color2", "color3", "intensity",
                                "attenuation", "inner_cone", "outer_cone", "falloff",
                                "aspect_ratio", "parameters", "extra1", "extra2", "extra3"}) ||
        !r_.noText(e) || !r_.name(e, "id", light.id, true) ||
        !r_.keyword(e, "type", kLightKinds, light.kind, true) ||
        !color(e, "color1", light.colors[0]) || !color(e, "color2", light.colors[1]) ||
        !color(e, "color3", light.colors[2]) ||
        !r_.number(e, "intensity", light.intensity, false) ||
        !r_.numbers(e, "attenuation", light.attenuation.data(), 3, false) ||
        !r_.number(e, "inner_cone", light.innerCone, false) ||
        !r_.number(e, "outer_cone", light.outerCone, false) ||
        !r_.number(e, "falloff", light.falloff, false) ||
        !r_.number(e, "aspect_ratio", light.aspectRatio, false) ||
        !r_.boolean(e, "parameters", light.hasParameters, false) ||
        !r_.unsignedInteger(e, "extra1", extra1, false) ||
        !r_.unsignedInteger(e, "extra2", extra2, false) ||
        !r_.unsignedInteger(e, "extra3", extra3, false) || !r_.define(kLight, light.id)) {
        return false;
    }
    // Without this test the casts would cut the upper bits off: 256 in "extra2" would become 0.
    if (extra1 > 0xFFFF || extra2 > 0xFF || extra3 > 0xFF) {
        return r_.fail("\"extra1\" must fit 16 bits, \"extra2\" and \"extra3\" 8 bits");
    }
    light.extra1 = static_cast<uint16_t>(extra1);
    light.extra2 = static_cast<uint8_t>(extra2);
    light.extra3 = static_cast<uint8_t>(extra3);
    if (!r_.noChildren(e)) {
        return false;
    }
    scene_.lights.push_back(std::move(light));
    return true;
}

// The target may be a node that comes later in the text, because it is a reference like the others
// and is checked at the end of parse().
bool SourceParser::camera(const Element& e) {
    Scope scope(r_, e);
    BdaeCamera camera;
    uint32_t projection = 0;
    if (!r_.allowAttributes(e, {"id", "projection", "fov", "half_height", "aspect", "znear", "zfar",
                                "up", "look", "target"}) ||
        !r_.noText(e) || !r_.name(e, "id", camera.id, true) ||
        !r_.keyword(e, "projection", {{"perspective", 0}, {"orthographic", 1}}, projection,
                    false) ||
        !r_.number(e, "aspect", camera.aspect, false) ||
        !r_.number(e, "znear", camera.znear, false) || !r_.number(e, "zfar", camera.zfar, false) ||
        !r_.numbers(e, "up", camera.up.data(), 3, false) ||
        !r_.numbers(e, "look", camera.look.data(), 3, false) ||
        !r_.reference(e, "target", kNode, camera.target, false) || !r_.define(kCamera, camera.id)) {
        return false;
    }
    camera.orthographic = projection == 1;
    // One field of the record holds either the field of view or the half height, depending on the
    // projection. The attribute for the other projection is refused, so that an orthographic
    // camera with a "fov" is reported instead of losing the value silently.
    const char* size = camera.orthographic ? "half_height" : "fov";
    const char* other = camera.orthographic ? "fov" : "half_height";
    if (e.attribute(other) != nullptr) {
        return r_.fail("\"" + std::string(other) + "\" does not go with this projection");
    }
    if (!r_.number(e, size, camera.fovOrHalfHeight, false) || !r_.noChildren(e)) {
        return false;
    }
    scene_.cameras.push_back(std::move(camera));
    return true;
}

// Euler angles in degrees, applied x, y, z, to the quaternion the scene graph
// builds from them (the same formula, in double precision).
std::array<float, 4> eulerDegreesToQuaternion(const float degrees[3]) {
    // Degrees times this give half the angle in radians, which is what a quaternion is built from.
    // The result is in the order x, y, z, w: 90 degrees about x alone gives a half angle of 45
    // degrees and the quaternion (0.7071, 0, 0, 0.7071).
    constexpr double kHalfRadians = 3.14159265358979323846 / 360.0;
    const double sx = std::sin(degrees[0] * kHalfRadians), cx = std::cos(degrees[0] * kHalfRadians);
    const double sy = std::sin(degrees[1] * kHalfRadians), cy = std::cos(degrees[1] * kHalfRadians);
    const double sz = std::sin(degrees[2] * kHalfRadians), cz = std::cos(degrees[2] * kHalfRadians);
    double q[4] = {sx * cy * cz - cx * sy * sz, sx * cy * sz + cx * sy * cz,
                   cx * cy * sz - sx * sy * cz, sx * sy * sz + cx * cy * cz};
    // The formula already gives a unit quaternion up to rounding, so the length is close to 1 and
    // never 0. The division only takes out the rounding before the numbers become floats.
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    std::array<float, 4> out;
    for (size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<float>(q[i] / length);
    }
    return out;
}

// The name of the element sets the kind of instance and the kind of id that "url" must name. What
// else may be written on it follows from that kind.
bool SourceParser::instance(const Element& e, BdaeInstance& out) {
    Scope scope(r_, e);
    const char* kind = nullptr;
    if (e.name == "instance_geometry") {
        out.kind = BdaeInstanceKind::Geometry;
        kind = kGeometry;
    } else if (e.name == "instance_light") {
        out.kind = BdaeInstanceKind::Light;
        kind = kLight;
    } else if (e.name == "instance_camera") {
        out.kind = BdaeInstanceKind::Camera;
        kind = kCamera;
    } else if (e.name == "instance_controller") {
        out.kind = BdaeInstanceKind::Controller;
        kind = kController;
    } else {
        // The name is not checked here: whatever is not one of the four above is read as a
        // reference to a node.
        out.kind = BdaeInstanceKind::NodeReference;
        kind = kNode;
    }
    const bool takesFile =
        out.kind == BdaeInstanceKind::Geometry || out.kind == BdaeInstanceKind::NodeReference;
    const bool takesLayer =
        out.kind == BdaeInstanceKind::Geometry || out.kind == BdaeInstanceKind::Light;
    const bool takesVisible = out.kind == BdaeInstanceKind::Geometry;
    // The allowed attributes depend on the kind, so they are compared one by one. A geometry takes
    // "file", "layer" and "visible", a light "layer", a node "file", and cameras and controllers
    // only "url".
    for (const auto& [key, value] : e.attributes) {
        if (key != "url" && !(takesFile && key == "file") && !(takesLayer && key == "layer") &&
            !(takesVisible && key == "visible")) {
            return r_.fail("unknown attribute \"" + key + "\"");
        }
    }
    // All three can be read without looking at the kind again, since the loop above has refused
    // those that do not belong to it.
    if (!r_.noText(e) || !r_.string(e, "file", out.file, false) ||
        !r_.unsignedInteger(e, "layer", out.renderingLayer, false) ||
        !r_.boolean(e, "visible", out.visible, false)) {
        return false;
    }
    // What another file holds is not known here: such references go unchecked.
    if (out.file.empty() ? !r_.reference(e, "url", kind, out.target, true)
                         : !r_.hashed(e, "url", out.target)) {
        return false;
    }
    for (const Element& child : e.children) {
        // Materials can be bound to geometries and controllers only. For any other kind each child
        // is unknown, whatever its name.
        if ((out.kind != BdaeInstanceKind::Geometry && out.kind != BdaeInstanceKind::Controller) ||
            child.name != "bind_material") {
            return r_.unknownElement(child);
        }
        Scope inner(r_, child);
        BdaeBoundMaterial bound;
        if (!r_.allowAttributes(child, {"material", "file"}) || !r_.noText(child) ||
            !r_.string(child, "file", bound.file, false)) {
            return false;
        }
        // A material has its own "file", independent of the one on the instance. Without it the
        // material must be defined in this text and later receives its index.
        if (bound.file.empty() ? !r_.reference(child, "material", kMaterial, bound.material, true)
                               : !r_.hashed(child, "material", bound.material)) {
            return false;
        }
        out.materials.push_back(std::move(bound));
    }
    return true;
}

// Fills the node in place and calls itself for nested nodes, so the tree in the record has the
// shape of the text. Children and instances go to separate lists, each in the order of the text.
bool SourceParser::node(const Element& e, BdaeNode& out) {
    Scope scope(r_, e);
    if (!r_.allowAttributes(
            e, {"id", "name", "scope_id", "position", "rotation", "euler", "scale", "visible"}) ||
        !r_.noText(e) || !r_.name(e, "id", out.id, false) ||
        !r_.string(e, "name", out.name, false) || !r_.string(e, "scope_id", out.scopeId, false) ||
        !r_.numbers(e, "position", out.position.data(), 3, false) ||
        !r_.numbers(e, "rotation", out.rotation.data(), 4, false) ||
        !r_.numbers(e, "scale", out.scale.data(), 3, false) ||
        !r_.boolean(e, "visible", out.visible, false)) {
        return false;
    }
    // A node needs no id, but then nothing can refer to it. Empty ids are not defined, as two
    // nameless nodes would otherwise clash.
    if (!out.id.empty() && !r_.define(kNode, out.id)) {
        return false;
    }
    // A second way to write the rotation, turned into a quaternion at once so that the record
    // knows only one form. Giving both is refused, because neither could claim to win.
    if (e.attribute("euler") != nullptr) {
        if (e.attribute("rotation") != nullptr) {
            return r_.fail("\"rotation\" and \"euler\" both given");
        }
        float degrees[3];
        if (!r_.numbers(e, "euler", degrees, 3, true)) {
            return false;
        }
        out.rotation = eulerDegreesToQuaternion(degrees);
    }
    for (const Element& child : e.children) {
        if (child.name == "node") {
            // The reference from emplace_back stays good during the call, because the nested call
            // adds only to lists of the new child and not to this one.
            if (!node(child, out.children.emplace_back())) {
                return false;
            }
        } else if (child.name == "instance_geometry" || child.name == "instance_light" ||
                   child.name == "instance_camera" || child.name == "instance_node" ||
                   child.name == "instance_controller") {
            if (!instance(child, out.instances.emplace_back())) {
                return false;
            }
        } else if (child.name == "instance_coronas" || child.name == "instance_command") {
            if (!peripheryInstance(child, out.instances.emplace_back())) {
                return false;
            }
        } else if (child.name == "instance_emitter" || child.name == "instance_force" ||
                   child.name == "instance_particle_system") {
            if (!particleInstance(child, out.instances.emplace_back())) {
                return false;
            }
        } else if (child.name == "instance_lod_mesh" || child.name == "instance_lod_tree") {
            // The level-of-detail reader lies in another file and knows nothing of this class.
            // These two hand it the parser's own methods, so nodes and instances inside the levels
            // follow the same rules as elsewhere.
            const auto readNode = [this](const Element& n, BdaeNode& o) { return node(n, o); };
            const auto readLevel = [this](const Element& n, BdaeInstance& o) {
                return instance(n, o);
            };
            if (!source::parseLodInstance(r_, child, readNode, readLevel,
                                          out.instances.emplace_back())) {
                return false;
            }
        } else if (child.name == "instance_modular_mesh") {
            if (!source::parseModularInstance(r_, child, out.instances.emplace_back())) {
                return false;
            }
        } else if (child.name == "billboard") {
            // A billboard is a property of the node and not an instance, so it is written into the
            // node itself.
            if (!billboard(child, out)) {
                return false;
            }
        } else if (child.name == "extra") {
            Scope inner(r_, child);
            if (!r_.allowAttributes(child, {}) || !byteList(child, out.extra)) {
                return false;
            }
        } else {
            return r_.unknownElement(child);
        }
    }
    return true;
}

// ---- coronas, commands and billboards

bool SourceParser::coronas(const Element& e) {
    // The materials are not part of this record; they are bound where an <instance_coronas> uses
    // it.
    Scope scope(r_, e);
    BdaeCoronas c;
    if (!r_.allowAttributes(e, {"id", "name", "width", "height", "rotation_rate", "base_angle"}) ||
        !r_.noText(e) || !r_.name(e, "id", c.id, true) || !r_.string(e, "name", c.name, false) ||
        !r_.number(e, "width", c.width, false) || !r_.number(e, "height", c.height, false) ||
        !r_.number(e, "rotation_rate", c.rotationRate, false) ||
        !r_.number(e, "base_angle", c.baseAngle, false) || !r_.define(kCoronas, c.id) ||
        !r_.noChildren(e)) {
        return false;
    }
    scene_.coronas.push_back(std::move(c));
    return true;
}

// The record of a command has no id, so the id is kept beside it in commandIds_ until the
// instances have been given their indexes.
bool SourceParser::command(const Element& e) {
    Scope scope(r_, e);
    BdaeCommand c;
    std::string id;
    if (!r_.allowAttributes(e, {"id", "geometry", "text1", "text2"}) || !r_.noText(e) ||
        !r_.name(e, "id", id, true) || !r_.reference(e, "geometry", kGeometry, c.geometry, false) ||
        !r_.string(e, "text1", c.first, false) || !r_.string(e, "text2", c.second, false) ||
        !r_.define(kCommand, id) || !r_.noChildren(e)) {
        return false;
    }
    // Entry i of commandIds_ names entry i of scene_.commands. indexCommands relies on this, so
    // both additions must stay together.
    commandIds_.push_back(id);
    scene_.commands.push_back(std::move(c));
    return true;
}

// Marks the node as a billboard only after all attributes were read, and that mark is also what
// refuses a second <billboard>.
bool SourceParser::billboard(const Element& e, BdaeNode& out) {
    Scope scope(r_, e);
    if (out.isBillboard) {
        return r_.fail("a node has one <billboard>");
    }
    uint32_t mode = 0;
    uint32_t facing = 0;
    if (!r_.allowAttributes(e, {"mode", "facing", "front", "up"}) || !r_.noText(e) ||
        !r_.keyword(e, "mode", {{"axial", 2}, {"full", 0}}, mode, true) ||
        !r_.keyword(e, "facing", {{"position", 0}, {"camera_axes", 2}}, facing, false) ||
        !r_.numbers(e, "front", out.billboard.front.data(), 3, false) ||
        !r_.numbers(e, "up", out.billboard.up.data(), 3, false) || !r_.noChildren(e)) {
        return false;
    }
    out.isBillboard = true;
    out.billboard.mode = static_cast<int32_t>(mode);
    out.billboard.facing = static_cast<int32_t>(facing);
    return true;
}

// Reads the instances of coronas and of commands. Only coronas take materials; a command accepts
// no children.
bool SourceParser::peripheryInstance(const Element& e, BdaeInstance& out) {
    Scope scope(r_, e);
    const bool isCoronas = e.name == "instance_coronas";
    out.kind = isCoronas ? BdaeInstanceKind::Coronas : BdaeInstanceKind::Command;
    if (!r_.allowAttributes(e, {"url"}) || !r_.noText(e) ||
        !r_.reference(e, "url", isCoronas ? kCoronas : kCommand, out.target, true)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (!isCoronas || child.name != "bind_material") {
            return r_.unknownElement(child);
        }
        Scope inner(r_, child);
        // There is no "file" attribute here, so the material must be defined in this text.
        BdaeBoundMaterial bound;
        if (!r_.allowAttributes(child, {"material"}) || !r_.noText(child) ||
            !r_.reference(child, "material", kMaterial, bound.material, true)) {
            return false;
        }
        out.materials.push_back(std::move(bound));
    }
    return true;
}

// ---- particles

// The numbers of a record field's attribute: exactly the field's count,
// separated by spaces or commas; integers may be written in hexadecimal.
// A count of 0 takes one to three numbers (a shape's dimensions).
bool emitterFieldValues(Reader& r, const std::string& key, const std::string& text, uint32_t count,
                        std::vector<double>& out) {
    out.clear();
    const char* p = text.c_str();
    // std::strtod reads one number and tells where it stopped, and the next round goes on from
    // there. It also understands hexadecimal, so "1, 0x10" gives 1 and 16. Trailing separators are
    // skipped by the inner loop, and the test after it ends the loop.
    while (*p != '\0') {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // `end` still equals `p` when no number could be read. The second test refuses "inf" and
        // "nan", and also numbers such as 1e999, which overflow to infinity.
        if (end == p || !std::isfinite(v)) {
            return r.fail("attribute " + key + ": not a number: " + text);
        }
        out.push_back(v);
        p = end;
    }
    // The condition reads as two cases: for a count of 0 the list must not be empty or longer than
    // three, and otherwise its size must match the count exactly.
    if (count == 0 ? out.empty() || out.size() > 3 : out.size() != count) {
        if (count == 0) {
            return r.fail("attribute " + key + " takes one to three numbers");
        }
        return r.fail("attribute " + key + " takes " + std::to_string(count) + " number" +
                      (count == 1 ? "" : "s"));
    }
    return true;
}

// Most attributes of an emitter are fields whose names come from tables, so there is no fixed list
// of allowed ones. The attributes with a meaning of their own are read first, and the loop near
// the end looks up the rest and refuses what no table knows.
bool SourceParser::emitter(const Element& e) {
    Scope scope(r_, e);
    BdaeEmitter out;
    const bool meshGiven = e.attribute("mesh") != nullptr;
    // Set before "shape" is read, so a mesh alone is enough to choose the mesh shape. If the text
    // also gives a different shape, the test further down refuses it.
    if (meshGiven) {
        out.shapeKind = kqtools::kBdaeEmitterShapeMesh;
    }
    uint32_t renderer = 0;
    if (!r_.noText(e) || !r_.name(e, "id", out.id, true) ||
        !r_.string(e, "name", out.name, false) ||
        !r_.string(e, "system_name", out.systemName, false) ||
        !r_.unsignedInteger(e, "shape", out.shapeKind, false) ||
        (meshGiven && !r_.hashed(e, "mesh", out.meshSource)) ||
        !r_.keyword(e, "renderer", {{"quads", 0}, {"meshes", 1}, {"ribbons", 2}}, renderer,
                    false) ||
        !r_.string(e, "trimming_file", out.trimmingFile, false) || !r_.define(kEmitter, out.id)) {
        return false;
    }
    // Needed before the geometry and the fields are looked at, since both depend on the renderer.
    out.rendererKind = static_cast<uint8_t>(renderer);
    if (meshGiven && out.shapeKind != kqtools::kBdaeEmitterShapeMesh) {
        return r_.fail("an emitter with a mesh emits from it: shape 7");
    }
    if (const std::string* values = e.attribute("shape_values")) {
        std::vector<double> numbers;
        if (!emitterFieldValues(r_, "shape_values", *values, 0, numbers)) {
            return false;
        }
        out.shapeValues.assign(numbers.begin(), numbers.end());
    }
    if (const std::string* geometry = e.attribute("geometry")) {
        // 1 is the word "meshes" of the list above.
        if (out.rendererKind != 1) {
            return r_.fail("only the meshes renderer draws a geometry");
        }
        if (!r_.hashed(e, "geometry", out.rendererMesh)) {
            return false;
        }
    }
    // Has to name each attribute that is read before the loop. One that was missing here would be
    // looked up as a field and refused as unknown.
    static const char* const kOwn[] = {"id",       "name",          "system_name",
                                       "shape",    "mesh",          "shape_values",
                                       "renderer", "trimming_file", "geometry"};
    const auto& fields = kqtools::bdaeEmitterFieldNames();
    // The table depends on the renderer, so a field of the ribbons is an unknown attribute on an
    // emitter that draws quads, unless another table has the name too.
    const auto& rendererFields = kqtools::bdaeEmitterRendererFieldNames(out.rendererKind);
    for (const auto& attribute : e.attributes) {
        const std::string& key = attribute.first;
        const std::string& text = attribute.second;
        if (std::any_of(std::begin(kOwn), std::end(kOwn),
                        [&key](const char* own) { return key == own; })) {
            continue;
        }
        auto find = [&key](const std::vector<std::pair<std::string, uint32_t>>& names) {
            return std::find_if(names.begin(), names.end(),
                                [&key](const auto& entry) { return entry.first == key; });
        };
        std::vector<kqtools::BdaeEmitterField>* target = nullptr;
        uint32_t count = 0;
        // The common fields are searched first, so a name that stood in both tables would go to
        // out.fields.
        if (auto it = find(fields); it != fields.end()) {
            target = &out.fields;
            count = it->second;
        } else if (auto rit = find(rendererFields); rit != rendererFields.end()) {
            target = &out.renderer;
            count = rit->second;
        } else {
            return r_.fail("unknown attribute " + key);
        }
        kqtools::BdaeEmitterField field{key, {}};
        // The table states how many numbers the field needs; an entry of 0 allows one to three.
        if (!emitterFieldValues(r_, key, text, count, field.values)) {
            return false;
        }
        target->push_back(std::move(field));
    }
    if (!r_.noChildren(e)) {
        return false;
    }
    scene_.emitters.push_back(std::move(out));
    return true;
}

// Works like emitter(): a few attributes are read by name, and the others are fields from a table
// that belongs to the kind of force.
bool SourceParser::force(const Element& e) {
    Scope scope(r_, e);
    BdaeForce out;
    uint32_t kind = 0;
    if (!r_.noText(e) || !r_.name(e, "id", out.id, true) ||
        !r_.string(e, "name", out.name, false) ||
        !r_.keyword(e, "kind", {{"gravity", 0}, {"wind", 1}, {"deflector", 2}, {"vortex", 3}}, kind,
                    true) ||
        !r_.boolean(e, "absolute", out.isAbsolute, false) || !r_.define(kForce, out.id) ||
        !r_.noChildren(e)) {
        return false;
    }
    out.kind = static_cast<uint8_t>(kind);
    // Can be chosen only now that the kind is known. A field of a vortex is therefore an unknown
    // attribute on a wind.
    const auto& names = kqtools::bdaeForceFieldNames(out.kind);
    for (const auto& attribute : e.attributes) {
        const std::string& key = attribute.first;
        // These four were read above and are no fields. An attribute added there must be added
        // here as well.
        if (key == "id" || key == "name" || key == "kind" || key == "absolute") {
            continue;
        }
        auto it = std::find_if(names.begin(), names.end(),
                               [&key](const auto& entry) { return entry.first == key; });
        if (it == names.end()) {
            return r_.fail("unknown attribute " + key);
        }
        kqtools::BdaeEmitterField field{key, {}};
        if (!emitterFieldValues(r_, key, attribute.second, it->second, field.values)) {
            return false;
        }
        out.values.push_back(std::move(field));
    }
    scene_.forces.push_back(std::move(out));
    return true;
}

// The program itself is not described in the text; the record holds an id for references and the
// name given for it.
bool SourceParser::particleProgram(const Element& e) {
    Scope scope(r_, e);
    BdaeParticleProgram out;
    if (!r_.allowAttributes(e, {"id", "name"}) || !r_.noText(e) ||
        !r_.name(e, "id", out.id, true) || !r_.name(e, "name", out.registryName, true) ||
        !r_.define(kParticleProgram, out.id) || !r_.noChildren(e)) {
        return false;
    }
    scene_.particlePrograms.push_back(std::move(out));
    return true;
}

// A system is a program with a list of overridden parameters. That the program has a parameter of
// the given name and type is not checked here.
bool SourceParser::particleSystem(const Element& e) {
    Scope scope(r_, e);
    BdaeParticleSystem out;
    if (!r_.allowAttributes(e, {"id", "program"}) || !r_.noText(e) ||
        !r_.name(e, "id", out.id, true) ||
        !r_.reference(e, "program", kParticleProgram, out.program, true) ||
        !r_.define(kParticleSystem, out.id)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name != "override") {
            return r_.unknownElement(child);
        }
        if (!particleOverride(child, out.overrides.emplace_back())) {
            return false;
        }
    }
    scene_.particleSystems.push_back(std::move(out));
    return true;
}

// An override's value by its type: bytes for char..char4, whole numbers for
// int..int4, numbers for float..float4x4; a sampler's three values and an
// image reference as attributes.
bool SourceParser::particleOverride(const Element& e, BdaeParticleOverride& out) {
    Scope scope(r_, e);
    uint32_t type = 0;
    if (!r_.allowAttributes(e, {"name", "type", "normalized", "addressing", "filter", "image"}) ||
        !r_.name(e, "name", out.name, true) ||
        !r_.keyword(e, "type",
                    {{"char", 0},
                     {"char2", 1},
                     {"char3", 2},
                     {"char4", 3},
                     {"int", 4},
                     {"int2", 5},
                     {"int3", 6},
                     {"int4", 7},
                     {"float", 8},
                     {"float2", 9},
                     {"float3", 10},
                     {"float4", 11},
                     {"float2x2", 12},
                     {"float3x3", 13},
                     {"float4x4", 14},
                     {"sampler", 24},
                     {"image", 25}},
                    type, true)) {
        return false;
    }
    out.type = type;
    if (!r_.noChildren(e)) {
        return false;
    }
    // The sampler is packed into 12 bytes: byte 0 is the normalized flag, bytes 1 to 3 stay 0,
    // bytes 4 to 7 hold the addressing and bytes 8 to 11 the filter, both in the byte order of the
    // machine. Absent attributes are stored with the defaults above.
    if (type == 24) {
        bool normalized = true;
        uint32_t addressing = 0x1130;
        uint32_t filter = 0x1140;
        if (!r_.noText(e) || !r_.boolean(e, "normalized", normalized, false) ||
            !r_.unsignedInteger(e, "addressing", addressing, false) ||
            !r_.unsignedInteger(e, "filter", filter, false)) {
            return false;
        }
        out.value.assign(12, 0);
        out.value[0] = normalized ? 1 : 0;
        std::memcpy(out.value.data() + 4, &addressing, 4);
        std::memcpy(out.value.data() + 8, &filter, 4);
        return true;
    }
    // An image has no bytes: `value` stays empty and the reference alone carries it.
    if (type == 25) {
        return r_.noText(e) && r_.reference(e, "image", kImage, out.image, true);
    }
    // Indexed by the type, for which 0 to 14 are left here because samplers and images have
    // returned above. The matrices count 4, 9 and 16 numbers.
    static const size_t kCounts[15] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 4, 9, 16};
    const size_t count = kCounts[type];
    if (type <= 3) {
        if (!byteList(e, out.value)) {
            return false;
        }
    } else if (type <= 7) {
        std::vector<int32_t> ints;
        if (!r_.integerList(e, ints, 4)) {
            return false;
        }
        // Each number takes four bytes and is copied as it lies in memory, as for the floats
        // below.
        out.value.resize(ints.size() * 4);
        std::memcpy(out.value.data(), ints.data(), out.value.size());
    } else {
        std::vector<float> floats;
        if (!r_.numberList(e, floats, 16)) {
            return false;
        }
        out.value.resize(floats.size() * 4);
        std::memcpy(out.value.data(), floats.data(), out.value.size());
    }
    // The size is compared in bytes: a "float3x3" needs 9 * 4 = 36, a "char3" only 3. The test
    // catches both short and long lists.
    const size_t unit = type <= 3 ? 1 : 4;
    if (out.value.size() != count * unit) {
        return r_.fail("the override \"" + out.name + "\" needs " + std::to_string(count) +
                       " values");
    }
    return true;
}

// Reads instances of emitters, forces and particle systems. An emitter is what remains when the
// name is neither of the other two, so it is the default.
bool SourceParser::particleInstance(const Element& e, BdaeInstance& out) {
    Scope scope(r_, e);
    const char* kind = kEmitter;
    out.kind = BdaeInstanceKind::ParticleSystem;
    if (e.name == "instance_force") {
        kind = kForce;
        out.kind = BdaeInstanceKind::Force;
    } else if (e.name == "instance_particle_system") {
        kind = kParticleSystem;
        out.kind = BdaeInstanceKind::ParticleSystemV3;
    }
    if (!r_.allowAttributes(e, {"url", "layer"}) || !r_.noText(e) ||
        !r_.reference(e, "url", kind, out.target, true) ||
        !r_.unsignedInteger(e, "layer", out.renderingLayer, false)) {
        return false;
    }
    for (const Element& child : e.children) {
        // Only an emitter lists forces, and it names the nodes that carry them, not the <force>
        // elements. The nodes may come later in the text.
        if (out.kind == BdaeInstanceKind::ParticleSystem && child.name == "force_ref") {
            Scope inner(r_, child);
            std::string node;
            if (!r_.allowAttributes(child, {"url"}) || !r_.noText(child) || !r_.noChildren(child) ||
                !r_.reference(child, "url", kNode, node, true)) {
                return false;
            }
            out.forces.push_back(std::move(node));
            continue;
        }
        // A force accepts no children at all. The other two kinds take materials, which must be
        // defined in this text.
        if (out.kind == BdaeInstanceKind::Force || child.name != "bind_material") {
            return r_.unknownElement(child);
        }
        Scope inner(r_, child);
        BdaeBoundMaterial bound;
        if (!r_.allowAttributes(child, {"material"}) || !r_.noText(child) ||
            !r_.reference(child, "material", kMaterial, bound.material, true)) {
            return false;
        }
        out.materials.push_back(std::move(bound));
    }
    return true;
}

// Runs after checkReferences, so the target of a command instance is known to exist and the search
// finds it. The index is the command's place in scene_.commands, because commandIds_ runs parallel
// to that table.
void SourceParser::indexCommands(BdaeNode& node) {
    for (BdaeInstance& instance : node.instances) {
        if (instance.kind != BdaeInstanceKind::Command) {
            continue;
        }
        for (size_t i = 0; i < commandIds_.size(); ++i) {
            if (commandIds_[i] == instance.target) {
                instance.commandIndex = static_cast<int32_t>(i);
                break;
            }
        }
    }
    for (BdaeNode& child : node.children) {
        indexCommands(child);
    }
}

// Collects the scene in a local record and adds it after its last node. The top level takes nodes
// only, so lights, geometries and the like have to be instanced inside one.
bool SourceParser::visualScene(const Element& e) {
    Scope scope(r_, e);
    BdaeVisualScene scene;
    if (!r_.allowAttributes(e, {"id", "name", "instantiate"}) || !r_.noText(e) ||
        !r_.name(e, "id", scene.id, true) || !r_.string(e, "name", scene.name, false) ||
        !r_.boolean(e, "instantiate", scene.instantiate, false) ||
        !r_.define(kVisualScene, scene.id)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name != "node") {
            return r_.unknownElement(child);
        }
        if (!node(child, scene.nodes.emplace_back())) {
            return false;
        }
    }
    scene_.visualScenes.push_back(std::move(scene));
    return true;
}

// Only the path is stored; the file is neither opened nor looked for here.
bool SourceParser::externalFile(const Element& e) {
    Scope scope(r_, e);
    std::string path;
    if (!r_.allowAttributes(e, {"path"}) || !r_.noText(e) || !r_.name(e, "path", path, true) ||
        !r_.noChildren(e)) {
        return false;
    }
    scene_.library.externalFiles.push_back(std::move(path));
    return true;
}

// Of the two names only the node is checked, so a mistyped target goes through without a fault.
bool SourceParser::binding(const Element& e) {
    Scope scope(r_, e);
    BdaeNodeBinding binding;
    // The node is one of this file's; the target belongs to a scene that
    // includes this one and is not known here.
    if (!r_.allowAttributes(e, {"node", "target"}) || !r_.noText(e) ||
        !r_.reference(e, "node", kNode, binding.node, true) ||
        !r_.name(e, "target", binding.target, true) || !r_.noChildren(e)) {
        return false;
    }
    scene_.library.bindings.push_back(std::move(binding));
    return true;
}

// Gathers the entries of one node in the order of the text. A <node_link> without any <link> is
// accepted.
bool SourceParser::nodeLink(const Element& e) {
    Scope scope(r_, e);
    BdaeNodeLink link;
    // Linked nodes are named as the scenes built at run time name them, in
    // this file or another: they are not checked.
    if (!r_.allowAttributes(e, {"node"}) || !r_.noText(e) || !r_.name(e, "node", link.node, true)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name != "link") {
            return r_.unknownElement(child);
        }
        Scope inner(r_, child);
        BdaeNodeLinkEntry entry;
        if (!r_.allowAttributes(child, {"node", "value", "flag"}) || !r_.noText(child) ||
            !r_.name(child, "node", entry.node, true) ||
            !r_.number(child, "value", entry.value, false) ||
            !r_.boolean(child, "flag", entry.flag, false)) {
            return false;
        }
        link.entries.push_back(std::move(entry));
    }
    scene_.library.nodeLinks.push_back(std::move(link));
    return true;
}

}  // namespace

bool parseBdaeSource(const std::string& text, const std::string& sourceName, BdaeScene& scene,
                     std::string* error) {
    // The tree is built completely before any meaning is given to it, so a fault in the notation
    // is reported before one in the content.
    source::Element root;
    std::string fault;
    if (!source::readElementTree(text, root, fault)) {
        // `error` may be null, and then the result alone tells of the failure.
        if (error != nullptr) {
            *error = sourceName + ": " + fault;
        }
        return false;
    }
    Reader reader(sourceName);
    // Read into a scene of its own and moved over at the end, so that after a fault the caller's
    // scene is still what it was.
    BdaeScene parsed;
    SourceParser parser(reader, parsed);
    if (!parser.parse(root)) {
        if (error != nullptr) {
            *error = reader.failed() ? reader.error() : sourceName + ": refused";
        }
        return false;
    }
    scene = std::move(parsed);
    return true;
}

bool readBdaeSourceFile(const std::string& path, BdaeScene& scene, std::string* error) {
    // Opened in binary mode, so the parser gets the bytes of the file without any translation of
    // line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error = path + ": cannot be read";
        }
        return false;
    }
    std::ostringstream text;
    // An empty file puts nothing into `text`, which sets the fail bit of `text` but not of `in`.
    // It is therefore passed on as an empty source instead of being reported as unreadable.
    text << in.rdbuf();
    if (in.bad()) {
        if (error != nullptr) {
            *error = path + ": cannot be read";
        }
        return false;
    }
    // The path serves as the name of the source, so faults in the text start with it just as the
    // ones above do.
    return parseBdaeSource(text.str(), path, scene, error);
}

}  // namespace kqtools
