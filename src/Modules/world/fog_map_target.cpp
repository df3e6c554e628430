/*
 * Makes the half-size texture that carries the fogged map and copies the fog's in-memory drawing
 * into it. Make loads the map image, registers the target texture and gives the canvas a shrunken
 * copy of the map's pixels. Drawing calls then change only that canvas, and the texture sees
 * nothing of them until End maps it and copies the rows. The destructor hands the texture back to
 * the manager for removal.
 */
#include "fog_map_target.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vertix/logger.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace {

// Shown under the fog when the map image keeps no pixels to copy (a driver
// that dropped them after the upload, a compressed format).
constexpr uint32_t kPlainMapColour = 0xFF808080u;

// The map image's pixels at the target's size, nearest sample; empty when
// the image holds no 8-bit RGBA pixels in memory.
std::vector<uint8_t> MapPixels(const vertix::video::ITexture& map, int32_t width, int32_t height) {
    const auto* data = static_cast<const uint8_t*>(map.getData());
    if (data == nullptr || map.getPixelFormat() != vertix::video::EPF_R8G8B8A8) {
        return {};
    }
    const uint64_t mapWidth = map.getWidth();
    const uint64_t mapHeight = map.getHeight();
    const uint64_t pitch = map.getPitch();
    const uint64_t size = map.getLevelSize(0);
    // The loop below reads four bytes a pixel at offsets built from the pitch, so a row too short
    // for its pixels or a level smaller than its rows would make it read past the data.
    if (pitch < mapWidth * 4 || pitch * mapHeight > size) {
        return {};
    }
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        // Rounds down, so the sample stays inside the map: with a map 1024 high and a target of
        // 512, the last row, 511, reads map row 1022.
        const uint64_t sy = uint64_t(y) * mapHeight / uint64_t(height);
        for (int32_t x = 0; x < width; ++x) {
            const uint64_t sx = uint64_t(x) * mapWidth / uint64_t(width);
            std::memcpy(&pixels[(size_t(y) * size_t(width) + size_t(x)) * 4],
                        data + sy * pitch + sx * 4, 4);
        }
    }
    return pixels;
}

}  // namespace

std::unique_ptr<CFogMapTarget> CFogMapTarget::Make(vertix::video::CTextureManager& textures) {
    boost::intrusive_ptr<vertix::video::ITexture> map =
        textures.getTexture(CFogOfWar::kMapBitmap, nullptr);
    if (!map) {
        return nullptr;
    }
    // The halving drops the remainder, so a side of 1 gives 0 and is refused below.
    const int32_t width = int32_t(map->getWidth() / 2);
    const int32_t height = int32_t(map->getHeight() / 2);
    if (width <= 0 || height <= 0) {
        vertix::logf(vertix::ELL_WARNING, "fog of war: %s is too small for its target",
                     CFogOfWar::kMapBitmap);
        return nullptr;
    }
    vertix::video::STextureDescription description;
    description.pixelFormat = vertix::video::EPF_R8G8B8A8;
    description.width = uint32_t(width);
    description.height = uint32_t(height);
    boost::intrusive_ptr<vertix::video::ITexture> texture =
        textures.addTexture(CFogOfWar::kTextureName, description, true);
    // End copies rows of four bytes a pixel at exactly this size, so a texture of another size or
    // format is refused here.
    if (!texture || texture->getWidth() != uint32_t(width) ||
        texture->getHeight() != uint32_t(height) ||
        texture->getPixelFormat() != vertix::video::EPF_R8G8B8A8) {
        vertix::logf(vertix::ELL_WARNING, "fog of war: the target %s cannot be made",
                     CFogOfWar::kTextureName);
        return nullptr;
    }
    texture->setMinFilter(vertix::video::ETFT_LINEAR);
    texture->setMagFilter(vertix::video::ETFT_LINEAR);
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<CFogMapTarget> target(
        new CFogMapTarget(textures, std::move(texture), width, height));
    // An empty result is fine: the canvas then draws its plain colour in place of the map.
    target->pixels.SetMapImage(MapPixels(*map, width, height));
    return target;
}

CFogMapTarget::CFogMapTarget(vertix::video::CTextureManager& textures,
                             boost::intrusive_ptr<vertix::video::ITexture> texture, int32_t width,
                             int32_t height)
    : textures(textures), texture(std::move(texture)), pixels(width, height, kPlainMapColour) {}

CFogMapTarget::~CFogMapTarget() {
    // A movie that still shows it keeps it; otherwise it leaves the manager.
    textures.removeTexture(texture);
}

void CFogMapTarget::End() {
    auto* texels = static_cast<uint8_t*>(texture->map(1, 0, 0));
    if (texels == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "fog of war: the target %s cannot be mapped",
                     CFogOfWar::kTextureName);
        return;
    }
    const uint64_t rowBytes = uint64_t(pixels.Width()) * 4;
    const uint64_t pitch = texture->getPitch();
    const uint64_t size = texture->getLevelSize(0);
    for (int32_t y = 0; y < pixels.Height(); ++y) {
        // Texture rows may be padded, canvas rows are not: at 500 pixels a row is 2000 bytes, so
        // with a pitch of 2048 row 3 goes from byte 6000 of the canvas to byte 6144 of the
        // texture.
        const uint64_t at = uint64_t(y) * pitch;
        // Tested before each copy, so a level that is too small receives the rows that fit;
        // leaving by break still reaches unmap.
        if (pitch < rowBytes || at + rowBytes > size) {
            break;
        }
        std::memcpy(texels + at, pixels.Rgba().data() + uint64_t(y) * rowBytes, size_t(rowBytes));
    }
    texture->unmap();
}

// A null result leaves the fog without a canvas, and its PrepareTarget asks again on the next
// call.
std::unique_ptr<IFogCanvas> CFogMapTargetMaker::MakeTarget() {
    if (textures == nullptr) {
        return nullptr;
    }
    return CFogMapTarget::Make(*textures);
}
