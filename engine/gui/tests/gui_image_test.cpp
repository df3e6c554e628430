// Images (size from the texture, the placeholder, attributes) and the
// in/out fader: its colours over time, the ends of fades in and out, fades
// of no length and the attributes.
#include <gtest/gtest.h>

#include <vector>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_image.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture.h"

namespace vertix {
namespace {

using ImageRect = core::rect<int32_t>;

// Checks images and the in/out fader on a null driver, with no real picture drawn. The fixture's
// clock reads a plain member, so a test moves time by assigning to it and then asks the fader or
// draws the whole GUI. The skin here keeps each filled rectangle in a list instead of passing it
// on, which makes an image without a texture visible to the test. Fades take their start from that
// clock, so the time must be set before a fade starts.
class FillSkin : public CGUISkin {
public:
    explicit FillSkin(video::IVideoDriver* driver) : CGUISkin(0, driver) {}
    void draw2DRectangle(CGUIElement*, video::SColor colour, const ImageRect& r,
                         const ImageRect*) override {
        fills.push_back({r, colour});
    }
    struct SFill {
        ImageRect r;
        video::SColor colour;
    };
    std::vector<SFill> fills;
};

class GUIImageTest : public testing::Test {
protected:
    void SetUp() override {
        // The lambda captures nothing, so it converts to a plain function pointer; the address of
        // time_ goes along as its argument. Assigning to time_ is then enough to move the GUI's
        // clock.
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
    }
    uint32_t time_ = 1000;
    // Must stay declared before env_, whose initialiser uses it; members are built in order of
    // declaration.
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 320, 240)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
};

TEST_F(GUIImageTest, ImagesTakeTheTexturesSizeOrShowThePlaceholder) {
    video::STextureDescription d;
    d.pixelFormat = video::EPF_R8G8B8A8;
    d.width = d.height = 64;
    Ref<video::ITexture> texture = driver_->createTexture("picture", d);
    ASSERT_TRUE(texture);
    Ref<CGUIImage> image = env_->addImage(texture.get(), {10, 20}, true, nullptr, 3, L"pic");
    // The position plus the texture's 64 x 64: 10 + 64 = 74 and 20 + 64 = 84.
    EXPECT_EQ(image->getRelativePosition(), ImageRect(10, 20, 74, 84));
    EXPECT_TRUE(image->getUseAlphaChannel());
    EXPECT_EQ(image->getTexture(), texture.get());
    EXPECT_EQ(std::wstring(image->getText()), L"pic");
    Ref<CGUIImage> empty = env_->addImage(nullptr, {5, 6}, false);
    EXPECT_EQ(empty->getRelativePosition(), ImageRect(5, 6, 5, 6));
    EXPECT_FALSE(empty->getUseAlphaChannel());
    // Without a texture the skin fills the rectangle in "3DDarkShadow".
    Ref<FillSkin> skin(new FillSkin(driver_.get()));
    env_->setSkin(skin.get());
    Ref<CGUIImage> placeholder = env_->addImage(ImageRect(100, 100, 140, 120));
    env_->drawAll();
    // The textured image adds no fill. The empty one does, even though its rectangle has no area,
    // and comes first because it was added first.
    ASSERT_EQ(skin->fills.size(), 2u);  // the empty one and the placeholder
    EXPECT_EQ(skin->fills[1].r, ImageRect(100, 100, 140, 120));
    EXPECT_EQ(skin->fills[1].colour, skin->getColor(EGDC_3D_DARK_SHADOW));
    // A texture the image lets go leaves the manager once nobody holds it.
    const int32_t held = texture->getReferenceCount();
    // The image itself stays alive, so the reference that goes is the one setTexture gives up.
    image->setTexture(nullptr);
    EXPECT_EQ(texture->getReferenceCount(), held - 1);
}

TEST_F(GUIImageTest, ImageAttributesRoundTrip) {
    Ref<CGUIImage> image = env_->addImage(ImageRect(1, 2, 30, 40));
    image->setColor(video::SColor(10, 20, 30, 40));
    image->setScaleImage(true);
    image->setUseAlphaChannel(true);
    Ref<io::IAttributes> out = io::createAttributes();
    image->serializeAttributes(out.get(), nullptr);
    // Starts with another rectangle and no colour or flags set, so the values checked below have
    // to come from the attributes.
    Ref<CGUIImage> copy = env_->addImage(ImageRect(0, 0, 1, 1));
    copy->deserializeAttributes(out.get(), nullptr);
    EXPECT_EQ(copy->getColor(), video::SColor(10, 20, 30, 40));
    EXPECT_TRUE(copy->getScaleImage());
    EXPECT_TRUE(copy->getUseAlphaChannel());
    EXPECT_EQ(copy->getRelativePosition(), ImageRect(1, 2, 30, 40));
}

TEST_F(GUIImageTest, FaderColoursMoveLinearlyAndDropTheGivenAlpha) {
    Ref<CGUIInOutFader> fader = env_->addInOutFader();
    EXPECT_EQ(fader->getRelativePosition(), ImageRect(0, 0, 320, 240));
    fader->setFadeColor(video::SColor(255, 0, 0, 128));
    EXPECT_EQ(fader->getFadeColor(), video::SColor(255, 0, 0, 0));
    fader->startFadeIn(1000);  // from 1000 to 2000
    const struct {
        uint32_t now;
        uint32_t alpha;
    } cases[] = {{1000, 255}, {1500, 127}, {1750, 63}, {2000, 0}, {2500, 0}};
    for (const auto& c : cases) {
        const video::SColor colour = fader->colourAt(c.now);
        EXPECT_EQ(colour.getAlpha(), c.alpha) << c.now;
        EXPECT_EQ(colour.getRed(), 255u) << c.now;
    }
    // colourAt took its times as arguments, so the clock still stands at 1000 here.
    EXPECT_FALSE(fader->isFadeFinished());
    time_ = 2000;
    EXPECT_FALSE(fader->isFadeFinished());
    // The end itself does not count as finished; the clock has to be past 2000.
    time_ = 2001;
    EXPECT_TRUE(fader->isFadeFinished());
    // The first draw after the end stops a fade-in.
    EXPECT_EQ(fader->getFadeMode(), CGUIInOutFader::EFM_FADE_IN);
    env_->drawAll();
    EXPECT_EQ(fader->getFadeMode(), CGUIInOutFader::EFM_NOTHING);
}

TEST_F(GUIImageTest, AFinishedFadeOutKeepsCoveringAndNoLengthIsAtOnce) {
    const ImageRect r(0, 0, 10, 10);
    Ref<CGUIInOutFader> fader = env_->addInOutFader(&r);
    // The opaque colour comes first and the transparent one second; a fade-out runs towards the
    // first, a fade-in towards the second.
    fader->setFadeColors(video::SColor(0, 0, 255, 255), video::SColor(0, 0, 255, 0));
    fader->startFadeOut(0);
    // No length: the end colour from the start, the source of the colours.
    EXPECT_EQ(fader->colourAt(1000), video::SColor(0, 0, 255, 255));
    time_ = 5000;
    env_->drawAll();
    // Unlike a fade-in, a fade-out keeps its mode when drawn after its end, so the colour goes on
    // covering what lies below.
    EXPECT_EQ(fader->getFadeMode(), CGUIInOutFader::EFM_FADE_OUT);
    EXPECT_EQ(fader->colourAt(5000), video::SColor(0, 0, 255, 255));
    fader->startFadeIn(0);
    EXPECT_EQ(fader->colourAt(5000).getAlpha(), 0u);
    // The fade-in began and ended at 5000, and finishing needs a later time, so the clock moves on
    // by one before the draw.
    time_ = 5001;
    env_->drawAll();
    EXPECT_EQ(fader->getFadeMode(), CGUIInOutFader::EFM_NOTHING);
    // Colours given during a fade take effect at once, swapped for a fade-out.
    fader->startFadeOut(100);
    fader->setFadeColors(video::SColor(1, 2, 3, 4), video::SColor(5, 6, 7, 8));
    // No time has passed since the start at 5001, so this is the colour the fade-out starts from,
    // the second one given.
    EXPECT_EQ(fader->colourAt(time_), video::SColor(5, 6, 7, 8));
    Ref<io::IAttributes> out = io::createAttributes();
    fader->serializeAttributes(out.get(), nullptr);
    // The attributes hold the pair as swapped for the running fade-out, not in the order in which
    // it was given.
    EXPECT_EQ(out->getColor("FullColor"), video::SColor(5, 6, 7, 8));
    EXPECT_EQ(out->getColor("TransColor"), video::SColor(1, 2, 3, 4));
    Ref<CGUIInOutFader> copy = env_->addInOutFader(&r);
    copy->deserializeAttributes(out.get(), nullptr);
    // The colours are written but a running fade is not taken over: the copy stays idle.
    EXPECT_EQ(copy->getFadeMode(), CGUIInOutFader::EFM_NOTHING);
}

}  // namespace
}  // namespace vertix
