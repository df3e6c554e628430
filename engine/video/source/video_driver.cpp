#include "vertix/video/video_driver.h"

namespace vertix::video {

IVideoDriver::IVideoDriver(CTextureManager* textureManager)
    : ownedTextureManager_(textureManager ? nullptr : new CTextureManager(this)),
      textureManager_(textureManager ? textureManager : ownedTextureManager_.get()) {}

IVideoDriver::~IVideoDriver() = default;

}  // namespace vertix::video
