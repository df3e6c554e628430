// Sequences of typed-value operations from arbitrary bytes over four
// parameter blocks: fill a block with one value of every type (texts,
// lists, a texture, a material, an image, a matcher), merge one block into
// another, copy a value onto itself or onto its like in another block,
// re-add a key with any type id (in range or not), release a block. Each
// byte pair is one operation: its blocks, its kind and a type id. At the
// end every block is released and each shared object must be back at the
// one reference the fuzzer holds; anything else traps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "param_block.h"
#include "regex.h"
#include "vertix/video/image.h"
#include "vertix/video/material.h"
#include "vertix/video/texture.h"

namespace {

using vertix::video::CMaterial;
using vertix::video::ITexture;

class CFuzzTexture : public ITexture {
public:
    explicit CFuzzTexture(const char* name) : ITexture(name) {}
};

// A text into a live payload's text field, as a settings text arrives:
// through a string value copied over.
void PutText(uint8_t* at, const std::string& text) {
    CParamBlock scratch;
    const FixedString128 key("scratch");
    scratch.SetString(key, text);
    CParamBlock::CopyValue(kParamString, scratch.FindPayload(key), at);
}

template <class T>
void PutReference(uint8_t* at, T* object) {
    object->grab();
    std::memcpy(at, &object, sizeof object);
}

struct SShared {
    boost::intrusive_ptr<ITexture> texture{new CFuzzTexture("fuzz")};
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
            if (payload == nullptr) {
                __builtin_trap();
            }
            switch (id) {
                case kParamTexture:
                    block.SetTextureValue(key, texture.get());
                    break;
                case kParamMaterial:
                    PutText(payload, "material " + std::to_string(variant));
                    PutReference(payload + 24, material.get());
                    break;
                case kParamPixels:
                    PutText(payload, "pixels " + std::to_string(variant));
                    PutReference(payload + 24, image.get());
                    break;
                case kParamTextList: {
                    auto* list = new std::vector<std::string>{"a", std::to_string(variant)};
                    std::memcpy(payload, &list, sizeof list);
                    break;
                }
                case kParamRegex:
                    block.SetRegexValue(key, matcher);
                    break;
                default:
                    if (id < 22 && CParamBlock::GetValueSize(id) >= 8 && id != kParamAddress &&
                        id != kParamVector2d && id != kParamVector3d && id != kParamVector4d &&
                        id != kParamMatrix && id != kParamPlainData) {
                        PutText(payload, "text " + std::to_string(id));
                    } else if (id < 22) {
                        payload[0] = static_cast<uint8_t>(id + variant);
                    }
                    break;
            }
            if (id == kParamPassResult) {
                PutText(payload + 24, "pass " + std::to_string(variant));
            }
        }
    }
    bool CountsBack() const {
        return texture->getReferenceCount() == 1 && material->getReferenceCount() == 1 &&
               image->getReferenceCount() == 1 && matcher.use_count() == 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SShared shared;
    {
        std::vector<CParamBlock> blocks(4);
        for (size_t at = 0; at + 1 < size && at < 2 * 512; at += 2) {
            const uint8_t first = data[at];
            const uint8_t second = data[at + 1];
            CParamBlock& a = blocks[first & 3];
            CParamBlock& b = blocks[(first >> 2) & 3];
            // Ids past the table too: a key re-added with one must change
            // nothing it cannot own.
            const auto id = static_cast<int32_t>(second % (kParamTypeCount + 2));
            const FixedString128 key = SShared::KeyOf(id % kParamTypeCount);
            switch ((first >> 4) % 5) {
                case 0:
                    shared.Fill(a, second);
                    break;
                case 1:
                    a.Merge(b);
                    break;
                case 2: {
                    const int32_t from = b.FindOffset(key);
                    const int32_t to = a.FindOffset(key);
                    if (from != -1 && to != -1 && a.TypeAt(to) == b.TypeAt(from)) {
                        CParamBlock::CopyValue(static_cast<int32_t>(a.TypeAt(to)),
                                               b.PayloadAt(from), a.PayloadAt(to));
                    }
                    break;
                }
                case 3:
                    a.AddValue(key, static_cast<uint32_t>(id));
                    break;
                default:
                    a.ReleaseValues();
                    break;
            }
        }
        for (CParamBlock& block : blocks) {
            block.ReleaseValues();
        }
    }
    if (!shared.CountsBack()) {
        __builtin_trap();
    }
    return 0;
}
