// The "#define" lines the game adds to every shader pass the scene-node
// factory builds: the configuration's "Shader" group (fixed at start-up), the
// calling thread's creation context ("ShaderCompileOptions") and the
// material-parameter binder's options for the material. Kept apart from the
// factory so that the assembly can be driven without an engine.
#pragma once

#include <map>
#include <string>

class CParamBlock;
class IMaterialParamBinder;

// The defines text of a "Shader" group: "\n", then per key in the group's key
// order "#define Shader_<key> <value>\n", the value a signed decimal integer.
std::string BuildShaderDefinesText(const CParamBlock& shaderGroup);

// The name a material renderer gets: the effect name, followed by "|" and the
// compile options verbatim when there are any, so that one effect built under
// different options becomes different renderers.
std::string MaterialRendererNameWithOptions(const char* effectName, const std::string& options);

// Adds the define lines at the head of `text` to `defines`: stops at the end
// or at the first line that is not a define, and never replaces a name the
// map already holds. Answers the number of defines added.
int AddDefinesToMap(const std::string& text, std::map<std::string, std::string>& defines);

// The whole text for one pass: the context's "InternalShaderCompileOptions",
// its "ShaderCompileOptions", then what the binder (may be null) appends for
// this scene file (as written) and effect.
std::string AssembleShaderDefines(const CParamBlock& context, IMaterialParamBinder* binder,
                                  const char* sceneFileName, const char* effectName);
