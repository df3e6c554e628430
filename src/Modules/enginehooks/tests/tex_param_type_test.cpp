/*
 * Parses value texts such as TEX(rock.png,WRAP=CLAMP) into a parameter block, then checks which
 * texture the value holds and what the options did to it. The textures are registered with a stub
 * driver's texture manager beforehand, so lookups by file name find them there. Options change the
 * wrap and filter state of the shared texture object itself, which is why that state is reset
 * between cases. The remaining tests turn a stored value back into text and count the references
 * the block holds.
 */
#include "tex_param_type.h"

#include <gtest/gtest.h>

#include <string>

#include "../../../../engine/video/tests/stub_driver.h"
#include "vertix/video/texture_manager.h"

namespace {

using vertix::video::ITexture;
using TexturePtr = boost::intrusive_ptr<ITexture>;

class CRegisteredTexture : public ITexture {
public:
    CRegisteredTexture(const char* name, vertix::video::IVideoDriver* driver,
                       const vertix::video::STextureDescription& d)
        : ITexture(name, driver, d, d.pixelFormat, d.layout) {}
};

// A table with the TEX kind over a stub driver whose texture manager holds
// the textures "rock" (mipmapped) and "flat" (one level) already.
class TexParamTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSet.RegisterType(new CTexParamType(mDriver.get()), true);
        mRock = Add("rock", "rock.png", true);
        mFlat = Add("flat", "flat.png", false);
    }
    TexturePtr Add(const char* name, const char* file, bool mipmaps) {
        vertix::video::STextureDescription d;
        d.pixelFormat = vertix::video::EPF_R8G8B8A8;
        d.width = 16;
        d.height = 16;
        d.mipmaps = mipmaps ? 1 : 0;
        TexturePtr texture(new CRegisteredTexture(name, mDriver.get(), d));
        // The file name is the lookup key used in the value texts; the texture's own name, "rock"
        // for rock.png, tells the tests which object was found.
        mDriver->getTextureManager()->registerTexture(texture.get(), file);
        // Start from a state no option writes.
        texture->setWrap(0, 3);
        // Since no option writes 3 as a wrap, finding it later means that the option was absent or
        // ignored.
        texture->setWrap(1, 3);
        texture->setWrap(2, 3);
        texture->setMinFilter(3);
        texture->setMagFilter(0);
        return texture;
    }
    TexturePtr Parse(const std::string& value) {
        // Drops the previous value first, so the block holds at most one "t" and no reference from
        // an earlier parse.
        mBlock.ReleaseValues();
        mSet.ParseGroupText(mBlock, "t:string(" + value + ");");
        boost::intrusive_ptr<ITexture> texture;
        // Passes for a stored null texture too: a missing texture is still a value, and the caller
        // sees it as a null result.
        EXPECT_TRUE(mBlock.GetTextureValue(FixedString128("t"), texture)) << value;
        return texture;
    }

    vertix::Ref<vertix::video::test::CStubDriver> mDriver{new vertix::video::test::CStubDriver};
    CParamGroupSet mSet;
    CParamBlock mBlock;
    TexturePtr mRock;
    TexturePtr mFlat;
};

TEST_F(TexParamTypeTest, AppliesOptionsOnATableOfValueTexts) {
    struct Case {
        const char* value;
        const char* texture;
        uint32_t wrap;
        uint32_t minFilter;
        uint32_t magFilter;
    };
    // Without FILTER the linear filters are applied: 5 and 1 with mipmaps, 1 and 1 with a single
    // level. An unknown filter such as POINT, or FILTER without a value, leaves the preset 3 and
    // 0, and an unknown WRAP leaves 3. Folders and letter case are ignored, and the last of two
    // FILTER options wins.
    const Case cases[] = {
        {"TEX(rock.png)", "rock", 3, 5, 1},
        {"TEX(Textures/Rock.PNG,wrap=clamp)", "rock", 1, 5, 1},
        {"TEX(dir\\rock.png,WRAP=CLAMP_TO_EDGE)", "rock", 2, 5, 1},
        {"TEX(rock.png,WRAP=REPEAT,FILTER=NEAREST)", "rock", 0, 2, 0},
        {"TEX(rock.png,FILTER=NEAREST,FILTER=LINEAR)", "rock", 3, 5, 1},
        {"TEX(rock.png,FILTER=POINT)", "rock", 3, 3, 0},
        {"TEX(rock.png,FILTER)", "rock", 3, 3, 0},
        {"TEX(rock.png,WRAP=MIRROR)", "rock", 3, 5, 1},
        {"TEX(rock.png,,other=1)", "rock", 3, 5, 1},
        {"TEX(flat.png,FILTER=LINEAR)", "flat", 3, 1, 1},
        {"TEX(flat.png,filter=nearest)", "flat", 3, 0, 0},
    };
    for (const Case& c : cases) {
        // Both textures are shared by all rows, so the previous row's options would otherwise show
        // through wherever this row writes nothing.
        for (const TexturePtr& t : {mRock, mFlat}) {
            for (uint32_t axis = 0; axis < 3; ++axis) {
                t->setWrap(axis, 3);
            }
            t->setMinFilter(3);
            t->setMagFilter(0);
        }
        TexturePtr texture = Parse(c.value);
        ASSERT_TRUE(texture) << c.value;
        EXPECT_EQ(texture->getName(), c.texture) << c.value;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(texture->getWrap(axis), c.wrap) << c.value << " axis " << axis;
        }
        EXPECT_EQ(texture->getMinFilter(), c.minFilter) << c.value;
        EXPECT_EQ(texture->getMagFilter(), c.magFilter) << c.value;
    }
}

TEST_F(TexParamTypeTest, AMissingTextureStoresNullAndFormatsAsNotFound) {
    EXPECT_FALSE(Parse("TEX(missing.png,WRAP=CLAMP)"));
    // A second type object can format a value that the registered one parsed, because the value
    // lives in the block.
    CTexParamType type(mDriver.get());
    EXPECT_EQ(type.Format(mBlock, mBlock.FindOffset(FixedString128("t"))),
              "TEX(texture-not-found)");
    EXPECT_FALSE(Parse("TEX()"));
}

TEST_F(TexParamTypeTest, FormatsWrapAndFilterBack) {
    CTexParamType type(mDriver.get());
    TexturePtr texture = Parse("TEX(rock.png,WRAP=CLAMP_TO_EDGE)");
    ASSERT_TRUE(texture);
    const int32_t offset = mBlock.FindOffset(FixedString128("t"));
    // CLAMP_TO_EDGE comes back as CLAMP, so the text does not always survive a round trip. FILTER
    // appears although it was not given, since the parse applied the linear default.
    EXPECT_EQ(type.Format(mBlock, offset), "TEX(rock.png,WRAP=CLAMP,FILTER=LINEAR)");
    Parse("TEX(rock.png,WRAP=REPEAT,FILTER=NEAREST)");
    // The block was released and filled again by Parse, so the offset is looked up anew.
    EXPECT_EQ(type.Format(mBlock, mBlock.FindOffset(FixedString128("t"))),
              "TEX(rock.png,WRAP=REPEAT,FILTER=NEAREST)");
    EXPECT_TRUE(type.Accepts("string", "TEX"));
    // The kind name is case-sensitive, unlike the options inside the brackets.
    EXPECT_FALSE(type.Accepts("string", "tex"));
}

TEST_F(TexParamTypeTest, TheTableHoldsACountedReference) {
    const int32_t before = mRock->getReferenceCount();
    Parse("TEX(rock.png)");
    // The pointer returned by Parse is gone at the end of its statement, so the one extra
    // reference belongs to the block.
    EXPECT_EQ(mRock->getReferenceCount(), before + 1);
    mBlock.ReleaseValues();
    EXPECT_EQ(mRock->getReferenceCount(), before);
}

}  // namespace
