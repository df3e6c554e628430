// The game's answer to the scene-file factory about textures it cannot find:
// no replacement, and a line in the debug log (which release builds drop).
// Made at start-up and deleted at shutdown; the instance while it lives.
#pragma once

#include <cstdint>

#include "game_collada_factory.h"

namespace vertix::video {
class ITexture;
}

class CMissingTextureReporter : public ITextureProvider {
public:
    CMissingTextureReporter();
    virtual ~CMissingTextureReporter();
    CMissingTextureReporter(const CMissingTextureReporter&) = delete;
    CMissingTextureReporter& operator=(const CMissingTextureReporter&) = delete;

    static CMissingTextureReporter* GetInstance() { return sInstance; }

    // Never a replacement: the caller goes on without the texture.
    virtual vertix::video::ITexture* GetReplacement(const char* name) {
        (void)name;
        return nullptr;
    }
    virtual void OnTextureLoaded() {}
    // Writes "[Texture Not Found]: <name>" to the debug log.
    virtual void OnTextureNotFound(const char* name);
    int32_t ReportedCount() const { return mReported; }

    // ITextureProvider: the scene-node factory's texture look-ups.
    vertix::Ref<vertix::video::ITexture> findTexture(const char* path, const char* key,
                                                     const CParamBlock& context) override;
    void onTextureLoaded(const char* path, const char* key, const CParamBlock& context,
                         vertix::video::ITexture* texture) override;
    void onTextureNotFound(const char* imageFileName, const char* key) override;

private:
    static CMissingTextureReporter* sInstance;
    int32_t mReported = 0;
};
