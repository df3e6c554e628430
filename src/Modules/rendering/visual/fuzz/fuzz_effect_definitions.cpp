// Feeds the effect definitions ("sp.xml") what content or an attacker could
// write, then plays every group it names as a spark effect, as a scene-file
// effect and on a host node, updates them with the camera and hero near and
// far, traces and clears them. Bound chains, levels, distances and hazard
// sizes all come from the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect_doubles.h"
#include "game_collada_factory.h"
#include "param_group_set.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "visual_manager.h"

namespace {

namespace scene = vertix::scene;
using vertix::Ref;
using vertix::core::vector3df;

class CFuzzLibrary : public ISparkEffectLibrary {
public:
    void Load(int32_t) override {}
    void Clear() override {}
    std::shared_ptr<ISparkEffect> CreateEffect(const std::string& name) override {
        if (name.empty() || name[0] == '!') {
            return nullptr;
        }
        auto effect = std::make_shared<effect_doubles::CNodeSpark>(name);
        effect->finished = name.size() % 2 == 0;
        return effect;
    }
};

class CFuzzFactory : public ISceneNodeFactory {
public:
    Ref<scene::ISceneNode> createNode(vertix::video::IVideoDriver*, const char* file,
                                      uint32_t) override {
        const std::string name = file;
        if (name.empty() || name[0] == '!') {
            return {};
        }
        Ref<scene::ISceneNode> root(new scene::CEmptySceneNode(-1));
        Ref<scene::ISceneNode> child(new scene::CEmptySceneNode(-1));
        root->addChild(child.get());
        const size_t animators = name.size() % 3;
        for (size_t i = 0; i < animators; ++i) {
            Ref<effect_doubles::CStillAnimator> animator(new effect_doubles::CStillAnimator);
            Ref<effect_doubles::CRecordingController> controller(
                new effect_doubles::CRecordingController);
            animator->setController(controller.get());
            root->addAnimator(animator.get());
            controllers.push_back(controller);
        }
        return root;
    }
    // Every animation built so far reaches its end.
    void EndAll() {
        for (const auto& controller : controllers) {
            controller->End();
        }
    }
    std::vector<Ref<effect_doubles::CRecordingController>> controllers;
    Ref<scene::ISceneNodeAnimator> createAnimator(const char*) override { return {}; }
};

// A handle naming an emitter with no engine behind it: to the visual
// manager, a sound that plays.
class PlayingHandle : public sonmo::EmitterHandle {
public:
    PlayingHandle() { id_ = 1; }
};

class CFuzzSound : public IEffectSoundPlayer {
public:
    sonmo::EmitterHandle PlaySound(const std::string&, const vector3df&, const char*, bool,
                                   bool) override {
        return PlayingHandle();
    }
    void StopSound(const sonmo::EmitterHandle&) override {}
};

class CFuzzHero : public IEffectHazardTarget {
public:
    bool GetHeroPosition(vector3df& position) const override {
        position = vector3df(0, 0, 0);
        return true;
    }
    int32_t GetBossBattle() const override { return 0; }
    void ApplyHit(int32_t, float) override { ++hits; }
    int hits = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<vertix::io::IReadFile> file(
        new vertix::io::CMemoryReadFile(data, static_cast<int64_t>(size), "sp.xml", false));
    CVisualManager::GetEffectDefinitions().LoadFromXml(file.get());
    std::vector<std::string> names;
    for (const auto& entry : CVisualManager::GetEffectDefinitions().Groups()) {
        names.push_back(entry.first);
    }

    Ref<scene::CSceneManager> sceneManager(new scene::CSceneManager(nullptr, nullptr, nullptr));
    Ref<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(1, vector3df(0, 0, 0), vector3df(0, 100, 0)));
    sceneManager->getRootSceneNode()->addChild(camera.get());
    sceneManager->setCurrentCamera(camera.get());
    Ref<scene::CEmptySceneNode> host(new scene::CEmptySceneNode(-1));
    sceneManager->getRootSceneNode()->addChild(host.get());
    const uint32_t hostMode = host->getAutomaticCulling(0);

    CFuzzLibrary library;
    CFuzzFactory factory;
    CFuzzSound sound;
    CFuzzHero hero;
    {
        CVisualManager manager;
        manager.SetEffectScene(sceneManager.get(), &factory);
        manager.SetEffectLibrary(&library);
        manager.SetEffectSound(&sound);
        manager.SetHazardTarget(&hero);
        manager.SetRemoveLevel(static_cast<int32_t>(size % 4));
        for (const std::string& name : names) {
            manager.PlayEffect(name, vector3df(0, 0, 100), name.size() % 2 == 0);
            manager.PlaySparkOnNode(name, host.get(), false);
            manager.PlayBdaeEffect(name, vector3df(0, 0, 100), static_cast<int32_t>(size));
            manager.PlayEffectOnNode(name, host.get(), 0);
        }
        factory.EndAll();
        for (const float distance : {0.0f, 5000.0f, 1.0e9f}) {
            camera->setPosition(vector3df(distance, 0, 0));
            camera->recomputeAbsoluteTransform(false, true);
            manager.UpdateSparkEffects(100.0f);
            manager.UpdateBdaeEffects(100.0f);
        }
        SetGameDebugLogSink([](const std::string&) {});
        manager.TraceEffectMemory();
        SetGameDebugLogSink({});
        const int32_t last = CVisualManager::GetLastEffectHandle();
        manager.ShowEffect(last, false);
        manager.ShowBdaeEffect(last, false);
        manager.StopEffect(1);
        manager.ClearSparkEffects();
        // Everything played goes with the manager.
    }
    // Animations that end after their effects are gone reach nothing.
    factory.EndAll();
    // The host's culling is given back as it was once no effect uses it.
    if (host->getAutomaticCulling(0) != hostMode) {
        __builtin_trap();
    }
    host->remove();
    camera->remove();
    return 0;
}
