/*
 * Turns the free-form name of a shader parameter into its numeric type and hands out tables of
 * display names. A lookup first normalises the name, then tries the part after the last underscore
 * against a small suffix table, and finally searches the whole name in a table merged from the
 * canonical texts and the aliases. Both searches are binary, so they depend on byte-wise sorted
 * tables. The merged table is built on the first lookup that needs it and is shared, unchanged, by
 * later ones.
 */
#include "vertix/video/shader_parameter_names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vertix/video/shader_types.h"

namespace vertix::video {

namespace {

// One name-to-type pair. The name is a borrowed pointer that is never copied or freed here, so its
// text has to live as long as the table holding it; string literals do.
struct SAlias {
    const char* name;
    // Same numbering as the index into ShaderParameterTypeNames, because aliasTable() stores that
    // index here for the canonical texts. Renumbering the types therefore means updating the
    // literals in both tables above.
    uint8_t type;
};

// Further names of the shader-parameter types beside their canonical texts.
const SAlias kAliases[] = {
    {"sampler", 2},
    {"mattexcoord", 3},
    {"texturematrix", 3},
    {"textureenvcolor", 4},
    {"ambientcolor", 5},
    {"ambientcolormaterial", 5},
    {"diffusecolor", 6},
    {"diffusecolormaterial", 6},
    {"specularcolor", 7},
    {"specularcolor0", 7},
    {"specularcolormaterial", 7},
    {"secondspecularcolor", 8},
    {"specularcolor1", 8},
    {"emissioncolor", 9},
    {"emissioncolormaterial", 9},
    {"shininesscolormaterial", 10},
    {"specularpower", 10},
    {"bonematrices", 12},
    {"weightmask", 13},
    {"colorgencolor", 14},
    {"instancetable", 15},
    {"light.position", 17},
    {"lightpos", 17},
    {"lightposition", 17},
    {"light.positionos", 18},
    {"light_positionos", 18},
    {"lightpositionos", 18},
    {"lightposos", 18},
    {"light.direction", 19},
    {"lightdir", 19},
    {"lightdirection", 19},
    {"light.directionos", 20},
    {"light_directionos", 20},
    {"lightdirectionos", 20},
    {"lightdiros", 20},
    {"light.attenuation", 21},
    {"lightattenuation", 21},
    {"light.intensity", 22},
    {"lightintensity", 22},
    {"light.ambient_color", 23},
    {"light.ambientcolor", 23},
    {"lightambientcolor", 23},
    {"light.diffuse_color", 24},
    {"light.diffusecolor", 24},
    {"lightcolor", 24},
    {"lightdiffusecolor", 24},
    {"light.specular_color", 25},
    {"light.specular_color_0", 25},
    {"light.specularcolor", 25},
    {"light.specularcolor0", 25},
    {"light_specular_color_0", 25},
    {"lightspecularcolor", 25},
    {"lightspecularcolor0", 25},
    {"light.second_specular_color", 26},
    {"light.secondspecularcolor", 26},
    {"light.specular_color_1", 26},
    {"light.specularcolor1", 26},
    {"light_specular_color_1", 26},
    {"lightsecondspecularcolor", 26},
    {"lightspecularcolor1", 26},
    {"light.ambient_color_multiplied", 27},
    {"light.ambientcolormultiplied", 27},
    {"lightambientcolormultiplied", 27},
    {"light.diffuse_color_multiplied", 28},
    {"light.diffusecolormultiplied", 28},
    {"lightcolormultiplied", 28},
    {"lightdiffusecolormultiplied", 28},
    {"light.specular_color_0_multiplied", 29},
    {"light.specular_color_multiplied", 29},
    {"light.specularcolor0multiplied", 29},
    {"light.specularcolormultiplied", 29},
    {"light_specular_color_0_multiplied", 29},
    {"lightspecularcolor0multiplied", 29},
    {"lightspecularcolormultiplied", 29},
    {"light.second_specular_color_multiplied", 30},
    {"light.secondspecularcolormultiplied", 30},
    {"light.specular_color_1_multiplied", 30},
    {"light.specularcolor1multiplied", 30},
    {"light_specular_color_1_multiplied", 30},
    {"lightsecondspecularcolormultiplied", 30},
    {"lightspecularcolor1multiplied", 30},
    {"light.castshadow", 31},
    {"light.shadowed", 31},
    {"light_cast_shadow", 31},
    {"lightshadowed", 31},
    {"light.spot_exponent", 32},
    {"light.spotexponent", 32},
    {"lightspotexponent", 32},
    {"light.spot_cutoff", 33},
    {"light.spotcutoff", 33},
    {"lightspotcutoff", 33},
    {"light.cone_angles", 34},
    {"light.coneangles", 34},
    {"lightconeangles", 34},
    {"light.matviewprojection", 35},
    {"light.matvp", 35},
    {"light_mat_view_projection", 35},
    {"light_matvp", 35},
    {"lightmatviewprojection", 35},
    {"lightmatvp", 35},
    {"light.type", 36},
    {"lighttype", 36},
    {"ambient_light", 37},
    {"ambient_light_model", 37},
    {"ambientlight", 37},
    {"ambientlightmodel", 37},
    {"scene_ambient", 37},
    {"sceneambient", 37},
    {"sceneambientlight", 37},
    {"colorcorrectionmatrix", 38},
    {"colormatrix", 38},
    {"fog.color", 39},
    {"fogcolor", 39},
    {"fog.density", 40},
    {"fogdensity", 40},
    {"fog.start_end", 41},
    {"fog.startend", 41},
    {"fog_startend", 41},
    {"fogstartend", 41},
    {"framebuffer.color", 42},
    {"framebuffercolor", 42},
    {"framebuffer.depth", 43},
    {"framebufferdepth", 43},
    {"clipplane", 47},
    {"alpharef", 65},
    {"pointsize", 66},
    {"matprojectioncompensation", 67},
    {"matprojectioncprojectioncompensationmatrix", 67},
    {"projectionc", 67},
    {"projectioncmatrix", 67},
    {"projectioncompensation", 67},
    {"matprojection", 68},
    {"projection", 68},
    {"projectionmatrix", 68},
    {"matview", 69},
    {"view", 69},
    {"viewmatrix", 69},
    {"matmodel", 70},
    {"matworld", 70},
    {"world", 70},
    {"worldmatrix", 70},
    {"matmodelview", 71},
    {"matworldview", 71},
    {"modelview", 71},
    {"modelviewmatrix", 71},
    {"worldview", 71},
    {"worldviewmatrix", 71},
    {"matmodelviewprojection", 72},
    {"matworldviewprojection", 72},
    {"matwvp", 72},
    {"modelviewprojection", 72},
    {"worldviewprojection", 72},
    {"worldviewprojectionmatrix", 72},
    {"wvp", 72},
    {"matviewprojection", 73},
    {"viewprojection", 73},
    {"viewprojectionmatrix", 73},
    {"matmodeli", 74},
    {"matmodelinv", 74},
    {"matworldi", 74},
    {"matworldinv", 74},
    {"modeli", 74},
    {"modelinv", 74},
    {"modelinverse", 74},
    {"worldi", 74},
    {"worldinv", 74},
    {"worldinverse", 74},
    {"matviewi", 75},
    {"matviewinv", 75},
    {"viewi", 75},
    {"viewinv", 75},
    {"viewinverse", 75},
    {"matviewprojectioni", 76},
    {"matviewprojectioninv", 76},
    {"viewprojectioni", 76},
    {"viewprojectioninv", 76},
    {"viewprojectioninverse", 76},
    {"matmodelviewi", 77},
    {"matmodelviewinv", 77},
    {"matworldviewi", 77},
    {"matworldviewinv", 77},
    {"modelviewi", 77},
    {"modelviewinv", 77},
    {"modelviewinverse", 77},
    {"worldviewi", 77},
    {"worldviewinv", 77},
    {"worldviewinverse", 77},
    {"matmodelviewprojectioni", 78},
    {"matmodelviewprojectioninv", 78},
    {"matworldviewprojectioni", 78},
    {"matworldviewprojectioninv", 78},
    {"modelviewprojectioni", 78},
    {"modelviewprojectioninv", 78},
    {"modelviewprojectioninverse", 78},
    {"worldviewprojectioni", 78},
    {"worldviewprojectioninv", 78},
    {"worldviewprojectioninverse", 78},
    {"matmodelit", 79},
    {"matworldit", 79},
    {"modelinversetransposed", 79},
    {"worldinversetransposed", 79},
    {"worldit", 79},
    {"matviewit", 80},
    {"viewinversetransposed", 80},
    {"viewit", 80},
    {"matviewprojectionit", 81},
    {"viewprojectioninversetransposed", 81},
    {"viewprojectionit", 81},
    {"matviewprojectiont", 82},
    {"viewprojectiont", 82},
    {"viewprojectiontransposed", 82},
    {"matmodelviewit", 83},
    {"matworldviewit", 83},
    {"modelviewinversetransposed", 83},
    {"modelviewit", 83},
    {"worldviewinversetransposed", 83},
    {"worldviewit", 83},
    {"matmodelviewprojectionit", 84},
    {"matworldviewprojectionit", 84},
    {"modelviewprojectioninversetransposed", 84},
    {"modelviewprojectionit", 84},
    {"worldviewprojectioninversetransposed", 84},
    {"worldviewprojectionit", 84},
    {"matmodelt", 85},
    {"matmodeltrans", 85},
    {"matworldt", 85},
    {"matworldtrans", 85},
    {"modelt", 85},
    {"modeltrans", 85},
    {"modeltransposed", 85},
    {"worldt", 85},
    {"worldtrans", 85},
    {"worldtransposed", 85},
    {"matviewt", 86},
    {"matviewtrans", 86},
    {"viewt", 86},
    {"viewtrans", 86},
    {"matmodelviewt", 87},
    {"matmodelviewtrans", 87},
    {"matworldviewt", 87},
    {"matworldviewtrans", 87},
    {"modelviewt", 87},
    {"modelviewtrans", 87},
    {"modelviewtransposed", 87},
    {"worldviewt", 87},
    {"worldviewtrans", 87},
    {"worldviewtransposed", 87},
    {"matmodelviewprojectiont", 88},
    {"matmodelviewprojectiontrans", 88},
    {"matworldviewprojectiont", 88},
    {"matworldviewprojectiontrans", 88},
    {"modelviewprojectiont", 88},
    {"modelviewprojectiontrans", 88},
    {"modelviewprojectiontransposed", 88},
    {"worldviewprojectiont", 88},
    {"worldviewprojectiontrans", 88},
    {"worldviewprojectiontransposed", 88},
    {"wvpt", 88},
    {"matprojectioni", 89},
    {"matprojectioninv", 89},
    {"projectioni", 89},
    {"projectioninv", 89},
    {"projectioninverse", 89},
    {"matprojectiont", 90},
    {"matprojectiontrans", 90},
    {"projectiont", 90},
    {"projectiontrans", 90},
    {"projectiontransposed", 90},
    {"matprojectionit", 91},
    {"projectioninversetransposed", 91},
    {"projectionit", 91},
    {"matprojectionci", 92},
    {"matprojectioncinv", 92},
    {"matprojectioncompensationi", 92},
    {"matprojectioncompensationinv", 92},
    {"projectionci", 92},
    {"projectioncinv", 92},
    {"projectioncinverse", 92},
    {"projectioncompensationinverse", 92},
    {"matprojectioncompensationt", 93},
    {"matprojectioncompensationtrans", 93},
    {"matprojectionct", 93},
    {"matprojectionctrans", 93},
    {"projectioncompensationtransposed", 93},
    {"projectionctransposed", 93},
    {"matprojectioncit", 94},
    {"matprojectioncompensationit", 94},
    {"projectioncinversetransposed", 94},
    {"projectioncit", 94},
    {"projectioncompensationinversetransposed", 94},
    {"projectioncompensationit", 94},
    {"camnearandfar", 95},
    {"camera_pos", 96},
    {"camera_position", 96},
    {"camerapos", 96},
    {"cameraposition", 96},
    {"eye_pos", 96},
    {"eyepos", 96},
    {"eyeposition", 96},
    {"camera_positionos", 97},
    {"camera_posos", 97},
    {"camerapositionos", 97},
    {"cameraposos", 97},
    {"eye_positionos", 97},
    {"eye_posos", 97},
    {"eyepositionos", 97},
    {"eyeposos", 97},
    {"viewportdimension", 99},
    {"viewportsize", 99},
    {"viewportdimensioni", 100},
    {"viewportdimensioninv", 100},
    {"systemtime", 101},
    {"ird_cAr", 102},
    {"ird_car", 102},
    {"irdcar", 102},
    {"ird_cAg", 103},
    {"ird_cag", 103},
    {"irdcag", 103},
    {"ird_cAb", 104},
    {"ird_cab", 104},
    {"irdcab", 104},
    {"ird_cBr", 105},
    {"ird_cbr", 105},
    {"irdcbr", 105},
    {"ird_cBg", 106},
    {"ird_cbg", 106},
    {"irdcbg", 106},
    {"ird_cBb", 107},
    {"ird_cbb", 107},
    {"irdcbb", 107},
    {"ird_cC", 108},
    {"ird_cc", 108},
    {"irdcc", 108},
    {"ird_specDir", 109},
    {"ird_specdir", 109},
    {"irdspecdir", 109},
    {"irradiance_specdir", 109},
    {"ird_specIntensity", 110},
    {"ird_specintensity", 110},
    {"irdspecintensity", 110},
    {"irradiance_specintensity", 110},
    {"cam_ird", 111},
    {"camera_ird", 111},
    {"basiscolors", 112},
    {"gibasiscolors", 112},
    {"gihotspotposition", 113},
    {"hotspotposition", 113},
    {"gihotspotcolor", 114},
    {"hotspotcolor", 114},
};

// Suffixes naming a property of the texture named before them, sorted.
const SAlias kSuffixes[] = {
    {"alpha", 59},     {"alphachannel", 60}, {"alphachannelmask", 61},
    {"bias", 48},      {"depth", 56},        {"depthinv", 57},
    {"height", 54},    {"heightinv", 55},    {"mipmapcount", 58},
    {"offset", 46},    {"scale", 45},        {"scaleoffset", 44},
    {"size", 49},      {"sizeinv", 50},      {"sizeplusinv", 51},
    {"texoffset", 62}, {"texscale", 63},     {"texscaleoffset", 64},
    {"transform", 3},  {"width", 52},        {"widthinv", 53},
};

// Orders entries by strcmp, which compares bytes as unsigned values. The string_view comparison in
// findAlias() orders text the same way, and the binary search relies on that agreement; a
// case-insensitive or locale-aware order here would make it miss entries.
bool byName(const SAlias& a, const SAlias& b) {
    return std::strcmp(a.name, b.name) < 0;
}

// Canonical texts and aliases, sorted byte-wise for binary search.
const std::vector<SAlias>& aliasTable() {
    // A function-local static is initialised once, on first use, and the language makes concurrent
    // first calls wait for it. Later calls just return the reference, which stays valid until
    // static destruction.
    static const std::vector<SAlias> table = [] {
        std::vector<SAlias> all(std::begin(kAliases), std::end(kAliases));
        for (uint32_t type = 0; type < ESPT_COUNT; ++type) {
            // Types without a canonical text have a null entry and are skipped, since strcmp in
            // the sort cannot take a null pointer.
            if (const char* text = ShaderParameterTypeNames[type]) {
                // The type is narrowed to 8 bits, so the loop must not run past 255 or two types
                // would share a number.
                all.push_back({text, static_cast<uint8_t>(type)});
            }
        }
        // Sorting at run time lets kAliases be kept in order of type. The sort is not stable, so
        // if one text were listed under two types, which of them a lookup finds would be
        // unspecified.
        std::sort(all.begin(), all.end(), byName);
        return all;
    }();
    return table;
}

// Binary search over the half-open range from begin to end, which must already be sorted by name.
// It serves both the merged table and kSuffixes; the latter is never sorted at run time, so a new
// suffix has to be inserted at its right place in the initialiser.
uint8_t findAlias(const SAlias* begin, const SAlias* end, std::string_view name) {
    const SAlias* found = std::lower_bound(
        begin, end, name, [](const SAlias& a, std::string_view n) { return a.name < n; });
    // lower_bound gives the first entry not less than the name, which need not be equal: in
    // kSuffixes, "siz" lands on "size" and is rejected by the comparison. A name greater than
    // every entry gives end, which must be ruled out before it is dereferenced.
    return found != end && name == found->name ? found->type : ESPT_UNKNOWN;
}

// Reduces a name to the form used for lookup by dropping the engine prefix, bracketed parts and
// digits, and lowering ASCII capitals. For example, "vertix_LightPos[0]" becomes "lightpos", which
// kAliases maps to 17. The argument must not be null; lookupShaderParameterType() checks that
// first.
std::string cleanName(const char* name) {
    std::string_view text(name);
    // The prefix is tested before letters are lowered, so the match is case-sensitive: "Vertix_"
    // stays part of the name.
    if (text.starts_with("vertix_")) {
        text.remove_prefix(7);
    }
    std::string cleaned;
    cleaned.reserve(text.size());
    // Counts open brackets so that nested subscripts vanish as a whole: "light[i[0]].type" becomes
    // "light.type".
    int32_t depth = 0;
    for (const char c : text) {
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            // A closing bracket without an opening one is dropped and leaves the depth at zero. If
            // the depth could go negative, the test below would discard the rest of the name. An
            // opening bracket that is never closed does discard everything after it.
            if (depth > 0) {
                --depth;
            }
        } else if (depth == 0 && !(c >= '0' && c <= '9')) {
            // Letters are lowered by arithmetic on A to Z alone, so the result does not depend on
            // the C locale and other bytes pass through unchanged.
            cleaned.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    return cleaned;
}

}  // namespace

// Returns the shared array itself, not a copy.
const char* const* getComparisonFunctionNames() {
    return CompareFuncNames;
}

const char* const* getShaderProfileNames() {
    // Static storage keeps the array valid after the return, and the closing nullptr lets callers
    // walk it without a count. Vertex profiles occupy positions 0 to 10 and pixel or fragment
    // profiles 11 to 24, so inserting a name shifts the position of those behind it.
    static const char* const kProfiles[] = {"vs_1_1",           "vs_2_0",     "vs_2_a",
                                            "vs_3_0",           "vs_4_0",     "vs_4_0_level_9_1",
                                            "vs_4_0_level_9_3", "vs_5_0",     "GLSL ES Vertex",
                                            "CG Vertex",        "3DS Vertex", "ps_1_1",
                                            "ps_1_2",           "ps_1_3",     "ps_1_4",
                                            "ps_2_0",           "ps_2_a",     "ps_2_b",
                                            "ps_3_0",           "ps_4_0",     "ps_4_0_level_9_1",
                                            "ps_4_0_level_9_3", "ps_5_0",     "GLSL ES Fragment",
                                            "CG Fragment",      nullptr};
    return kProfiles;
}

const char* const* getTransformFeedbackOutputTypeNames() {
    return TransformFeedbackOutputTypeNames;
}

// Maps a parameter name to its type, or to ESPT_UNKNOWN when the name is null or matches nothing.
// Bit 0 of flags turns off the suffix step, so that the name is looked up only as a whole; the
// other bits are ignored.
uint8_t lookupShaderParameterType(const char* name, uint32_t flags) {
    if (name == nullptr) {
        return ESPT_UNKNOWN;
    }
    // Has to stay alive until the end of the function, because both searches use views into it
    // rather than copies.
    const std::string cleaned = cleanName(name);
    if ((flags & 1u) == 0) {
        // Brackets are already gone, so an underscore inside a subscript cannot be picked. With
        // "Texture3_Scale" the cleaned text is "texture_scale", the underscore sits at 7, and the
        // tail "scale" gives 45.
        const size_t underscore = cleaned.rfind('_');
        // An underscore at position 0 has no texture name before it, so "_scale" is not treated as
        // a suffix and goes to the full table.
        if (underscore != std::string::npos && underscore != 0) {
            const uint8_t type = findAlias(std::begin(kSuffixes), std::end(kSuffixes),
                                           std::string_view(cleaned).substr(underscore + 1));
            // A suffix hit wins over the full table. An alias that contains an underscore and ends
            // in one of the suffixes can thus be reached only with bit 0 of flags set. An
            // unmatched tail falls through: "ird_specdir" has no suffix "specdir" and is found
            // whole, as 109.
            if (type != ESPT_UNKNOWN) {
                return type;
            }
        }
    }
    // Fetched only here, so a name settled by its suffix does not cause the merged table to be
    // built.
    const std::vector<SAlias>& table = aliasTable();
    return findAlias(table.data(), table.data() + table.size(), cleaned);
}

}  // namespace vertix::video
