/*
 * Builds material renderers by effect name from a COLLADA database. Opening a file wraps its
 * loaded database in an object that finds the named effect and hands it to the database's own
 * factory, or to the default one if it has none. An unknown name, or an effect for which the
 * factory returns no renderer, falls back to a pink wireframe renderer.
 */
#include "vertix/collada/effect_database.h"

#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/logger.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

class CEffectDatabase final : public video::IEffectDatabase {
public:
    explicit CEffectDatabase(CColladaDatabase db) : db_(std::move(db)) {}

    Ref<video::CMaterialRenderer> constructMaterialRenderer(video::IVideoDriver* driver,
                                                            const char* effectName) override {
        video::CMaterialRendererManager* manager =
            driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
        // The pink fallback needs the manager and the name as well, so without either of them the
        // result is null.
        if (manager == nullptr || effectName == nullptr) {
            return nullptr;
        }
        const uint8_t* effect = db_.findEffect(effectName);
        if (effect == nullptr) {
            logf(ELL_ERROR, "Effect \"%s\" not found in databease \"%s\", using pink wireframe.",
                 effectName, db_.getName());
            return video::createPinkWireframeRenderer(*manager, driver, effectName);
        }
        CColladaFactory& factory =
            db_.getFactory() != nullptr ? *db_.getFactory() : CColladaFactory::getDefault();
        Ref<video::CMaterialRenderer> renderer =
            factory.createMaterialRenderer(db_, driver, effect, effectName, db_.getName(), nullptr);
        // An effect without a profile for this driver (the effects file holds
        // programmable passes only) still leaves a visible stand-in.
        return renderer != nullptr
                   ? renderer
                   : video::createPinkWireframeRenderer(*manager, driver, effectName);
    }

private:
    CColladaDatabase db_;
};

}  // namespace

Ref<video::IEffectDatabase> CEffectDatabaseFactory::open(video::IVideoDriver*,
                                                         const char* fileName) {
    CColladaDatabase db(fileName);
    // A file that fails to load gives null here, so an effect database is created only around a
    // loaded one.
    if (!db.isLoaded()) {
        return nullptr;
    }
    return Ref<video::IEffectDatabase>(new CEffectDatabase(std::move(db)));
}

void installEffectDatabaseFactory() {
    // Static because its address is handed out and must stay valid after this returns; repeated
    // calls pass the same object.
    static CEffectDatabaseFactory factory;
    video::setDefaultEffectDatabaseFactory(&factory);
}

}  // namespace vertix::collada
