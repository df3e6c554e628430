// The game's scene-node factory: the one factory through which the game
// builds everything a binary scene file describes. Against the engine's it
// reads the calling thread's creation context (creation_context.h) for every
// decision, looks textures up through a provider hook by lower-cased path
// (or base name), attaches the material-parameter binder's updater to every
// material, names material renderers after the compile options they were
// built with and gives every pass the game's defines, adds the shadow effects
// of "chd_colored.bdae" to shadow-casting builds, keeps static meshes in
// static buffers, roots every scene in a node carrying a render-layer record
// and drops the light nodes of loaded files unless the context allows them.
//
// Built once by the game with the engine's file system, reachable through
// CGameColladaFactory::GetInstance while it lives; the hooks it is given are
// not owned.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/ref_counted.h"

class IMaterialParamBinder;

namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io

// The scene face of the factory: node trees and animators from file names.
class ISceneNodeFactory {
public:
    virtual ~ISceneNodeFactory() = default;
    // The game's callers pass load flags 64 (the file's animator attached).
    virtual vertix::Ref<vertix::scene::ISceneNode> createNode(vertix::video::IVideoDriver* driver,
                                                              const char* fileName,
                                                              uint32_t loadFlags) = 0;
    virtual vertix::Ref<vertix::scene::ISceneNodeAnimator> createAnimator(const char* fileName) = 0;
};

// Who may answer a node build before the file is read, and hears of every
// node tree built.
class INodeCreationListener {
public:
    virtual ~INodeCreationListener() = default;
    virtual vertix::Ref<vertix::scene::ISceneNode> findNode(const char* fileName,
                                                            const CParamBlock& context) = 0;
    virtual void onNodeCreated(const char* fileName, const CParamBlock& context,
                               vertix::scene::ISceneNode* node) = 0;
    virtual void onRootNodeCreated(vertix::scene::ISceneNode* node) = 0;
};

// Where textures come from before the texture manager is asked.
class ITextureProvider {
public:
    virtual ~ITextureProvider() = default;
    virtual vertix::Ref<vertix::video::ITexture> findTexture(const char* path, const char* key,
                                                             const CParamBlock& context) = 0;
    // Called after every texture-manager look-up, also when it found nothing.
    virtual void onTextureLoaded(const char* path, const char* key, const CParamBlock& context,
                                 vertix::video::ITexture* texture) = 0;
    virtual void onTextureNotFound(const char* imageFileName, const char* key) = 0;
};

// The root of every scene the factory builds: starts with automatic culling
// mode 2 and, on its first animation, hands its render-layer record to the
// nodes below it that have none (nodes added later keep what they have).
class CGameRootSceneNode : public vertix::collada::CRootSceneNode {
public:
    explicit CGameRootSceneNode(const vertix::collada::CColladaDatabase& database);
    void advanceAnimation(float timeMs) override;
    bool hasAnimated() const { return mFirstAnimateDone; }

private:
    bool mFirstAnimateDone = false;
};

// The pieces of a material text "file[#effect][, technique]": items split at
// ',' and ' ' (runs merged), the first split at its first '#'.
struct SMaterialText {
    std::string file;
    std::string effect;
    bool hasEffect = false;
    std::string technique;
    bool hasTechnique = false;
};
SMaterialText SplitMaterialText(const std::string& text);

// Base names key textures when the configuration asks for it: the path
// without folders and without its extension.
std::string TextureBaseNameKey(const std::string& path);

class CGameColladaFactoryBase : public vertix::collada::CColladaFactory,
                                public IMaterialFactory,
                                public ISceneNodeFactory {
public:
    // Makes the cameras of loaded files; null keeps the engine's cameras.
    // The camera library installs the game's camera node here.
    using CameraNodeCreator = vertix::Ref<vertix::scene::ISceneNode> (*)(
        vertix::collada::CColladaDatabase& db, const uint8_t* cameraRecord);

    explicit CGameColladaFactoryBase(vertix::io::CFileSystem* fileSystem);
    ~CGameColladaFactoryBase() override;

    // Reads the configuration file (once per process: later calls, even with
    // another file, change nothing) and pushes its "Context" group, with the
    // "Shader" group's defines and "Shadow" added, on this thread's stack.
    void LoadConfig(vertix::io::IReadFile* file);
    // The configuration group of that name, created empty when absent.
    CParamBlock& GetConfigGroup(const std::string& name);
    bool UsesBaseNameTextureKeys() const { return mBaseNameKeys; }
    // Lets the next LoadConfig read its file again (tests and fuzzing run many
    // configurations in one process).
    static void ResetConfigLoadedForTests();

    void setMaterialParamBinder(IMaterialParamBinder* binder);
    void setTextureProvider(ITextureProvider* provider);
    void setNodeCreationListener(INodeCreationListener* listener);
    void setCameraNodeCreator(CameraNodeCreator creator) { mCameraCreator = creator; }
    IMaterialParamBinder* getMaterialParamBinder() const { return mBinder; }
    ITextureProvider* getTextureProvider() const { return mTextureProvider; }
    vertix::io::CFileSystem* getFileSystem() const { return mFileSystem; }

    // ISceneNodeFactory
    vertix::Ref<vertix::scene::ISceneNode> createNode(vertix::video::IVideoDriver* driver,
                                                      const char* fileName,
                                                      uint32_t loadFlags) override;
    vertix::Ref<vertix::scene::ISceneNodeAnimator> createAnimator(const char* fileName) override;
    // IMaterialFactory
    vertix::Ref<vertix::video::CMaterial> createMaterial(vertix::video::IVideoDriver* driver,
                                                         const std::string& materialText,
                                                         const char* bindingName) override;

    // The engine's operations the game replaces.
    using vertix::collada::CColladaFactory::createAnimator;
    using vertix::collada::CColladaFactory::createMaterial;
    using vertix::collada::CColladaFactory::getIndexBufferParams;
    using vertix::collada::CColladaFactory::getVertexBufferParams;
    using vertix::collada::CColladaFactory::isSharingProcessBuffer;
    vertix::Ref<vertix::video::ITexture> createTexture(vertix::collada::CColladaDatabase& db,
                                                       vertix::video::IVideoDriver* driver,
                                                       const uint8_t* imageRecord) override;
    void collectEffects(vertix::collada::CColladaDatabase& db, const uint8_t* effectRecord,
                        vertix::collada::SEffectList& effects) override;
    std::string getMaterialRendererName(vertix::collada::CColladaDatabase& db,
                                        const char* effectName, const char* fileName) override;
    void adjustTextureSampler(vertix::collada::CColladaDatabase& db,
                              vertix::video::ITexture* texture,
                              vertix::collada::SSamplerSettings& settings) override;
    vertix::Ref<vertix::video::CMaterial> createMaterial(
        vertix::collada::CColladaDatabase& db, vertix::video::IVideoDriver* driver,
        const uint8_t* materialRecord, vertix::collada::CRootSceneNode* root) override;
    vertix::Ref<vertix::video::CMaterial> createMaterialFromRenderer(
        vertix::collada::CColladaDatabase& db, vertix::video::IVideoDriver* driver,
        vertix::video::CMaterialRenderer* renderer, const uint8_t* materialRecord,
        vertix::collada::CRootSceneNode* root) override;
    vertix::collada::SBufferCreationParams getVertexBufferParams(
        vertix::collada::CColladaDatabase& db,
        const vertix::collada::SGeometryRecord* geometry) override;
    vertix::collada::SBufferCreationParams getIndexBufferParams(
        vertix::collada::CColladaDatabase& db,
        const vertix::collada::SGeometryRecord* geometry) override;
    vertix::collada::SBufferCreationParams getVertexBufferParams(
        vertix::collada::CColladaDatabase& db,
        const vertix::collada::SControllerRecord* controller) override;
    bool isSharingProcessBuffer(vertix::collada::CColladaDatabase& db,
                                const vertix::collada::SControllerRecord* controller) override;
    vertix::Ref<vertix::collada::CRootSceneNode> createRootSceneNode(
        vertix::collada::CColladaDatabase& db) override;
    vertix::Ref<vertix::scene::ISceneNode> createCameraSceneNode(
        vertix::collada::CColladaDatabase& db, const uint8_t* cameraRecord) override;
    void onPassCreated(vertix::collada::CColladaDatabase& db, const uint8_t* effectRecord,
                       const uint8_t* techniqueRecord, const uint8_t* passRecord,
                       void* passDescription) override;

protected:
    // Pops the creation context this factory pushed, on the thread it was
    // made on: the stack is per thread, and with an update thread the game
    // makes the factory there and deletes it on the main thread, whose
    // stack never held it.
    void PopOwnContext() const;

    INodeCreationListener* mListener;

private:
    void attachUpdater(vertix::collada::CColladaDatabase& db, vertix::video::CMaterial* material);

    CParamGroupSet mConfig;
    bool mBaseNameKeys = false;
    IMaterialParamBinder* mBinder;
    ITextureProvider* mTextureProvider;
    vertix::io::CFileSystem* mFileSystem;
    CameraNodeCreator mCameraCreator = nullptr;
    std::thread::id mContextThread = std::this_thread::get_id();
};

class CGameColladaFactory : public CGameColladaFactoryBase, public INodeCreationListener {
public:
    explicit CGameColladaFactory(vertix::io::CFileSystem* fileSystem);
    ~CGameColladaFactory() override;
    static CGameColladaFactory* GetInstance();

    using CGameColladaFactoryBase::isSharingProcessBuffer;
    bool isSharingProcessBuffer(vertix::collada::CColladaDatabase& db,
                                const vertix::collada::SControllerRecord* controller) override;

    // INodeCreationListener: no node is found ahead; every node tree built
    // loses its light nodes unless the context's "FN_AllowLightSceneNode" is
    // set, and the parents of skinned meshes are never culled automatically.
    vertix::Ref<vertix::scene::ISceneNode> findNode(const char* fileName,
                                                    const CParamBlock& context) override;
    void onNodeCreated(const char* fileName, const CParamBlock& context,
                       vertix::scene::ISceneNode* node) override;
    void onRootNodeCreated(vertix::scene::ISceneNode* node) override;
};

// How one scene file of the game is built by BuildGameScene.
struct SGameSceneBuild {
    // Load and construction flags: 64 attaches the file's animator.
    uint32_t loadFlags = 64;
    // Merged over the caller's creation context for this build only.
    const CParamBlock* context = nullptr;
    // Builds the file when the game has no factory (tools, tests of one
    // library alone); null is the engine's default factory.
    vertix::collada::CColladaFactory* fallback = nullptr;
    // Names the build in the debug line that says which factory built it.
    const char* logLabel = "[render] scene";
};

// Builds `fileName` the way every scene file of the running game is built:
// through CGameColladaFactory under a copy of the calling thread's creation
// context (with `how.context` on top), so the game's root node, layer record,
// shader defines, texture look-ups and light rules apply; without the game's
// factory through `how.fallback` as the engine would.
vertix::Ref<vertix::scene::ISceneNode> BuildGameScene(vertix::video::IVideoDriver* driver,
                                                      const char* fileName,
                                                      const SGameSceneBuild& how = {});
