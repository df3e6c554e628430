/*
 * Builds the game's scene nodes, materials and textures from scene files by overriding the
 * engine's collada factory, with the top block of CParamBlockStack steering each build.
 * BuildGameScene merges a context, pushes it and calls createNode, which asks the listener for a
 * ready node, has the engine construct the file with this factory as its callback, marks shadow
 * casters and reports the result. The callbacks read the same stack for compile options and shadow
 * switches, so the context must be pushed before construction starts. Binder, texture provider and
 * listener are replaceable hooks with do-nothing defaults.
 */
#include "game_collada_factory.h"

#include <atomic>
#include <cstring>

#include "creation_context.h"
#include "kqf/thread.h"
#include "material_params_manager.h"
#include "shader_compile_options.h"
#include "texture_policy.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_effect_renderer.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/effect_list.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/text_utils.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_node.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_loading.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

using vertix::Ref;
namespace collada = vertix::collada;
namespace scene = vertix::scene;
namespace video = vertix::video;

namespace {

// Each key is built on first use and then kept, so lookups do not construct it again and no order
// of static initialisation matters.
const FixedString128& KeyCreateNodeAsync() {
    static const FixedString128 key("CreateNodeASync");
    return key;
}
const FixedString128& KeyCastShadow() {
    static const FixedString128 key("CastShadow");
    return key;
}
const FixedString128& KeyShadow() {
    static const FixedString128 key("Shadow");
    return key;
}
const FixedString128& KeyAllowLights() {
    static const FixedString128 key("FN_AllowLightSceneNode");
    return key;
}
const FixedString128& KeyCompileOptions() {
    static const FixedString128 key("ShaderCompileOptions");
    return key;
}

// The file whose effects every shadow-casting material may draw with.
constexpr const char* kShadowEffectsFile = "chd_colored.bdae";
// Compared with getType() when onNodeCreated looks for lights to remove.
constexpr uint32_t kTypeLightNode = scene::makeTypeCode('l', 'g', 'h', 't');
// The root's culling mode: the frustum against its box.
constexpr uint32_t kRootCullingMode = 2;

// The configuration is read once per process, whichever factory asks.
std::atomic<bool> gConfigLoaded{false};
// Not an owning pointer. The constructor of CGameColladaFactory sets it, so the newest factory
// wins, and the destructor clears it if it still points at that factory.
CGameColladaFactory* gInstance = nullptr;

// The value starts at 0, so a key the block does not hold reads as 0, which the callers take as
// "off".
int32_t ContextInt(const CParamBlock& context, const FixedString128& key) {
    int32_t value = 0;
    context.GetInt(key, value);
    return value;
}

// Two switches must agree: CastShadow, and Shadow, which LoadConfig derives from the Shader
// group's Shadowed value. CastShadow 1 with Shadow 0 gives false.
bool CastsShadow(const CParamBlock& context) {
    return ContextInt(context, KeyCastShadow()) != 0 && ContextInt(context, KeyShadow()) != 0;
}

// A null text gives an empty string. The letters are changed in place, so the length stays the
// same.
std::string LowerCased(const char* text) {
    std::string lower = text != nullptr ? text : "";
    vertix::core::toLower(lower.data());
    return lower;
}

// Hooks that find and do nothing, so the factory never checks for a null hook.
class CNoTextureProvider final : public ITextureProvider {
public:
    // Null means "not supplied here" and sends createTexture on to the driver's texture manager.
    Ref<video::ITexture> findTexture(const char*, const char*, const CParamBlock&) override {
        return nullptr;
    }
    void onTextureLoaded(const char*, const char*, const CParamBlock&, video::ITexture*) override {}
    void onTextureNotFound(const char*, const char*) override {}
};

class CNoNodeListener final : public INodeCreationListener {
public:
    // Null tells createNode to build the file.
    Ref<scene::ISceneNode> findNode(const char*, const CParamBlock&) override { return nullptr; }
    void onNodeCreated(const char*, const CParamBlock&, scene::ISceneNode*) override {}
    void onRootNodeCreated(scene::ISceneNode*) override {}
};

class CNoBinder final : public IMaterialParamBinder {
public:
    void AttachMaterialUpdater(video::CMaterial&, const char*, const CParamBlock*) override {}
    void AppendCompileOptions(std::string&, const char*, const char*) override {}
};

// One stateless object serves every factory that has no provider set, so nobody has to own or free
// it.
CNoTextureProvider& NoTextureProvider() {
    static CNoTextureProvider provider;
    return provider;
}
CNoNodeListener& NoNodeListener() {
    static CNoNodeListener listener;
    return listener;
}
CNoBinder& NoBinder() {
    static CNoBinder binder;
    return binder;
}

// Sets the flag on the node itself and on its whole subtree, so it has to run on a finished tree:
// a child added later is not marked.
void MarkShadowCasting(scene::ISceneNode* node) {
    node->setFlag(scene::ESNF_CASTS_SHADOW, true);
    for (scene::ISceneNode* child : node->getChildren()) {
        MarkShadowCasting(child);
    }
}

// Walks the tree depth first, the starting node included. The result holds references, so a caller
// may take nodes out of the tree while going through the list.
void CollectOfType(scene::ISceneNode* node, uint32_t type,
                   std::vector<Ref<scene::ISceneNode>>& out) {
    if (node->getType() == type) {
        out.emplace_back(node);
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        CollectOfType(child, type, out);
    }
}

// Hands the root's record to every node below it that has none of its own.
void ShareLayerRecord(scene::ISceneNode* node, SRenderLayerInfo* record) {
    for (scene::ISceneNode* child : node->getChildren()) {
        if (child->getRenderLayerInfo() == nullptr) {
            child->setRenderLayerInfo(record);
        }
        // The walk goes on below a child with a record of its own, still carrying the root's
        // record. With root A and child B owning a record, a bare child of B gets A's record and
        // not B's.
        ShareLayerRecord(child, record);
    }
}

}  // namespace

// ---- material texts and texture keys ----

SMaterialText SplitMaterialText(const std::string& text) {
    // Comma and space separate alike, and a run of them makes no empty item: "fx.bdae#glow,
    // additive" gives "fx.bdae#glow" and "additive". It follows that a file name cannot contain a
    // space, since "my file.bdae" would give file "my" and technique "file.bdae".
    SMaterialText out;
    std::vector<std::string> items;
    std::string item;
    for (char c : text) {
        if (c == ',' || c == ' ') {
            if (!item.empty()) {
                items.push_back(item);
                item.clear();
            }
        } else {
            item += c;
        }
    }
    // The last item has no separator after it, so the loop has not stored it yet.
    if (!item.empty()) {
        items.push_back(item);
    }
    // An empty text, or one of separators alone, leaves out as constructed. Without this return,
    // items[0] below would read past the end of an empty list.
    if (items.empty()) {
        return out;
    }
    const size_t hash = items[0].find('#');
    // With no '#', hash is npos and substr takes the whole item, so both cases share this line.
    out.file = items[0].substr(0, hash);
    if (hash != std::string::npos) {
        // Kept apart from the name because "fx.bdae#" has an effect that is empty. createMaterial
        // then looks for an effect by that empty name instead of taking the first one.
        out.hasEffect = true;
        // Only the first '#' splits: an effect name keeps any further ones.
        out.effect = items[0].substr(hash + 1);
    }
    // The second item is the technique. Items after it are dropped, so "a,d e f" has technique d.
    if (items.size() > 1) {
        out.hasTechnique = true;
        out.technique = items[1];
    }
    return out;
}

// Takes the name between the last slash of either kind and the last dot:
// "textures/wall.diffuse.tga" gives "wall.diffuse". Folder and extension are lost, so "a/rock.tga"
// and "b/rock.png" share the key "rock".
std::string TextureBaseNameKey(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        base.erase(dot);
    }
    return base;
}

// ---- root node ----

CGameRootSceneNode::CGameRootSceneNode(const collada::CColladaDatabase& database)
    : collada::CRootSceneNode(database) {
    setAutomaticCulling(0, kRootCullingMode);
}

// The layer record is handed down on the first animation step rather than at construction, when
// the root does not have its children yet. A record set on the root before that step reaches the
// nodes below.
void CGameRootSceneNode::advanceAnimation(float timeMs) {
    collada::CRootSceneNode::advanceAnimation(timeMs);
    if (!mFirstAnimateDone) {
        // Set even if the root has no record, so the hand-down is tried once. Nodes or records
        // added later must be given theirs by whoever adds them.
        mFirstAnimateDone = true;
        if (SRenderLayerInfo* record = getRenderLayerInfo()) {
            ShareLayerRecord(this, record);
        }
    }
}

// ---- base factory ----

CGameColladaFactoryBase::CGameColladaFactoryBase(vertix::io::CFileSystem* fileSystem)
    : mListener(&NoNodeListener()),
      mBinder(&NoBinder()),
      mTextureProvider(&NoTextureProvider()),
      mFileSystem(fileSystem) {
    CParamBlockStack::Push(CParamBlock());
}

CGameColladaFactoryBase::~CGameColladaFactoryBase() {
    PopOwnContext();
}

// Does nothing on a thread other than mContextThread, so that a factory destroyed there does not
// take off a block it did not push.
void CGameColladaFactoryBase::PopOwnContext() const {
    if (std::this_thread::get_id() == mContextThread) {
        CParamBlockStack::Pop();
    }
}

void CGameColladaFactoryBase::LoadConfig(vertix::io::IReadFile* file) {
    // The exchange tests and sets in one step, so of two threads calling together just one reads
    // the file. The other returns at once and leaves its factory's mConfig untouched.
    if (gConfigLoaded.exchange(true)) {
        return;
    }
    mConfig.LoadFromXml(file);
    if (const CParamBlock* texture = mConfig.FindGroup("Texture")) {
        bool baseNames = false;
        // mBaseNameKeys changes only if the file holds the value, otherwise it keeps its default.
        if (texture->GetBool(FixedString128("Basename_Hash"), baseNames)) {
            mBaseNameKeys = baseNames;
        }
    }
    // A missing group is created empty, so a file without a Shader group gives Shadowed 0.
    const CParamBlock& shader = GetConfigGroup("Shader");
    const std::string defines = BuildShaderDefinesText(shader);
    int32_t shadowed = 0;
    shader.GetInt(FixedString128("Shadowed"), shadowed);
    // These two values are derived, and they are written after the XML is read, so they replace
    // entries of the same names in the file's Context group. Shadowed 1 in Shader becomes Shadow 1
    // here, one half of what CastsShadow tests.
    CParamBlock& context = GetConfigGroup("Context");
    context.SetString(FixedString128("InternalShaderCompileOptions"), defines);
    context.SetInt(KeyShadow(), shadowed);
    // The push comes last so that the block on the stack carries both derived values.
    CParamBlockStack::Push(context);
}

void CGameColladaFactoryBase::ResetConfigLoadedForTests() {
    // Clears just the flag, so the next LoadConfig call reads a file again. Blocks already pushed
    // stay on the stack.
    gConfigLoaded = false;
}

CParamBlock& CGameColladaFactoryBase::GetConfigGroup(const std::string& name) {
    return mConfig.GetOrCreateGroup(name);
}

// Null puts the do-nothing binder back, so mBinder can be called without a test. The factory does
// not take ownership, so the binder must outlive its use here.
void CGameColladaFactoryBase::setMaterialParamBinder(IMaterialParamBinder* binder) {
    mBinder = binder != nullptr ? binder : &NoBinder();
}

void CGameColladaFactoryBase::setTextureProvider(ITextureProvider* provider) {
    mTextureProvider = provider != nullptr ? provider : &NoTextureProvider();
}

// CGameColladaFactory is its own listener, so setting another one replaces its light removal and
// culling changes. Passing null then selects the do-nothing listener and does not bring the
// factory's own handling back.
void CGameColladaFactoryBase::setNodeCreationListener(INodeCreationListener* listener) {
    mListener = listener != nullptr ? listener : &NoNodeListener();
}

Ref<scene::ISceneNode> CGameColladaFactoryBase::createNode(video::IVideoDriver* driver,
                                                           const char* fileName,
                                                           uint32_t loadFlags) {
    // Listener and loader both get the lower-cased name, so spellings that differ in case count as
    // one file.
    const std::string name = LowerCased(fileName);
    bool async = false;
    CParamBlockStack::Top().GetBool(KeyCreateNodeAsync(), async);
    // With this switch on, the call ends before the listener is asked or anything is built, so
    // callers have to cope with null.
    if (async) {
        return nullptr;
    }
    // The job keeps its own copy of the context: whatever the listener or the
    // build pushes meanwhile, the job reads what the caller had.
    CParamBlock context;
    context.Merge(CParamBlockStack::Top());
    // A node from the listener is returned as it is: no shadow marking and no onNodeCreated call.
    if (Ref<scene::ISceneNode> found = mListener->findNode(name.c_str(), context)) {
        return found;
    }
    // The engine's callbacks during construction read Top(), so the copy must be on the stack
    // first. The scope takes it off again on each way out.
    CParamBlockScope scope(context);
    Ref<scene::ISceneNode> node(
        collada::constructSceneFromFileWithFlags(driver, name.c_str(), loadFlags, this).get());
    if (node == nullptr) {
        return nullptr;
    }
    // Done before the listener is told, so that onNodeCreated sees the shadow flags already set.
    if (CastsShadow(context)) {
        MarkShadowCasting(node.get());
    }
    mListener->onNodeCreated(name.c_str(), context, node.get());
    return node;
}

// The name is passed on as written, whereas createNode lower-cases its own.
Ref<scene::ISceneNodeAnimator> CGameColladaFactoryBase::createAnimator(const char* fileName) {
    return collada::constructAnimatorFromFile(fileName, this);
}

// Builds a material from a text such as "fx.bdae#glow, additive". The result is null if there is
// no file name or driver, the file does not load or the renderer cannot be made. An unknown
// technique is no failure.
Ref<video::CMaterial> CGameColladaFactoryBase::createMaterial(video::IVideoDriver* driver,
                                                              const std::string& materialText,
                                                              const char* bindingName) {
    const SMaterialText parts = SplitMaterialText(materialText);
    // "#glow" has an effect but no file, so it ends here, as does an empty text.
    if (parts.file.empty() || driver == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "material \"%s\": no scene file named",
                     materialText.c_str());
        return nullptr;
    }
    collada::CColladaDatabase db(parts.file.c_str(), this);
    if (!db.isLoaded()) {
        vertix::logf(vertix::ELL_WARNING, "material \"%s\": cannot open %s", materialText.c_str(),
                     parts.file.c_str());
        return nullptr;
    }
    // "fx.bdae#glow" picks the effect by name, while plain "fx.bdae" takes the effect at index 0.
    Ref<video::CMaterialRenderer> renderer =
        parts.hasEffect
            ? collada::constructMaterialRenderer(db, driver, parts.effect.c_str(), nullptr)
            : collada::constructMaterialRendererByIndex(db, driver, 0, nullptr);
    if (renderer == nullptr) {
        return nullptr;
    }
    Ref<video::CMaterial> material(new video::CMaterial(renderer, 0));
    if (parts.hasTechnique) {
        const uint8_t technique = renderer->getTechniqueIndex(parts.technique.c_str());
        // 255 is the index for "no such technique". The material then keeps the technique it was
        // created with.
        if (technique != 255) {
            material->setTechnique(technique);
        }
    }
    // Without a binding name the binder gets the full material text, not just the file part.
    mBinder->AttachMaterialUpdater(*material,
                                   bindingName != nullptr ? bindingName : materialText.c_str(),
                                   &CParamBlockStack::Top());
    return material;
}

// Finds the path and key of an image, asks the provider, and then tries the driver's texture
// manager. Null means that the record has no name or that neither source had the texture.
Ref<video::ITexture> CGameColladaFactoryBase::createTexture(collada::CColladaDatabase& db,
                                                            video::IVideoDriver* driver,
                                                            const uint8_t* imageRecord) {
    // The image record's file name sits at offset 16.
    const char* written = imageRecord != nullptr ? db.getText(imageRecord + 16) : nullptr;
    if (written == nullptr) {
        return nullptr;
    }
    // The original spelling stays in written, which the not-found report uses.
    std::string path = LowerCased(written);
    // A texture lies beside its scene file or wherever the file system finds
    // its name.
    const std::string sceneFile = db.getName();
    const size_t slash = sceneFile.find_last_of("/\\");
    // For scene "models/tree.bdae" and image "Bark.tga" this tries "models/bark.tga" and falls
    // back to "bark.tga". A scene name without a folder, or a factory without a file system, goes
    // straight to the plain name.
    if (slash != std::string::npos && mFileSystem != nullptr) {
        const std::string beside = LowerCased((sceneFile.substr(0, slash) + "/" + path).c_str());
        // Opened just to see whether it exists. The handle is dropped at once and the texture
        // manager gets the path.
        if (mFileSystem->createAndOpenFile(beside.c_str()) != nullptr) {
            path = beside;
        }
    }
    // Computed after the path is settled, because with full-path keys the folder is part of the
    // key. With base names "models/bark.tga" becomes "bark".
    const std::string key = mBaseNameKeys ? TextureBaseNameKey(path) : path;
    const CParamBlock& context = CParamBlockStack::Top();
    Ref<video::ITexture> texture =
        mTextureProvider->findTexture(path.c_str(), key.c_str(), context);
    // A texture from the provider skips both reports below, since they tell the provider about
    // loads made here.
    if (texture != nullptr) {
        return texture;
    }
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures != nullptr) {
        texture = textures->getTexture(path.c_str(), key.c_str());
    }
    // Also called when loading failed, so a provider must accept a null texture. onTextureNotFound
    // then follows as a second report.
    mTextureProvider->onTextureLoaded(path.c_str(), key.c_str(), context, texture.get());
    if (texture == nullptr) {
        mTextureProvider->onTextureNotFound(written, key.c_str());
    }
    return texture;
}

void CGameColladaFactoryBase::collectEffects(collada::CColladaDatabase&, const uint8_t*,
                                             collada::SEffectList& effects) {
    // Reads the block of the build in progress, so the extra effects go just into builds whose
    // context has both shadow switches on.
    if (CastsShadow(CParamBlockStack::Top())) {
        collada::appendEffects(effects, kShadowEffectsFile);
    }
}

std::string CGameColladaFactoryBase::getMaterialRendererName(collada::CColladaDatabase&,
                                                             const char* effectName, const char*) {
    // The compile options go into the name along with the effect, so that builds of one effect
    // with different options can be told apart by renderer name.
    return MaterialRendererNameWithOptions(effectName,
                                           CParamBlockStack::Top().GetString(KeyCompileOptions()));
}

void CGameColladaFactoryBase::adjustTextureSampler(collada::CColladaDatabase&,
                                                   video::ITexture* texture,
                                                   collada::SSamplerSettings&) {
    if (texture == nullptr || !texture->hasState()) {
        return;
    }
    std::shared_ptr<video::STextureResidency> residency = texture->getState().residency;
    if (residency == nullptr) {
        return;
    }
    Ref<video::ITextureResidencyPolicy> policy;
    {
        // The lock covers no more than copying the policy reference. The copy keeps the policy
        // alive, and getAnisotropy below runs with the lock released.
        std::lock_guard<std::mutex> guard(residency->lock);
        policy = residency->policy;
    }
    // The cast gives null both for a missing policy and for one of another type, and the texture
    // then keeps its anisotropy.
    if (auto* game = dynamic_cast<CTexturePolicyInstance*>(policy.get())) {
        texture->setAnisotropy(game->getAnisotropy(texture));
    }
}

// Shared by the two overrides below. Materials built from a scene file are announced under that
// file's lower-cased name, and a null from the engine is passed over.
void CGameColladaFactoryBase::attachUpdater(collada::CColladaDatabase& db,
                                            video::CMaterial* material) {
    if (material == nullptr) {
        return;
    }
    const std::string source = LowerCased(db.getName());
    mBinder->AttachMaterialUpdater(*material, source.c_str(), &CParamBlockStack::Top());
}

Ref<video::CMaterial> CGameColladaFactoryBase::createMaterial(collada::CColladaDatabase& db,
                                                              video::IVideoDriver* driver,
                                                              const uint8_t* materialRecord,
                                                              collada::CRootSceneNode* root) {
    // The engine has to make the material first, since the binder attaches to a finished one.
    Ref<video::CMaterial> material =
        collada::CColladaFactory::createMaterial(db, driver, materialRecord, root);
    attachUpdater(db, material.get());
    return material;
}

Ref<video::CMaterial> CGameColladaFactoryBase::createMaterialFromRenderer(
    collada::CColladaDatabase& db, video::IVideoDriver* driver, video::CMaterialRenderer* renderer,
    const uint8_t* materialRecord, collada::CRootSceneNode* root) {
    Ref<video::CMaterial> material = collada::CColladaFactory::createMaterialFromRenderer(
        db, driver, renderer, materialRecord, root);
    attachUpdater(db, material.get());
    return material;
}

collada::SBufferCreationParams CGameColladaFactoryBase::getVertexBufferParams(
    collada::CColladaDatabase&, const collada::SGeometryRecord*) {
    // The last value depends on the thread that asks: 6 on the main thread, 4 on others. Index
    // buffers follow the same rule.
    return {video::EBU_STATIC_DRAW, 1, kqf::Thread::IsMainThread() ? 6u : 4u};
}

collada::SBufferCreationParams CGameColladaFactoryBase::getIndexBufferParams(
    collada::CColladaDatabase&, const collada::SGeometryRecord*) {
    return {video::EBU_STATIC_DRAW, 1, kqf::Thread::IsMainThread() ? 6u : 4u};
}

collada::SBufferCreationParams CGameColladaFactoryBase::getVertexBufferParams(
    collada::CColladaDatabase& db, const collada::SControllerRecord* controller) {
    uint32_t kind = 0;
    if (controller != nullptr) {
        // Copies the kind out of the record's first four bytes, which works whatever the record's
        // alignment. A null controller skips this and ends in the engine's version below.
        std::memcpy(&kind, controller, sizeof kind);
    }
    // Skins and morphs compute their vertices into buffers of their own.
    if (controller != nullptr && (kind == 0 || kind == 1)) {
        return {9, 1, 0};
    }
    return collada::CColladaFactory::getVertexBufferParams(db, controller);
}

bool CGameColladaFactoryBase::isSharingProcessBuffer(collada::CColladaDatabase&,
                                                     const collada::SControllerRecord*) {
    // The plain factory says no, and CGameColladaFactory overrides this with yes.
    return false;
}

Ref<collada::CRootSceneNode> CGameColladaFactoryBase::createRootSceneNode(
    collada::CColladaDatabase& db) {
    Ref<collada::CRootSceneNode> root(new CGameRootSceneNode(db));
    // Every root gets a fresh record of its own here, and CGameRootSceneNode hands it to the nodes
    // below on its first animation step.
    root->setRenderLayerInfo(new SRenderLayerInfo());
    mListener->onRootNodeCreated(root.get());
    return root;
}

Ref<scene::ISceneNode> CGameColladaFactoryBase::createCameraSceneNode(collada::CColladaDatabase& db,
                                                                      const uint8_t* cameraRecord) {
    // A creator that is set replaces the engine's camera entirely, and its result is returned even
    // when null.
    if (mCameraCreator != nullptr) {
        return mCameraCreator(db, cameraRecord);
    }
    return collada::CColladaFactory::createCameraSceneNode(db, cameraRecord);
}

void CGameColladaFactoryBase::onPassCreated(collada::CColladaDatabase& db,
                                            const uint8_t* effectRecord, const uint8_t*,
                                            const uint8_t*, void* passDescription) {
    if (passDescription == nullptr) {
        return;
    }
    // The engine passes the description untyped, so this cast relies on the caller handing over an
    // SPassShaderDescription.
    auto& description = *static_cast<video::SPassShaderDescription*>(passDescription);
    const char* effectName =
        effectRecord != nullptr ? db.getText(effectRecord + collada::kEffectRecordName) : nullptr;
    const std::string text =
        AssembleShaderDefines(CParamBlockStack::Top(), mBinder, db.getName(), effectName);
    // Both code entries get the same defines, so the two shaders of a pass agree on every switch.
    AddDefinesToMap(text, description.codes[0].defines);
    AddDefinesToMap(text, description.codes[1].defines);
}

// ---- the game's factory ----

CGameColladaFactory::CGameColladaFactory(vertix::io::CFileSystem* fileSystem)
    : CGameColladaFactoryBase(fileSystem) {
    // Replaces the do-nothing listener that the base constructor chose, so createNode reports to
    // this class.
    mListener = this;
    CParamBlock context;
    context.Merge(CParamBlockStack::Top());
    // Lights are off by default: onNodeCreated removes them unless the build's context sets this
    // key to another value.
    context.SetInt(KeyAllowLights(), 0);
    CParamBlockStack::Push(context);
    gInstance = this;
}

CGameColladaFactory::~CGameColladaFactory() {
    // This class pushed a second block after the base's, so it pops once here and the base
    // destructor pops once more.
    PopOwnContext();
    // A newer factory may have taken the place, and its pointer must survive this one's
    // destruction.
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

CGameColladaFactory* CGameColladaFactory::GetInstance() {
    return gInstance;
}

bool CGameColladaFactory::isSharingProcessBuffer(collada::CColladaDatabase&,
                                                 const collada::SControllerRecord*) {
    return true;
}

Ref<scene::ISceneNode> CGameColladaFactory::findNode(const char*, const CParamBlock&) {
    // No node is reused, so each createNode call that gets this far builds the file anew.
    return nullptr;
}

void CGameColladaFactory::onNodeCreated(const char*, const CParamBlock& context,
                                        scene::ISceneNode* node) {
    if (node == nullptr) {
        return;
    }
    // A context without the key reads as 0 and loses its lights too.
    if (ContextInt(context, KeyAllowLights()) == 0) {
        std::vector<Ref<scene::ISceneNode>> lights;
        // Collected first and removed afterwards, because removing a child while walking its
        // parent's child list would disturb the walk.
        CollectOfType(node, kTypeLightNode, lights);
        for (const Ref<scene::ISceneNode>& light : lights) {
            // A light that is the top node has no parent to be removed from, so it stays.
            if (light->getParent() != nullptr) {
                light->getParent()->removeChild(light.get(), true);
            }
        }
    }
    // Runs after the lights are gone, so skinned meshes that hung below a removed light are not
    // visited.
    std::vector<Ref<scene::ISceneNode>> skinned;
    CollectOfType(node, collada::kTypeColladaSkinnedMesh, skinned);
    for (const Ref<scene::ISceneNode>& mesh : skinned) {
        if (mesh->getParent() != nullptr) {
            // The mode goes on the parent, not on the mesh. If the mesh hangs directly below the
            // root, this replaces the root's mode 2 with 0.
            mesh->getParent()->setAutomaticCulling(0, 0);
        }
    }
}

void CGameColladaFactory::onRootNodeCreated(scene::ISceneNode*) {}

namespace {

// One debug line per factory build: which root it got and which compile
// options reached it, so a run with the engine's debug messages shows that
// the game's factory built the file.
void logGameSceneBuild(const char* label, const char* fileName, scene::ISceneNode* node) {
    if (node == nullptr) {
        return;
    }
    const bool gameRoot = dynamic_cast<CGameRootSceneNode*>(node) != nullptr;
    std::string options;
    // Read from the stack, so the caller must still have the build's context pushed.
    // BuildGameScene logs before its scope ends for that reason.
    CParamBlockStack::Top().GetString(KeyCompileOptions(), options);
    std::string escaped;
    for (char c : options) {
        // Line breaks are shown as a backslash and an n, which keeps options of several lines on
        // one log line.
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    vertix::logf(vertix::ELL_DEBUG,
                 "%s %s from the game's scene-node factory: %s, %s, compile options \"%s\"", label,
                 fileName, gameRoot ? "game root node" : "engine root node",
                 node->getRenderLayerInfo() != nullptr ? "layer record" : "no layer record",
                 escaped.c_str());
}

}  // namespace

// Entry point for building a scene with the game's rules. The result is null for a null name, a
// failed build or a context that asks for asynchronous creation.
Ref<scene::ISceneNode> BuildGameScene(video::IVideoDriver* driver, const char* fileName,
                                      const SGameSceneBuild& how) {
    if (fileName == nullptr) {
        return nullptr;
    }
    CGameColladaFactory* factory = CGameColladaFactory::GetInstance();
    // With no game factory alive the file is built through how.fallback. how.context is not
    // applied on this path, and no line is logged.
    if (factory == nullptr) {
        return Ref<scene::ISceneNode>(
            collada::constructSceneFromFileWithFlags(driver, fileName, how.loadFlags, how.fallback)
                .get());
    }
    // A copy, so whatever the caller or the build pushes later does not
    // reach into this build's context.
    CParamBlock context;
    context.Merge(CParamBlockStack::Top());
    if (how.context != nullptr) {
        // Merged second and into the copy, so the block on the stack and the caller's own block
        // both stay unchanged.
        context.Merge(*how.context);
    }
    // createNode takes its parameters from Top(), so this push is what carries the merged context
    // to it.
    CParamBlockScope scope(context);
    Ref<scene::ISceneNode> node = factory->createNode(driver, fileName, how.loadFlags);
    logGameSceneBuild(how.logLabel, fileName, node.get());
    return node;
}
