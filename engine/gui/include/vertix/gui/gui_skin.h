// The skin decides how every widget looks: a palette, a table of sizes, the
// default texts of message boxes and window buttons, icons (sprites of a
// sprite bank) and five fonts, and it draws the standard raised, pressed and
// sunken shapes through the video driver. Counted; the environment holds the
// current one and widgets ask it for the skin when they draw.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/core/rect.h"
#include "vertix/core/vector2d.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/gui_sprite_bank.h"
#include "vertix/io/attributes.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"

namespace vertix::video {
// This header uses the driver only through pointers, so a declaration is enough and the driver's
// own header stays out.
class IVideoDriver;
}

namespace vertix {

class CGUIElement;

enum E_GUI_SKIN_TYPE : int32_t {
    EGST_WINDOWS_CLASSIC = 0,
    EGST_WINDOWS_METALLIC,
    EGST_BURNING_SKIN
};

// Positions in CGUISkin's colors_ array. EGDC_COUNT, here 21, is its length and not a colour.
// Inserting a value in the middle renumbers those after it, which code holding plain uint32_t
// kinds would not notice.
enum E_GUI_SKIN_COLOR : uint32_t {
    EGDC_3D_DARK_SHADOW = 0,
    EGDC_3D_SHADOW,
    EGDC_3D_FACE,
    EGDC_3D_HIGH_LIGHT,
    EGDC_3D_LIGHT,
    EGDC_ACTIVE_BORDER,
    EGDC_ACTIVE_CAPTION,
    EGDC_APP_WORKSPACE,
    EGDC_BUTTON_TEXT,
    EGDC_GRAY_TEXT,
    EGDC_HIGH_LIGHT,
    EGDC_HIGH_LIGHT_TEXT,
    EGDC_INACTIVE_BORDER,
    EGDC_INACTIVE_CAPTION,
    EGDC_TOOLTIP,
    EGDC_TOOLTIP_BACKGROUND,
    EGDC_SCROLLBAR,
    EGDC_WINDOW,
    EGDC_WINDOW_SYMBOL,
    EGDC_ICON,
    EGDC_ICON_HIGH_LIGHT,
    EGDC_COUNT
};

// Positions in sizes_, which has 10 entries. Widths, heights and text distances share the one
// table and its signed type.
enum E_GUI_SKIN_SIZE : uint32_t {
    EGDS_SCROLLBAR_SIZE = 0,
    EGDS_MENU_HEIGHT,
    EGDS_WINDOW_BUTTON_WIDTH,
    EGDS_CHECK_BOX_WIDTH,
    EGDS_MESSAGE_BOX_WIDTH,
    EGDS_MESSAGE_BOX_HEIGHT,
    EGDS_BUTTON_WIDTH,
    EGDS_BUTTON_HEIGHT,
    EGDS_TEXT_DISTANCE_X,
    EGDS_TEXT_DISTANCE_Y,
    EGDS_COUNT
};

// Positions in texts_: 0 to 3 belong to message box buttons, 4 to 7 to window buttons.
enum E_GUI_SKIN_TEXT : uint32_t {
    EGDT_MSG_BOX_OK = 0,
    EGDT_MSG_BOX_CANCEL,
    EGDT_MSG_BOX_YES,
    EGDT_MSG_BOX_NO,
    EGDT_WINDOW_CLOSE,
    EGDT_WINDOW_MAXIMIZE,
    EGDT_WINDOW_MINIMIZE,
    EGDT_WINDOW_RESTORE,
    EGDT_COUNT
};

// Names what a picture is for, not where it is: icons_ holds a sprite number for each of these 23
// slots. If slot EGDI_FILE (21) holds 7, that icon is sprite 7 of the skin's bank, and another
// bank can put it elsewhere.
enum E_GUI_SKIN_ICON : uint32_t {
    EGDI_WINDOW_MAXIMIZE = 0,
    EGDI_WINDOW_RESTORE,
    EGDI_WINDOW_CLOSE,
    EGDI_WINDOW_MINIMIZE,
    EGDI_WINDOW_RESIZE,
    EGDI_CURSOR_UP,
    EGDI_CURSOR_DOWN,
    EGDI_CURSOR_LEFT,
    EGDI_CURSOR_RIGHT,
    EGDI_MENU_MORE,
    EGDI_CHECK_BOX_CHECKED,
    EGDI_DROP_DOWN,
    EGDI_SMALL_CURSOR_UP,
    EGDI_SMALL_CURSOR_DOWN,
    EGDI_RADIO_BUTTON_CHECKED,
    EGDI_MORE_LEFT,
    EGDI_MORE_RIGHT,
    EGDI_MORE_UP,
    EGDI_MORE_DOWN,
    EGDI_EXPAND,
    EGDI_COLLAPSE,
    EGDI_FILE,
    EGDI_DIRECTORY,
    EGDI_COUNT
};

// Positions in fonts_. Unlike the colours, sizes, texts and icons, the fonts have no name table
// declared here.
enum E_GUI_SKIN_FONT : uint32_t {
    EGDF_DEFAULT = 0,
    EGDF_BUTTON,
    EGDF_WINDOW,
    EGDF_MENU,
    EGDF_TOOLTIP,
    EGDF_COUNT
};

// Null-terminated name tables: skin types, and the attribute names of the
// colours, sizes, texts and icons.
extern const char* const GUISkinTypeNames[];
extern const char* const GUISkinColorNames[];
extern const char* const GUISkinSizeNames[];
extern const char* const GUISkinTextNames[];
extern const char* const GUISkinIconNames[];

// Both bases are virtual, so a class that reaches IRefCounted by more than one virtual path still
// has a single counter. The most derived class constructs them.
class IGUISkin : public virtual io::IAttributeExchangingObject, public virtual IRefCounted {
public:
    // The kinds are plain uint32_t throughout this interface, so the compiler also accepts a
    // number from another table or one past the end. Because the type is unsigned, comparing with
    // the matching COUNT value is a complete range check.
    virtual video::SColor getColor(uint32_t kind) const = 0;
    virtual void setColor(uint32_t kind, video::SColor color) = 0;
    virtual int32_t getSize(uint32_t kind) const = 0;
    virtual const wchar_t* getDefaultText(uint32_t kind) const = 0;
    virtual void setDefaultText(uint32_t kind, const wchar_t* text) = 0;
    virtual void setSize(uint32_t kind, int32_t size) = 0;
    // Returned as a Ref, so the caller's font stays alive even if setFont replaces it in the
    // meantime. getDefaultText, by contrast, hands out a bare pointer that keeps nothing alive.
    virtual Ref<IGUIFont> getFont(uint32_t kind) const = 0;
    // The kind comes last here, while the other setters that take a kind have it first.
    virtual void setFont(IGUIFont* font, uint32_t kind) = 0;
    virtual Ref<IGUISpriteBank> getSpriteBank() const = 0;
    virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
    virtual uint32_t getIcon(uint32_t kind) const = 0;
    virtual void setIcon(uint32_t kind, uint32_t index) = 0;
    // Like the other drawing calls, this one receives the widget being drawn, so a skin can vary
    // its look by element. The clip is a pointer because it may be absent; the rectangle is a
    // reference because it is required.
    virtual void drawButtonPane(CGUIElement* element, const core::rect<int32_t>& r,
                                const core::rect<int32_t>* clip) = 0;
    virtual void drawPressedButtonPane(CGUIElement* element, const core::rect<int32_t>& r,
                                       const core::rect<int32_t>* clip) = 0;
    virtual void drawSunkenPane(CGUIElement* element, video::SColor background, bool flat,
                                bool fillBackground, const core::rect<int32_t>& r,
                                const core::rect<int32_t>* clip) = 0;
    // The title bar's rectangle, drawn or not.
    virtual core::rect<int32_t> drawWindowBackground(CGUIElement* element, bool drawTitleBar,
                                                     video::SColor titleBarColor,
                                                     const core::rect<int32_t>& r,
                                                     const core::rect<int32_t>* clip) = 0;
    virtual void drawMenuPane(CGUIElement* element, const core::rect<int32_t>& r,
                              const core::rect<int32_t>* clip) = 0;
    virtual void drawToolBar(CGUIElement* element, const core::rect<int32_t>& r,
                             const core::rect<int32_t>* clip) = 0;
    virtual void drawTabButton(CGUIElement* element, bool active, const core::rect<int32_t>& r,
                               const core::rect<int32_t>* clip, int32_t alignment) = 0;
    virtual void drawTabBody(CGUIElement* element, bool border, bool background,
                             const core::rect<int32_t>& r, const core::rect<int32_t>* clip,
                             int32_t tabHeight, int32_t alignment) = 0;
    // The icon is an EGDI slot, not a sprite number. Two times are passed so that the skin needs
    // no clock: their difference is the age of the icon's animation, and 1000 and 1250 give 250.
    virtual void drawIcon(CGUIElement* element, uint32_t icon,
                          const core::vector2d<int32_t>& position, uint32_t startTime,
                          uint32_t currentTime, bool loop, const core::rect<int32_t>* clip) = 0;
    virtual void draw2DRectangle(CGUIElement* element, video::SColor color,
                                 const core::rect<int32_t>& r, const core::rect<int32_t>* clip) = 0;
    // Lies outside E_GUI_SKIN_TYPE's 0 to 2, so a skin class that does not override this cannot be
    // mistaken for a built-in type.
    virtual int32_t getType() const { return 255; }
};

class CGUISkin : public IGUISkin {
public:
    // The driver is borrowed: whoever owns the skin keeps it alive.
    CGUISkin(int32_t type, video::IVideoDriver* driver);

    video::SColor getColor(uint32_t kind) const override;
    void setColor(uint32_t kind, video::SColor color) override;
    int32_t getSize(uint32_t kind) const override;
    const wchar_t* getDefaultText(uint32_t kind) const override;
    void setDefaultText(uint32_t kind, const wchar_t* text) override;
    void setSize(uint32_t kind, int32_t size) override;
    Ref<IGUIFont> getFont(uint32_t kind) const override;
    void setFont(IGUIFont* font, uint32_t kind) override;
    Ref<IGUISpriteBank> getSpriteBank() const override { return spriteBank_; }
    // Leaves icons_ as it is, so the sprite numbers stored there now refer to the new bank. A bank
    // with a different sprite order needs setIcon calls as well.
    void setSpriteBank(IGUISpriteBank* bank) override { spriteBank_ = Ref<IGUISpriteBank>(bank); }
    uint32_t getIcon(uint32_t kind) const override;
    void setIcon(uint32_t kind, uint32_t index) override;
    void drawButtonPane(CGUIElement* element, const core::rect<int32_t>& r,
                        const core::rect<int32_t>* clip) override;
    void drawPressedButtonPane(CGUIElement* element, const core::rect<int32_t>& r,
                               const core::rect<int32_t>* clip) override;
    void drawSunkenPane(CGUIElement* element, video::SColor background, bool flat,
                        bool fillBackground, const core::rect<int32_t>& r,
                        const core::rect<int32_t>* clip) override;
    // Because the rectangle comes back even with drawTitleBar false, a caller can use it to find
    // where the title bar lies and place a caption or buttons without painting the bar.
    core::rect<int32_t> drawWindowBackground(CGUIElement* element, bool drawTitleBar,
                                             video::SColor titleBarColor,
                                             const core::rect<int32_t>& r,
                                             const core::rect<int32_t>* clip) override;
    void drawMenuPane(CGUIElement* element, const core::rect<int32_t>& r,
                      const core::rect<int32_t>* clip) override;
    void drawToolBar(CGUIElement* element, const core::rect<int32_t>& r,
                     const core::rect<int32_t>* clip) override;
    void drawTabButton(CGUIElement* element, bool active, const core::rect<int32_t>& r,
                       const core::rect<int32_t>* clip, int32_t alignment) override;
    void drawTabBody(CGUIElement* element, bool border, bool background,
                     const core::rect<int32_t>& r, const core::rect<int32_t>* clip,
                     int32_t tabHeight, int32_t alignment) override;
    void drawIcon(CGUIElement* element, uint32_t icon, const core::vector2d<int32_t>& position,
                  uint32_t startTime, uint32_t currentTime, bool loop,
                  const core::rect<int32_t>* clip) override;
    void draw2DRectangle(CGUIElement* element, video::SColor color, const core::rect<int32_t>& r,
                         const core::rect<int32_t>* clip) override;
    int32_t getType() const override { return type_; }
    bool usesGradient() const { return useGradient_; }

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // Mixes each channel of c toward t by f (single precision, truncated).
    static video::SColor mix(video::SColor c, video::SColor t, float f);

protected:
    // Protected because the object is counted: outside code can neither delete a skin nor put one
    // on the stack, and its life ends with the last reference.
    ~CGUISkin() override;
    // The two shapes every drawing is made of; the driver's 2D rectangles.
    // The gradient's corners are upper-left, upper-right, lower-left,
    // lower-right.
    virtual void fill(video::SColor color, const core::rect<int32_t>& r,
                      const core::rect<int32_t>* clip);
    // Virtual like fill, so a subclass can redirect or record a skin's output by overriding these
    // two and leave the widget shapes alone. Equal upper corners and equal lower corners give a
    // purely vertical blend.
    virtual void gradient(const core::rect<int32_t>& r, video::SColor ul, video::SColor ur,
                          video::SColor ll, video::SColor lr, const core::rect<int32_t>* clip);

private:
    void drawFrameLines(const core::rect<int32_t>& r, const core::rect<int32_t>* clip);
    void drawFace(const core::rect<int32_t>& q, const core::rect<int32_t>* clip);

    video::SColor colors_[EGDC_COUNT];
    // Neither this array nor icons_ has an initializer, so the constructor has to fill each entry
    // before a getter may read it.
    int32_t sizes_[EGDS_COUNT];
    uint32_t icons_[EGDI_COUNT];
    // Each slot holds its own reference, so one font may sit in several slots and lives until the
    // last of them lets go.
    Ref<IGUIFont> fonts_[EGDF_COUNT];
    Ref<IGUISpriteBank> spriteBank_;
    // Stored as strings of the skin's own, so the buffer passed to setDefaultText need not outlive
    // the call.
    std::wstring texts_[EGDT_COUNT];
    // A bare pointer that takes no count, unlike the fonts and the sprite bank, so holding a skin
    // does not keep its driver alive.
    video::IVideoDriver* driver_ = nullptr;
    bool useGradient_ = false;
    // The default 0 equals EGST_WINDOWS_CLASSIC. It is an int32_t, not the enumeration, matching
    // the constructor's parameter and getType.
    int32_t type_ = 0;
};

}  // namespace vertix
