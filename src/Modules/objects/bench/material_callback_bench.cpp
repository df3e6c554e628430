// The per-draw material callback of 500 half-faded objects per frame, run as
// the game's scene manager runs it when each object's draw registers, beside
// the plain engine path a programmer would write instead: each object keeps
// its material's technique and parameter ids from the start and sets the
// same values itself. The difference is what the callback's lookups by name
// and its order of steps cost. Both must leave every material with the same
// technique and values before either is timed.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/material_renderer_support.h"
#include "game_object.h"
#include "material_updater.h"
#include "model_setup.h"
#include "object_manager.h"

namespace {

using vertix::Ref;
using vertix::video::CMaterial;

constexpr int kObjects = 500;

struct SBenchWorld {
    std::unique_ptr<CGameObjectManager> manager = std::make_unique<CGameObjectManager>();
    Ref<vertix::video::CMaterialRenderer> renderer = object_test::MakeObjectRenderer(
        {"Default", "ObjectAlpha", "Silhouette"},
        {"SunOcclusion", "ObjectAlpha", "SilhouetteColor", "SilhouetteSize", "VelStrength",
         "Shininess", "SpecularColor"});
    std::vector<std::unique_ptr<CGameObject>> objects;
    std::vector<Ref<CMaterial>> materials;

    SBenchWorld() {
        for (int i = 0; i < kObjects; ++i) {
            auto object = std::make_unique<CGameObject>(70001);
            object->sunOcclusionOn = 1;
            object->sunOcclusion = 0.5f + 0.001f * static_cast<float>(i);
            object->alphaForced = 1;
            object->alphaTarget = 0.5f;
            object->alphaCurrent = 0.5f;
            Ref<CMaterial> material(new CMaterial(renderer, 0));
            material->setName("body");
            AttachObjectMaterialCallback(*object, *material);
            objects.push_back(std::move(object));
            materials.push_back(material);
        }
    }
};

// What a programmer without the callback would write: ids found once, the
// values set directly each frame.
struct SPlainObject {
    float sunOcclusion;
    float alpha;
    uint16_t sunId;
    uint16_t alphaId;
    uint8_t alphaTechnique;
};

std::vector<SPlainObject> plainObjects(const SBenchWorld& world) {
    std::vector<SPlainObject> plain;
    for (int i = 0; i < kObjects; ++i) {
        const CMaterial& m = *world.materials[i];
        plain.push_back({world.objects[i]->sunOcclusion, world.objects[i]->alphaCurrent,
                         m.getRenderer()->getParameterID("SunOcclusion", 0),
                         m.getRenderer()->getParameterID("ObjectAlpha", 0),
                         m.getRenderer()->getTechniqueIndex("ObjectAlpha")});
    }
    return plain;
}

void callbackFrame(SBenchWorld& world) {
    for (const Ref<CMaterial>& material : world.materials) {
        RunMaterialUpdater(material.get());
    }
}

void plainFrame(const std::vector<SPlainObject>& plain, std::vector<Ref<CMaterial>>& materials) {
    for (size_t i = 0; i < plain.size(); ++i) {
        CMaterial& m = *materials[i];
        m.setParameterCvt(plain[i].sunId, 0, plain[i].sunOcclusion);
        m.setTechnique(plain[i].alphaTechnique);
        m.setParameterCvt(plain[i].alphaId, 0, plain[i].alpha);
    }
}

bool sameMaterials(const std::vector<Ref<CMaterial>>& a, const std::vector<Ref<CMaterial>>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i]->getTechnique() != b[i]->getTechnique() ||
            a[i]->getValueSize() != b[i]->getValueSize() ||
            std::memcmp(a[i]->getValues(), b[i]->getValues(), a[i]->getValueSize()) != 0) {
            return false;
        }
    }
    return true;
}

// Runs one frame both ways on two worlds; false (and the benchmark fails)
// when they differ.
bool checkSameResults() {
    SBenchWorld viaCallback;
    SBenchWorld viaPlain;
    callbackFrame(viaCallback);
    plainFrame(plainObjects(viaPlain), viaPlain.materials);
    return sameMaterials(viaCallback.materials, viaPlain.materials);
}

void BM_MaterialCallback500(benchmark::State& state) {
    if (!checkSameResults()) {
        state.SkipWithError("the callback and the plain path set different values");
        return;
    }
    SBenchWorld world;
    for (auto _ : state) {
        callbackFrame(world);
        benchmark::DoNotOptimize(world.materials.front()->getValues());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MaterialCallback500);

void BM_PlainMaterialParameters500(benchmark::State& state) {
    if (!checkSameResults()) {
        state.SkipWithError("the callback and the plain path set different values");
        return;
    }
    SBenchWorld world;
    const std::vector<SPlainObject> plain = plainObjects(world);
    for (auto _ : state) {
        plainFrame(plain, world.materials);
        benchmark::DoNotOptimize(world.materials.front()->getValues());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainMaterialParameters500);

}  // namespace

BENCHMARK_MAIN();
