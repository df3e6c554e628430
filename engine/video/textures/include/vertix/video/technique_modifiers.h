// Technique modifiers: up to seven switches (skinning, fog, ...) that give
// every base technique of a renderer 2^n variants. Technique b x 2^n + m is
// base technique b with the modifier set m (bit k: modifier k), named after
// the base technique followed by "|" and the name of each modifier in m.
//
// A generating factory edits each base technique's shader descriptions for
// every modifier set; a factory using explicit definitions lets the owner
// define the variants by name. A subset renderer keeps some base techniques
// and some modifiers of another renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/material_renderer_manager.h"

namespace vertix::video {

class ITechniqueModifierFactory;
struct SCreationTechnique;

// The name of variant `modifierSet` of base technique `base`.
std::string makeTechniqueVariantName(const char* base, uint32_t modifierSet,
                                     const ITechniqueModifierFactory& factory);

// Splits a technique name at every "|"; consecutive separators give empty
// tokens.
std::vector<std::string> splitTechniqueName(const char* name);

// Checks the name of an explicitly defined variant ("Lit|a|b") against the
// last base technique and the factory's modifiers, and answers its modifier
// bits. `lastBase` is null before the first base technique. False (with the
// message logged at level 3) refuses the technique.
bool parseExplicitTechniqueName(const char* rendererName, const char* name, const char* lastBase,
                                const ITechniqueModifierFactory& factory, uint8_t& modifierBits);

// Ends the technique open in `state` under a generating factory: the first
// stored description becomes the base technique's pass, and each modifier set
// 1 to 2^n - 1 a variant technique appended after it, from a working copy of
// the description that the factory edits set after set. A set the factory
// refuses, or whose shader cannot be made, draws with a pink wireframe
// diagnostic pass. Answers the base technique (null as endTechnique would).
SCreationTechnique* endGeneratedTechnique(CMaterialRendererManager::SCreationState& state,
                                          bool autoBind, uint8_t materialLightCount);

// A new renderer keeping, of `source`, the base techniques `bases` (in the
// given order) and the modifiers whose bits are set in `modifierMask`. Each
// kept technique takes its source technique's first pass (shader and render
// state) and the material and global parameter bindings of that pass. With
// a name the name must be new (a taken one answers the registered renderer);
// without one a unique name is made from the source's. With a mask of 0 each
// index in `bases` names one source technique, copied alone.
Ref<CMaterialRenderer> createSubsetRenderer(CMaterialRendererManager& manager,
                                            CMaterialRenderer* source, const uint8_t* bases,
                                            uint32_t baseCount, const char* name,
                                            uint8_t modifierMask);

}  // namespace vertix::video
