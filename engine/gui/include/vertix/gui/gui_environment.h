// The engine's GUI environment: the root of the element tree over the file
// system, the video driver and the system information, with the skin and the
// caches of fonts and sprite banks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_check_box.h"
#include "vertix/gui/gui_color_select_dialog.h"
#include "vertix/gui/gui_combo_box.h"
#include "vertix/gui/gui_context_menu.h"
#include "vertix/gui/gui_edit_box.h"
#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_element_factory.h"
#include "vertix/gui/gui_file_open_dialog.h"
#include "vertix/gui/gui_image.h"
#include "vertix/gui/gui_list_box.h"
#include "vertix/gui/gui_mesh_viewer.h"
#include "vertix/gui/gui_message_box.h"
#include "vertix/gui/gui_scroll_bar.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/gui/gui_spin_box.h"
#include "vertix/gui/gui_sprite_bank.h"
#include "vertix/gui/gui_static_text.h"
#include "vertix/gui/gui_tab_control.h"
#include "vertix/gui/gui_table.h"
#include "vertix/gui/gui_tool_bar.h"
#include "vertix/gui/gui_tt_font.h"
#include "vertix/gui/gui_window.h"
#include "vertix/gui/os_operator.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/io/xml_reader.h"
#include "vertix/io/xml_writer.h"
#include "vertix/ref_counted.h"
#include "vertix/video/video_driver.h"

namespace vertix {

class CGUIFont;

// The engine's GUI manager, one per engine device. It is the root element of
// the element tree and the framework receiver the device registers for key,
// mouse and touch input: it tracks hover and focus, routes input along the
// tree, hands GUI events from the tree to the framework's receivers and
// draws the tree each frame. Runs on the frame thread only and takes no
// locks.
class CGUIEnvironment : public CGUIElement {
public:
    CGUIEnvironment(io::CFileSystem* fileSystem, video::IVideoDriver* driver,
                    IOSOperator* systemInfo);
    ~CGUIEnvironment() override;

    kqf::EventReceiver* getEventReceiver() { return this; }
    io::CFileSystem* getFileSystem() const { return fileSystem_.get(); }
    video::IVideoDriver* getVideoDriver() const { return driver_.get(); }
    IOSOperator* getOSOperator() const { return systemInfo_.get(); }
    // The manager GUI events are sent through; the platform's when unset.
    void setEventManager(kqf::EventManager* events) { events_ = events; }
    kqf::EventManager* getEventManager() const;
    // The milliseconds of hover and tooltip timing; the engine timer's
    // virtual time unless a clock is given (scripted runs inject one).
    void setClock(uint32_t (*clock)(void*), void* context);
    uint32_t now() const;
    // Real milliseconds, for repeats that must not stop with a paused
    // engine clock; the engine timer's real time unless a clock is given.
    void setRealClock(uint64_t (*clock)(void*), void* context) {
        realClock_ = clock;
        realClockContext_ = context;
    }
    uint64_t realTime() const;

    // Input events the environment has seen as the framework's receiver.
    uint32_t getEventCount() const { return eventCount_; }

    // Routes input from the framework and events from the tree; see the
    // source for the order of hover, focus and the hovered element.
    bool OnEvent(kqf::CoreEvent& event) override;
    // Follows a framebuffer resize, draws the tree, then runs the post-draw
    // pass with the current time.
    void drawAll();
    void onPostDraw(uint32_t timeMs) override;

    // False when the element is the focus already or a party to the change
    // consumed its focus event. The root element clears the focus.
    bool setFocus(CGUIElement* element);
    Ref<CGUIElement> getFocus() const { return focus_; }
    bool removeFocus(CGUIElement* element);
    bool hasFocus(const CGUIElement* element) const { return element == focus_.get(); }
    Ref<CGUIElement> getHovered() const { return hovered_; }
    const core::vector2d<int32_t>& getLastPointerPosition() const { return lastPointer_; }
    // Drops focus and hover without events and removes every root child.
    void clear();
    // Depth first from `start` (the root when null), the start itself first.
    Ref<CGUIElement> findElementById(int32_t id, CGUIElement* start = nullptr);
    Ref<CGUIElement> findElementByName(const char* name, CGUIElement* start = nullptr);
    Ref<CGUIElement> getRootElement() { return Ref<CGUIElement>(this); }

    IGUIElementFactory* getDefaultElementFactory() const { return getElementFactory(0); }
    void registerElementFactory(IGUIElementFactory* factory);
    uint32_t getElementFactoryCount() const { return static_cast<uint32_t>(factories_.size()); }
    IGUIElementFactory* getElementFactory(uint32_t index) const;
    Ref<CGUIElement> createElementByName(const char* typeName, CGUIElement* parent);

    // GUI files: the tree from `start` (the root when null) as the attribute
    // XML of the file system, one "element" per element with its type name
    // and its attributes, sub-elements left out. False when the file cannot
    // be opened for writing.
    bool saveGUI(const char* filename, CGUIElement* start = nullptr);
    bool saveGUI(io::IWriteFile* file, CGUIElement* start = nullptr);
    // Builds the file's elements under `parent` (the root when null) through
    // the element factories; a "vertix_gui" file read with a parent puts its
    // elements under the root and leaves the skin alone. A file that is not
    // well-formed XML or holds no GUI element is refused whole: false, and
    // the tree and skin stay as they were.
    bool loadGUI(const char* filename, CGUIElement* parent = nullptr);
    bool loadGUI(io::IReadFile* file, CGUIElement* parent = nullptr);
    void writeGUIElement(io::CXMLWriter* writer, CGUIElement* element);
    void readGUIElement(io::CXMLReader* reader, CGUIElement* parent);
    // While a GUI file is read: keeps the element to be placed in its tab
    // scope when the file is read, and answers true. False otherwise.
    bool deferTabOrder(CGUIElement* element);

    uint32_t getToolTipLaunchTime() const { return toolTipLaunchTime_; }
    uint32_t getToolTipDelay() const { return toolTipDelay_; }
    CGUIElement* getToolTipElement() const { return toolTipElement_.get(); }

    Ref<IGUISkin> getSkin() const { return skin_; }
    void setSkin(IGUISkin* skin) { skin_ = Ref<IGUISkin>(skin); }
    // A new skin of the type with the built-in font in its default slot; not
    // installed.
    Ref<IGUISkin> createSkin(int32_t type);
    // "Skin": the skin's type by name, then the skin's own attributes.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // The bitmap fonts by file name, loaded once from an image and cached.
    // Null, with the log line "Could not load font because the file does not
    // exist", when there is no such file.
    Ref<CGUIFont> getFont(const char* name);
    Ref<CGUIFont> getFont(io::IReadFile* file);
    void removeFont(const char* name);
    // The first font of the name-sorted cache.
    Ref<CGUIFont> getBuiltInFont() const;
    // Banks are never read from files: an unknown name answers null.
    Ref<IGUISpriteBank> getSpriteBank(const char* name);
    // A new empty bank under the name; null when the name is taken.
    Ref<IGUISpriteBank> addEmptySpriteBank(const char* name);
    void removeSpriteBank(const char* name);

    // TrueType fonts by file and pixel size. Faces are kept under the
    // working directory joined to the name (one "/" between them), fonts
    // under that path and the size; a face that fails to load, or a font
    // that cannot attach, answers null and caches nothing. The file forms
    // read the face from the open file and key the font by the file's name.
    Ref<CGUITTFont> getTTFont(const char* name, int32_t size);
    Ref<CGUITTFont> getTTFont(io::IReadFile* file, int32_t size);
    // Drops the cached font, then its face unless another font uses it;
    // false when no such font is cached.
    bool removeTTFont(const char* name, int32_t size);
    bool removeTTFont(io::IReadFile* file, int32_t size);
    // False while a cached font still uses the face, or without the face.
    bool removeTTFace(const char* name);
    bool removeTTFace(io::IReadFile* file);

    // A cache kept sorted by name as unsigned bytes: an insertion appends
    // and re-sorts, a lookup bisects.
    template <class T>
    class CNamedCache {
    public:
        T* find(const std::string& name) const;
        void insert(const std::string& name, T* value);
        void remove(const std::string& name);
        T* first() const { return entries_.empty() ? nullptr : entries_.front().second.get(); }
        size_t size() const { return entries_.size(); }
        const std::string& nameAt(size_t i) const { return entries_[i].first; }
        void clear() { entries_.clear(); }

    private:
        std::vector<std::pair<std::string, Ref<T>>> entries_;
    };

    // A new button under `parent` (the root when null), with its caption and
    // tooltip when given; the parent holds the lasting reference.
    Ref<CGUIButton> addButton(const core::rect<int32_t>& rectangle, CGUIElement* parent = nullptr,
                              int32_t id = -1, const wchar_t* text = nullptr,
                              const wchar_t* toolTipText = nullptr);
    // A new window under `parent` (the root when null), with its caption
    // when given; a modal one goes into a new modal screen over `parent`.
    Ref<CGUIWindow> addWindow(const core::rect<int32_t>& rectangle, bool modal = false,
                              const wchar_t* text = nullptr, CGUIElement* parent = nullptr,
                              int32_t id = -1);
    // A new check box under `parent` (the root when null), with its caption
    // when given.
    Ref<CGUICheckBox> addCheckBox(bool checked, const core::rect<int32_t>& rectangle,
                                  CGUIElement* parent = nullptr, int32_t id = -1,
                                  const wchar_t* text = nullptr);
    // A new image under `parent` (the root when null): at `position` as
    // large as the texture (empty without one), or over a rectangle.
    Ref<CGUIImage> addImage(video::ITexture* texture, const core::vector2d<int32_t>& position,
                            bool useAlphaChannel = true, CGUIElement* parent = nullptr,
                            int32_t id = -1, const wchar_t* text = nullptr);
    Ref<CGUIImage> addImage(const core::rect<int32_t>& rectangle, CGUIElement* parent = nullptr,
                            int32_t id = -1, const wchar_t* text = nullptr);
    // A new fader under `parent`; without a rectangle it covers the
    // framebuffer (nothing without a driver).
    Ref<CGUIInOutFader> addInOutFader(const core::rect<int32_t>* rectangle = nullptr,
                                      CGUIElement* parent = nullptr, int32_t id = -1);
    // A new scroll bar under `parent` (the root when null).
    Ref<CGUIScrollBar> addScrollBar(bool horizontal, const core::rect<int32_t>& rectangle,
                                    CGUIElement* parent = nullptr, int32_t id = -1);
    // A new edit box under `parent` (the root when null), bordered or not.
    Ref<CGUIEditBox> addEditBox(const wchar_t* text, const core::rect<int32_t>& rectangle,
                                bool border = true, CGUIElement* parent = nullptr, int32_t id = -1);
    // A new modal screen over `parent` (the root when null).
    Ref<CGUIModalScreen> addModalScreen(CGUIElement* parent = nullptr);
    // A new message box of the skin's size centred in `parent` (the root
    // when null), in a new modal screen when modal; null without a skin.
    // `flags` combines CGUIMessageBox::kOkay, kCancel, kYes and kNo.
    Ref<CGUIMessageBox> addMessageBox(const wchar_t* caption, const wchar_t* text,
                                      bool modal = true, int32_t flags = CGUIMessageBox::kOkay,
                                      CGUIElement* parent = nullptr, int32_t id = -1);
    // A new spin box under `parent` (the root when null) showing `text`.
    Ref<CGUISpinBox> addSpinBox(const wchar_t* text, const core::rect<int32_t>& rectangle,
                                CGUIElement* parent = nullptr, int32_t id = -1);
    // A new tool bar across the top of `parent` (the root when null).
    Ref<CGUIToolBar> addToolBar(CGUIElement* parent = nullptr, int32_t id = -1);
    // A new tab control under `parent` (the root when null).
    Ref<CGUITabControl> addTabControl(const core::rect<int32_t>& rectangle,
                                      CGUIElement* parent = nullptr, bool fillBackground = false,
                                      bool border = true, int32_t id = -1);
    // A new tab, numbered -1 until a tab control attaches it.
    Ref<CGUITab> addTab(const core::rect<int32_t>& rectangle, CGUIElement* parent = nullptr,
                        int32_t id = -1);
    // A new table under `parent` (the root when null), clipped, its rows
    // following the pointer only while a button is held.
    Ref<CGUITable> addTable(const core::rect<int32_t>& rectangle, CGUIElement* parent = nullptr,
                            int32_t id = -1, bool drawBackground = false);
    // A new file-open dialog centred in `parent` (the root when null), in a
    // new modal screen when modal.
    Ref<CGUIFileOpenDialog> addFileOpenDialog(const wchar_t* title = nullptr, bool modal = true,
                                              CGUIElement* parent = nullptr, int32_t id = -1);
    // A new colour-select dialog centred in `parent` (the root when null),
    // in a new modal screen when modal.
    Ref<CGUIColorSelectDialog> addColorSelectDialog(const wchar_t* title = nullptr,
                                                    bool modal = true,
                                                    CGUIElement* parent = nullptr, int32_t id = -1);
    // A new combo box under `parent` (the root when null).
    Ref<CGUIComboBox> addComboBox(const core::rect<int32_t>& rectangle,
                                  CGUIElement* parent = nullptr, int32_t id = -1);
    // A new pop-up menu under `parent` (the root when null); it takes the
    // focus and leaves the tree when the focus goes elsewhere.
    Ref<CGUIContextMenu> addContextMenu(const core::rect<int32_t>& rectangle,
                                        CGUIElement* parent = nullptr, int32_t id = -1);
    // A new menu bar across the top of `parent` (the root when null).
    Ref<CGUIMenu> addMenu(CGUIElement* parent = nullptr, int32_t id = -1);
    // A new mesh viewer under `parent` (the root when null), with its
    // caption when given.
    Ref<CGUIMeshViewer> addMeshViewer(const core::rect<int32_t>& rectangle,
                                      CGUIElement* parent = nullptr, int32_t id = -1,
                                      const wchar_t* text = nullptr);
    // A new list box under `parent` (the root when null).
    Ref<CGUIListBox> addListBox(const core::rect<int32_t>& rectangle, CGUIElement* parent = nullptr,
                                int32_t id = -1, bool drawBackground = false);
    // A new static text under `parent` (the root when null); the parent
    // holds the lasting reference.
    Ref<CGUIStaticText> addStaticText(const wchar_t* text, const core::rect<int32_t>& rectangle,
                                      bool border = false, bool wordWrap = true,
                                      CGUIElement* parent = nullptr, int32_t id = -1,
                                      bool fillBackground = false);

private:
    bool routeEvent(kqf::CoreEvent& event);
    void placePendingTabOrders();
    bool routePointer(kqf::MouseEvent& event);
    void updateHoveredElement(const core::vector2d<int32_t>& position);
    void showToolTip(uint32_t timeMs);
    CGUIElement* findNextTabTarget(bool reverse, bool group);

    Ref<CGUIFont> loadBitmapFont(io::IReadFile* file, const std::string& name);
    std::string ttFacePath(const char* name) const;
    Ref<CGUITTFont> getTTFontAt(const std::string& facePath, const std::string& fontKey,
                                int32_t size, io::IReadFile* file);
    bool removeTTFontAt(const std::string& fontKey, int32_t size, const std::string& facePath);
    bool removeTTFaceAt(const std::string& facePath);

    struct STTFontEntry {
        std::string path;
        int32_t size;
        Ref<CGUITTFont> font;
    };
    void loadBuiltInFont();

    uint32_t toolTipLaunchTime_ = 0;
    uint32_t toolTipDelay_ = 1000;
    Ref<CGUIElement> toolTipElement_;
    // GUI files being read (loadGUI may nest through a factory) and the
    // elements they made that wait for their tab order.
    int32_t readingGUIFiles_ = 0;
    std::vector<Ref<CGUIElement>> pendingTabOrders_;
    std::vector<Ref<IGUIElementFactory>> factories_;
    CNamedCache<CGUIFont> fonts_;
    CNamedCache<IGUISpriteBank> spriteBanks_;
    CNamedCache<CGUITTFace> ttFaces_;
    // Sorted by path (unsigned bytes), then size.
    std::vector<STTFontEntry> ttFonts_;
    Ref<video::IVideoDriver> driver_;
    Ref<CGUIElement> hovered_;
    Ref<CGUIElement> focus_;
    core::vector2d<int32_t> lastPointer_{0, 0};
    Ref<IGUISkin> skin_;
    Ref<io::CFileSystem> fileSystem_;
    Ref<IOSOperator> systemInfo_;
    std::vector<const kqf::CoreEvent*> eventStack_;
    kqf::EventManager* events_ = nullptr;
    uint32_t (*clock_)(void*) = nullptr;
    void* clockContext_ = nullptr;
    uint64_t (*realClock_)(void*) = nullptr;
    void* realClockContext_ = nullptr;
    uint32_t eventCount_ = 0;
};

}  // namespace vertix
