/*
 * Keeps the sky texture's name and a flag in the save, and puts a named texture into the global
 * parameters. Save and Load must agree on one layout: the field size, the fixed name field, then
 * the flag. Load itself only fills the members; SetSkyTexture is what looks a texture up and
 * applies it.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game_save_sections.h"
#include "param_group_set.h"
#include "vertix/video/texture_manager.h"

namespace {
constexpr int32_t kSkyCapacity = 1024;
}  // namespace

CSkySaveSection::CSkySaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_SKY, kVersion, manager.Section(SAVE_SKY).IsOwnFile(), false) {}

void CSkySaveSection::Save() {
    if (!BeginWrite(kSkyCapacity)) {
        return;
    }
    MemStream& out = *Stream();
    // A fixed field whose last byte is always zero, so a reader finds the
    // name's end inside it.
    char field[kNameField] = {};
    // A longer name is cut in the save, while skyTextureName keeps it whole.
    const size_t length = std::min(skyTextureName.size(), static_cast<size_t>(kNameField - 1));
    std::memcpy(field, skyTextureName.data(), length);
    out.WriteInt32(kNameField);
    out.WriteBytes(field, sizeof(field));
    out.WriteBool(startFlag);
    EndWrite();
}

void CSkySaveSection::Load() {
    if (BeginRead() && LoadedVersion() == 0) {
        MemStream& in = *Stream();
        in.ReadInt32();
        char field[kNameField] = {};
        const bool haveName = in.ReadBytes(field, sizeof(field));
        // Read into a local first, so a stream that ends early changes neither member.
        const bool flag = in.ReadBool();
        if (haveName && !in.Failed()) {
            skyTextureName.assign(field, strnlen(field, sizeof(field)));
            startFlag = flag;
        }
    }
    // Reached also when there was nothing to read or the version is not 0.
    EndLoad();
}

bool CSkySaveSection::SetSkyTexture(const std::string& name, bool save) {
    skyTextureName = name;
    // Name and save come before the lookup, so both may have changed even when the result is
    // false.
    if (save) {
        Save();
    }
    if (mTextures == nullptr || mGlobals == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<vertix::video::ITexture> texture =
        mTextures->getTexture(name.c_str(), nullptr);
    if (!texture) {
        std::fprintf(stderr, "[save] sky texture \"%s\" not found; the sky keeps its texture\n",
                     name.c_str());
        return false;
    }
    // The block takes its own reference and releases the texture it held.
    static const FixedString128 kSkyKey("SkyTexture");
    mGlobals->GetOrCreateGroup("__UNGROUPED__").SetTextureValue(kSkyKey, texture.get());
    return true;
}
