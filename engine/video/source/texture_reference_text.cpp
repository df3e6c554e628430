/*
 * Writes a texture reference as "file;name" text and resolves such text through the texture
 * manager. Without a manager, the results are an empty string or a null pointer.
 */
#include "vertix/video/texture_reference_text.h"

#include <cstring>

#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

std::string textureToReferenceText(const CTextureManager* manager, const ITexture* texture) {
    if (manager == nullptr || texture == nullptr) {
        return {};
    }
    const char* fileName = manager->getTextureFileName(texture->getId());
    // A texture without a file name is written as "<null>;name".
    std::string text = fileName ? fileName : "<null>";
    text += ';';
    text += texture->getName();
    return text;
}

boost::intrusive_ptr<ITexture> textureFromReferenceText(const char* text,
                                                        CTextureManager* manager) {
    if (manager == nullptr || text == nullptr || *text == '\0') {
        return {};
    }
    // The first semicolon splits the text, so "a;b;c" gives file "a" and name "b;c".
    const char* separator = std::strchr(text, ';');
    // Text without a semicolon serves as both file and name.
    if (separator == nullptr) {
        return manager->getTexture(text, text);
    }
    const std::string path(text, separator);
    return manager->getTexture(path.c_str(), separator + 1);
}

std::string textureToText(const ITexture* texture, const IVideoDriver* driver) {
    return textureToReferenceText(driver ? driver->getTextureManager() : nullptr, texture);
}

boost::intrusive_ptr<ITexture> textureFromText(const char* text, const IVideoDriver* driver) {
    return textureFromReferenceText(text, driver ? driver->getTextureManager() : nullptr);
}

}  // namespace vertix::video
