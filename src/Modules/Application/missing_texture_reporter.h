// The game's answer to the scene-file factory about textures it cannot find:
// no replacement, and a line in the debug log (which release builds drop).
// Made at start-up and deleted at shutdown; the instance while it lives.
#pragma once

#include <cstdint>

namespace vertix::video {
class ITexture;
}

class CMissingTextureReporter {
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

private:
    static CMissingTextureReporter* sInstance;
    int32_t mReported = 0;
};
