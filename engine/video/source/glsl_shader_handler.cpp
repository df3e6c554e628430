/*
 * Turns GLSL sources into linked GL programs with the parameter tables that describe them.
 * buildSourceList arranges version line, defines and source, createShaderCode compiles that list
 * into one stage, and createShader attaches the stages and links. link reads the active attributes
 * and uniforms back from GL; buildTables maps their names to engine meanings and stores the
 * records in one memory block. Flags on stages and shaders record what is compiled and linked,
 * which lets prepare build a shader later. Nearly every step talks to GL, so a context must be
 * current.
 */
#include "vertix/video/glsl_shader_handler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kqf/memory.h"
#include "platform/gl_context.h"
#include "vertix/core/heap.h"
#include "vertix/idevice.h"
#include "vertix/io/attributes.h"
#include "vertix/logger.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/shader_macro_preprocessor.h"
#include "vertix/video/shader_pak_format.h"
#include "vertix/video/shader_parameter_properties.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

// Every uniform upload asks whether the program holds its bytes already; a
// call into the C library's compare for 4 to 64 bytes costs more than the
// compare. Fixed-size pieces are compared (and copied) inline instead.
bool sameUniformBytes(const uint8_t* a, const uint8_t* b, uint32_t size) {
    // Takes 16-byte pieces, then at most one of 8 and one of 4, because fewer than 16 bytes remain
    // after the loop. A 12-byte vec3 is 8 + 4, a 36-byte mat3 is 16 + 16 + 4. Bits are compared,
    // not numbers: 0.0 and -0.0 differ, which costs one extra upload and no wrong result.
    uint32_t i = 0;
    for (; i + 16 <= size; i += 16) {
        if (std::memcmp(a + i, b + i, 16) != 0) {
            return false;
        }
    }
    if (i + 8 <= size) {
        if (std::memcmp(a + i, b + i, 8) != 0) {
            return false;
        }
        i += 8;
    }
    if (i + 4 <= size) {
        if (std::memcmp(a + i, b + i, 4) != 0) {
            return false;
        }
        i += 4;
    }
    // A rest of 1 to 3 bytes remains only for sizes that are not a multiple of 4.
    return i == size || std::memcmp(a + i, b + i, size - i) == 0;
}

// Splits the size in the same way as sameUniformBytes. The two ranges must not overlap, as memcpy
// does not allow it.
void copyUniformBytes(uint8_t* to, const uint8_t* from, uint32_t size) {
    uint32_t i = 0;
    for (; i + 16 <= size; i += 16) {
        std::memcpy(to + i, from + i, 16);
    }
    if (i + 8 <= size) {
        std::memcpy(to + i, from + i, 8);
        i += 8;
    }
    if (i + 4 <= size) {
        std::memcpy(to + i, from + i, 4);
        i += 4;
    }
    if (i < size) {
        std::memcpy(to + i, from + i, size - i);
    }
}

}  // namespace

namespace {

// Recognised vertex-attribute names, sorted for binary search.
struct SAttributeName {
    // Points at a string literal, so records can be copied and sorted freely and own nothing.
    const char* name;
    uint8_t semantic;
};

// Names have to be lower case and without brackets, because findVertexAttributeSemantic brings the
// shader's name into that form before it searches. Several spellings may share a semantic; a
// shader using two of them at once is refused in buildTables.
std::vector<SAttributeName> buildAttributeNames() {
    std::vector<SAttributeName> names = {
        {"pos", 0},
        {"position", 0},
        {"vertex", 0},
        {"vertices", 0},
        {"coord", 1},
        {"texcoord", 1},
        {"normal", 15},
        {"normals", 15},
        {"color", 16},
        {"color0", 16},
        {"diffuse", 16},
        {"alternatecolor", 17},
        {"color1", 17},
        {"secondarycolor", 17},
        {"tangent", 18},
        {"tangent0", 18},
        {"tangents", 18},
        {"tangent1", 19},
        {"tangent2", 20},
        {"tangent3", 21},
        {"binormal", 22},
        {"binormal0", 22},
        {"binormals", 22},
        {"binormal1", 23},
        {"binormal2", 24},
        {"binormal3", 25},
        {"skin_weights", 26},
        {"skinweight", 26},
        {"skinweights", 26},
        {"skin_indices", 27},
        {"skinindex", 27},
        {"skinindices", 27},
        {"custom", 28},
        {"customattr", 28},
        {"customattrib", 28},
        {"customattribute", 28},
        {"customvxattribute", 28},
        {"instance_id", 29},
        {"instanceid", 29},
    };
    static const char* const kCoords[14] = {"coord0",  "coord1",  "coord2",  "coord3", "coord4",
                                            "coord5",  "coord6",  "coord7",  "coord8", "coord9",
                                            "coord10", "coord11", "coord12", "coord13"};
    static const char* const kTexcoords[14] = {
        "texcoord0",  "texcoord1",  "texcoord2",  "texcoord3", "texcoord4",
        "texcoord5",  "texcoord6",  "texcoord7",  "texcoord8", "texcoord9",
        "texcoord10", "texcoord11", "texcoord12", "texcoord13"};
    // The numbered coordinates take semantics 1 to 14, just below the normal at 15: texcoord3 gets
    // 4. The plain names without a number share semantic 1 with number 0.
    for (uint8_t i = 0; i < 14; ++i) {
        names.push_back({kCoords[i], static_cast<uint8_t>(1 + i)});
        names.push_back({kTexcoords[i], static_cast<uint8_t>(1 + i)});
    }
    // The search uses lower_bound with the same strcmp order; sorting by another rule would make
    // it miss names.
    std::sort(names.begin(), names.end(), [](const SAttributeName& a, const SAttributeName& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    return names;
}

const std::vector<SAttributeName>& attributeNames() {
    // Built at the first call and kept for the life of the process. C++ runs the initialiser once
    // even if several threads arrive together.
    static const std::vector<SAttributeName> names = buildAttributeNames();
    return names;
}

// Component type and count of an attribute's GL type; false when it is none
// the engine feeds.
bool attributeType(uint32_t glType, uint8_t* valueType, uint8_t* components) {
    // Booleans are fed as integers. Matrix types fall to the default, so buildTables refuses a
    // shader with a matrix attribute. On false the outputs are left untouched.
    switch (glType) {
        case GL_FLOAT:
            *valueType = EVVT_FLOAT, *components = 1;
            return true;
        case GL_FLOAT_VEC2:
            *valueType = EVVT_FLOAT, *components = 2;
            return true;
        case GL_FLOAT_VEC3:
            *valueType = EVVT_FLOAT, *components = 3;
            return true;
        case GL_FLOAT_VEC4:
            *valueType = EVVT_FLOAT, *components = 4;
            return true;
        case GL_INT:
        case GL_BOOL:
            *valueType = EVVT_INT, *components = 1;
            return true;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
            *valueType = EVVT_INT, *components = 2;
            return true;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
            *valueType = EVVT_INT, *components = 3;
            return true;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
            *valueType = EVVT_INT, *components = 4;
            return true;
        default:
            return false;
    }
}

// Value type of a uniform's GL type; 255 for any other.
uint8_t uniformValueType(uint32_t glType) {
    constexpr uint32_t kSampler1D = 0x8B5D;
    constexpr uint32_t kSampler1DShadow = 0x8B61;
    constexpr uint32_t kSampler2DRect = 0x8B63;
    switch (glType) {
        // A bool uniform shares the int type, as GL lets integer uniform calls set booleans.
        case GL_INT:
        case GL_BOOL:
            return ESPVT_INT;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
            return ESPVT_INT2;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
            return ESPVT_INT3;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
            return ESPVT_INT4;
        case GL_FLOAT:
            return ESPVT_FLOAT;
        case GL_FLOAT_VEC2:
            return ESPVT_FLOAT2;
        case GL_FLOAT_VEC3:
            return ESPVT_FLOAT3;
        case GL_FLOAT_VEC4:
            return ESPVT_FLOAT4;
        case GL_FLOAT_MAT2:
            return ESPVT_FLOAT2X2;
        case GL_FLOAT_MAT3:
            return ESPVT_FLOAT3X3;
        case GL_FLOAT_MAT4:
            return ESPVT_FLOAT4X4;
        // Shadow samplers get the same value type as their plain forms; the difference remains
        // visible in the raw GL type that buildTables keeps in the record's data field.
        case kSampler1D:
        case kSampler1DShadow:
            return ESPVT_SAMPLER1D;
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW:
            return ESPVT_SAMPLER2D;
        case GL_SAMPLER_3D:
            return ESPVT_SAMPLER3D;
        case GL_SAMPLER_CUBE:
            return ESPVT_SAMPLERCUBE;
        case kSampler2DRect:
            return ESPVT_SAMPLERRECT;
        default:
            return ESPVT_UNKNOWN;
    }
}

// Output type of a transform-feedback output's GL type; false for any other.
bool outputType(uint32_t glType, E_TRANSFORM_FEEDBACK_OUTPUT_TYPE* type) {
    // The position in this table is cast straight to the engine enum, so both must list the types
    // in the same order.
    static constexpr uint32_t kTypes[ETFOT_COUNT] = {GL_FLOAT,
                                                     GL_FLOAT_VEC2,
                                                     GL_FLOAT_VEC3,
                                                     GL_FLOAT_VEC4,
                                                     GL_FLOAT_MAT2,
                                                     GL_FLOAT_MAT3,
                                                     GL_FLOAT_MAT4,
                                                     GL_FLOAT_MAT2x3,
                                                     GL_FLOAT_MAT2x4,
                                                     GL_FLOAT_MAT3x2,
                                                     GL_FLOAT_MAT3x4,
                                                     GL_FLOAT_MAT4x2,
                                                     GL_FLOAT_MAT4x3,
                                                     GL_INT,
                                                     GL_INT_VEC2,
                                                     GL_INT_VEC3,
                                                     GL_INT_VEC4,
                                                     GL_UNSIGNED_INT,
                                                     GL_UNSIGNED_INT_VEC2,
                                                     GL_UNSIGNED_INT_VEC3,
                                                     GL_UNSIGNED_INT_VEC4};
    for (uint32_t i = 0; i < ETFOT_COUNT; ++i) {
        if (kTypes[i] == glType) {
            *type = static_cast<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE>(i);
            return true;
        }
    }
    if (glType == GL_BOOL) {
        *type = ETFOT_INT;
        return true;
    }
    // The GL tokens for the three boolean vectors are consecutive: GL_BOOL_VEC3 lies 1 above
    // GL_BOOL_VEC2 and so gives the type after ETFOT_INT2.
    if (glType == GL_BOOL_VEC2 || glType == GL_BOOL_VEC3 || glType == GL_BOOL_VEC4) {
        *type = static_cast<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE>(ETFOT_INT2 + (glType - GL_BOOL_VEC2));
        return true;
    }
    return false;
}

// A backslash counts as spacing here but a newline does not, so skipping with this test stays on
// the directive's line.
bool isDefineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\\';
}
bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Two entry points only this file calls, loaded from the current context.
PFNGLGETSHADERSOURCEPROC getShaderSourceEntry() {
    // Looked up afresh at each call. The result can be null when the context lacks the function,
    // so callers test it before use.
    return reinterpret_cast<PFNGLGETSHADERSOURCEPROC>(
        platform::GetGLProcAddress("glGetShaderSource"));
}
PFNGLGETTRANSFORMFEEDBACKVARYINGPROC getTransformFeedbackVaryingEntry() {
    return reinterpret_cast<PFNGLGETTRANSFORMFEEDBACKVARYINGPROC>(
        platform::GetGLProcAddress("glGetTransformFeedbackVarying"));
}

// A process-buffer block released when it goes out of scope.
struct SProcessBlock {
    void* block = nullptr;
    explicit SProcessBlock(void* b) : block(b) {}
    ~SProcessBlock() {
        if (block) {
            core::releaseProcessBuffer(block);
        }
    }
    // Copying is ruled out because two owners would release the same block twice.
    SProcessBlock(const SProcessBlock&) = delete;
    SProcessBlock& operator=(const SProcessBlock&) = delete;
};

// Reads a shader's or program's info log into a process-buffer text; null
// when the log is empty.
char* readInfoLog(uint32_t object, int32_t length, bool program) {
    // The caller owns the returned text and passes it on to handOverLog. Null also means that the
    // allocation failed, which is why the log calls print an empty string in its place.
    if (length <= 0) {
        return nullptr;
    }
    char* text = static_cast<char*>(core::allocProcessBuffer(static_cast<uint32_t>(length) + 1));
    if (!text) {
        return nullptr;
    }
    GLsizei written = 0;
    if (program) {
        gl().glGetProgramInfoLog(object, length, &written, text);
    } else {
        gl().glGetShaderInfoLog(object, length, &written, text);
    }
    // Ends the text at the length GL reported, held within the buffer. If GL writes nothing,
    // written stays 0 and the text is empty.
    text[std::clamp<GLsizei>(written, 0, length)] = 0;
    return text;
}

// Hands a log to an error slot (freeing what was there) or frees it.
void handOverLog(char** slot, char* log) {
    // Takes ownership of the log in both cases, so the caller must have finished printing it. A
    // null log with a slot given releases the old text and leaves the slot null.
    if (slot) {
        if (*slot) {
            core::releaseProcessBuffer(*slot);
        }
        *slot = log;
    } else if (log) {
        core::releaseProcessBuffer(log);
    }
}

}  // namespace

// The texts glShaderSource receives for one stage, and the characters of the
// caller's source that were overwritten, written back when the list goes.
struct SGLSLSourceList {
    // These pointers are borrowed: they lead to literals, to the caller's source, to texts in
    // owned or to the replacements. The list must therefore live until glShaderSource has taken
    // its copy.
    std::vector<const char*> texts;
    std::vector<char*> owned;
    struct SRestore {
        char* at;
        char value;
    };
    std::vector<SRestore> restores;
    // The macro replacements whose texts sit between the source's pieces.
    CShaderSourceReplacementList replacements;

    ~SGLSLSourceList() {
        // Runs backwards so that a character overwritten twice gets its first value back: '#'
        // changed to '/' and then to 0 is set to '/' and finally to '#'.
        for (size_t i = restores.size(); i > 0; --i) {
            *restores[i - 1].at = restores[i - 1].value;
        }
        for (char* text : owned) {
            core::releaseProcessBuffer(text);
        }
    }
    void add(const char* text) {
        // Ignoring null lets buildSourceList add optional texts, such as the alpha function,
        // without testing each one.
        if (text) {
            texts.push_back(text);
        }
    }
    void own(char* text) {
        // Only takes charge of releasing the text. It is handed to GL when it is also passed to
        // add.
        if (text) {
            owned.push_back(text);
        }
    }
    void overwrite(char* at, char value) {
        restores.push_back({at, *at});
        *at = value;
    }
};

// Reads one #define and returns the end of its line, or null when the next thing after blanks and
// comments is not a #define. The result can be passed back in to read the following line, until
// null ends the walk. Name and value are each optional and are written only on success.
const char* parseDefineLine(const char* text, std::string* name, std::string* value) {
    if (!text) {
        return nullptr;
    }
    const char* p = text;
    // White space and // comments.
    for (;;) {
        while (*p && isWhite(*p)) {
            ++p;
        }
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') {
                ++p;
            }
            // More blanks or another comment may follow, so the skipping starts over.
            continue;
        }
        break;
    }
    if (*p != '#') {
        return nullptr;
    }
    ++p;
    while (isDefineSpace(*p)) {
        ++p;
    }
    // The blank after the word is required, so that a longer word such as "defined" is not taken
    // for the directive.
    if (std::strncmp(p, "define", 6) != 0 || (p[6] != ' ' && p[6] != '\t')) {
        return nullptr;
    }
    p += 6;
    while (isDefineSpace(*p)) {
        ++p;
    }
    const char* nameStart = p;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
        ++p;
    }
    const char* nameEnd = p;
    // A name may be followed directly by a parenthesis. The parameter list then becomes part of
    // the value: "#define F(a) a*2" gives the name F and the value "(a) a*2".
    if (*p != 0 && !isWhite(*p) && *p != '(') {
        return nullptr;
    }
    while (isDefineSpace(*p)) {
        ++p;
    }
    const char* valueStart = p;
    const char* comment = nullptr;
    while (*p && *p != '\n') {
        if (!comment && p[0] == '/' && p[1] == '/') {
            comment = p;
        }
        ++p;
    }
    const char* valueEnd = p;
    // With a trailing comment the value ends before it and before the blanks in front: "#define N
    // 4  // four" gives "4". Without a comment the value runs to the end of the line, trailing
    // blanks included.
    if (comment) {
        valueEnd = comment;
        while (valueEnd > valueStart && isWhite(valueEnd[-1])) {
            --valueEnd;
        }
    }
    if (name) {
        name->assign(nameStart, nameEnd);
    }
    if (value) {
        value->assign(valueStart, valueEnd);
    }
    return p;
}

// Drops square brackets and lowers the case before searching, so "TexCoord[2]" is looked up as
// "texcoord2" and gives semantic 3. A null name is treated as an empty one, which is not in the
// table and gives EVA_NONE.
uint8_t findVertexAttributeSemantic(const char* name) {
    char cleaned[64];
    size_t n = 0;
    for (const char* p = name; p && *p; ++p) {
        if (*p == '[' || *p == ']') {
            continue;
        }
        // Leaves one place for the terminator, so up to 63 characters are kept.
        if (n + 1 >= sizeof(cleaned)) {
            return EVA_NONE;  // longer than any recognised name
        }
        cleaned[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    cleaned[n] = 0;
    const std::vector<SAttributeName>& names = attributeNames();
    // lower_bound returns the first name not less than the key, which need not be the key itself;
    // the comparison after it decides.
    auto found = std::lower_bound(
        names.begin(), names.end(), cleaned,
        [](const SAttributeName& a, const char* key) { return std::strcmp(a.name, key) < 0; });
    if (found != names.end() && std::strcmp(found->name, cleaned) == 0) {
        return found->semantic;
    }
    return EVA_NONE;
}

// ---------------------------------------------------------------------------
// Handler

template <uint32_t T>
char* CGLSLShaderHandler<T>::makeDefinesPreamble(const SShaderCodeDesc::TDefines& defines,
                                                 const char*, int32_t, uint32_t* outLength) {
    std::string text = shaderpak::makeGLSLDefinesPreamble(defines);
    // The length is handed out in 32 bits, and a size of UINT32_MAX plus the terminator would wrap
    // to 0 in the allocation below.
    if (text.size() >= UINT32_MAX) {
        return nullptr;
    }
    // The caller owns this block, which belongs to the process buffer. It includes the terminator,
    // while the length given out does not count it.
    auto* out =
        static_cast<char*>(core::allocProcessBuffer(static_cast<uint32_t>(text.size() + 1)));
    if (!out) {
        return nullptr;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    if (outLength) {
        *outLength = static_cast<uint32_t>(text.size());
    }
    return out;
}

// Without a driver the answer is false, and buildSourceList then writes the alpha test into the
// fragment source instead of leaving it to the driver.
template <uint32_t T>
bool CGLSLShaderHandler<T>::hasAlphaTestFeature() const {
    IVideoDriver* driver = getShaderDriver();
    return driver && driver->queryFeature(EDF_ALPHA_TEST);
}

template <uint32_t T>
bool CGLSLShaderHandler<T>::hasTransformFeedbackFeature() const {
    IVideoDriver* driver = getShaderDriver();
    return driver && driver->queryFeature(EDF_TRANSFORM_FEEDBACK);
}

template <uint32_t T>
uint32_t CGLSLShaderHandler<T>::getShaderDriverOptions() const {
    IVideoDriver* driver = getShaderDriver();
    return driver ? driver->getOptions() : 0;
}

// prepare holds back its late compile and link for as long as this is true.
template <uint32_t T>
bool CGLSLShaderHandler<T>::isMaterialWarmUpRunning() const {
    constexpr uint32_t kMaterialWarmUpRunning = 0x10;
    IVideoDriver* driver = getShaderDriver();
    return driver && (driver->getFlags() & kMaterialWarmUpRunning) != 0;
}

// -1 means that no driver or device is there to ask; buildSourceList reads a negative value as
// version 100.
template <uint32_t T>
int32_t CGLSLShaderHandler<T>::getCreationShadingLanguageVersion() const {
    IVideoDriver* driver = getShaderDriver();
    return driver && driver->getDevice()
               ? driver->getDevice()->getCreationParameters().shadingLanguageVersion
               : -1;
}

// A null result counts as the ES language in buildSourceList.
template <uint32_t T>
const char* CGLSLShaderHandler<T>::getCreationShadingLanguageText() const {
    IVideoDriver* driver = getShaderDriver();
    return driver && driver->getDevice()
               ? driver->getDevice()->getCreationParameters().shadingLanguageText
               : nullptr;
}

// Returns the context's shading language version as major * 100 + minor, or 0 when it cannot be
// used. The value is also stored, and buildSourceList limits the versions it writes by it, so this
// has to run before sources are built.
template <uint32_t T>
uint32_t CGLSLShaderHandler<T>::setup(uint32_t contextVersion) {
    if (contextVersion < 200) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(gl().glGetString(GL_SHADING_LANGUAGE_VERSION));
    const char* digits = text ? text : "";
    // OpenGL ES puts words ahead of the number in this string, so the search moves on to the first
    // digit.
    while (*digits && !std::isdigit(static_cast<unsigned char>(*digits))) {
        ++digits;
    }
    unsigned major = 0;
    unsigned minor = 0;
    int read = *digits ? std::sscanf(digits, "%u.%u", &major, &minor) : 0;
    // "3.20" gives 3 * 100 + 20 = 320 and "1.00" gives 100. If the minor part cannot be read it
    // counts as 0.
    uint32_t version = (read >= 1 ? major * 100 : 0) + (read >= 2 ? minor : 0);
    if (version < 100) {
        return 0;
    }
    shadingLanguageVersion_ = version;
    logf(ELL_INFORMATION, "    GLSL%s version: %s", "|ES", digits);

    auto logFormats = [](const char* kind, GLenum countName, GLenum listName, const uint32_t* known,
                         const char* const* knownNames, size_t knownCount) {
        GLint count = 0;
        gl().glGetIntegerv(countName, &count);
        logf(ELL_INFORMATION, "    GLSL%s number of binary %s format supported: %d", "|ES", kind,
             count);
        // The count comes from GL and sizes an array, so an empty or implausibly large answer ends
        // the listing.
        if (count < 1 || count > 4096) {
            return;
        }
        core::SScopedProcessArray<GLint> formats(static_cast<uint32_t>(count));
        if (!formats.get()) {
            return;
        }
        gl().glGetIntegerv(listName, formats.get());
        // A format missing from the known table is still listed, as unknown, with its number.
        for (GLint i = 0; i < count; ++i) {
            const char* name = "unknown";
            for (size_t k = 0; k < knownCount; ++k) {
                if (known[k] == static_cast<uint32_t>(formats[i])) {
                    name = knownNames[k];
                }
            }
            logf(ELL_INFORMATION, "     - %s binary format: %s (0x%04x)", kind, name,
                 static_cast<unsigned>(formats[i]));
        }
    };
    static constexpr uint32_t kShaderFormats[] = {0x890B, 0x8C0A, 0x8F60, 0x8FC4, 0x9250, 0x9260};
    static constexpr const char* kShaderNames[] = {
        "GL_NVIDIA_PLATFORM_BINARY_NV", "GL_SGX_BINARY_IMG",    "GL_MALI_SHADER_BINARY_ARM",
        "GL_SHADER_BINARY_VIV",         "GL_SHADER_BINARY_DMP", "GL_GCCSO_SHADER_BINARY_FJ"};
    static constexpr uint32_t kProgramFormats[] = {0x8740, 0x8F61, 0x9130, 0x93A6};
    static constexpr const char* kProgramNames[] = {
        "GL_Z400_BINARY_AMD", "GL_MALI_PROGRAM_BINARY_ARM", "GL_SGX_PROGRAM_BINARY_IMG",
        "GL_PROGRAM_BINARY_ANGLE"};
    // The last argument is the length of both the format array and the name array, which are
    // matched by position. A format added to one needs its name at the same place in the other,
    // and the count raised.
    logFormats("shader", GL_NUM_SHADER_BINARY_FORMATS, GL_SHADER_BINARY_FORMATS, kShaderFormats,
               kShaderNames, 6);
    // A context without program binaries would answer this query with a GL error, so it is asked
    // only where the version or the extension provides them.
    if (contextVersion >= 300 || hasProgramBinaryExtension()) {
        logFormats("program", GL_NUM_PROGRAM_BINARY_FORMATS, GL_PROGRAM_BINARY_FORMATS,
                   kProgramFormats, kProgramNames, 4);
    }
    if (getShaderDriverOptions() & 0x200) {
        auto text = [](GLenum name) {
            return reinterpret_cast<const char*>(gl().glGetString(name));
        };
        openProgramBinaryCache(text(GL_EXTENSIONS), text(GL_VERSION), text(GL_RENDERER),
                               text(GL_VENDOR));
    }
    return version;
}

template <uint32_t T>
bool CGLSLShaderHandler<T>::openProgramBinaryCache(const char*, const char*, const char*,
                                                   const char*) {
    return false;
}

// Fills the list in the order GLSL needs: version, option defines, header, preamble, alpha-test
// macros and then the source. The source buffer is changed in place and stays so until the list is
// destroyed, so it must be writable and outlive the list. After a false return the list's
// destructor still undoes the changes and releases the texts.
template <uint32_t T>
bool CGLSLShaderHandler<T>::buildSourceList(SGLSLSourceList& list, uint32_t stage, char* source,
                                            const char* path, const SShaderCodeDesc& desc,
                                            const char* preamble, const char* header,
                                            int32_t headerLength, bool alphaTest, uint8_t func,
                                            const SShaderPakEntry* pakEntry) {
    // Alpha-test texts.
    const char* alphaFunction = nullptr;
    // Empty by default, so a source that names the macro compiles to nothing at that place when no
    // reference uniform is needed.
    const char* alphaReference = "#define VERTIX_ALPHA_REF_UNIFORM\n";
    const char* alphaTestText = "";
    if (stage != 0) {
        // With the test off, or done by the driver, the macro is still defined but empty, so
        // fragment sources can use it without a condition of their own.
        if (!alphaTest || hasAlphaTestFeature()) {
            alphaTestText = "#define VERTIX_ALPHA_TEST(inAlpha)\n";
        } else {
            uint32_t conditionLength = 0;
            const char* condition = getAlphaTestDiscardCondition(func, &conditionLength);
            // The fixed part of the line, from "#define" to the blank after "(a, ref)", has 34
            // characters; newline and terminator make 36. A change to the text below has to change
            // this number in both places.
            char* text = static_cast<char*>(core::allocProcessBuffer(conditionLength + 36));
            if (!text) {
                return false;
            }
            list.own(text);
            std::snprintf(text, conditionLength + 36, "#define VERTIX_ALPHA_FUNC(a, ref) %s\n",
                          condition ? condition : "");
            alphaFunction = text;
            // The tests for never and always do not look at a reference value, so no uniform is
            // declared for them.
            if (func != ECF_NEVER && func != ECF_ALWAYS) {
                alphaReference = "#define VERTIX_ALPHA_REF_UNIFORM uniform lowp float AlphaRef;\n";
            }
            // The #ifndef lets the header or preamble, which come earlier in the list, supply a
            // reference of their own in place of the uniform.
            alphaTestText =
                "#define VERTIX_ALPHA_TEST_ENABLED 1\n#ifndef VERTIX_ALPHA_REF\n#    define "
                "VERTIX_ALPHA_REF AlphaRef\n#endif\n#define VERTIX_ALPHA_TEST(inAlpha) "
                "if(VERTIX_ALPHA_FUNC(inAlpha, VERTIX_ALPHA_REF)) discard;\n";
        }
    }

    // The version.
    uint32_t version = 100;
    bool es = true;
    unsigned requested = 0;
    char esMark = 0;
    // A blank in the pattern matches any run of white space, or none. "#version 300 es" reads two
    // items, with 's' as the mark; "#version 330 core" stops after the number, reads one and
    // counts as desktop GLSL.
    int read = std::sscanf(source, " # version %u e%c", &requested, &esMark);
    if (read >= 1) {
        version = requested;
        es = read == 2 && esMark == 's';
        // The source's own directive becomes a comment: the version line
        // has to come first, and the driver writes it.
        if (source[0] && source[1]) {
            // Done through overwrite, so the caller gets its directive back once the list is gone.
            list.overwrite(&source[0], '/');
            list.overwrite(&source[1], '/');
        }
    } else if (auto define = desc.defines.find("VERTIX_SHADING_LANGUAGE");
               define != desc.defines.end()) {
        read = std::sscanf(define->second.c_str(), "%u e%c", &requested, &esMark);
        if (read < 1) {
            logf(ELL_ERROR,
                 "invalid VERTIX_SHADING_LANGUAGE value: \"%s\", expected a number followed "
                 "optionally by spaces and \"es\"",
                 define->second.c_str());
            return false;
        }
        es = read == 2 && esMark == 's';
        version = requested;
        if (es) {
            // Held between 100 and what the context offers: "300 es" on a context with version 100
            // becomes 100. The inner max keeps the upper bound from falling below 100, which
            // std::clamp does not allow.
            version = std::clamp<uint32_t>(version, 100,
                                           std::max<uint32_t>(100, shadingLanguageVersion_));
        }
    } else {
        int32_t parameter = getCreationShadingLanguageVersion();
        version = parameter < 0 ? 100 : static_cast<uint32_t>(parameter);
        const char* language = getCreationShadingLanguageText();
        // Version 100 exists only as GLSL ES, so it counts as ES whatever the language text says;
        // a missing text does too.
        es = !language || std::strcmp(language, "es") == 0 || version == 100;
    }
    bool versionLine = false;
    if (es) {
        // Sources without a directive are GLSL ES 1.00 by definition, so 100 needs no line.
        versionLine = version > 100;
    } else if (version <= 120) {
        // Desktop versions up to 120 are closest to GLSL ES 1.00, and go out without a version
        // line.
        version = 100;
    } else if (version <= 330) {
        // Desktop versions above 120 and up to 330 become 300, or less if the context has less:
        // 330 gives "#version 300 es" on a context with 320, and no line on one with 100. Setting
        // es is what adds the suffix.
        version = std::min<uint32_t>(300, shadingLanguageVersion_);
        versionLine = version > 100;
        es = true;
    } else {
        logf(ELL_ERROR, "can not map GLSL version %u.%02u to a GLSL ES version", version / 100,
             version % 100);
        return false;
    }
    if (versionLine) {
        char* line = static_cast<char*>(core::allocProcessBuffer(32));
        if (!line) {
            return false;
        }
        list.own(line);
        std::snprintf(line, 32, "#version %u%s\n", version, es ? " es" : "");
        list.add(line);
    }
    // These defines follow the version line, which has to stay first, and precede header and
    // preamble so that both can test them.
    uint32_t options = getShaderDriverOptions();
    if (options & 0x10) {
        list.add("#define VERTIX_USE_HIGHP\n");
    }
    if (options & 0x20) {
        list.add("#define VERTIX_USE_BIAS\n");
    }
    if (options & 0x40) {
        list.add("#define VERTIX_FORCE_USE_BIAS\n");
    }
    if (header && headerLength > 0) {
        list.add(header);
    }
    if (preamble && preamble[0]) {
        list.add(preamble);
    }
    list.add(alphaFunction);
    list.add(alphaReference);
    list.add(alphaTestText);
    // Restarts the line count at the caller's source; otherwise the line numbers in the compile
    // log would be shifted by the texts inserted above.
    list.add("#line 1\n");
    // An entry marked as preprocessed goes in whole, with no search for macro calls.
    if (pakEntry && pakEntry->preprocessed) {
        list.add(source);
        return true;
    }
    if (!preprocessShaderSource(source, list.replacements)) {
        logf(ELL_ERROR, "loading GLSL source \"%s\": error while preprocessing", path ? path : "");
        return false;
    }
    // The source in pieces with each call's text in its place; the first
    // replaced character of each piece becomes its end.
    size_t resume = 0;
    // GL reads each text up to its terminator, so writing 0 at a cut ends the piece before it.
    // With one cut from 5 to 9 the list gets characters 0 to 4, the replacement, and the rest from
    // 9 on. The cuts have to be in rising order without overlap, because resume only moves
    // forward.
    for (size_t i = 0; i < list.replacements.size(); ++i) {
        const SShaderSourceReplacement& cut = list.replacements[i];
        list.add(source + resume);
        list.overwrite(source + cut.start, 0);
        list.add(cut.text);
        resume = cut.end;
    }
    // The tail after the last cut, or the whole source when there was none. It may be empty.
    list.add(source + resume);
    return true;
}

// Returns a compiled stage holding one reference for the caller, or null. The list lives until the
// function returns, which covers glShaderSource and the compile; its destructor then restores the
// source.
template <uint32_t T>
IShaderCode* CGLSLShaderHandler<T>::createShaderCode(
    uint32_t stage, char* source, uint32_t, const char* path, const char* codeName,
    const SShaderCodeDesc& desc, const char* preamble, uint32_t, const char* header,
    int32_t headerLength, bool alphaTest, uint8_t func, const SShaderPakEntry* pakEntry, void*,
    char** errorSlot) {
    SGLSLSourceList list;
    if (!buildSourceList(list, stage, source, path, desc, preamble, header, headerLength, alphaTest,
                         func, pakEntry)) {
        return nullptr;
    }
    auto* code = new CShaderCode(stage, codeName, getShaderDriver(),
                                 pakEntry ? pakEntry->canDiscard : false);
    code->grab();
    if (code->getGLShader() == 0) {
        code->setGLShader(gl().glCreateShader(stage == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER));
    }
    // A null length array tells GL that every text ends at its terminator, which the zeros written
    // at the cuts depend on.
    gl().glShaderSource(code->getGLShader(), static_cast<GLsizei>(list.texts.size()),
                        list.texts.data(), nullptr);
    code->compile(errorSlot);
    // The flag is tested and not compile's result, because compile also returns false for a stage
    // that was compiled before.
    if (!code->isCompiled()) {
        code->drop();
        return nullptr;
    }
    return code;
}

// Returns a shader object even when something fails, with one reference taken for the caller.
// After a failed link it has no GL program and no tables, so success has to be read from the
// shader's state and not from the pointer.
template <uint32_t T>
IShader* CGLSLShaderHandler<T>::createShader(uint16_t id, const char* name,
                                             IShaderCode* const codes[2], bool alphaTest,
                                             uint8_t func, bool interleaved,
                                             core::SConstStringArray& outputNames,
                                             core::SConstStringArray& outputSemantics,
                                             char** errorSlot) {
    auto* shader = new CShader(this, id, name, getShaderDriver(), codes, alphaTest, func,
                               interleaved, outputNames, outputSemantics);
    shader->grab();
    uint32_t program = gl().glCreateProgram();
    if (program == 0) {
        return shader;
    }
    shader->setGLProgram(program);
    // Stage 0 is the vertex code and stage 1 the fragment code. A missing stage is passed over
    // here and left for the linker to judge.
    for (uint32_t stage = 0; stage < 2; ++stage) {
        if (CShaderCode* code = shader->getCode(stage)) {
            gl().glAttachShader(program, code->getGLShader());
        }
    }
    if (shader->getCode(1) && shader->getCode(1)->canDiscard()) {
        shader->addFlags(IShader::kHasDiscard);
    }
    if (shader->link(nullptr, errorSlot)) {
        shader->updateFlags();
    } else {
        // A failed link may have left tables behind, and they must not outlive the program whose
        // locations they hold.
        shader->freeTables();
        gl().glDeleteProgram(program);
        shader->setGLProgram(0);
    }
    return shader;
}

// ---------------------------------------------------------------------------
// Codes

template <uint32_t T>
CGLSLShaderHandler<T>::CShaderCode::CShaderCode(uint32_t stage, const char* name,
                                                IVideoDriver* driver, bool canDiscard)
    : IShaderCode(stage, name), driver_(driver) {
    if (canDiscard) {
        typeAndFlags_ |= kCanDiscard;
    }
}

template <uint32_t T>
CGLSLShaderHandler<T>::CShaderCode::~CShaderCode() {
    // GL keeps a deleted shader object alive while it is attached to a program, so a stage may go
    // before the programs built from it.
    if (glShader_ != 0) {
        gl().glDeleteShader(glShader_);
    }
}

// True means that this call compiled the stage. A stage that is already compiled returns false
// without touching GL, so a repeated call is cheap but its result does not tell a failure apart;
// isCompiled does.
template <uint32_t T>
bool CGLSLShaderHandler<T>::CShaderCode::compile(char** errorSlot) {
    if (isCompiled()) {
        return false;
    }
    gl().glCompileShader(glShader_);
    GLint status = 0;
    GLint length = 0;
    gl().glGetShaderiv(glShader_, GL_COMPILE_STATUS, &status);
    gl().glGetShaderiv(glShader_, GL_INFO_LOG_LENGTH, &length);
    GLint type = 0;
    if (status) {
        // GL counts the terminator in the log length, so 1 is an empty log. Warnings reach the
        // error slot as well, although the stage compiled; a filled slot alone does not mean
        // failure.
        if (length > 1) {
            char* log = readInfoLog(glShader_, length, false);
            gl().glGetShaderiv(glShader_, GL_SHADER_TYPE, &type);
            logf(ELL_WARNING, "compiling GLSL %s shader \"%s\": warnings:\n%s",
                 type == GL_VERTEX_SHADER ? "vertex" : "fragment", getName(), log ? log : "");
            handOverLog(errorSlot, log);
        }
        typeAndFlags_ |= kCompiled;
        return true;
    }
    char* log = readInfoLog(glShader_, length, false);
    gl().glGetShaderiv(glShader_, GL_SHADER_TYPE, &type);
    logf(ELL_ERROR, "compiling GLSL %s shader \"%s\": failed:\n%s",
         type == GL_VERTEX_SHADER ? "vertex" : "fragment", getName(), log ? log : "");
    // Must come after the message, since the log may be released in here.
    handOverLog(errorSlot, log);
    return false;
}

template <uint32_t T>
void CGLSLShaderHandler<T>::CShaderCode::serializeAttributes(io::IAttributes* out) const {
    // The heap flag is shared state, changed for the length of this function and put back at the
    // end. A return added in between would leave it changed for later allocations.
    uint8_t savedFlag = core::getProcessBufferHeapFlag();
    core::setProcessBufferHeapFlags(1);
    GLint type = 0;
    gl().glGetShaderiv(glShader_, GL_SHADER_TYPE, &type);
    out->addEnum("Type", type == GL_FRAGMENT_SHADER ? ESCT_GLSL_ES_FRAGMENT : ESCT_GLSL_ES_VERTEX,
                 ShaderCodeTypeNames, false);
    GLint length = 0;
    gl().glGetShaderiv(glShader_, GL_SHADER_SOURCE_LENGTH, &length);
    // The length is 0 when no source was set; the max guards the unsigned cast and the extra place
    // keeps room for a terminator.
    core::SScopedProcessArray<char> text(static_cast<uint32_t>(std::max(length, 0)) + 1);
    if (text.get()) {
        GLsizei written = 0;
        // Gives a valid empty text for the case that there is no source or the GL function cannot
        // be found.
        text[0] = 0;
        PFNGLGETSHADERSOURCEPROC getShaderSource = getShaderSourceEntry();
        if (length > 0 && getShaderSource) {
            getShaderSource(glShader_, length + 1, &written, text.get());
            text[static_cast<uint32_t>(std::clamp<GLsizei>(written, 0, length))] = 0;
        }
        out->addString("Code", text.get(), false);
    }
    out->addString("Options", "", false);
    core::setProcessBufferHeapFlags(savedFlag);
}

template <uint32_t T>
void CGLSLShaderHandler<T>::CShaderCode::deserializeAttributes(io::IAttributes* in) {
    std::string options = in->getString("Options");
    std::string code = in->getString("Code");
    int32_t type = in->getEnumIndex("Type", ShaderCodeTypeNames);
    // Without clearing the flag, compile would take the stage for finished and keep the old
    // result. This function only replaces the source; CShader::deserializeAttributes compiles it
    // afterwards.
    typeAndFlags_ &= ~kCompiled;
    // An existing GL object is reused, which keeps it attached to its program. The stored type
    // matters only when a new one has to be made.
    if (glShader_ == 0) {
        glShader_ = gl().glCreateShader(type == ESCT_GLSL_ES_FRAGMENT ? GL_FRAGMENT_SHADER
                                                                      : GL_VERTEX_SHADER);
    }
    // GL joins the strings in array order, so the options stand ahead of the code.
    const char* texts[2] = {options.c_str(), code.c_str()};
    gl().glShaderSource(glShader_, 2, texts, nullptr);
}

// ---------------------------------------------------------------------------
// Shaders

template <uint32_t T>
struct CGLSLShaderHandler<T>::CShader::SActive {
    // Points into the name block that link allocates and releases on return, so the pointer must
    // not be kept beyond that.
    char* name;
    int32_t size;
    uint32_t type;
    // -1 when GL gives none, as it does for built-in names beginning with "gl_".
    int32_t location;
};

template <uint32_t T>
CGLSLShaderHandler<T>::CShader::CShader(CGLSLShaderHandler* handler, uint16_t id, const char* name,
                                        IVideoDriver* driver, IShaderCode* const codes[2],
                                        bool alphaTest, uint8_t func, bool interleaved,
                                        core::SConstStringArray& outputNames,
                                        core::SConstStringArray& outputSemantics)
    : IShader(id, name, driver, alphaTest, func, interleaved, outputNames, outputSemantics),
      handler_(handler) {
    // A null array, or a null entry in it, leaves the stage empty; createShader then attaches
    // nothing for it.
    for (uint32_t stage = 0; stage < 2; ++stage) {
        codes_[stage] = Ref<CShaderCode>(static_cast<CShaderCode*>(codes ? codes[stage] : nullptr));
    }
}

template <uint32_t T>
CGLSLShaderHandler<T>::CShader::~CShader() {
    if (glProgram_ != 0) {
        gl().glDeleteProgram(glProgram_);
    }
    freeTables();
}

// Attribute records, parameter records and link table share one block. The records were built in
// place, so their destructors are run by hand before the memory goes; the 16-bit links need none.
// All pointers and counts are reset, which makes a second call return at once.
template <uint32_t T>
void CGLSLShaderHandler<T>::CShader::freeTables() {
    if (!tableBlock_) {
        return;
    }
    for (uint8_t i = 0; i < vertexAttributeCount_; ++i) {
        vertexAttributes_[i].~SShaderVertexAttribute();
    }
    SShaderStageParameters& stage = stages_[0];
    for (uint16_t i = 0; i < stage.count; ++i) {
        stage.records[i].~SShaderParameter();
    }
    for (uint16_t i = 0; i < stage.extraCount; ++i) {
        stage.extraRecords[i].~SShaderParameter();
    }
    kqf::MemFree(tableBlock_);
    tableBlock_ = nullptr;
    vertexAttributes_ = nullptr;
    vertexAttributeCount_ = 0;
    vertexAttributeMask_ = 0;
    stages_[0] = SShaderStageParameters();
    parameterData_ = nullptr;
}

// Links the program, reads its active attributes and uniforms from GL and passes them to
// buildTables. The flags are cleared first and set again by buildTables alone, so a false return
// at any point leaves the shader marked as not linked.
template <uint32_t T>
bool CGLSLShaderHandler<T>::CShader::link(const char*, char** errorSlot) {
    flags_ &= static_cast<uint16_t>(~(kComplete | kLinked));
    uint32_t program = glProgram_;
    if (program == 0) {
        return false;
    }
    uint32_t outputs = outputNames_.size();
    if constexpr (kIsES3) {
        // GL applies the list of captured outputs at the next link, so it has to be set before
        // glLinkProgram.
        if (outputs != 0 && gl().glTransformFeedbackVaryings) {
            core::SScopedProcessArray<const char*> names(outputs);
            if (names.get()) {
                for (uint32_t i = 0; i < outputs; ++i) {
                    names[i] = outputNames_[i].c_str();
                }
                gl().glTransformFeedbackVaryings(
                    program, static_cast<GLsizei>(outputs), names.get(),
                    (flags_ & kInterleavedOutput) ? GL_INTERLEAVED_ATTRIBS : GL_SEPARATE_ATTRIBS);
            }
        }
    }
    gl().glLinkProgram(program);
    // Linking sets all uniforms back to zero and may move their locations, so the program counts
    // as changed from here on, whether or not the link succeeded.
    programStamp_ = takeChangeStamp();
    GLint linked = 0;
    GLint logLength = 0;
    gl().glGetProgramiv(program, GL_LINK_STATUS, &linked);
    gl().glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    // A linked program with a log is reported as well, at error level, and then continues; only a
    // failed link returns.
    if (!linked || logLength > 1) {
        char* log = readInfoLog(program, logLength, true);
        logf(ELL_ERROR,
             linked ? "%s : GLSL shader program has warnings\n%s"
                    : "%s : GLSL shader program failed to link\n%s",
             getName(), log ? log : "");
        handOverLog(errorSlot, log);
        if (!linked) {
            return false;
        }
    }
    GLint attributeCount = 0;
    GLint uniformCount = 0;
    GLint attributeMaxLength = 0;
    gl().glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    gl().glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    gl().glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &attributeMaxLength);
    // A program without attributes (positions made in the shader) is sound;
    // only attributes reported without any name length are refused.
    if (attributeCount < 0 || (attributeCount > 0 && attributeMaxLength <= 0)) {
        logWithHint("failed to find attribute information", getName(), ELL_ERROR);
        return false;
    }
    GLint uniformMaxLength = 0;
    gl().glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &uniformMaxLength);
    // A program without uniforms links with empty parameter tables.
    if (uniformCount < 0 || (uniformCount > 0 && uniformMaxLength <= 0)) {
        logWithHint("failed to find uniform information", getName(), ELL_ERROR);
        return false;
    }
    // The attribute count is stored in 8 bits and parameter indices in 16, where 0xFFFF stands for
    // none.
    if (attributeCount > 255 || uniformCount > 0xFFFE) {
        logWithHint("failed to find attribute information", getName(), ELL_ERROR);
        return false;
    }
    // Every name gets the longest length plus a terminator, and the last byte keeps the size above
    // 0 when there are no names. 3 attributes of up to 12 and 10 uniforms of up to 20 need 3 * 13
    // + 10 * 21 + 1 = 250 bytes. The sum is made in 64 bits so that it cannot wrap before the
    // check.
    uint64_t nameBytes = uint64_t(attributeCount) * (uint64_t(attributeMaxLength) + 1) +
                         uint64_t(uniformCount) * (uint64_t(uniformMaxLength) + 1) + 1;
    if (nameBytes >= UINT32_MAX) {
        return false;
    }
    SProcessBlock names(core::allocProcessBuffer(static_cast<uint32_t>(nameBytes)));
    core::SScopedProcessArray<SActive> attributes(static_cast<uint32_t>(attributeCount));
    core::SScopedProcessArray<SActive> uniforms(static_cast<uint32_t>(uniformCount));
    if (!names.block || (attributeCount > 0 && !attributes.get()) ||
        (uniformCount > 0 && !uniforms.get())) {
        return false;
    }
    // The cursor advances by the longest length plus one, whatever the name's real length, which
    // matches the size computed above.
    char* cursor = static_cast<char*>(names.block);
    for (GLint i = 0; i < attributeCount; ++i) {
        SActive& a = attributes[static_cast<uint32_t>(i)];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        cursor[0] = 0;
        gl().glGetActiveAttrib(program, static_cast<GLuint>(i), attributeMaxLength + 1, &length,
                               &size, &type, cursor);
        // The length GL reports is held within the slot before it is used as an index.
        cursor[std::clamp<GLsizei>(length, 0, attributeMaxLength)] = 0;
        a.name = cursor;
        a.size = size;
        a.type = type;
        a.location = gl().glGetAttribLocation(program, cursor);
        cursor += attributeMaxLength + 1;
    }
    for (GLint i = 0; i < uniformCount; ++i) {
        SActive& u = uniforms[static_cast<uint32_t>(i)];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        cursor[0] = 0;
        gl().glGetActiveUniform(program, static_cast<GLuint>(i), uniformMaxLength + 1, &length,
                                &size, &type, cursor);
        length = std::clamp<GLsizei>(length, 0, uniformMaxLength);
        cursor[length] = 0;
        // GL names an array by its first element, so "bones[0]" with 4 elements becomes "bones".
        // The length test makes sure that at least one character is left, and an array of one
        // element keeps its suffix.
        if (size >= 2 && length >= 4 && std::strcmp(cursor + length - 3, "[0]") == 0) {
            cursor[length - 3] = 0;
        }
        u.name = cursor;
        u.size = size;
        u.type = type;
        // GL accepts an array's bare name as its first element, so the lookup works after the
        // suffix is cut.
        u.location = gl().glGetUniformLocation(program, cursor);
        cursor += uniformMaxLength + 1;
    }
    std::vector<uint32_t> outputTypes;
    if constexpr (kIsES3) {
        PFNGLGETTRANSFORMFEEDBACKVARYINGPROC getVarying = getTransformFeedbackVaryingEntry();
        if (outputs != 0 && getVarying) {
            GLint maxLength = 0;
            gl().glGetProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH, &maxLength);
            std::vector<char> name(static_cast<size_t>(std::max(maxLength, 1)) + 1);
            for (uint32_t i = 0; i < outputs; ++i) {
                GLsizei length = 0;
                GLsizei size = 0;
                GLenum type = 0;
                // Only the type is used; the name is read because the function writes one.
                getVarying(program, i, static_cast<GLsizei>(name.size()), &length, &size, &type,
                           name.data());
                outputTypes.push_back(type);
            }
        }
    }
    return buildTables(attributes.get(), attributeCount, uniforms.get(), uniformCount,
                       outputTypes.data(), static_cast<int32_t>(outputTypes.size()));
}

// Works on local vectors and replaces the shader's tables only after the last step that can fail,
// so a false return leaves the earlier tables as they were.
template <uint32_t T>
bool CGLSLShaderHandler<T>::CShader::buildTables(SActive* active, int32_t attributeCount,
                                                 SActive* uniforms, int32_t uniformCount,
                                                 const uint32_t* glOutputTypes,
                                                 int32_t outputCount) {
    // 1. Output types.
    core::SConstArray<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE, core::TDefaultConstArrayTraits> types;
    if (outputCount > 0) {
        std::vector<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE> mapped(static_cast<size_t>(outputCount));
        for (int32_t i = 0; i < outputCount; ++i) {
            if (!outputType(glOutputTypes[i], &mapped[static_cast<size_t>(i)])) {
                return false;
            }
        }
        types = core::SConstArray<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE, core::TDefaultConstArrayTraits>(
            mapped.data(), static_cast<uint32_t>(mapped.size()));
    }
    // 2. Attributes.
    std::vector<SShaderVertexAttribute> attributes;
    uint32_t mask = 0;
    for (int32_t i = 0; i < attributeCount; ++i) {
        const SActive& a = active[i];
        // Built-in inputs such as gl_VertexID are supplied by GL and need no vertex data.
        if (std::strncmp(a.name, "gl_", 3) == 0) {
            continue;
        }
        uint8_t semantic = findVertexAttributeSemantic(a.name);
        uint8_t valueType = 0;
        uint8_t components = 0;
        if (semantic == EVA_NONE || !attributeType(a.type, &valueType, &components)) {
            logf(ELL_ERROR, "Shader %s use an attribute (%s) which isn't recognised by vertix.",
                 getName(), a.name);
            return false;
        }
        // One bit per semantic. "normal" and "normals" both mean 15, so a shader declaring both is
        // refused: a single vertex stream could not tell them apart.
        if (mask & (1u << semantic)) {
            logf(ELL_ERROR,
                 "Shader %s has multiple attributes which resolve to the same attribute (%s).",
                 getName(), a.name);
            return false;
        }
        mask |= 1u << semantic;
        SShaderVertexAttribute record;
        record.name = core::SConstString(a.name);
        record.semantic = semantic;
        record.valueType = valueType;
        // For an attribute this field carries the number of components, 3 for a vec3.
        record.arraySize = components;
        record.index = static_cast<uint16_t>(a.location);
        // 0xFFFF stands for no linked parameter; step 10 tests for it.
        record.parameterLink = 0xFFFF;
        attributes.push_back(std::move(record));
    }
    // 3. By semantic.
    std::sort(attributes.begin(), attributes.end(),
              [](const SShaderVertexAttribute& x, const SShaderVertexAttribute& y) {
                  return x.semantic < y.semantic;
              });

    // 4. Parameters: a first link gives one record per uniform; a later one
    // keeps the old records (inactive until a uniform claims them) and puts
    // new uniforms into the extra list.
    SShaderStageParameters& old = stages_[0];
    bool relink = old.records != nullptr;
    std::vector<SShaderParameter> main;
    std::vector<SShaderParameter> extra;
    if (relink) {
        // Keeping each old record in its place preserves the positions of known parameters through
        // this step. One whose uniform has vanished from the new program remains, marked inactive.
        for (uint16_t i = 0; i < old.count; ++i) {
            SShaderParameter record = old.records[i];
            record.flags |= SShaderParameter::kInactive;
            record.subId = 255;
            record.extra = 0xFFFF;
            main.push_back(std::move(record));
        }
    } else {
        main.resize(static_cast<size_t>(uniformCount));
    }
    // 255 means that no light parameter was found.
    uint8_t lowestLight = 255;
    for (int32_t i = 0; i < uniformCount; ++i) {
        SActive& u = uniforms[i];
        // 5. The record, completed by the name's properties.
        char* properties = splitParameterProperties(u.name);
        SShaderParameter record;
        record.name = core::SConstString(u.name);
        record.type = ESPT_UNKNOWN;
        record.valueType = uniformValueType(u.type);
        record.arraySize = static_cast<uint16_t>(u.size);
        // A location of -1 becomes the largest unsigned value and turns back into -1 when it is
        // cast to GLint for the upload.
        record.index = static_cast<uint32_t>(u.location);
        record.data = u.type;
        record.subId = 255;
        record.flags = 0;
        record.extra = 0xFFFF;
        // The attributes go along because a property may refer to one of them; a false result
        // fails the whole link.
        if (!applyParameterProperties(record, properties, attributes.data(),
                                      static_cast<uint32_t>(attributes.size()))) {
            return false;
        }
        // Keeps the smallest light index used, for instance 1 when the shader reads lights 3 and
        // 1.
        if (isLightShaderParameterType(record.type) && record.subId < lowestLight) {
            lowestLight = record.subId;
        }
        if (!relink) {
            main[static_cast<size_t>(i)] = std::move(record);
            continue;
        }
        // 6. A later link.
        auto same = std::find_if(main.begin(), main.end(),
                                 [&](const SShaderParameter& p) { return p.name == record.name; });
        if (same == main.end()) {
            extra.push_back(std::move(record));
            continue;
        }
        // Two automatic parameters may replace each other even if their types differ. All others
        // must agree in type, value type and array size, so a parameter that grew from float3 to
        // float4 fails the link. Either way a record stays on its side of the automatic split made
        // in step 8.
        bool compatible = (isAutomaticShaderParameterType(same->type) &&
                           isAutomaticShaderParameterType(record.type)) ||
                          (same->type == record.type && same->valueType == record.valueType &&
                           same->arraySize == record.arraySize);
        if (!compatible) {
            log("uniform definition mismatch", ELL_ERROR);
            return false;
        }
        *same = std::move(record);
    }
    // 7. Texture units over all records.
    std::vector<SShaderParameter> all;
    // Main and extra records are put into one array so that texture units are given out across
    // both, and one block can hold them.
    all.reserve(main.size() + extra.size());
    for (SShaderParameter& p : main) {
        all.push_back(std::move(p));
    }
    for (SShaderParameter& p : extra) {
        all.push_back(std::move(p));
    }
    if (all.size() > 0xFFFE) {
        return false;
    }
    assignTextureUnits(all.data(), static_cast<uint16_t>(all.size()));
    // The elements were moved out, but a vector's size does not change by that, so the counts are
    // still right.
    uint16_t mainCount = static_cast<uint16_t>(main.size());
    uint16_t extraCount = static_cast<uint16_t>(extra.size());
    // 8. Automatic parameters first.
    uint16_t mainFront = partitionAutomaticParameters(
        all.data(), mainCount, [](uint8_t type) { return isAutomaticShaderParameterType(type); });
    // In the extra list the texture-coordinate transforms also go to the front, which is not done
    // for the main list.
    uint16_t extraFront =
        partitionAutomaticParameters(all.data() + mainCount, extraCount, [](uint8_t type) {
            return isAutomaticShaderParameterType(type) ||
                   (type >= ESPT_TEXCOORD_SCALE_OFFSET && type <= ESPT_TEXCOORD_OFFSET);
        });
    // 9. Texture-coordinate transforms.
    if (!linkTexcoordTransforms(all.data(), mainCount, attributes.data(),
                                static_cast<uint32_t>(attributes.size()))) {
        return false;
    }
    // 10. The attribute link table and the one block.
    std::vector<uint16_t> links(attributes.size() + 1, 0);
    std::vector<uint16_t> lists;
    // The table opens with one offset per attribute plus a closing one, counted from the table's
    // start; the parameter indices follow. Attribute a owns the entries from links[a] up to
    // links[a + 1]. With two attributes, the first without parameters and the second with two, the
    // offsets are 3, 3 and 5.
    for (size_t a = 0; a < attributes.size(); ++a) {
        links[a] = static_cast<uint16_t>(attributes.size() + 1 + lists.size());
        if (attributes[a].parameterLink != 0xFFFF) {
            lists.push_back(attributes[a].parameterLink);
        }
        for (uint16_t p = 0; p < mainCount; ++p) {
            // Gathers the textures whose extra field names this attribute's semantic. Just the
            // main records are searched, so the index fits stages_[0].records.
            if (all[p].type == ESPT_TEXTURE && all[p].extra == attributes[a].semantic) {
                lists.push_back(p);
            }
        }
    }
    // Without this closing offset the last attribute's list would have no end.
    links[attributes.size()] = static_cast<uint16_t>(attributes.size() + 1 + lists.size());
    links.insert(links.end(), lists.begin(), lists.end());

    size_t attributeBytes = attributes.size() * sizeof(SShaderVertexAttribute);
    size_t parameterBytes = all.size() * sizeof(SShaderParameter);
    size_t linkBytes = links.size() * sizeof(uint16_t);
    // One allocation for all three tables, so freeTables has one block to release. The 16-bit
    // links come last, where they need no padding after the larger records.
    void* block = kqf::MemAlloc(attributeBytes + parameterBytes + linkBytes, 0x1000);
    if (!block) {
        return false;
    }
    auto* attributeRecords = static_cast<SShaderVertexAttribute*>(block);
    auto* parameterRecords =
        reinterpret_cast<SShaderParameter*>(static_cast<char*>(block) + attributeBytes);
    auto* linkTable =
        reinterpret_cast<uint16_t*>(static_cast<char*>(block) + attributeBytes + parameterBytes);
    for (size_t a = 0; a < attributes.size(); ++a) {
        // The block is raw memory, so each record has to be constructed in it; plain assignment
        // would treat the bytes there as a live object.
        new (&attributeRecords[a]) SShaderVertexAttribute(std::move(attributes[a]));
    }
    for (size_t p = 0; p < all.size(); ++p) {
        new (&parameterRecords[p]) SShaderParameter(std::move(all[p]));
    }
    std::memcpy(linkTable, links.data(), linkBytes);

    // Done only now because step 4 read the old records and any failure up to here keeps them.
    freeTables();
    tableBlock_ = block;
    vertexAttributes_ = attributeRecords;
    vertexAttributeCount_ = static_cast<uint8_t>(attributes.size());
    vertexAttributeMask_ = mask;
    stages_[0].records = parameterRecords;
    stages_[0].count = mainCount;
    stages_[0].frontCount = mainFront;
    // The extra records follow the main ones directly in the same array.
    stages_[0].extraRecords = parameterRecords + mainCount;
    stages_[0].extraCount = extraCount;
    stages_[0].extraFrontCount = extraFront;
    parameterData_ = linkTable;
    outputTypes_ = std::move(types);
    lowestLightIndex_ = lowestLight;
    // Set last, once all tables are in place.
    flags_ |= kComplete | kLinked;
    return true;
}

// Builds a shader that has a program and both stages but is not linked yet, unless the material
// warm-up is running. The shader is marked as used in each case, so the flag says nothing about
// whether the link worked.
template <uint32_t T>
void CGLSLShaderHandler<T>::CShader::prepare() {
    if (!handler_->isMaterialWarmUpRunning() && !isLinked() && glProgram_ != 0 && codes_[0] &&
        codes_[1]) {
        // With the tables gone, buildTables sees a first link and gives each uniform a fresh
        // record instead of matching the old ones.
        freeTables();
        // Returns at once for a stage that is compiled already; failures show up in the link that
        // follows.
        codes_[0]->compile(nullptr);
        codes_[1]->compile(nullptr);
        link(nullptr, nullptr);
    }
    flags_ |= kUsed;
}

// Tells whether the program already holds these bytes at this location. On false the new bytes are
// recorded as sent, so the caller must really upload them; otherwise later calls would skip a
// value GL never received.
template <uint32_t T>
bool CGLSLShaderHandler<T>::CShader::isUniformSentElsewhere(uint32_t epoch, int32_t location,
                                                            const void* bytes, uint32_t size) {
    // A location outside 0 to 4095 is not tracked and is reported as not held, so it is sent each
    // time. The upper bound also limits how far the table below can grow.
    if (location < 0 || location >= 4096) {
        return false;
    }
    // A new epoch voids everything recorded before.
    if (epoch != sentEpoch_) {
        sentUniforms_.clear();
        sentEpoch_ = epoch;
    }
    if (static_cast<size_t>(location) >= sentUniforms_.size()) {
        sentUniforms_.resize(static_cast<size_t>(location) + 1);
    }
    SSentUniform& sent = sentUniforms_[static_cast<size_t>(location)];
    // A value too large to keep also wipes the record. Otherwise a small value A, then a large
    // array, then A again would find A still recorded and skip it, although the program holds the
    // array.
    if (size > sizeof sent.bytes) {
        sent.size = 0;
        return false;
    }
    // The sizes must agree too, or a short value could match the beginning of a longer one.
    if (sent.size == size &&
        sameUniformBytes(sent.bytes, static_cast<const uint8_t*>(bytes), size)) {
        return true;
    }
    sent.size = size;
    copyUniformBytes(sent.bytes, static_cast<const uint8_t*>(bytes), size);
    return false;
}

// Gives up the GL program and both stages. With no program and no codes the test in prepare fails,
// so this shader is not built again from there.
template <uint32_t T>
void CGLSLShaderHandler<T>::CShader::unload() {
    // These records describe the program about to be deleted; another program would start with its
    // uniforms at zero.
    sentUniforms_.clear();
    programStamp_ = takeChangeStamp();
    if (glProgram_ != 0) {
        gl().glDeleteProgram(glProgram_);
        glProgram_ = 0;
    }
    flags_ &= static_cast<uint16_t>(~kLinked);
    codes_[0] = nullptr;
    codes_[1] = nullptr;
}

// The group names are the ones deserializeAttributes opens, so both must change together. A stage
// without code writes no group.
template <uint32_t T>
void CGLSLShaderHandler<T>::CShader::serializeAttributes(io::IAttributes* out) const {
    IShader::serializeAttributes(out);
    if (codes_[0]) {
        out->beginGroup("VertexShader");
        codes_[0]->serializeAttributes(out);
        out->endGroup();
    }
    if (codes_[1]) {
        out->beginGroup("FragmentShader");
        codes_[1]->serializeAttributes(out);
        out->endGroup();
    }
}

// Replaces the sources of the stages the shader has, then compiles them and links the same program
// again. The earlier tables are still there, so buildTables treats this as a later link: matching
// uniforms take over their old records and new ones go to the extra list.
template <uint32_t T>
void CGLSLShaderHandler<T>::CShader::deserializeAttributes(io::IAttributes* in) {
    if (codes_[0]) {
        in->beginGroup("VertexShader");
        codes_[0]->deserializeAttributes(in);
        in->endGroup();
    }
    if (codes_[1]) {
        in->beginGroup("FragmentShader");
        codes_[1]->deserializeAttributes(in);
        in->endGroup();
    }
    // Both stages have their new source before either is compiled, and the link comes last because
    // it uses the compiled results of both.
    if (codes_[0]) {
        codes_[0]->compile(nullptr);
    }
    if (codes_[1]) {
        codes_[1]->compile(nullptr);
    }
    link(nullptr, nullptr);
}

// The member templates are defined in this source file, so each value of T in use has to be
// instantiated here; another one would compile elsewhere and then fail at link time.
template class CGLSLShaderHandler<8>;
template class CGLSLShaderHandler<16>;

}  // namespace vertix::video
