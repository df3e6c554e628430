/*
 * Resolves the channels of an animation set to the objects or memory they write and sorts them
 * into lists for applying. Construction looks targets up by name in the scene below a root node; a
 * channel that finds nothing keeps a null target. Some kinds also get an argument object, which
 * the table owns and hands out through getArgument. Setting masks or overrides only marks the
 * table dirty, so prepareBinding or rebuildChannelLists must run before getList shows the change.
 */
#include "vertix/animation/animation_target_table.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_light_scene_node.h"
#include "vertix/collada/collada_morphing_mesh.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/type_registry.h"
#include "vertix/scene/weighted_constraints.h"
#include "vertix/video/material.h"

namespace vertix::collada {

namespace {

int32_t bindingTypeOf(const uint8_t* target) {
    int32_t type;
    std::memcpy(&type, target + kTrackTargetType, sizeof(type));
    return type;
}

bool bindsNode(int32_t type) {
    return (type >= 1 && type <= 5) || (type >= 9 && type <= 13) || type == 29;
}

// Where an emitter channel writes in the emitter's property block, and the
// property that, when not 0 at binding, keeps the channel unbound (the
// emitter then takes that value from elsewhere).
struct SEmitterProperty {
    int16_t property = -1;
    int16_t guard = -1;
};

// The types of one range share a property: 50 lies in 49 to 52 and gives property 22 with guard
// 24. The ranges don't overlap, so their order doesn't matter. A type in none of them, such as 90,
// gives -1 and leaves the channel unbound.
SEmitterProperty emitterPropertyOf(int32_t type) {
    struct SRange {
        int32_t first, last;
        SEmitterProperty property;
    };
    static constexpr SRange kRanges[] = {
        {38, 38, {12, -1}}, {39, 39, {79, -1}}, {40, 40, {80, -1}},  {41, 44, {17, -1}},
        {45, 48, {20, -1}}, {49, 52, {22, 24}}, {53, 53, {54, -1}},  {54, 54, {55, -1}},
        {55, 55, {57, 59}}, {56, 59, {50, -1}}, {60, 63, {51, -1}},  {64, 67, {60, -1}},
        {68, 68, {43, -1}}, {69, 69, {44, -1}}, {70, 70, {45, -1}},  {71, 71, {68, -1}},
        {72, 72, {70, -1}}, {73, 73, {62, -1}}, {74, 74, {63, -1}},  {75, 75, {65, 67}},
        {76, 79, {77, -1}}, {80, 80, {82, -1}}, {81, 81, {83, -1}},  {82, 82, {84, 86}},
        {83, 83, {87, 89}}, {84, 84, {90, 92}}, {96, 100, {33, 35}},
    };
    for (const SRange& range : kRanges) {
        if (type >= range.first && type <= range.last) {
            return range.property;
        }
    }
    return {};
}

IParticleEmitterSceneNode* findEmitterNode(CRootSceneNode* root, const char* name) {
    return IParticleEmitterSceneNode::from(root->findEmitter(name));
}

}  // namespace

// Lists a node before its children. bindTargets takes the first match, so of several nodes with
// one UID the one met first in the tree wins.
void collectNodesByUID(scene::ISceneNode* node, std::vector<SNodeByUID>& list,
                       const CBinaryResourceFile* file) {
    if (node == nullptr) {
        return;
    }
    // A nested root from another file is left out with everything below it, so its UIDs can't be
    // mistaken for this file's.
    if (node->getType() == kTypeColladaRoot &&
        static_cast<CRootSceneNode*>(node)->getDatabase().getFile() != file) {
        return;
    }
    const char* uid = node->getUID();
    list.emplace_back(uid != nullptr ? uid : "", node);
    for (scene::ISceneNode* child : node->getChildren()) {
        collectNodesByUID(child, list, file);
    }
}

CAnimationTargetTable::CAnimationTargetTable(CRootSceneNode* root, CAnimationSet* channels,
                                             scene::ISceneNodeAnimator* animator)
    : channels_(channels) {
    const int32_t n = channels != nullptr ? channels->getTrackCount() : 0;
    listA_.reserve(size_t(n));
    listAB_.reserve(size_t(n));
    listANotB_.reserve(size_t(n));
    // Null means unbound; channels start that way, and without a root they stay so.
    targets_.assign(size_t(n), nullptr);
    arguments_.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        totalValueSize_ += channels->getValueSize(i);
    }
    bindTargets(root, animator);
}

// The index must lie within the channel count. Null means the channel has no argument. bindTargets
// stores only the kinds 18, 129 and 123 to 128, so the default case serves the material
// parameters.
const void* CAnimationTargetTable::getArgument(int32_t channel) const {
    const SArgument* argument = arguments_[size_t(channel)].get();
    if (argument == nullptr) {
        return nullptr;
    }
    switch (argument->kind) {
        case 18:
            return &argument->morph;
        case 129:
            return &argument->constraint;
        default:
            return &argument->material;
    }
}

void CAnimationTargetTable::bindTargets(CRootSceneNode* root, scene::ISceneNodeAnimator* animator) {
    if (root == nullptr || !channels_) {
        return;
    }
    std::vector<SNodeByUID> nodes;
    collectNodesByUID(root, nodes, root->getDatabase().getFile());
    // Aliases go after the tree's nodes, so an alias that equals a node's UID loses to that node.
    for (const CRootSceneNode::SNodeAlias& alias : root->getNodeAliases()) {
        nodes.emplace_back(alias.id, alias.node.get());
    }
    const core::STypeId cameraType = core::registerTypeName("collada::CCameraSceneNode");
    const core::STypeId lightType = core::registerTypeName("collada::CLightSceneNode");
    const core::STypeId morphType = core::registerTypeName("CColladaMorphingMesh");

    for (int32_t i = 0; i < int32_t(targets_.size()); ++i) {
        const uint8_t* target = channels_->getTrackTargetAt(i);
        const int32_t type = bindingTypeOf(target);
        const char* name = CColladaDatabase::readName(target);
        if (name == nullptr) {
            continue;
        }
        if (bindsNode(type)) {
            if (std::strcmp(name, kMotionNodeName) == 0) {
                // Targets of many kinds share one untyped array, so the pointer is converted to
                // the interface first; the address of a base can differ from that of the whole
                // object.
                targets_[size_t(i)] = static_cast<scene::ISceneNode*>(root);
                continue;
            }
            for (const SNodeByUID& pair : nodes) {
                if (pair.first == name) {
                    targets_[size_t(i)] = pair.second;
                    break;
                }
            }
        } else if (type >= 14 && type <= 17) {
            scene::ISceneNode* node = root->findCamera(name);
            // The node is asked for its camera type before the cast; if it has none, the channel
            // stays unbound.
            auto* camera = node != nullptr
                               ? static_cast<CCameraSceneNode*>(node->getObjectOfType(cameraType))
                               : nullptr;
            targets_[size_t(i)] =
                camera != nullptr ? static_cast<scene::ICameraSceneNode*>(camera) : nullptr;
        } else if (type >= 19 && type <= 25) {
            scene::ISceneNode* node = root->findLight(name);
            auto* light = node != nullptr
                              ? static_cast<CLightSceneNode*>(node->getObjectOfType(lightType))
                              : nullptr;
            targets_[size_t(i)] = light != nullptr ? light->getLight() : nullptr;
        } else if (type == 35) {
            targets_[size_t(i)] = root->getMaterialByName(name, nullptr).get();
        } else if (type >= 123 && type <= 128) {
            video::CMaterial* material = root->getMaterialByName(name, nullptr).get();
            // The field holds a parameter name only where the file put one:
            // read it only when it lies in one of the libraries' images.
            const char* parameter = nullptr;
            for (int32_t j = 0; j < channels_->getLibraryCount() && parameter == nullptr; ++j) {
                parameter = channels_->getLibrary(j).getText(target + kTrackTargetSubIndex);
            }
            const uint16_t id = material != nullptr && parameter != nullptr
                                    ? material->getParameterId(parameter)
                                    : uint16_t(0xFFFF);
            // 0xFFFF means there is no usable parameter; a missing material or name is mapped to
            // it as well.
            if (id != 0xFFFF) {
                auto argument = std::make_unique<SArgument>();
                argument->kind = type;
                argument->parameterName = parameter;
                argument->material.material = material;
                // Points into the string that the argument itself owns. The argument lives on the
                // heap, so moving its unique_ptr into the table leaves this address valid.
                argument->material.parameterName = argument->parameterName.c_str();
                argument->material.parameterId = id;
                targets_[size_t(i)] = material;
                arguments_[size_t(i)] = std::move(argument);
            }
        } else if (type == 18) {
            scene::IMesh* found = root->findMorph(name);
            IColladaMesh* mesh = asColladaMesh(found);
            auto* morph = mesh != nullptr
                              ? static_cast<CColladaMorphingMesh*>(mesh->cast(morphType))
                              : nullptr;
            if (morph != nullptr && morph->getWeightList() != nullptr) {
                auto argument = std::make_unique<SArgument>();
                argument->kind = type;
                // The sub-index names an entry of the weighted list (0 the base).
                argument->morph.index = target[kTrackTargetSubIndex];
                argument->morphTarget.weights = morph->getWeightList();
                argument->morphTarget.stride = morph->getWeightStride();
                argument->morphTarget.count = morph->getWeightCount();
                argument->morphTarget.dirtyMask = morph->getDirtyMaskWord();
                // The target is the weight description inside the argument, not the mesh, so it
                // lasts as long as the table keeps that argument. The list, stride, count and
                // dirty mask pointer are taken once, at binding.
                targets_[size_t(i)] = &argument->morphTarget;
                arguments_[size_t(i)] = std::move(argument);
            }
        } else if (type == 37) {
            // The emitter follows the animator; the channel itself writes
            // nothing.
            if (IParticleEmitterSceneNode* emitter = findEmitterNode(root, name)) {
                if (animator != nullptr) {
                    emitter->setAnimator(animator);
                }
            }
        } else if (type >= 38 && type <= 100) {
            const SEmitterProperty property = emitterPropertyOf(type);
            // Property K is the system's parameter K; a guard that is set
            // (a track drives that value instead) keeps the channel unbound.
            IParticleEmitterSceneNode* emitter =
                property.property >= 0 ? findEmitterNode(root, name) : nullptr;
            const void* guard = emitter != nullptr && property.guard >= 0
                                    ? emitter->getParameterPointer(property.guard)
                                    : nullptr;
            int32_t guardValue = 0;
            if (guard != nullptr) {
                std::memcpy(&guardValue, guard, sizeof(guardValue));
            }
            // Type 55, for example, writes property 57 unless the integer at property 59 is not 0.
            // A type without a guard, or a guard without a pointer, leaves the value at 0 and
            // binds.
            if (emitter != nullptr && guardValue == 0) {
                targets_[size_t(i)] = emitter->getParameterPointer(property.property);
            }
        } else if (type == 129) {
            // A constraint weight binds to its node even before the node's
            // constraint has that many targets: the weight handler writes
            // through the constraint registry, which keeps a weight only
            // once its target exists, so nothing needs completing later.
            for (const SNodeByUID& pair : nodes) {
                // This comparison ignores case, unlike the exact one for node channels above.
                if (strcasecmp(pair.first.c_str(), name) == 0) {
                    auto argument = std::make_unique<SArgument>();
                    argument->kind = type;
                    argument->constraint.index = target[kTrackTargetSubIndex];
                    targets_[size_t(i)] = pair.second;
                    arguments_[size_t(i)] = std::move(argument);
                    break;
                }
            }
        }
    }
    // The aliases serve one binding: a table built later for the same root sees none unless they
    // are added again.
    root->getNodeAliases().clear();
}

// With a null mask the next rebuild enables every channel.
void CAnimationTargetTable::setEnabledMask(CTrackMask* mask) {
    primary_ = Ref<CTrackMask>(mask);
    dirty_ = true;
}

// Shares the delta mask of the overrides instead of copying it. Bits that setOverride changes
// later don't mark this table dirty, so they reach the lists only with a rebuild that a setter
// here has asked for.
void CAnimationTargetTable::setApplyOverrides(SAnimationApplyOverrides* overrides) {
    overrides_ = Ref<SAnimationApplyOverrides>(overrides);
    secondary_ = overrides != nullptr ? Ref<CTrackMask>(overrides->getDeltaMask()) : nullptr;
    dirty_ = true;
}

// Modes other than delta and absolute get all enabled channels. The reference stays valid, but a
// rebuild changes what it holds.
const std::vector<uint16_t>& CAnimationTargetTable::getList(int32_t mode) const {
    switch (mode) {
        case kBindingListDelta:
            return listAB_;
        case kBindingListAbsolute:
            return listANotB_;
        default:
            return listA_;
    }
}

// Replaces both masks at once, including a secondary one that came from setApplyOverrides; the
// overrides object itself stays.
void CAnimationTargetTable::setMasks(CTrackMask* primary, CTrackMask* secondary) {
    primary_ = Ref<CTrackMask>(primary);
    secondary_ = Ref<CTrackMask>(secondary);
    dirty_ = true;
}

// With four channels, primary bits 0, 1, 2 and secondary bits 1, 3, the enabled list is 0, 1, 2,
// the delta list is 1 and the absolute list is 0, 2. Channel 3 appears nowhere because the primary
// mask leaves it out. The delta and absolute lists together hold each enabled channel once.
void CAnimationTargetTable::rebuildChannelLists() {
    if (!dirty_) {
        return;
    }
    const int32_t n = int32_t(targets_.size());
    listA_.clear();
    listAB_.clear();
    listANotB_.clear();
    auto append = [n](std::vector<uint16_t>& list, const CTrackMask& mask) {
        for (int32_t i = 0; i < n; ++i) {
            if (mask.testBit(i)) {
                // Indices are stored in 16 bits, so they stay exact for up to 65536 channels.
                list.push_back(uint16_t(i));
            }
        }
    };
    // The set operations run on copies, so the masks handed in, which others may share, keep their
    // bits.
    Ref<CTrackMask> work(new CTrackMask(channels_.get()));
    work->allocateWords();
    if (primary_) {
        work->copyFrom(*primary_);
    } else {
        work->setAll();
    }
    append(listA_, *work);
    if (secondary_) {
        Ref<CTrackMask> a(new CTrackMask(channels_.get()));
        a->allocateWords();
        // Keeps the enabled set, since the intersection that follows overwrites work.
        a->assign(*work);
        work->intersect(*secondary_);
        append(listAB_, *work);
        work->assign(*secondary_);
        // Inverting also sets bits of channels that aren't enabled; the intersection with the
        // saved copy removes them again.
        work->invert();
        work->intersect(*a);
        append(listANotB_, *work);
    } else {
        // Without delta targets every enabled target is written absolutely.
        listANotB_ = listA_;
    }
    dirty_ = false;
}

// Null is accepted and does nothing, and a table that isn't dirty returns at once, so this can be
// called before each use.
void prepareBinding(CAnimationTargetTable* binding) {
    if (binding != nullptr) {
        binding->rebuildChannelLists();
    }
}

// Null or a node that isn't a root still gives a table, with its value size added up but no target
// bound.
Ref<CAnimationTargetTable> makeAnimationBinding(scene::ISceneNode* node, CAnimationSet* set,
                                                scene::ISceneNodeAnimator* animator) {
    CRootSceneNode* root = node != nullptr && node->getType() == kTypeColladaRoot
                               ? static_cast<CRootSceneNode*>(node)
                               : nullptr;
    return Ref<CAnimationTargetTable>(new CAnimationTargetTable(root, set, animator));
}

// ---- SAnimationApplyOverrides

SAnimationApplyOverrides::SAnimationApplyOverrides(ITrackSource* source)
    : deltaMask_(new CTrackMask(source)) {
    deltaMask_->allocateWords();
    // A missing source or a negative count gives empty arrays, so any later setOverride is
    // ignored.
    const int32_t n = source != nullptr ? source->getTrackCount() : 0;
    functions_.assign(size_t(std::max(n, 0)), nullptr);
    modes_.assign(size_t(std::max(n, 0)), 0);
}

// A mode other than 0 marks the target for the delta list and 0 takes it out, which keeps the mask
// in step with modes_. A target out of range is ignored.
void SAnimationApplyOverrides::setOverride(int32_t target, AnimationApplyFunction function,
                                           uint8_t mode) {
    if (target < 0 || size_t(target) >= functions_.size()) {
        return;
    }
    functions_[size_t(target)] = function;
    modes_[size_t(target)] = mode;
    if (mode != 0) {
        deltaMask_->setBit(target);
    } else {
        deltaMask_->clearBit(target);
    }
}

// Null means no override, either because none was set or because the target is out of range.
AnimationApplyFunction SAnimationApplyOverrides::getFunction(int32_t target) const {
    return target >= 0 && size_t(target) < functions_.size() ? functions_[size_t(target)] : nullptr;
}

uint8_t SAnimationApplyOverrides::getMode(int32_t target) const {
    return target >= 0 && size_t(target) < modes_.size() ? modes_[size_t(target)] : 0;
}

}  // namespace vertix::collada
