// The scene-file reader's side of the built-in renderers' effects file: an
// effects file opened as a scene database, whose effects become renderers
// by name. The engine device installs the factory as the default one at
// start-up, so the built-in renderers take their effects from
// "DefaultEffects.bdae".
#pragma once

#include "vertix/video/builtin_renderers.h"

namespace vertix::collada {

class CEffectDatabaseFactory : public video::IEffectDatabaseFactory {
public:
    // Null when the file cannot be opened through the resource-file manager.
    Ref<video::IEffectDatabase> open(video::IVideoDriver* driver, const char* fileName) override;
};

// The process-wide factory; installs it as the default effect database
// factory of the built-in renderers.
void installEffectDatabaseFactory();

}  // namespace vertix::collada
