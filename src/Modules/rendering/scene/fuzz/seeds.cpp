// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"
#include "kqtools/occluder_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Level occluder files: one box, and a box with a turned one; the same
// behind the stream's dictionary header; a count far beyond the bytes.
void occluderSeeds() {
    // A unit cube at the origin is the smallest file here that still holds an occluder.
    seed("one.docc", kqtools::buildOccluderFile({kqtools::occluderFromBox({0, 0, 0}, {1, 1, 1})}));
    kqtools::OccluderRecord turned = kqtools::occluderFromBox({2, 0, 0}, {3, 1, 1});
    // Moving one corner to x 3.2, past the box's far side at x 3, leaves a record that is no
    // longer an axis-aligned box.
    turned.corners[6] = {3.2f, 1.1f, 1.3f};
    const std::vector<uint8_t> two = kqtools::buildOccluderFile(
        {kqtools::occluderFromBox({0.3f, 0.3f, -4}, {0.7f, 0.7f, -3}), turned});
    seed("two.docc", two);
    kqtools::BinaryWriter dictionary;
    dictionary.BeginDictionary(false);
    // The payload is the same bytes as two.docc, followed by a name, so the two seeds differ just
    // in the wrapping around the occluders.
    dictionary.Bytes(two.data(), two.size());
    dictionary.String("level_01");
    dictionary.EndDictionary();
    seed("dictionary.docc", dictionary.Take());
    std::vector<uint8_t> huge = two;
    // Bytes 8 to 11 hold the count. Read with the low byte first, FF FF FF 7F is 0x7FFFFFFF, or
    // 2147483647, the largest positive 32-bit integer, while the file still carries two records.
    huge[8] = huge[9] = huge[10] = 0xFF;
    huge[11] = 0x7F;
    seed("huge_count.docc", huge);
}

// The demo's layer file, and links, clears and targets in every form the
// reader takes (a packed colour, a cycle, a layer linked to itself, sized and
// named targets).
void sceneLayerFileSeeds() {
    // Binary mode keeps the file's bytes as they are on every platform. If the file cannot be
    // opened, the iterators yield nothing and the seed is written empty.
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/SceneManager.xml", std::ios::binary);
    seed("demo-SceneManager",
         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // ESNL_MASK_0 names itself, while ESNL_MASK_2 and ESNL_MASK_3 name each other. ClearColor
    // comes in three attribute types: color, vector4d and string.
    seed("links-and-clears",
         std::string("<attributes>"
                     "<group name=\"ESNL_GENERIC\"><string name=\"LinkLayer\" "
                     "value=\"STR_TOKENS(ESNL_MASK_0, ESNL_MASK_1, X)\"/>"
                     "<color name=\"ClearColor\" value=\"0x80FF4000\"/>"
                     "<bool name=\"ForceClear\" value=\"true\"/></group>"
                     "<group name=\"ESNL_MASK_0\"><string name=\"LinkLayer\" "
                     "value=\"STR_TOKENS(ESNL_MASK_0)\"/>"
                     "<vector4d name=\"ClearColor\" value=\"1e30,-5,nan,0.5\"/>"
                     "<float name=\"ClearDepth\" value=\"-1\"/></group>"
                     "<group name=\"ESNL_MASK_2\"><string name=\"LinkLayer\" "
                     "value=\"STR_TOKENS(ESNL_MASK_3)\"/></group>"
                     "<group name=\"ESNL_MASK_3\"><string name=\"LinkLayer\" "
                     "value=\"STR_TOKENS(ESNL_MASK_2)\"/></group>"
                     "<group name=\"ESNL_UI\"><string name=\"RT\" value=\"RTO(Scene)\"/>"
                     "<string name=\"TechMap\" value=\"Map\"/>"
                     "<bool name=\"ForceClear\" value=\"true\"/></group>"
                     "<group name=\"ESNL_REFLECTION\"><string name=\"RT\" "
                     "value=\"RTO(, 64x64, EPF_R8G8B8A8, EPF_DEPTH16)\"/>"
                     "<string name=\"ClearColor\" value=\"red\"/></group>"
                     "</attributes>"));
}

// Covers the three groups that LoadConfig asks for: Shader, Texture and Context.
void colladaFactoryConfigSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/ColladaFactory.xml", std::ios::binary);
    seed("demo-ColladaFactory",
         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // Shadowed and CastShadow are both 1, the pair CastsShadow needs. The line breaks in the
    // options are written as character references because an XML parser turns a literal one inside
    // an attribute into a space.
    seed("every-group",
         std::string("<attributes>"
                     "<group name=\"Shader\"><int name=\"Shadowed\" value=\"1\"/>"
                     "<int name=\"Bias\" value=\"-2147483648\"/><bool name=\"B\" value=\"true\"/>"
                     "<float name=\"F\" value=\"1e30\"/><string name=\"S\" value=\"x\"/></group>"
                     "<group name=\"Texture\"><bool name=\"Basename_Hash\" value=\"true\"/></group>"
                     "<group name=\"Context\"><string name=\"ShaderCompileOptions\" "
                     "value=\"&#10;#define A 1&#10;#  define B two // c&#10;int x;&#10;\"/>"
                     "<int name=\"CastShadow\" value=\"1\"/></group>"
                     "</attributes>"));
}

// By the rules of SplitMaterialText, "a#b#c,d e f" gives file a, effect b#c and technique d, while
// "#only, , ," gives an effect but no file.
void materialTextSeeds() {
    int index = 0;
    for (const char* text : {"fx.bdae#glow, additive", "fx.bdae#glow,  additive", "fx.bdae",
                             "gauss_5x5_faked.bdae, 1", "#only, , ,", "a#b#c,d e f"}) {
        // The index follows the order of the list, so a new text belongs at the end if the
        // existing seed names are to stay the same.
        seed("text-" + std::to_string(index++), std::string(text));
    }
}

}  // namespace

std::span<const Target> gameRenderingSceneSeeds() {
    // The table is static because the returned span just points at it.
    static const Target targets[] = {
        {"fuzz_occluder_file", occluderSeeds},
        {"fuzz_collada_factory_config", colladaFactoryConfigSeeds},
        {"fuzz_scene_layer_file", sceneLayerFileSeeds},
        {"fuzz_material_text", materialTextSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
