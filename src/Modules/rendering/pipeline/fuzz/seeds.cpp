// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Pipeline files: the demo's material parameter sources, and one group
// with every macro type, malformed forms included.
void pipelineParamsSeeds() {
    for (const char* table :
         {"MaterialParams", "GlobalMaterialParams", "CompositorMaterialParams"}) {
        std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/" + table + ".xml",
                         std::ios::binary);
        seed(std::string("demo-") + table,
             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    seed("all-macros",
         std::string("<attributes><group name=\"G\">"
                     "<string name=\"a\" value=\"RTA(SceneColor)\"/>"
                     "<string name=\"b\" value=\"RTO(Tmp, %50x50, ERTAT_TEXTURE+EPF_R8G8B8A8)\"/>"
                     "<string name=\"c\" value=\"RTO(Main)\"/>"
                     "<string name=\"d\" value=\"MTL_SETTER(Known, Blur1, Color)\"/>"
                     "<string name=\"e\" value=\"MTL(key, scene.bdae, mat)\"/>"
                     "<string name=\"f\" value=\"PARAM(Exposure)\"/>"
                     "<string name=\"g\" value=\"PIXELS(lut.png)\"/>"
                     "<string name=\"h\" value=\"PASS(Bloom)\"/>"
                     "<string name=\"i\" value=\"PRET(_PREVIOUS_, Color)\"/>"
                     "<string name=\"j\" value=\"STR_TOKENS(Blur0, Blur1,Final)\"/>"
                     "<string name=\"k\" value=\"DAY_TIME(7,15,30)\"/>"
                     "<string name=\"a\" value=\"RTO(T, 99999999999x1, A+B)\"/>"
                     "<string name=\"b\" value=\"PRET(x)\"/>"
                     "</group></attributes>"));
}

// The demo's compositor file, and blurs with steps that shrink a large
// source and steps that cannot.
void compositorSeeds() {
    std::string text;
    if (!readSeedSource(KQ_COMPOSITOR_SEED, text)) {
        return;
    }
    seed("demo.xml", text);
    for (const char* step : {"1", "0", "32", "-1"}) {
        seed(std::string("blur-step") + step + ".xml",
             std::string("<attributes><string name=\"C\" value=\"STR_TOKENS(B, F)\"/>"
                         "<group name=\"B\"><string name=\"Delegate\" "
                         "value=\"BuiltIn_GaussianBlur\"/><string name=\"Source\" "
                         "value=\"RTA(S99)\"/><vector2d name=\"TargetSize\" value=\"-4,8\"/>"
                         "<int name=\"DownscalingStep\" value=\"") +
                 step +
                 "\"/></group><group name=\"F\"><string name=\"Delegate\" "
                 "value=\"BuiltIn_Blit\"/><string name=\"Material\" value=\"MTL(F, f.bdae)\"/>"
                 "<string name=\"Target\" value=\"RTO(t, 64x32, ERTAT_TEXTURE+EPF_R8G8B8)\"/>"
                 "<vector4d name=\"RenderSize\" value=\"1e30,-1e30,3,4\"/></group>"
                 "</attributes>");
    }
}

// The demo's light-manager file (its colours still in RGB, which the reader
// refuses and reads as 0), a key with every value type in the wrong form, and
// day-time keys that all stand at one time.
void lightManagerSeeds() {
    std::string text;
    if (!readSeedSource(KQ_LIGHT_MANAGER_SEED, text)) {
        return;
    }
    seed("demo.xml", text);
    seed("wrong-types.xml",
         "<attributes><group name=\"DayTime_A\"><int name=\"Time\" value=\"5\"/>"
         "<string name=\"LUT\" value=\"PIXELS()\"/><string name=\"SunColor\" value=\"x\"/>"
         "<float name=\"SunAngle\" value=\"1e38\"/><float name=\"SunAnglePhi\" "
         "value=\"-1e38\"/><string name=\"GlobalParamSet\" value=\"DayTime_A\"/></group>"
         "<group name=\"SkyBox\"><float name=\"Radius\" value=\"-1e30\"/>"
         "<string name=\"Mesh\" value=\"\"/></group></attributes>");
    seed("same-time.xml",
         "<attributes><group name=\"DayTime_1\"><string name=\"Time\" "
         "value=\"DAY_TIME(7,0,0)\"/><string name=\"GlobalParamSet\" value=\"G\"/></group>"
         "<group name=\"DayTime_2\"><string name=\"Time\" value=\"DAY_TIME(7,0,0)\"/>"
         "<string name=\"GlobalParamSet\" value=\"G\"/></group><group name=\"G\">"
         "<int name=\"I\" value=\"2147483647\"/><color name=\"C\" value=\"FFFFFFFF\"/>"
         "</group></attributes>");
}

// The demo's render-target file behind screen sizes (two ints) the file's
// percentages apply to: a phone's, none at all, and a huge one.
void renderTargetSeeds() {
    std::string text;
    if (!readSeedSource(KQ_RENDER_TARGET_SEED, text)) {
        return;
    }
    const struct {
        const char* name;
        int32_t width, height;
    } screens[] = {{"demo-960x640.xml", 960, 640},
                   {"demo-0x0.xml", 0, 0},
                   {"demo-huge.xml", 2147483647, -2147483647}};
    for (const auto& screen : screens) {
        std::string bytes(8, '\0');
        std::memcpy(&bytes[0], &screen.width, 4);
        std::memcpy(&bytes[4], &screen.height, 4);
        seed(screen.name, bytes + text);
    }
}

}  // namespace

std::span<const Target> gameRenderingPipelineSeeds() {
    static const Target targets[] = {
        {"fuzz_pipeline_params", pipelineParamsSeeds},
        {"fuzz_render_targets", renderTargetSeeds},
        {"fuzz_compositor_file", compositorSeeds},
        {"fuzz_light_manager_file", lightManagerSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
