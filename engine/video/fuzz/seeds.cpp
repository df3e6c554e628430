// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// PVRTC: the first byte picks the variant and the sides, the rest is data.
void pvrtcSeeds() {
    for (int twoBpp : {0, 1}) {
        for (int sides : {0x22, 0x33, 0x55, 0x10, 0x07}) {
            const int widthLog = (sides & 0x0f) & 7;
            const int heightLog = (sides >> 4) & 7;
            const int width = 1 << widthLog;
            const int height = 1 << heightLog;
            const size_t blocksWide = static_cast<size_t>(std::max(width, twoBpp ? 16 : 8));
            const size_t blocksHigh = static_cast<size_t>(std::max(height, 8));
            const size_t size = blocksWide * blocksHigh * (twoBpp ? 2 : 4) / 8;
            Bytes data = pattern(size, static_cast<uint32_t>(sides * 2 + twoBpp));
            data.insert(data.begin(),
                        static_cast<uint8_t>(twoBpp | (widthLog << 1) | (heightLog << 4)));
            seed("pvrtc-" + std::to_string(twoBpp) + "-" + std::to_string(sides), data);
        }
    }
}

// Render-state packs as scene files store them: masks, then the states.
void renderStatePackSeeds() {
    // Empty; one 32-bit value; flags with values, 32-bit and byte states.
    seed("pack-empty", Bytes{0, 0, 0, 0, 0, 0, 0, 0});
    seed("pack-alpha-ref", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x3f});
    seed("pack-mixed", Bytes{0x03, 0x00, 0x09, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x01, 0x00,
                             0x00, 0x00, 0xff, 0x80, 0x40, 0x20, 0x01, 0x02, 0x03, 0x04,
                             0x05, 0x06, 0x07, 0x08, 0x04, 0x05, 0x06, 0x07, 0x01});
}

// The first byte picks the OpenGL ES version (value % 3), then the version
// text, a line break and the extension list.
void glExtensionSeeds() {
    const char* const texts[] = {
        "\x00OpenGL ES-CM 1.1 Mesa 22.3\nGL_OES_framebuffer_object GL_OES_point_sprite "
        "GL_OES_texture_env_crossbar GL_IMG_texture_compression_pvrtc",
        "\x01OpenGL ES 2.0 Mesa 22.3\nGL_OES_depth24 GL_OES_packed_depth_stencil "
        "GL_EXT_texture_format_BGRA8888 GL_OES_vertex_array_object GL_OES_mapbuffer "
        "GL_IMG_texture_compression_pvrtc GL_EXT_discard_framebuffer",
        "\x82OpenGL ES 3.0 Mesa 22.3\nGL_EXT_color_buffer_float GL_OES_texture_float "
        "GL_EXT_texture_filter_anisotropic GL_KHR_debug",
        "\x02OpenGL ES 3.2\n",
    };
    int index = 0;
    for (const char* text : texts) {
        // The first byte may be 0, so the length is that of the rest plus one.
        seed("gl-" + std::to_string(index++), text, std::strlen(text + 1) + 1);
    }
}

// Shader pak index lines: "file;P;D;key" (preprocessed and can-discard flags),
// and GLSL define lines.
void shaderPakIndexSeeds() {
    seed("index-0", std::string("shaders.pak;1;0;ps_basic_textured\n"
                                "shaders.pak;0;1;vs_skinned_4\r\n"
                                ";0;0;ps_no_file\n"
                                "other.pak;1;1;ps_alpha_test\n"));
    seed("index-1", std::string("a.pak;1;0;key_without_newline"));
    seed("defines", std::string("#define LIGHTS 4\n// a comment\n  #define FOG\n"
                                "#define SCALE (1.0 / 255.0)\n"));
}

void shaderMacroSeeds() {
    seed("macro-0",
         std::string("VERTIX_UNIFORM_PROPERTIES(uTex, (texcoord=aUV0, semantic=texture))\n"
                     "uniform sampler2D uTex;\n"));
    seed("macro-1", std::string("VERTIX_UNIFORM_PROPERTIES(uA, (id=3, instancing=1)) x )\n"
                                "VERTIX_UNIFORM_PROPERTIES(uB, (id=0))\n"));
}

}  // namespace

std::span<const Target> engineVideoSeeds() {
    static const Target targets[] = {
        {"fuzz_pvrtc", pvrtcSeeds},
        {"fuzz_gl_extensions", glExtensionSeeds},
        {"fuzz_render_state_pack", renderStatePackSeeds},
        {"fuzz_shader_pak_index", shaderPakIndexSeeds},
        {"fuzz_shader_macros", shaderMacroSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
