#include "vertix/video/texture_reference_text.h"

#include <cstring>

#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

std::string textureToText(const ITexture* texture, const IVideoDriver* driver) {
    const CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
    if (manager == nullptr || texture == nullptr) {
        return {};
    }
    const char* fileName = manager->getRegisteredName(texture->getId());
    std::string text = fileName ? fileName : "<null>";
    text += ';';
    text += texture->getName();
    return text;
}

boost::intrusive_ptr<ITexture> textureFromText(const char* text, const IVideoDriver* driver) {
    CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
    if (manager == nullptr || text == nullptr || *text == '\0') {
        return {};
    }
    const char* separator = std::strchr(text, ';');
    if (separator == nullptr) {
        return manager->getTexture(text, text);
    }
    const std::string path(text, separator);
    return manager->getTexture(path.c_str(), separator + 1);
}

}  // namespace vertix::video
