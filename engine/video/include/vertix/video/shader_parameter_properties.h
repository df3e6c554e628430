// Completing a linked program's parameter records: the property suffix a
// uniform name may carry ("_vertixprops" followed by sem, tc, id and inst
// items), sub-ids derived from names, texture units, texture-coordinate
// transforms tied to their vertex attribute, and automatic parameters moved
// to the front. The GLSL shader handler runs these over each program it links.
#pragma once

#include <cstdint>

#include "vertix/video/shader.h"

namespace vertix::video {

// Ends name at its first "_vertixprops" and answers the text after it (from
// the '_' of the first property), or null when the name carries none.
char* splitParameterProperties(char* name);
// Applies the properties (null: none) to the record; false after a logged
// error. Resolves the record's type when it is still undetermined.
bool applyParameterProperties(SShaderParameter& record, const char* properties,
                              const SShaderVertexAttribute* attributes, uint32_t attributeCount);
// The sub-id a parameter of this type takes from its name, or 255.
uint8_t getDefaultParameterSubId(const char* name, uint8_t type);
// The number (kept in 8 bits) after the first occurrence of keyword in the
// lower-cased name, skipping non-digits; 255 when there is none.
uint8_t findNumberAfterKeyword(const char* name, const char* keyword);
// The light group of a light parameter's name: the interned text "light"
// followed by the digits after the first "light" in the lower-cased name
// ("light" alone without digits); empty when the name has no "light".
core::SConstString getLightGroupName(const char* name);
// Stable partition: records the predicate accepts first (sorted by type);
// answers their number.
uint16_t partitionAutomaticParameters(SShaderParameter* records, uint16_t count,
                                      bool (*predicate)(uint8_t type));
// Gives each texture parameter a texture unit and ties texture-property
// parameters to their texture.
void assignTextureUnits(SShaderParameter* records, uint16_t count);
// Ties texture-coordinate transforms to their vertex attribute; false when a
// scale and its offset disagree in size.
bool linkTexcoordTransforms(SShaderParameter* records, uint16_t count,
                            SShaderVertexAttribute* attributes, uint32_t attributeCount);

}  // namespace vertix::video
