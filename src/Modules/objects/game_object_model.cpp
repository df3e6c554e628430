// Model set-up and the per-draw material callback of game objects.
#include "model_setup.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "animation_component.h"
#include "creation_context.h"
#include "game_collada_factory.h"
#include "game_object.h"
#include "game_random.h"
#include "material_params_manager.h"
#include "material_updater.h"
#include "object_components.h"
#include "param_group_set.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

using vertix::Ref;
using vertix::scene::ISceneNode;
using vertix::video::CMaterial;

namespace {

// Means that the name has not been looked up yet, as opposed to kTechniqueAbsent, where the lookup
// found nothing. The forced technique uses the difference to search once and keep the answer.
constexpr uint8_t kTechniqueUnresolved = 254;
constexpr uint8_t kTechniqueAbsent = 255;
constexpr uint16_t kParameterAbsent = 0xFFFF;
constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
// Speeds this small count as standing still, and targets this close to 0 or 1 count as fully
// hidden or fully shown.
constexpr float kFadeEpsilon = 1e-6f;
// Within this distance of the camera (from the player's up axis) the player
// fades so that it does not fill the screen.
constexpr int32_t kPlayerFadeDistance = 100;
// Measured along the up axis in either direction; a camera at this height or beyond causes no near
// fade, however close it is to the axis.
constexpr float kPlayerFadeAxisLimit = 300.0f;
// The starting distance, larger than kPlayerFadeDistance, so that objects which are not the player
// never count as near.
constexpr int32_t kFarAway = 0x7FFFFFFF;

// The game's model loads attach the file's animator.
constexpr uint32_t kModelLoadFlags = 64;
constexpr uint32_t kEngineCollideFlag = 0x2000;

// The model file's own animator (the load attaches it) plays the file's
// first clip beneath the object's animation component, whose animator plays
// the clips the object chooses and hands their events to the object. The
// events of the file's own clip are none of the object's: they are dropped
// here rather than reported as unhandled.
void DropModelClipEvent(const vertix::collada::SAnimationEvent*, void*, float) {}
constexpr uint32_t kVehicleCullingMode = 2;
constexpr float kVehicleShadowTilt = 45.0f;

constexpr uint32_t kMeshTypes[] = {
    vertix::scene::makeTypeCode('d', 'a', 'e', 'M'),
    vertix::scene::makeTypeCode('d', 'a', 'e', 'm'),
    vertix::scene::makeTypeCode('d', 'a', 'e', 'n'),
    vertix::scene::makeTypeCode('d', 'a', 'e', 's'),
};
// Only this type and kMeshType are hidden for the meshless types below, a narrower set than
// kMeshTypes.
constexpr uint32_t kSkinnedType = vertix::scene::makeTypeCode('d', 'a', 'e', 's');
constexpr uint32_t kMeshType = vertix::scene::makeTypeCode('d', 'a', 'e', 'm');
// Types whose skinned and plain meshes stay hidden: they show only their
// effects and helpers.
constexpr int32_t kMeshlessTypes[] = {65007, 65012, 65015, 140000};

bool isMeshType(uint32_t type) {
    for (uint32_t t : kMeshTypes) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // Text shorter than the prefix simply compares unequal. Case matters here, unlike in
    // findByName.
    return text.substr(0, prefix.size()) == prefix;
}

// Every node of the subtree below `node` (not the node itself), depth first.
template <class Visit>
void forEachDescendant(ISceneNode* node, Visit&& visit) {
    // Walks the live child list, so `visit` must not add or remove nodes; callers that need to do
    // so collect or find the nodes first.
    for (ISceneNode* child : node->getChildren()) {
        visit(child);
        forEachDescendant(child, visit);
    }
}

// The first node of the subtree (the root included) whose name equals `name`
// ignoring case.
ISceneNode* findByName(ISceneNode* root, const char* name) {
    if (strcasecmp(root->getName(), name) == 0) {
        return root;
    }
    for (ISceneNode* child : root->getChildren()) {
        if (ISceneNode* found = findByName(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Switches the material to renderer technique `index`, keeping the variant
// bits below the renderer's technique shift.
void switchTechnique(CMaterial& material, uint8_t index) {
    const vertix::video::CMaterialRenderer* renderer = material.getRenderer();
    const uint8_t shift = renderer != nullptr ? renderer->getTechniqueShift() : 0;
    // With a shift of 8 or more the index would fall outside the one-byte technique, so the
    // material is left as it is.
    if (shift >= 8) {
        return;
    }
    // With a shift of 2, a current technique of 5 and index 3, the variant is 5 & 3 = 1 and the
    // new technique is (3 << 2) | 1 = 13. Without a renderer the shift is 0, so no variant bits
    // are kept.
    const uint8_t variant = static_cast<uint8_t>(material.getTechnique() & ((1u << shift) - 1u));
    material.setTechnique(static_cast<uint8_t>((index << shift) | variant));
}

uint8_t techniqueIndex(const CMaterial& material, const char* name) {
    const vertix::video::CMaterialRenderer* renderer = material.getRenderer();
    // A material without a renderer and an empty name both count as absent, so callers need only
    // the one test.
    return renderer != nullptr && name[0] != '\0' ? renderer->getTechniqueIndex(name)
                                                  : kTechniqueAbsent;
}

uint16_t parameterId(const CMaterial& material, const char* name) {
    const vertix::video::CMaterialRenderer* renderer = material.getRenderer();
    return renderer != nullptr ? renderer->getParameterID(name, 0) : kParameterAbsent;
}

void setFloat(CMaterial& material, const char* name, float value) {
    const uint16_t id = parameterId(material, name);
    // A material whose renderer lacks the parameter is skipped silently, which lets callers offer
    // the same value to every material of a model.
    if (id != kParameterAbsent) {
        material.setParameterCvt(id, 0, value);
    }
}

void setVector(CMaterial& material, const char* name, const Vec3& value) {
    const uint16_t id = parameterId(material, name);
    if (id != kParameterAbsent) {
        material.setParameterCvt(id, 0, value);
    }
}

Vec3 colourOf(uint32_t rgba) {
    // Red is in the lowest byte and the top byte is ignored: 0x00FF8040 gives about (0.25, 0.50,
    // 1.0).
    return Vec3(static_cast<float>(rgba & 0xFF) * kByteToUnit,
                static_cast<float>((rgba >> 8) & 0xFF) * kByteToUnit,
                static_cast<float>((rgba >> 16) & 0xFF) * kByteToUnit);
}

// One step of a fade; answers true when it ended this step.
bool stepFade(float& current, float& speed, float target) {
    // From 1.0 with speed -0.25 and target 0, four calls give 0.75, 0.5, 0.25 and 0, and the
    // fourth answers true. A fade at rest jumps to its target and answers true on each call, so a
    // new target with no speed takes effect at once. A speed pointing away from the target also
    // ends at the target immediately.
    if (std::fabs(speed) > kFadeEpsilon) {
        current += speed;
    }
    if ((speed > 0.0f && current >= target) || (speed < 0.0f && current <= target) ||
        std::fabs(speed) <= kFadeEpsilon) {
        speed = 0.0f;
        current = target;
        return true;
    }
    return false;
}

// The material callback the object's models are built with.
void updateObjectMaterial(const SMaterialUpdate& update) {
    auto* object = static_cast<CGameObject*>(update.userData);
    object->UpdateMaterialParameters(update.material, update.defaultTechnique,
                                     update.material.getName());
}

const CParamBlock* shaderSettings() {
    // Null when no render settings are installed, so callers test the group before reading from
    // it.
    const CParamGroupSet* settings = CGameObject::Services().renderSettings;
    return settings != nullptr ? settings->FindGroup("Shader") : nullptr;
}

}  // namespace

int AttachObjectMaterialCallbacks(CGameObject& object, ISceneNode* model) {
    // The object's bare address travels as user data and updateObjectMaterial casts it back, so
    // the object must live as long as these materials can call back.
    return SetMaterialUpdaters(model, &updateObjectMaterial, &object);
}

void AttachObjectMaterialCallback(CGameObject& object, CMaterial& material) {
    SetMaterialUpdateFunction(material, &updateObjectMaterial, &object);
}

namespace {
bool gCharacterModelSwitch = false;
}  // namespace

bool CharacterModelSwitch() {
    return gCharacterModelSwitch;
}

void SetCharacterModelSwitch(bool on) {
    gCharacterModelSwitch = on;
}

std::string ChooseModelFile(const ModelRecord& record, int (*random)()) {
    if (record.random != 0 && !record.alternatives.empty()) {
        // The main file takes part in the draw. With three alternatives the remainder runs from 0
        // to 3: 0 picks fileName, and 1 to 3 pick alternatives[0] to alternatives[2]. `random`
        // must not return a negative number, as the remainder would then index before the list.
        const int choice = random() % static_cast<int>(record.alternatives.size() + 1);
        return choice == 0 ? record.fileName : record.alternatives[choice - 1];
    }
    return record.fileName;
}

void CGameObject::LoadModel(const ModelRecord& record) {
    // A skipped record leaves the current scene node untouched.
    if (record.skip != 0) {
        return;
    }
    // Has to come before the options are filled, because castShadow decides there whether the
    // switch is passed on.
    if (typeId == object_type::kNoShadowEnemy) {
        castShadow = 0;
    }
    const std::string file = ChooseModelFile(record, GameRand);
    ISceneNode* root = Services().sceneRoot;
    vertix::scene::CSceneManager* manager = root != nullptr ? root->getSceneManager() : nullptr;
    vertix::video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    // The model is built under the thread's creation context, with the
    // object's shadow switch on top.
    CParamBlock options;
    // The switch is set when shadows are on and left out otherwise; it is never written as 0.
    if (castShadow != 0) {
        options.SetInt(FixedString128("CastShadow"), 1);
    }
    SGameSceneBuild how;
    how.loadFlags = kModelLoadFlags;
    // Points at a local, so the context is valid only until this method returns.
    how.context = &options;
    how.logLabel = "[objects] model";
    Ref<ISceneNode> model = BuildGameScene(driver, file.c_str(), how);
    if (model != nullptr) {
        for (const Ref<vertix::scene::ISceneNodeAnimator>& animator : model->getAnimators()) {
            if (auto* clips = dynamic_cast<vertix::collada::CSceneNodeAnimator*>(animator.get())) {
                clips->setEventsCallback(&DropModelClipEvent, nullptr);
            }
        }
    }
    // This optional step comes before the updaters are attached, so they go on the model as the
    // LOD set-up leaves it.
    if (model != nullptr && Services().setupModelLods) {
        Services().setupModelLods(model.get(), file);
    }
    if (model != nullptr) {
        // The render pipeline's material groups, matched by the model's file,
        // go on the materials the finished model draws with: the updaters the
        // factory attaches while it builds do not all survive into the
        // meshes (the crate then draws without its group's tint). Then the
        // object sets its own parameters.
        if (CMaterialParamsManager* materials = CMaterialParamsManager::GetInstance()) {
            AttachModelMaterialUpdaters(*materials, model.get(), file.c_str());
        }
        AttachObjectMaterialCallbacks(*this, model.get());
    }
    // Assigned even when the build failed, which replaces an earlier node with null. SetupModel is
    // not run here, unlike in SetSceneNode; the dirty flags only mark position and scale as still
    // to be written.
    sceneNode = model;
    positionDirty = 1;
    scaleDirty = 1;
}

void CGameObject::SetSceneNode(const SceneNodeRef& node) {
    sceneNode = node;
    SetupModel();
}

void CGameObject::SetupModel() {
    // Cleared first, since it may point into the previous model, and the search below takes a node
    // only while this is null.
    collideNode = nullptr;
    ISceneNode* node = sceneNode.get();
    if (node == nullptr) {
        return;
    }
    positionDirty = 1;
    scaleDirty = 1;
    node->setID(id);
    node->setPosition(position);
    node->setScale(scale);

    forEachDescendant(node, [this](ISceneNode* child) {
        // The walk does not stop at a match; the null test makes the first match in depth-first
        // order win, and further collide_ meshes are left as they are.
        if (collideNode == nullptr && startsWith(child->getName(), "collide_") &&
            isMeshType(child->getType())) {
            collideNode = child;
        }
    });
    if (collideNode != nullptr) {
        collideNode->setVisible(false);
        // An object with a motion component also takes the engine's collide flag off the node;
        // without one the flag stays as loaded.
        if (motion != nullptr) {
            collideNode->setFlag(kEngineCollideFlag, false);
        }
    }
    if (startsWith(modelFileName, "vehicle_")) {
        // A tilt of 45 or more about x or y, in either direction, hides the vehicle's shadow node:
        // x = -50 hides it, while a turn about z alone never does.
        if (std::fabs(rotation.x) >= kVehicleShadowTilt ||
            std::fabs(rotation.y) >= kVehicleShadowTilt) {
            if (ISceneNode* shadow = findByName(node, "shadow")) {
                shadow->setVisible(false);
            }
        }
        node->setAutomaticCulling(0, kVehicleCullingMode);
    }
    if (ISceneNode* mc = findByName(node, "mc")) {
        mc->setAutomaticCulling(0, 0);
    }
    bool meshless = false;
    for (int32_t type : kMeshlessTypes) {
        meshless = meshless || typeId == type;
    }
    forEachDescendant(node, [meshless](ISceneNode* child) {
        // Hit-block meshes are hidden for every object type; the second test adds the skinned and
        // plain meshes of the meshless types.
        if (startsWith(child->getName(), "dummy_hit_block_") && isMeshType(child->getType())) {
            child->setVisible(false);
        }
        if (meshless && (child->getType() == kSkinnedType || child->getType() == kMeshType)) {
            child->setVisible(false);
        }
    });
    if (UsesVisualNode()) {
        if (ISceneNode* visual = findByName(node, "visual_node")) {
            // findByName can return the root itself, which may not be in a scene yet, so a node
            // without a parent is left alone.
            if (visual->getParent() != nullptr) {
                visual->remove();
            }
        }
    }
    // The node is brought in line with the object before effects start, because SpawnModelEffects
    // places each one at its child's sort position.
    SyncSceneNode(true);
    SpawnModelEffects(node, modelFileName);
}

void CGameObject::AttachNodeToScene() {
    ISceneNode* root = Services().sceneRoot;
    // A node that already has a parent is left there, so a repeated call changes nothing.
    if (sceneNode != nullptr && sceneNode->getParent() == nullptr && root != nullptr) {
        root->addChild(sceneNode.get());
    }
}

void CGameObject::DetachNodeIfAttached() {
    if (sceneNode != nullptr && sceneNode->getParent() != nullptr) {
        sceneNode->remove();
    }
}

void CGameObject::SpawnModelEffects(ISceneNode* node, const std::string& modelFile) {
    // Only files whose name starts with "vfx", in any case, and has at least ten characters carry
    // effect markers.
    if (node == nullptr || modelFile.size() < 10 || strncasecmp(modelFile.c_str(), "vfx", 3) != 0) {
        return;
    }
    // Markers are gathered first and spawned afterwards, so the effect manager is free to change
    // the node tree.
    std::vector<ISceneNode*> sparks;
    std::vector<ISceneNode*> models;
    forEachDescendant(node, [&](ISceneNode* child) {
        if (startsWith(child->getName(), "spark_")) {
            sparks.push_back(child);
        } else if (startsWith(child->getName(), "bdae_")) {
            models.push_back(child);
        }
    });
    // Either the model has animators of its own, or the animation component has a model loaded.
    // This decides whether effects are tied to their marker node.
    const bool animated = !node->getAnimators().empty() ||
                          (animation != nullptr && !animation->GetModelName().empty());
    IVisualEffectManager* manager = Services().effects;
    if (manager == nullptr) {
        return;
    }
    auto start = [&](EffectFamily family, ISceneNode* child, const std::string& effect,
                     std::map<EffectHandle, EffectEntry>& list) {
        // On an animated model the marker node is passed along, so the effect can be tied to it;
        // otherwise the effect gets no node, just the marker's position at this moment. The entry
        // records the marker's name, or "_NONE_" when there is none to follow.
        const EffectHandle handle =
            animated ? manager->Spawn(family, effect, child, child->getSortPosition(), true)
                     : manager->Spawn(family, effect, nullptr, child->getSortPosition(), true);
        list[handle] = EffectEntry{animated ? std::string(child->getName()) : "_NONE_", effect};
    };
    for (ISceneNode* spark : sparks) {
        const std::string_view name = spark->getName();
        // The prefix "spark_" has six characters, so a seventh guarantees a non-empty effect name:
        // "spark_fire" starts "fire".
        if (name.size() >= 7) {
            start(EffectFamily::kVisual, spark, std::string(name.substr(6)), effects);
        }
    }
    for (ISceneNode* model : models) {
        const std::string_view name = model->getName();
        // The same rule with the five characters of "bdae_": "bdae_smoke" starts the model effect
        // "smoke.bdae".
        if (name.size() >= 6) {
            start(EffectFamily::kModel, model, std::string(name.substr(5)) + ".bdae", modelEffects);
        }
    }
}

void CGameObject::SetupSunOcclusion() {
    const CParamBlock* shader = shaderSettings();
    int32_t on = 0;
    // The query is made at most once, and only when the setting exists and is not 0. Further calls
    // change nothing, and switching the setting off later does not undo it here.
    if (shader != nullptr && shader->GetInt(FixedString128("SunOcclusion"), on) && on != 0 &&
        sunOcclusionQuery == nullptr) {
        sunOcclusionQuery = std::make_unique<SunOcclusionQuery>();
        sunOcclusionOn = 1;
    }
}

bool CGameObject::IsShadowDisabled() const {
    const CParamBlock* shader = shaderSettings();
    int32_t shadowed = 0;
    // Shadows count as disabled unless the setting is present and not 0; missing settings, a
    // missing group and a missing value all answer true.
    return shader == nullptr || !shader->GetInt(FixedString128("Shadowed"), shadowed) ||
           shadowed == 0;
}

int32_t CGameObject::GetLightNodeData() const {
    if (sceneNode == nullptr) {
        return 0;
    }
    ISceneNode* light = nullptr;
    int32_t count = 0;
    auto visit = [&](ISceneNode* node) {
        if (node->getType() == vertix::scene::kTypeLight) {
            light = node;
            ++count;
        }
    };
    // The root is visited separately because forEachDescendant leaves it out.
    visit(sceneNode.get());
    forEachDescendant(sceneNode.get(), visit);
    // The id is given only when the light is unambiguous: a model with no light and a model with
    // two both answer 0.
    return count == 1 ? light->getID() : 0;
}

// Stores what the texture swap in UpdateMaterialParameters reads. An empty technique name or a
// texture that is null turns the swap off; an empty filter lets it apply to every material, while
// any other must equal the material's name exactly.
void CGameObject::SetTextureOverride(const std::string& technique, const std::string& textureFile,
                                     const std::string& materialFilter) {
    textureSwapTechniqueName = technique;
    textureSwapMaterialFilter = materialFilter;
    textureSwapTechnique = kTechniqueUnresolved;
    vertix::video::CTextureManager* textures = Services().textureManager;
    swapTexture =
        textures != nullptr ? textures->getTexture(textureFile.c_str(), nullptr) : nullptr;
}

// Reached through updateObjectMaterial for one material at a time. The steps are in order of
// precedence, and most of the special ones return, so a forced technique beats the silhouette,
// which beats the texture swap, which beats the fades. Moving a step changes which effect wins
// when several are on.
void CGameObject::UpdateMaterialParameters(CMaterial& material, int32_t defaultTechnique,
                                           const std::string& materialName) {
    // 1. Sun occlusion.
    if (sunOcclusionOn != 0) {
        // Set before the first return, so it applies under every technique chosen below.
        setFloat(material, "SunOcclusion", sunOcclusion);
    }
    // 2. A forced technique replaces everything else.
    if (!forcedTechniqueName.empty()) {
        // Looked up with the first material that comes by and then kept, so setting a new forced
        // name also requires this index to be marked unresolved again.
        if (forcedTechnique == kTechniqueUnresolved) {
            forcedTechnique = techniqueIndex(material, forcedTechniqueName.c_str());
        }
        if (forcedTechnique != kTechniqueAbsent) {
            switchTechnique(material, forcedTechnique);
        }
        return;
    }
    // Both parts are needed: a name whose texture did not load counts as no swap, and the material
    // goes on to the later steps.
    const bool swapping = !textureSwapTechniqueName.empty() && swapTexture != nullptr;
    const bool filteredOut =
        !textureSwapMaterialFilter.empty() && textureSwapMaterialFilter != materialName;
    // 3. The silhouette outline, with the swapped texture when one is set.
    if (silhouetteOn != 0) {
        // Looked up afresh on each call, since the materials of a model can have different
        // renderers. All three lookups must succeed before the technique is switched; otherwise
        // its colour and size could not be set.
        silhouetteTechnique = techniqueIndex(material, "Silhouette");
        silhouetteColourParam = parameterId(material, "SilhouetteColor");
        silhouetteSizeParam = parameterId(material, "SilhouetteSize");
        if (silhouetteTechnique != kTechniqueAbsent && silhouetteColourParam != kParameterAbsent &&
            silhouetteSizeParam != kParameterAbsent) {
            switchTechnique(material, silhouetteTechnique);
            material.setParameterCvt(silhouetteSizeParam, 0, silhouetteSize);
            material.setParameterCvt(silhouetteColourParam, 0, colourOf(silhouetteColour));
        }
        if (swapping && !filteredOut) {
            diffuseSamplerParam = parameterId(material, "DiffuseMapSampler");
            if (diffuseSamplerParam != kParameterAbsent &&
                silhouetteTechnique != kTechniqueAbsent) {
                material.setParameter(diffuseSamplerParam, 0, swapTexture);
            }
        }
        return;
    }
    // 4. The texture swap.
    if (swapping) {
        // A material left out by the filter keeps the technique and parameters it has; none of the
        // later steps run for it.
        if (filteredOut) {
            return;
        }
        textureSwapTechnique = techniqueIndex(material, textureSwapTechniqueName.c_str());
        diffuseSamplerParam = parameterId(material, "DiffuseMapSampler");
        if (textureSwapTechnique != kTechniqueAbsent && diffuseSamplerParam != kParameterAbsent) {
            switchTechnique(material, textureSwapTechnique);
            material.setParameter(diffuseSamplerParam, 0, swapTexture);
        }
        return;
    }
    // 5. How close the camera is to the player's up axis.
    int32_t d = kFarAway;
    if (IsPlayer() && Services().camera != nullptr) {
        const Vec3 v = position - Services().camera->GetPosition();
        // `up` must have unit length for this to be the height along the axis. With v = (30, 40,
        // 200) and up = (0, 0, 1), a is 200, the squared remainder is 42500 - 40000 = 2500, and d
        // is 50.
        const float a = v.dotProduct(up);
        if (std::fabs(a) < kPlayerFadeAxisLimit) {
            // Rounding can push this slightly below zero when the camera is on the axis; the clamp
            // in the next line keeps the square root from giving NaN.
            const float squared = v.getLengthSQ() - a * a;
            d = static_cast<int32_t>(std::sqrt(squared > 0.0f ? squared : 0.0f));
        }
    }
    const bool near = d < kPlayerFadeDistance;
    // Falls from 1 at the limit to 0 on the axis, so d = 50 gives 0.5. It is used only where
    // `near` holds; for kFarAway the value is huge and meaningless.
    const float nearScale = static_cast<float>(d) / static_cast<float>(kPlayerFadeDistance);
    // 6. The alpha fade.
    if (near || alphaForced != 0) {
        // The fade moves once per call of this method, so alphaSpeed is an amount per material
        // update, not per second. Effects follow only at the ends: a target of 0 hides them, 1
        // shows them, and anything between leaves them as they are.
        if (stepFade(alphaCurrent, alphaSpeed, alphaTarget)) {
            if (std::fabs(alphaTarget) <= kFadeEpsilon) {
                SetEffectsVisible(false);
            } else if (std::fabs(alphaTarget - 1.0f) <= kFadeEpsilon) {
                SetEffectsVisible(true);
            }
        }
        const uint8_t technique = techniqueIndex(material, "ObjectAlpha");
        // A material without this technique falls through to the velocity strength instead; one
        // that has the technique but not the parameter stops here, unchanged.
        if (technique != kTechniqueAbsent) {
            const uint16_t parameter = parameterId(material, "ObjectAlpha");
            if (parameter == kParameterAbsent) {
                return;
            }
            switchTechnique(material, technique);
            // Nearness scales the fade without altering its stored value: alphaCurrent 0.8 at d =
            // 50 draws with 0.4 and returns to 0.8 once the camera moves away.
            material.setParameterCvt(parameter, 0, near ? alphaCurrent * nearScale : alphaCurrent);
            return;
        }
    }
    // 7. The velocity strength.
    if (near || velocityStrengthForced != 0) {
        stepFade(velocityStrengthCurrent, velocityStrengthSpeed, velocityStrengthTarget);
        setFloat(material, "VelStrength",
                 near ? velocityStrengthCurrent * nearScale : velocityStrengthCurrent);
        // Returns even if the material lacks the parameter, so colours, tint and pulses wait until
        // this effect is over.
        return;
    }
    // 8. Colour channels: pending values go out once, whether or not the
    // material takes them.
    if (colourChannelFlags != 0) {
        static const char* const kChannels[3] = {"ColorRChannel", "ColorGChannel", "ColorBChannel"};
        for (int i = 0; i < 3; ++i) {
            // Bit i stands for channel i, so flags of 5 send ColorRChannel and ColorBChannel and
            // leave ColorGChannel alone.
            if ((colourChannelFlags & (1u << i)) != 0) {
                setVector(material, kChannels[i], colourChannels[i]);
            }
        }
        colourChannelFlags = 0;
    }
    // The object's own tint, every draw: materials share their parameters
    // between the objects that use one model, so each object sets its own.
    if (tintColourSet != 0) {
        const uint16_t id = parameterId(material, "ObjectColor");
        if (id != kParameterAbsent) {
            material.setParameterCvt(
                id, 0, vertix::video::SColorf(tintColour.x, tintColour.y, tintColour.z, 1.0f));
        }
    }
    // 9. Specular pulses of this material.
    if (!specularPulses.empty()) {
        // Pulses are kept by material name, so each one advances only when its own material is
        // updated.
        auto pulse = specularPulses.find(materialName);
        if (pulse != specularPulses.end()) {
            SpecularPulse& p = pulse->second;
            // The value swings between the two limits. With minimum 10, maximum 50, current 48 and
            // speed 4, this step gives 52, which is held at 50 with the speed turned to -4; the
            // next gives 46, and so on down to 10, where it turns again. Clamping before the next
            // step keeps it from turning twice at one end.
            p.current += p.speed;
            if (p.current >= p.maximum) {
                p.current = p.maximum;
                p.speed = -p.speed;
            }
            if (p.current <= p.minimum) {
                p.current = p.minimum;
                p.speed = -p.speed;
            }
            setFloat(material, "Shininess", p.current);
            setVector(material, "SpecularColor", colourOf(p.specularColour));
        }
    }
    // 10. Nothing special: the technique the material was built with.
    material.setTechnique(static_cast<uint8_t>(defaultTechnique));
}
