/*
 * Builds and reads the "#define" text that goes with a shader pass. One function writes a
 * parameter group as lines, another joins the texts of the creation context and the binder, and a
 * third reads such lines into a map where the first value of a name stays, so the order in which
 * texts are read decides which value wins.
 */
#include "shader_compile_options.h"

#include <cmath>
#include <cstdint>

#include "material_params_manager.h"
#include "param_block.h"
#include "vertix/video/glsl_shader_handler.h"

std::string BuildShaderDefinesText(const CParamBlock& shaderGroup) {
    // Even an empty group gives this one line end.
    std::string text = "\n";
    for (const auto& [key, offset] : shaderGroup.Keys()) {
        int32_t value = 0;
        bool known = true;
        switch (shaderGroup.TypeAt(offset)) {
            case kParamInt:
                shaderGroup.GetInt(key, value);
                break;
            case kParamBool: {
                bool on = false;
                shaderGroup.GetBool(key, on);
                value = on ? 1 : 0;
                break;
            }
            case kParamFloat: {
                float number = 0.0f;
                shaderGroup.GetFloat(key, number);
                // A number no int can hold (or not a number at all) is
                // written as the nearest int the shader can read.
                if (!(number > -2147483648.0f)) {
                    // The negated test also catches NaN, which fails every ordered comparison, and
                    // gives it 0.
                    value = std::isnan(number) ? 0 : INT32_MIN;
                } else if (number >= 2147483648.0f) {
                    value = INT32_MAX;
                } else {
                    // In range by now, as the cast needs; it cuts toward zero, so 2.9 gives 2 and
                    // -2.9 gives -2.
                    value = static_cast<int32_t>(number);
                }
                break;
            }
            default:
                // Texts, colours and the like have no integer to define.
                known = false;
                break;
        }
        if (known) {
            text += "#define Shader_";
            text += key.c_str();
            text += " ";
            text += std::to_string(value);
            text += "\n";
        }
    }
    return text;
}

std::string MaterialRendererNameWithOptions(const char* effectName, const std::string& options) {
    std::string name = effectName != nullptr ? effectName : "";
    if (!options.empty()) {
        name += "|";
        name += options;
    }
    return name;
}

int AddDefinesToMap(const std::string& text, std::map<std::string, std::string>& defines) {
    int added = 0;
    const char* at = text.c_str();
    std::string name;
    std::string value;
    while (at != nullptr && *at != '\0') {
        at = vertix::video::parseDefineLine(at, &name, &value);
        if (at == nullptr || name.empty()) {
            // Ends the reading, so defines after such a line are not added.
            break;
        }
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
            value.pop_back();
        }
        // emplace leaves an existing name alone and answers false, so repeats are not counted.
        if (defines.emplace(name, value).second) {
            ++added;
        }
    }
    return added;
}

std::string AssembleShaderDefines(const CParamBlock& context, IMaterialParamBinder* binder,
                                  const char* sceneFileName, const char* effectName) {
    static const FixedString128 kInternal("InternalShaderCompileOptions");
    static const FixedString128 kOptions("ShaderCompileOptions");
    std::string fromBinder;
    if (binder != nullptr) {
        binder->AppendCompileOptions(fromBinder, sceneFileName != nullptr ? sceneFileName : "",
                                     effectName != nullptr ? effectName : "");
    }
    // Nothing is put between the parts, so each must end its own last line; read into a map, a
    // name in the internal options beats the same name further on.
    return context.GetString(kInternal) + context.GetString(kOptions) + fromBinder;
}
