// The text form of a texture reference, as attribute files store it: the
// source file the manager records for the texture, ";", the texture's name.
#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "vertix/video/texture.h"

namespace vertix::video {

class CTextureManager;
class IVideoDriver;

// Empty without a manager or texture. Otherwise the source file the manager
// records for the texture ("<null>" when there is none), ";", the texture's
// name.
std::string textureToReferenceText(const CTextureManager* manager, const ITexture* texture);

// Null without a manager or for an empty text. The text is split at its
// first ';' into path and name (the whole text is both when there is none)
// and the manager finds or loads the texture.
boost::intrusive_ptr<ITexture> textureFromReferenceText(const char* text, CTextureManager* manager);

// The same through the driver's texture manager.
std::string textureToText(const ITexture* texture, const IVideoDriver* driver);
boost::intrusive_ptr<ITexture> textureFromText(const char* text, const IVideoDriver* driver);

}  // namespace vertix::video
