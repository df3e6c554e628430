#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "param_block.h"
#include "regex.h"
#include "vertix/video/image.h"
#include "vertix/video/material.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace {

using vertix::video::CMaterial;
using vertix::video::ITexture;

// A payload big enough for every type, aligned as a block's records are
// (4 bytes only: the block offers no more).
struct SPayload {
    alignas(4) uint8_t bytes[112];
    uint8_t* at(size_t offset = 0) { return bytes + offset; }
};

template <class T>
T ReadAt(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
void WriteAt(uint8_t* bytes, const T& value) {
    std::memcpy(bytes, &value, sizeof(T));
}

// Puts a text into the text field at `at` of a live payload the way a
// settings text would: through a string value copied over.
void PutText(uint8_t* at, const std::string& text) {
    CParamBlock scratch;
    const FixedString128 key("scratch");
    scratch.SetString(key, text);
    CParamBlock::CopyValue(kParamString, scratch.FindPayload(key), at);
}

std::string TextAt(const uint8_t* at) {
    const std::string* text = CParamBlock::TextOf(at);
    return text != nullptr ? *text : std::string();
}

// Takes a reference for a payload field, as the typed setters do.
template <class T>
void PutReference(uint8_t* at, T* object) {
    object->grab();
    WriteAt(at, object);
}

TEST(ParamValues, SizesCoverThirtyIdsInMultiplesOfFour) {
    const uint64_t expected[kParamTypeCount] = {8,  4,  4,  4,   8,  12, 16, 64, 4,  24,
                                                8,  40, 72, 104, 64, 16, 24, 32, 32, 40,
                                                24, 16, 4,  4,   4,  4,  4,  4,  4,  4};
    for (int32_t id = 0; id < kParamTypeCount; ++id) {
        EXPECT_EQ(CParamBlock::GetValueSize(id), expected[id]) << id;
        EXPECT_EQ(CParamBlock::GetValueSize(id) % 4, 0u) << id;
    }
    EXPECT_EQ(CParamBlock::GetValueSize(kParamTypeCount), 0u);
    EXPECT_EQ(CParamBlock::GetValueSize(-1), 0u);
    // A reserved id is a valid record of four unwritten bytes.
    CParamBlock block;
    ASSERT_NE(block.AddValue(FixedString128("reserved"), 29), nullptr);
    EXPECT_EQ(block.UsedLength(), 8);
}

// Defaults over a payload filled with 0xAB: what the default leaves alone
// keeps the fill.
TEST(ParamValues, InitValueWritesEachDefaultAndNoMore) {
    struct Case {
        int32_t id;
        // 32-bit words expected from the start; the rest keeps the fill.
        std::vector<uint32_t> words;
    };
    const uint32_t one = 0x3F800000u;
    std::vector<uint32_t> identity(16, 0);
    for (int i : {0, 5, 10, 15}) {
        identity[static_cast<size_t>(i)] = one;
    }
    std::vector<uint32_t> target(18, 0);
    target[13] = 3;
    target[14] = 3;
    target[15] = 72;
    target[16] = 72;
    const Case cases[] = {
        {kParamAddress, {0, 0}},
        {kParamBool, {0xABABAB00u}},
        {kParamVector3d, {0, 0, 0}},
        {kParamMatrix, identity},
        {kParamString, std::vector<uint32_t>(6, 0)},
        {kParamRenderTargetObject, target},
        {kParamMaterialSetter, std::vector<uint32_t>(26, 0)},
        {kParamPlainData, {0, 0, 0, 0}},
        {kParamRegex, {0, 0, 0, 0}},
        {22, {}},
        {29, {}},
    };
    for (const Case& c : cases) {
        SPayload payload;
        std::memset(payload.bytes, 0xAB, sizeof(payload.bytes));
        CParamBlock::InitValue(c.id, payload.at());
        for (size_t w = 0; w < sizeof(payload.bytes) / 4; ++w) {
            const uint32_t word = ReadAt<uint32_t>(payload.at(w * 4));
            EXPECT_EQ(word, w < c.words.size() ? c.words[w] : 0xABABABABu)
                << "type " << c.id << " word " << w;
        }
        CParamBlock::ReleaseValue(c.id, payload.at());
    }
}

// The plain types copy their own width and nothing past it; a flag copies
// its one byte, the reserved ids nothing.
TEST(ParamValues, PlainValuesCopyTheirBytesOnly) {
    struct Case {
        int32_t id;
        size_t copied;
    };
    const Case cases[] = {{kParamAddress, 8},
                          {kParamBool, 1},
                          {kParamInt, 4},
                          {kParamFloat, 4},
                          {kParamVector2d, 8},
                          {kParamVector3d, 12},
                          {kParamVector4d, 16},
                          {kParamMatrix, 64},
                          {kParamColor, 4},
                          {kParamPlainData, 16},
                          {22, 0},
                          {29, 0}};
    for (const Case& c : cases) {
        SPayload source;
        SPayload destination;
        for (size_t i = 0; i < sizeof(source.bytes); ++i) {
            source.bytes[i] = static_cast<uint8_t>(i + 1);
        }
        std::memset(destination.bytes, 0xEE, sizeof(destination.bytes));
        CParamBlock::CopyValue(c.id, source.at(), destination.at());
        for (size_t i = 0; i < sizeof(destination.bytes); ++i) {
            EXPECT_EQ(destination.bytes[i], i < c.copied ? source.bytes[i] : 0xEE)
                << "type " << c.id << " byte " << i;
        }
        // Releasing owns nothing and changes nothing.
        const SPayload before = destination;
        CParamBlock::ReleaseValue(c.id, destination.at());
        EXPECT_EQ(std::memcmp(before.bytes, destination.bytes, sizeof(before.bytes)), 0) << c.id;
    }
}

// Every type with texts: one built with its texts and plain fields, copied
// into a default, survives the source's release (the copy is deep), and a
// copy onto itself keeps its strings where they were.
TEST(ParamValues, TextValuesCopyDeepAndSelfCopyKeepsTheirStrings) {
    struct Case {
        int32_t id;
        // Plain bytes after the first text (and after the second, for 14).
        size_t plainOffset;
        size_t plainWidth;
        bool secondText;
    };
    const Case cases[] = {
        {kParamString, 24, 0, false},
        {kParamRenderTargetAttachment, 24, 16, false},
        {kParamRenderTargetObject, 24, 45, false},
        {kParamMaterialSetter, 24, 80, false},
        {kParamPassResult, 48, 16, true},
        {kParamDayTime, 24, 16, false},
        {kParamParamName, 24, 0, false},
    };
    for (const Case& c : cases) {
        SPayload source;
        SPayload destination;
        CParamBlock::InitValue(c.id, source.at());
        CParamBlock::InitValue(c.id, destination.at());
        PutText(source.at(), "RTO(scene_color, %50, RGBA8, D24)");
        if (c.secondText) {
            PutText(source.at(24), "second text, longer than a small string keeps inline");
        }
        for (size_t i = 0; i < c.plainWidth; ++i) {
            source.bytes[c.plainOffset + i] = static_cast<uint8_t>(0x40 + i);
        }
        CParamBlock::CopyValue(c.id, source.at(), destination.at());
        CParamBlock::ReleaseValue(c.id, source.at());
        EXPECT_EQ(TextAt(destination.at()), "RTO(scene_color, %50, RGBA8, D24)") << c.id;
        if (c.secondText) {
            EXPECT_EQ(TextAt(destination.at(24)),
                      "second text, longer than a small string keeps inline");
        }
        for (size_t i = 0; i < c.plainWidth; ++i) {
            EXPECT_EQ(destination.bytes[c.plainOffset + i], static_cast<uint8_t>(0x40 + i))
                << "type " << c.id << " byte " << i;
        }

        const std::string* text = CParamBlock::TextOf(destination.at());
        const char* characters = text->data();
        CParamBlock::CopyValue(c.id, destination.at(), destination.at());
        EXPECT_EQ(CParamBlock::TextOf(destination.at()), text) << c.id;
        EXPECT_EQ(text->data(), characters) << c.id;
        EXPECT_EQ(*text, "RTO(scene_color, %50, RGBA8, D24)") << c.id;
        CParamBlock::ReleaseValue(c.id, destination.at());
    }
}

TEST(ParamValues, TextListsCopyInOrderAndSelfCopyKeepsTheList) {
    using TextList = std::vector<std::string>;
    SPayload source;
    SPayload destination;
    CParamBlock::InitValue(kParamTextList, source.at());
    CParamBlock::InitValue(kParamTextList, destination.at());
    WriteAt(source.at(), new TextList{"bloom", "", "a name longer than any inline buffer"});
    // A destination that held a longer list ends with the source's.
    WriteAt(destination.at(), new TextList{"1", "2", "3", "4"});
    CParamBlock::CopyValue(kParamTextList, source.at(), destination.at());
    CParamBlock::ReleaseValue(kParamTextList, source.at());
    const auto* list = ReadAt<const TextList*>(destination.at());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, (TextList{"bloom", "", "a name longer than any inline buffer"}));
    const std::string* first = list->data();
    CParamBlock::CopyValue(kParamTextList, destination.at(), destination.at());
    EXPECT_EQ(ReadAt<const TextList*>(destination.at()), list);
    EXPECT_EQ(list->data(), first);
    EXPECT_EQ(list->size(), 3u);
    CParamBlock::ReleaseValue(kParamTextList, destination.at());
}

// ---- Counted references ----

int gTextureDeaths = 0;

class CCountedTexture : public ITexture {
public:
    explicit CCountedTexture(const char* name) : ITexture(name) {}

protected:
    ~CCountedTexture() override { ++gTextureDeaths; }
};

TEST(ParamValues, TextureCopiesTakeTheNewReferenceFirstAndLeaveTheManager) {
    vertix::video::CTextureManager manager(nullptr);
    gTextureDeaths = 0;
    boost::intrusive_ptr<ITexture> kept(new CCountedTexture("kept"));
    boost::intrusive_ptr<ITexture> listedRef(new CCountedTexture("listed"));
    ITexture* listed = listedRef.get();
    ASSERT_NE(manager.registerTexture(listed, "listed.png"), vertix::video::kInvalidTextureId);

    SPayload source;
    SPayload destination;
    CParamBlock::InitValue(kParamTexture, source.at());
    CParamBlock::InitValue(kParamTexture, destination.at());
    PutReference(source.at(), kept.get());
    // The destination and the manager hold the listed texture: count 2.
    PutReference(destination.at(), listed);
    listedRef.reset();
    ASSERT_EQ(listed->getReferenceCount(), 2);

    CParamBlock::CopyValue(kParamTexture, destination.at(), destination.at());
    EXPECT_EQ(listed->getReferenceCount(), 2);
    EXPECT_EQ(manager.getTextureCount(), 1u);

    // Copied over, the listed texture leaves the manager and is destroyed.
    CParamBlock::CopyValue(kParamTexture, source.at(), destination.at());
    EXPECT_EQ(gTextureDeaths, 1);
    EXPECT_EQ(manager.getTextureCount(), 0u);
    EXPECT_EQ(manager.findTextureByName("listed.png"), nullptr);
    EXPECT_EQ(ReadAt<ITexture*>(destination.at()), kept.get());
    EXPECT_EQ(kept->getReferenceCount(), 3);

    CParamBlock::ReleaseValue(kParamTexture, source.at());
    CParamBlock::ReleaseValue(kParamTexture, destination.at());
    EXPECT_EQ(kept->getReferenceCount(), 1);
    EXPECT_EQ(gTextureDeaths, 1);
}

// A material's database: its list holds one reference per entry.
class CMaterialList : public vertix::video::IMaterialDatabase {
public:
    void add(CMaterial* material) {
        material->setDatabase(this);
        entries.emplace_back(material);
    }
    void removeMaterial(CMaterial* material) override {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->get() == material) {
                entries.erase(it);
                return;
            }
        }
    }
    std::vector<vertix::Ref<CMaterial>> entries;
};

int gMaterialDeaths = 0;

// Attached to a material, so that the material's end shows.
struct SDeathMark : vertix::video::IMaterialAttachment {
    ~SDeathMark() override { ++gMaterialDeaths; }
};

CMaterial* NewMarkedMaterial() {
    auto* material = new CMaterial(nullptr, 0);
    material->setAttachedObject(std::make_unique<SDeathMark>());
    return material;
}

// Builds a material value (type 17) holding `material`.
void InitMaterialValue(SPayload& payload, CMaterial* material) {
    CParamBlock::InitValue(kParamMaterial, payload.at());
    PutText(payload.at(), "MTL(water, scenes/harbour.bdae)");
    if (material != nullptr) {
        PutReference<vertix::IRefCounted>(payload.at(24), material);
    }
}

TEST(ParamValues, MaterialReleaseAtTwoDetachesItFromItsDatabase) {
    gMaterialDeaths = 0;
    CMaterialList database;
    CMaterial* listed = NewMarkedMaterial();
    database.add(listed);
    SPayload value;
    InitMaterialValue(value, listed);
    ASSERT_EQ(listed->getReferenceCount(), 2);

    // Copied onto itself, the count stays and the list keeps it.
    CParamBlock::CopyValue(kParamMaterial, value.at(), value.at());
    EXPECT_EQ(listed->getReferenceCount(), 2);
    EXPECT_EQ(database.entries.size(), 1u);

    CParamBlock::ReleaseValue(kParamMaterial, value.at());
    EXPECT_TRUE(database.entries.empty());
    EXPECT_EQ(gMaterialDeaths, 1);

    // With no database, the holder besides the value keeps it at 1.
    vertix::Ref<CMaterial> held(NewMarkedMaterial());
    SPayload other;
    InitMaterialValue(other, held.get());
    CParamBlock::ReleaseValue(kParamMaterial, other.at());
    EXPECT_EQ(held->getReferenceCount(), 1);
    EXPECT_EQ(gMaterialDeaths, 1);
}

TEST(ParamValues, MaterialCopiedOverDetachesTheOldOne) {
    gMaterialDeaths = 0;
    CMaterialList database;
    CMaterial* old = NewMarkedMaterial();
    database.add(old);
    vertix::Ref<CMaterial> fresh(NewMarkedMaterial());
    SPayload source;
    SPayload destination;
    InitMaterialValue(source, fresh.get());
    InitMaterialValue(destination, old);
    CParamBlock::CopyValue(kParamMaterial, source.at(), destination.at());
    EXPECT_TRUE(database.entries.empty());
    EXPECT_EQ(gMaterialDeaths, 1);
    EXPECT_EQ(fresh->getReferenceCount(), 3);
    EXPECT_EQ(TextAt(destination.at()), "MTL(water, scenes/harbour.bdae)");
    CParamBlock::ReleaseValue(kParamMaterial, source.at());
    CParamBlock::ReleaseValue(kParamMaterial, destination.at());
    EXPECT_EQ(fresh->getReferenceCount(), 1);
}

TEST(ParamValues, ImageAndMatcherValuesShareOneMoreReference) {
    vertix::Ref<vertix::video::CImage> image(
        new vertix::video::CImage(vertix::video::EPF_R8G8B8A8, {2, 2}));
    SPayload pixels;
    SPayload pixelsCopy;
    CParamBlock::InitValue(kParamPixels, pixels.at());
    CParamBlock::InitValue(kParamPixels, pixelsCopy.at());
    PutText(pixels.at(), "PIXELS(textures/noise.png)");
    PutReference<vertix::IRefCounted>(pixels.at(24), image.get());
    CParamBlock::CopyValue(kParamPixels, pixels.at(), pixels.at());
    EXPECT_EQ(image->getReferenceCount(), 2);
    CParamBlock::CopyValue(kParamPixels, pixels.at(), pixelsCopy.at());
    EXPECT_EQ(image->getReferenceCount(), 3);
    CParamBlock::ReleaseValue(kParamPixels, pixels.at());
    CParamBlock::ReleaseValue(kParamPixels, pixelsCopy.at());
    EXPECT_EQ(image->getReferenceCount(), 1);

    auto matcher = std::make_shared<CRegexValue>("ui/");
    CParamBlock block;
    const FixedString128 key("pattern");
    block.SetRegexValue(key, matcher);
    EXPECT_EQ(matcher.use_count(), 2);
    uint8_t* payload = block.PrepareSet(key, kParamRegex);
    CParamBlock::CopyValue(kParamRegex, payload, payload);
    EXPECT_EQ(matcher.use_count(), 2);
    SPayload copy;
    CParamBlock::InitValue(kParamRegex, copy.at());
    CParamBlock::CopyValue(kParamRegex, payload, copy.at());
    EXPECT_EQ(matcher.use_count(), 3);
    CParamBlock::ReleaseValue(kParamRegex, copy.at());
    block.ReleaseValues();
    EXPECT_EQ(matcher.use_count(), 1);
}

// ---- Whole blocks ----

// One value of every type, with everything it can own.
struct SEveryType {
    boost::intrusive_ptr<ITexture> texture{new CCountedTexture("shared")};
    vertix::Ref<CMaterial> material{new CMaterial(nullptr, 0)};
    vertix::Ref<vertix::video::CImage> image{
        new vertix::video::CImage(vertix::video::EPF_R8G8B8A8, {1, 1})};
    std::shared_ptr<CRegexValue> matcher = std::make_shared<CRegexValue>("fx/");

    static FixedString128 KeyOf(int32_t id) {
        return FixedString128("value_" + std::to_string(id));
    }

    void Fill(CParamBlock& block, uint32_t variant) {
        for (int32_t id = 0; id < kParamTypeCount; ++id) {
            const FixedString128 key = KeyOf(id);
            uint8_t* payload = block.AddValue(key, static_cast<uint32_t>(id));
            ASSERT_NE(payload, nullptr) << id;
            switch (id) {
                case kParamTexture:
                    block.SetTextureValue(key, texture.get());
                    break;
                case kParamMaterial:
                case kParamPixels: {
                    vertix::IRefCounted* object =
                        id == kParamMaterial ? static_cast<vertix::IRefCounted*>(material.get())
                                             : image.get();
                    PutText(payload, "counted " + std::to_string(variant));
                    PutReference(payload + 24, object);
                    break;
                }
                case kParamTextList:
                    WriteAt(payload, new std::vector<std::string>{"a", std::to_string(variant)});
                    break;
                case kParamRegex:
                    block.SetRegexValue(key, matcher);
                    break;
                default:
                    if (id < 22 && CParamBlock::GetValueSize(id) >= 8 && id != kParamAddress &&
                        id != kParamVector2d && id != kParamVector3d && id != kParamVector4d &&
                        id != kParamMatrix && id != kParamPlainData) {
                        PutText(payload,
                                "text " + std::to_string(id) + "/" + std::to_string(variant));
                    } else if (id < 22) {
                        WriteAt<uint8_t>(payload, static_cast<uint8_t>(id + variant));
                    }
                    break;
            }
            if (id == kParamPassResult) {
                PutText(payload + 24, "pass " + std::to_string(variant));
            }
        }
    }
    void ExpectCounts(int32_t extra) const {
        EXPECT_EQ(texture->getReferenceCount(), 1 + extra);
        EXPECT_EQ(material->getReferenceCount(), 1 + extra);
        EXPECT_EQ(image->getReferenceCount(), 1 + extra);
        EXPECT_EQ(matcher.use_count(), 1 + extra);
    }
};

TEST(ParamValues, MergeIntoAnEmptyBlockGivesEqualLiveValues) {
    SEveryType values;
    {
        CParamBlock source;
        values.Fill(source, 7);
        values.ExpectCounts(1);
        CParamBlock merged;
        merged.Merge(source);
        values.ExpectCounts(2);
        for (int32_t id = 0; id < kParamTypeCount; ++id) {
            const FixedString128 key = SEveryType::KeyOf(id);
            const int32_t offset = merged.FindOffset(key);
            ASSERT_NE(offset, -1) << id;
            EXPECT_EQ(merged.TypeAt(offset), static_cast<uint32_t>(id));
            const uint8_t* from = source.FindPayload(key);
            const uint8_t* to = merged.PayloadAt(offset);
            if (id == kParamTextList) {
                EXPECT_EQ(*ReadAt<const std::vector<std::string>*>(to),
                          *ReadAt<const std::vector<std::string>*>(from));
            } else if (id != kParamRegex && id >= 9 && id != kParamTexture &&
                       id != kParamPlainData && id < 22) {
                EXPECT_EQ(TextAt(to), TextAt(from)) << id;
                EXPECT_NE(CParamBlock::TextOf(to), CParamBlock::TextOf(from)) << id;
            } else if (id < 22 && id != kParamRegex) {
                EXPECT_EQ(std::memcmp(to, from, CParamBlock::GetValueSize(id)), 0) << id;
            }
        }
        EXPECT_EQ(merged.PeekRegex(SEveryType::KeyOf(kParamRegex)), values.matcher.get());
        // Merging again assigns in place: counts stay.
        merged.Merge(source);
        values.ExpectCounts(2);
    }
    values.ExpectCounts(0);
}

// Random adds, merges, copies and releases over every type end with every
// count where it began (the sanitizer build also finds any double release).
TEST(ParamValues, RandomSequencesEndWithTheCountsTheyBeganWith) {
    SEveryType values;
    std::mt19937 random(88);
    for (int round = 0; round < 40; ++round) {
        std::vector<CParamBlock> blocks(4);
        for (int step = 0; step < 60; ++step) {
            CParamBlock& a = blocks[random() % blocks.size()];
            CParamBlock& b = blocks[random() % blocks.size()];
            const auto id = static_cast<int32_t>(random() % kParamTypeCount);
            const FixedString128 key = SEveryType::KeyOf(id);
            switch (random() % 5) {
                case 0:
                    values.Fill(a, static_cast<uint32_t>(step));
                    break;
                case 1:
                    a.Merge(b);
                    break;
                case 2:
                    // A value copied onto itself or onto its like in another block.
                    if (a.FindOffset(key) != -1 && b.FindOffset(key) != -1 &&
                        a.TypeAt(a.FindOffset(key)) == b.TypeAt(b.FindOffset(key))) {
                        CParamBlock::CopyValue(static_cast<int32_t>(a.TypeAt(a.FindOffset(key))),
                                               b.FindPayload(key), a.PayloadAt(a.FindOffset(key)));
                    }
                    break;
                case 3:
                    // Re-adding a key releases its old record.
                    a.AddValue(key, static_cast<uint32_t>(random() % kParamTypeCount));
                    break;
                default:
                    a.ReleaseValues();
                    break;
            }
        }
    }
    values.ExpectCounts(0);
}

}  // namespace
