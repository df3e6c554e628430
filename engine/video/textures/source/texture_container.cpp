/*
 * Decodes the image or images packed in a zip archive that is handed over as one texture file,
 * through the decode, enroll and find callbacks of the road it is given. An archive with a SPLIT
 * entry yields a colour texture and an alpha texture linked to it; one with a MULTI entry yields
 * the image stored under the archive's own name. The layout is checked before anything is decoded,
 * so kNotContainer comes back with no callback made. The colour image alone decides between
 * kLoaded and kFailed once decoding starts.
 */
#include "vertix/video/texture_container.h"

#include <cstring>
#include <string>

#include "vertix/io/zip_reader.h"
#include "vertix/logger.h"
#include "vertix/video/texture_loading.h"

namespace vertix::video {

namespace {

// One image inside the archive: its entry and its data opened.
struct SContainerPart {
    // Points at what the reader's getEntry returned, so a part must not be used after its
    // CZipReader is gone. It stays null for a negative index.
    const io::SZipFileEntry* entry = nullptr;
    Ref<io::IReadFile> file;
    // Counted from the start of the outer file, not of the archive: an archive at 100 whose entry
    // data lies at 62 gives 162.
    int64_t offset = 0;
};

// A text shorter than the prefix compares unequal, so "rg" does not match "rgb" while "rgb.dds"
// does.
bool entryNameStartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

SContainerPart openContainerPart(io::CZipReader& zip, int32_t index, int64_t base) {
    SContainerPart part;
    if (index < 0) {
        return part;
    }
    part.entry = &zip.getEntry(static_cast<uint32_t>(index));
    part.file = zip.openEntry(index);
    part.offset = base + part.entry->dataPosition;
    return part;
}

// The requested file's name as the archive's entries are looked up.
std::string containerLookupName(io::IReadFile* file) {
    std::string name = file->getFileName();
    // Both separators count, so "Textures\Wall.DDS" is looked up as "wall.dds"; a name without one
    // is kept whole.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

}  // namespace

ETextureContainerResult decodeTextureContainer(io::IReadFile* file, const char* key,
                                               uint32_t creationFlags, ITexture* existingRgb,
                                               ITexture* existingAlpha,
                                               const STextureContainerRoad& road,
                                               boost::intrusive_ptr<ITexture>& result) {
    result.reset();
    if (file == nullptr) {
        return ETextureContainerResult::kNotContainer;
    }
    // The archive may begin partway into the file, so its start is kept for the entry offsets and
    // for the rewind below.
    const int64_t base = file->getPos();
    if ((creationFlags & ETCF_TEXTURE_CONTAINERS) == 0 || !io::isZipFile(file)) {
        return ETextureContainerResult::kNotContainer;
    }
    key = key ? key : "";
    const std::string archiveName = file->getFullPath();
    Ref<io::CZipReader> zip(new io::CZipReader(file, true, true));

    bool split = false;
    uint32_t channel = 0;
    SContainerPart rgb;
    SContainerPart alpha;
    const int32_t splitIndex = zip->findFile("SPLIT");
    if (splitIndex >= 0) {
        split = true;
        Ref<io::IReadFile> marker = zip->openEntry(splitIndex);
        uint8_t bytes[4] = {};
        if (!marker || marker->getSize() != 4 || marker->read(bytes, 4) != 4) {
            logf(ELL_ERROR, "loading %s: corrupt SPLIT file", key);
            return ETextureContainerResult::kFailed;
        }
        // Lowest byte first: 03 00 00 00 is channel 3, while 00 00 00 03 is 50331648 and is
        // refused below.
        channel = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                  uint32_t(bytes[3]) << 24;
        if (channel >= 4) {
            logf(ELL_ERROR, "loading %s: invalid alpha channel: %d", key, int32_t(channel));
            return ETextureContainerResult::kFailed;
        }
        int32_t rgbIndex = -1;
        int32_t alphaIndex = -1;
        for (uint32_t i = 0; i < zip->getEntryCount(); ++i) {
            const std::string& name = zip->getEntry(i).lookupName;
            // The first match in archive order wins: with "rgb.dds" followed by "rgb2.dds", the
            // second is ignored.
            if (rgbIndex < 0 && entryNameStartsWith(name, "rgb")) {
                rgbIndex = static_cast<int32_t>(i);
            } else if (alphaIndex < 0 && entryNameStartsWith(name, "alpha")) {
                alphaIndex = static_cast<int32_t>(i);
            }
        }
        if (rgbIndex < 0 || alphaIndex < 0) {
            const char* missing = rgbIndex < 0 && alphaIndex < 0 ? "rgb and no alpha"
                                                                 : (rgbIndex < 0 ? "rgb" : "alpha");
            logf(ELL_ERROR, "loading %s: incomplete split texture (no %s)", key, missing);
            return ETextureContainerResult::kFailed;
        }
        rgb = openContainerPart(*zip, rgbIndex, base);
        alpha = openContainerPart(*zip, alphaIndex, base);
    } else {
        const int32_t named = zip->findFile(containerLookupName(file).c_str());
        if (zip->findFile("MULTI") < 0 || named < 0) {
            // Rewound so that the caller can try the same file as an ordinary image.
            file->seek(base);
            return ETextureContainerResult::kNotContainer;
        }
        rgb = openContainerPart(*zip, named, base);
    }

    const char* rgbName = split ? rgb.entry->storedName.c_str() : "";
    boost::intrusive_ptr<ITexture> texture;
    if (rgb.file) {
        texture = road.decode(rgb.file.get(), archiveName.c_str(), rgb.offset, key, existingRgb);
    }
    if (!texture) {
        logf(ELL_ERROR, "Could not load texture: %s%s%s", archiveName.c_str(), split ? "/" : "",
             rgbName);
        return ETextureContainerResult::kFailed;
    }
    logf(ELL_INFORMATION, "Loaded texture: %s%s%s", archiveName.c_str(), split ? "/" : "", rgbName);
    road.enroll(texture.get(), archiveName.c_str(), existingRgb);

    if (split) {
        const std::string alphaKey = std::string(key) + "-alpha";
        boost::intrusive_ptr<ITexture> registered = road.find(alphaKey.c_str());
        // An alpha texture already registered under this key is not decoded again unless the
        // caller passed existingAlpha.
        if (!registered || existingAlpha != nullptr) {
            boost::intrusive_ptr<ITexture> alphaTexture;
            if (alpha.file) {
                alphaTexture = road.decode(alpha.file.get(), archiveName.c_str(), alpha.offset,
                                           alphaKey.c_str(), existingAlpha);
            }
            if (alphaTexture) {
                logf(ELL_INFORMATION, "Loaded texture: %s/%s", archiveName.c_str(),
                     alpha.entry->storedName.c_str());
                road.enroll(alphaTexture.get(), archiveName.c_str(), existingAlpha);
                texture->setAlphaTexture(alphaTexture.get(), channel);
            } else {
                // A lost alpha image is only logged: the colour texture is already enrolled by
                // now, and the call still answers kLoaded.
                logf(ELL_ERROR, "Could not load texture: %s/%s", archiveName.c_str(),
                     alpha.entry->storedName.c_str());
            }
        }
    }
    result = texture;
    return ETextureContainerResult::kLoaded;
}

}  // namespace vertix::video
