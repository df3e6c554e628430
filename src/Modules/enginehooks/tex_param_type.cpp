/*
 * Turns "TEX" text into a texture reference held in a settings block, and such a reference back
 * into text. Parse cuts the path down to a file name, asks the driver's texture manager for the
 * texture and puts the options on the texture itself before storing it. The sampling state
 * therefore lives on the texture and not in the block, and Format reports that state as it is now,
 * not the text that was first read.
 */
#include "tex_param_type.h"

#include <cstring>
#include <vector>

#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The minifying code depends on the level count: linear gives 5 with two or more levels and 1 with
// a single one, nearest gives 2 or 0. The mipmapped codes need a chain to sample from.
void SetFilter(vertix::video::ITexture* texture, bool linear) {
    const bool mipmapped = texture->getLevelCount() >= 2;
    texture->setMagFilter(linear ? 1 : 0);
    texture->setMinFilter(linear ? (mipmapped ? 5 : 1) : (mipmapped ? 2 : 0));
}

}  // namespace

bool CTexParamType::Accepts(const std::string& typeName, const std::string& qualifier) const {
    return typeName == "string" && qualifier == "TEX";
}

void CTexParamType::Parse(const std::string& text, CParamBlock& block, const FixedString128& key) {
    const std::vector<std::string> fields = SplitKeepingEmpty(text, ',');
    const std::string& path = fields.front();
    const size_t slash = path.find_last_of("/\\");
    const std::string baseName =
        LowerAscii(slash == std::string::npos ? path : path.substr(slash + 1));
    // Only the last dot counts: "Props/Rock.Wet.TGA" gives the base name "rock.wet.tga" and the
    // stem "rock.wet". A name without a dot is its own stem.
    const size_t dot = baseName.rfind('.');
    const std::string stem = dot == std::string::npos ? baseName : baseName.substr(0, dot);

    boost::intrusive_ptr<vertix::video::ITexture> texture;
    if (mDriver != nullptr && mDriver->getTextureManager() != nullptr && !baseName.empty()) {
        texture = mDriver->getTextureManager()->getTexture(baseName.c_str(), stem.c_str());
    }
    if (texture) {
        bool filtered = false;
        for (size_t i = 1; i < fields.size(); ++i) {
            const std::string option = UpperAscii(fields[i]);
            const size_t equals = option.find('=');
            // Without an equals sign, substr up to npos takes the whole option as the name. No
            // spaces are trimmed here, so one left before the name keeps it from matching.
            const std::string name = option.substr(0, equals);
            const std::string value =
                equals == std::string::npos ? std::string() : option.substr(equals + 1);
            if (name == "WRAP") {
                const int mode = value == "REPEAT"          ? 0
                                 : value == "CLAMP"         ? 1
                                 : value == "CLAMP_TO_EDGE" ? 2
                                                            : -1;
                if (mode >= 0) {
                    for (uint32_t axis = 0; axis < 3; ++axis) {
                        texture->setWrap(axis, static_cast<uint32_t>(mode));
                    }
                }
            } else if (name == "FILTER") {
                // Set before the value is checked: FILTER=CUBIC leaves the texture's filter as it
                // was and also holds off the linear default below.
                filtered = true;
                if (value == "LINEAR" || value == "NEAREST") {
                    SetFilter(texture.get(), value == "LINEAR");
                }
            }
        }
        if (!filtered) {
            SetFilter(texture.get(), true);
        }
    }
    // The local reference ends with this method, so the block has to hold its own.
    block.SetTextureValue(key, texture.get());
}

std::string CTexParamType::Format(const CParamBlock& block, int32_t offset) const {
    vertix::video::ITexture* texture = nullptr;
    if (block.TypeAt(offset) == kParamTexture) {
        std::memcpy(&texture, block.PayloadAt(offset), sizeof(texture));
    }
    if (texture == nullptr) {
        return "TEX(texture-not-found)";
    }
    // Modes 0 and 4 print as REPEAT and the rest as CLAMP, so CLAMP_TO_EDGE, which Parse sets as
    // 2, prints as CLAMP. Only axes 0 and 1 decide, though Parse sets three.
    auto repeats = [&](uint32_t axis) {
        const uint32_t mode = texture->getWrap(axis);
        return mode == 0 || mode == 4;
    };
    auto linear = [](uint32_t code) { return code == 1 || code == 3 || code == 5; };
    const char* registered = mDriver != nullptr && mDriver->getTextureManager() != nullptr
                                 ? mDriver->getTextureManager()->getRegisteredName(texture->getId())
                                 : nullptr;
    std::string name = registered != nullptr ? registered : texture->getState().source;
    if (name.empty()) {
        name = texture->getName();
    }
    std::string out = "TEX(" + name;
    out += repeats(0) && repeats(1) ? ",WRAP=REPEAT" : ",WRAP=CLAMP";
    out += linear(texture->getMagFilter()) || linear(texture->getMinFilter()) ? ",FILTER=LINEAR"
                                                                              : ",FILTER=NEAREST";
    return out + ")";
}
