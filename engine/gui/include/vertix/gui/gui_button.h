// The clickable widget: a raised or pressed pane through the skin, an image
// for each look, a sprite per state and a caption. A plain button is pressed
// while the mouse button or an activation key is held; a push button toggles
// on each click. Either reports EGEK_BUTTON_CLICKED to its parent. Owned by
// its parent's child list (the environment's addButton).
#pragma once

#include <cstdint>

#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/gui_sprite_bank.h"
#include "vertix/video/color.h"

namespace vertix {

namespace video {
// The forward declaration is enough because this header handles textures only by pointer and Ref;
// code that calls into a texture needs its full definition.
class ITexture;
}

// The calls below are pure virtual, so this type cannot be created itself. The inherited
// constructors let a derived button pass its arguments on to CGUIElement.
class IGUIButton : public CGUIElement {
public:
    using CGUIElement::CGUIElement;
    virtual void setOverrideFont(IGUIFont* font) = 0;
    virtual void setImage(video::ITexture* texture) = 0;
    virtual void setImage(video::ITexture* texture, const core::rect<int32_t>& sourceRect) = 0;
    virtual void setPressedImage(video::ITexture* texture) = 0;
    virtual void setPressedImage(video::ITexture* texture,
                                 const core::rect<int32_t>& sourceRect) = 0;
    virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
    virtual void setSprite(uint32_t state, int32_t index, video::SColor colour, bool loop) = 0;
    virtual void setPushButton(bool pushButton) = 0;
    virtual void setPressed(bool pressed) = 0;
    virtual bool isPressed() const = 0;
    virtual void setUseAlphaChannel(bool use) = 0;
    virtual bool getUseAlphaChannel() const = 0;
    virtual bool isPushButton() const = 0;
    virtual void setBorder(bool border) = 0;
    virtual bool getBorder() const = 0;
};

// The setters defined inline only replace one stored value: they report nothing to the parent and
// leave the other fields as they were.
class CGUIButton : public IGUIButton {
public:
    // Activation keys, and the key that cancels a press.
    static constexpr int32_t kActivateKey = 73;
    static constexpr int32_t kReturnKey = 55;
    static constexpr int32_t kCancelKey = 52;
    // Length of sprites_, so valid state numbers run from 0 to 5.
    static constexpr uint32_t kStateCount = 6;

    struct SSpriteEntry {
        // An entry that was never set keeps -1, which is no position in a bank, so test for it
        // before using the index.
        int32_t index = -1;
        video::SColor colour;
        bool loop = false;
    };

    CGUIButton(CGUIEnvironment* environment, CGUIElement* parent, int32_t id,
               const core::rect<int32_t>& rectangle, bool noClip = false);
    ~CGUIButton() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // The Ref assignment releases the font held before; passing null leaves the member empty.
    void setOverrideFont(IGUIFont* font) override { overrideFont_ = Ref<IGUIFont>(font); }
    void setImage(video::ITexture* texture) override;
    void setImage(video::ITexture* texture, const core::rect<int32_t>& sourceRect) override;
    void setPressedImage(video::ITexture* texture) override;
    void setPressedImage(video::ITexture* texture, const core::rect<int32_t>& sourceRect) override;
    void setSpriteBank(IGUISpriteBank* bank) override { spriteBank_ = Ref<IGUISpriteBank>(bank); }
    void setSprite(uint32_t state, int32_t index, video::SColor colour, bool loop) override;
    // Changes the mode only. A button that is down when the mode is switched stays down, because
    // pressed_ is not touched here.
    void setPushButton(bool pushButton) override { pushButton_ = pushButton; }
    void setPressed(bool pressed) override;
    bool isPressed() const override { return pressed_; }
    void setUseAlphaChannel(bool use) override { useAlphaChannel_ = use; }
    bool getUseAlphaChannel() const override { return useAlphaChannel_; }
    bool isPushButton() const override { return pushButton_; }
    void setBorder(bool border) override { border_ = border; }
    bool getBorder() const override { return border_; }

    uint32_t getPressTime() const { return pressTime_; }
    // Indexes the array without a range check, so state must be below kStateCount. The reference
    // points into the button: it shows later changes to the entry and must not outlive the button.
    const SSpriteEntry& getSprite(uint32_t state) const { return sprites_[state]; }
    const core::rect<int32_t>& getImageRect() const { return imageRect_; }
    const core::rect<int32_t>& getPressedImageRect() const { return pressedImageRect_; }
    // A borrowed pointer, null while no image is held. Take a Ref to keep the texture beyond the
    // next image change.
    video::ITexture* getImage() const { return image_.get(); }
    video::ITexture* getPressedImage() const { return pressedImage_.get(); }

private:
    uint32_t now() const;
    // The qualified name calls the base handler directly. A plain OnEvent(event) would dispatch
    // back to this class's override and, when called from there, recurse without end.
    bool passOn(kqf::CoreEvent& event) { return CGUIElement::OnEvent(event); }
    void drawLook(bool pressedLook, const core::vector2d<int32_t>& centre);

    bool pressed_ = false;
    bool pushButton_ = false;
    bool useAlphaChannel_ = false;
    bool border_ = true;
    // Unsigned like now(), so now() - pressTime_ gives the right elapsed time even after the
    // counter wraps: 0x10 - 0xFFFFFFF0 is 0x20.
    uint32_t pressTime_ = 0;
    Ref<IGUISpriteBank> spriteBank_;
    Ref<IGUIFont> overrideFont_;
    // Held by value, one entry per state, so all six exist from construction with index -1 and
    // loop off.
    SSpriteEntry sprites_[kStateCount];
    Ref<video::ITexture> image_;
    Ref<video::ITexture> pressedImage_;
    // Has no area until a source rectangle is stored, so the image and its rectangle have to be
    // kept in step.
    core::rect<int32_t> imageRect_{0, 0, 0, 0};
    core::rect<int32_t> pressedImageRect_{0, 0, 0, 0};
};

}  // namespace vertix
