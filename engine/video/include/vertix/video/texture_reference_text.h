// The text form of a texture reference, as attribute files store it: the
// source file the manager records for the texture, ";", the texture's name.
#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "vertix/video/texture.h"

namespace vertix::video {

class IVideoDriver;

// Empty without a driver or texture. The name part before ";" is the one the
// driver's texture manager registered the texture under; a texture without
// one gives "<null>".
std::string textureToText(const ITexture* texture, const IVideoDriver* driver);

// Null without a driver or for an empty text. The text is split at its
// first ';' into path and name (the whole text is both when there is none)
// and the driver's texture manager finds or loads the texture.
boost::intrusive_ptr<ITexture> textureFromText(const char* text, const IVideoDriver* driver);

}  // namespace vertix::video
