// The fog's own target: the texture "RTA_FOGOFWAR_PP_MAP" at half the size
// of the map image "NA_Map.png", registered with the engine's texture
// manager, which the map screens' movies show in place of their map bitmap.
// The fog draws into a copy in memory (the map image, then the opacity of
// its cells), and each finished draw is copied into the texture, so a
// driver that keeps no render targets shows it as well. Owned by the fog
// (CFogOfWar::PrepareTarget).
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>

#include "fog_of_war.h"

namespace vertix::video {
class CTextureManager;
}

class CFogMapTarget final : public IFogCanvas {
public:
    // Null when the map image is missing or too small to halve, or when the
    // texture cannot be made.
    static std::unique_ptr<CFogMapTarget> Make(vertix::video::CTextureManager& textures);
    ~CFogMapTarget() override;
    CFogMapTarget(const CFogMapTarget&) = delete;
    CFogMapTarget& operator=(const CFogMapTarget&) = delete;

    int32_t Width() const override { return pixels.Width(); }
    int32_t Height() const override { return pixels.Height(); }
    bool Begin() override { return true; }
    // Copies the drawing into the texture.
    void End() override;
    void DrawMapImage() override { pixels.DrawMapImage(); }
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                  uint32_t rgba) override {
        pixels.FillRect(left, top, right, bottom, rgba);
    }
    vertix::video::ITexture* Texture() const override { return texture.get(); }
    const CFogImageCanvas& Pixels() const { return pixels; }

private:
    CFogMapTarget(vertix::video::CTextureManager& textures,
                  boost::intrusive_ptr<vertix::video::ITexture> texture, int32_t width,
                  int32_t height);

    vertix::video::CTextureManager& textures;
    boost::intrusive_ptr<vertix::video::ITexture> texture;
    CFogImageCanvas pixels;
};

// The game's maker of the fog's target over a texture manager (not owned).
class CFogMapTargetMaker final : public IFogTargetMaker {
public:
    explicit CFogMapTargetMaker(vertix::video::CTextureManager* textures) : textures(textures) {}
    std::unique_ptr<IFogCanvas> MakeTarget() override;

private:
    vertix::video::CTextureManager* textures;
};
