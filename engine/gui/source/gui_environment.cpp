/*
 * Acts as the root of the GUI tree: routes input to its elements, draws them, and keeps the skin,
 * fonts, sprite banks and element factories they share. Input enters through OnEvent, and
 * routeEvent sends it to the focused or hovered element; GUI events that climb back up to the root
 * go out through the event manager. Once per frame drawAll fits the tree to the framebuffer, draws
 * it and then lets the tooltip logic run. Fonts and sprite banks are cached by name, while the add
 * methods create widgets and hang them under a parent, or under the root when none is given.
 */
#include "vertix/gui/gui_environment.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "kqf/platform.h"
#include "kqf/thread.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_font.h"
#include "vertix/io/read_file.h"
#include "vertix/io/xml_reader.h"
#include "vertix/logger.h"
#include "vertix/timer.h"
#include "vertix/video/image.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture_manager.h"

namespace vertix {

// The built-in font image, compiled in (builtin_font_image.cpp in the build).
extern const unsigned char kBuiltInFontImage[];
extern const size_t kBuiltInFontImage_size;

namespace {

constexpr int32_t kTabKeyCode = 53;
constexpr int32_t kModifierControl = 0x1;
constexpr int32_t kModifierShift = 0x4;
// How much later the next tooltip may show after the pointer moved on.
constexpr uint32_t kToolTipHoverShift = 500;

// Without a driver or a render target the size is 0 by 0, which the callers take as an empty
// screen.
core::dimension2d<int32_t> framebufferSize(video::IVideoDriver* driver) {
    video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    return target != nullptr ? target->getSize() : core::dimension2d<int32_t>(0, 0);
}

core::rect<int32_t> screenRect(video::IVideoDriver* driver) {
    const core::dimension2d<int32_t> size = framebufferSize(driver);
    return {0, 0, size.width, size.height};
}

}  // namespace

// The base is built with neither parent nor environment, as this object is the root and not yet
// complete; environment_ is set at the end. screenRect takes the parameter because the driver_
// member does not exist yet at that point.
CGUIEnvironment::CGUIEnvironment(io::CFileSystem* fileSystem, video::IVideoDriver* driver,
                                 IOSOperator* systemInfo)
    : CGUIElement(EGUIET_ELEMENT, nullptr, nullptr, 0, screenRect(driver)),
      driver_(driver),
      fileSystem_(fileSystem),
      systemInfo_(systemInfo) {
    factories_.emplace_back(new CDefaultGUIElementFactory(this));
    // Must come before createSkin, which fetches the built-in font from the cache for its text and
    // icons.
    loadBuiltInFont();
    Ref<IGUISkin> skin = createSkin(EGST_WINDOWS_METALLIC);
    setSkin(skin.get());
    environment_ = this;
    // With the root as a tab group, getTabGroup finds a scope for any element attached to the
    // tree.
    tabGroup_ = true;
}

// Decodes the compiled-in image and caches the font under "#DefaultFont". A failure is only
// logged, and the GUI goes on without that font. There is no early return in between, so the
// warm-up option is restored on each path.
void CGUIEnvironment::loadBuiltInFont() {
    // Texture warm-up would draw with the font's texture before it exists.
    const bool warmUp = driver_ && (driver_->getOptions() & video::EDO_TEXTURE_WARM_UP) != 0;
    if (warmUp) {
        driver_->setOption(video::EDO_TEXTURE_WARM_UP, false);
    }
    Ref<io::IReadFile> file = io::createMemoryReadFile(
        kBuiltInFontImage, static_cast<int64_t>(kBuiltInFontImage_size), "#DefaultFont", false);
    Ref<CGUIFont> font = file ? loadBitmapFont(file.get(), "#DefaultFont") : nullptr;
    if (font) {
        fonts_.insert("#DefaultFont", font.get());
    } else {
        log("Error: Could not load built-in Font. Did you compile without the BMP loader?",
            ELL_ERROR);
    }
    if (warmUp) {
        driver_->setOption(video::EDO_TEXTURE_WARM_UP, true);
    }
}

// Builds a skin without installing it; callers pass it to setSkin. The built-in font may be
// missing, in which case the skin gets a null font and no sprite bank.
Ref<IGUISkin> CGUIEnvironment::createSkin(int32_t type) {
    Ref<IGUISkin> skin(new CGUISkin(type, driver_.get()));
    Ref<CGUIFont> builtIn = getBuiltInFont();
    skin->setFont(builtIn.get(), EGDF_DEFAULT);
    // The built-in font's cells 225 to 246 are the skin's icons.
    if (builtIn && builtIn->getType() == 0) {
        skin->setSpriteBank(builtIn->getSpriteBank().get());
    }
    return skin;
}

// Saves the skin in place of the base element's attributes, and nothing at all without one. The
// type is written beside the skin's own values because loading needs it to build a matching skin
// first.
void CGUIEnvironment::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions* options) const {
    if (!skin_) {
        return;
    }
    out->addEnum("Skin", skin_->getType(), GUISkinTypeNames, false);
    skin_->serializeAttributes(out, options);
}

void CGUIEnvironment::deserializeAttributes(io::IAttributes* in,
                                            io::SAttributeReadWriteOptions* options) {
    if (in->hasAttribute("Skin")) {
        const int32_t type = in->getEnumIndex("Skin", GUISkinTypeNames);
        // A skin of the right type is kept and only overwritten, so the reference that others hold
        // on it stays current. A new one is built when the type differs or there is none.
        if (!skin_ || skin_->getType() != type) {
            Ref<IGUISkin> skin = createSkin(type);
            setSkin(skin.get());
        }
        skin_->deserializeAttributes(in, options);
    }
    // The root's rectangle follows the render target and is not read from the attributes.
    const core::rect<int32_t> screen = screenRect(driver_.get());
    relativeRect_ = screen;
    absoluteRect_ = screen;
}

CGUIEnvironment::~CGUIEnvironment() {
    // The tree goes first: its texts hold fonts, which hand their sprite
    // banks back to this environment when they go.
    focus_.reset();
    toolTipElement_.reset();
    // Taking the last child each time lets removeChild's backward search hit at once, and the
    // fresh test for empty copes with children that take others along as they go.
    while (!children_.empty()) {
        removeChild(children_.back());
    }
    // The tree holds no reference on its root, but the hover may be the root
    // itself: it is held without one (see updateHoveredElement).
    if (hovered_.get() == this) {
        hovered_.detach();
    }
    hovered_.reset();
    driver_.reset();
    focus_.reset();
    toolTipElement_.reset();
    systemInfo_.reset();
    // The skin lets go of its fonts before the caches below are emptied.
    skin_.reset();
    spriteBanks_.clear();
    fonts_.clear();
    ttFonts_.clear();
    ttFaces_.clear();
    factories_.clear();
}

kqf::EventManager* CGUIEnvironment::getEventManager() const {
    return events_ != nullptr ? events_ : kqf::GetEventManager();
}

// Replaces the millisecond clock behind tooltips and onPostDraw; a null function brings back
// CTimer. The context is kept as a bare pointer and handed to each call, so it must outlive its
// use as a clock.
void CGUIEnvironment::setClock(uint32_t (*clock)(void*), void* context) {
    clock_ = clock;
    clockContext_ = context;
}

uint32_t CGUIEnvironment::now() const {
    return clock_ != nullptr ? clock_(clockContext_) : static_cast<uint32_t>(CTimer::getTime());
}

uint64_t CGUIEnvironment::realTime() const {
    return realClock_ != nullptr ? realClock_(realClockContext_) : CTimer::getRealTime();
}

bool CGUIEnvironment::OnEvent(kqf::CoreEvent& event) {
    // A widget that passes an unconsumed event up the tree brings the record
    // back here while it is still being routed: that answer is "not consumed".
    if (!eventStack_.empty() && eventStack_.back() == &event) {
        return false;
    }
    // Counts input events from outside only: GUI events, and events raised while another is being
    // handled, are left out. A key press that nobody wants is pushed, goes to the focus, climbs
    // its parents back to OnEvent, is recognised by its address and comes out as not consumed,
    // with the count raised by 1.
    if (eventStack_.empty() && !isGUIEvent(event)) {
        ++eventCount_;
    }
    eventStack_.push_back(&event);
    const bool consumed = routeEvent(event);
    eventStack_.pop_back();
    return consumed;
}

// Decides by kind. GUI events have already climbed the tree and go to the listeners; pointer
// events go by hover and focus, key events to the focus alone. Other kinds count as not consumed.
bool CGUIEnvironment::routeEvent(kqf::CoreEvent& event) {
    if (isGUIEvent(event)) {
        kqf::EventManager* events = getEventManager();
        return events != nullptr && events->SendEvent(event);
    }
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP:
        case kqf::IET_MOUSE_MOVED:
        case kqf::IET_MOUSE_WHEEL:
            return routePointer(static_cast<kqf::MouseEvent&>(event));
        case kqf::IET_TOUCHPAD_BEGAN:
        case kqf::IET_TOUCHPAD_MOVED:
        case kqf::IET_TOUCHPAD_ENDED: {
            // A touch is replayed as button 0 of a mouse: began presses, moved moves, ended
            // releases. Widgets thus need to handle pointer events only.
            const kqf::TouchEvent& touch = static_cast<const kqf::TouchEvent&>(event);
            kqf::MouseEvent mouse{};
            mouse.type = event.type == kqf::IET_TOUCHPAD_BEGAN   ? kqf::IET_MOUSE_BTN_DOWN
                         : event.type == kqf::IET_TOUCHPAD_MOVED ? kqf::IET_MOUSE_MOVED
                                                                 : kqf::IET_MOUSE_BTN_UP;
            mouse.flags = 0;
            mouse.timestamp = kqf::GetMilliseconds();
            mouse.button = 0;
            mouse.position = touch.position;
            return routePointer(mouse);
        }
        case kqf::IET_KEY_PRESSED:
        case kqf::IET_KEY_RELEASED: {
            const kqf::KeyEvent& key = static_cast<const kqf::KeyEvent&>(event);
            if (event.type == kqf::IET_KEY_PRESSED && key.keyCode == kTabKeyCode) {
                // The modifiers act independently: Shift turns the direction round, Control steps
                // between groups, and both together step backwards between groups. If there is no
                // other target or the change of focus is refused, Tab goes on to the focused
                // element as an ordinary key.
                CGUIElement* next = findNextTabTarget((key.modifiers & kModifierShift) != 0,
                                                      (key.modifiers & kModifierControl) != 0);
                if (next != nullptr && next != focus_.get() && setFocus(next)) {
                    return true;
                }
            }
            // The copy keeps the element alive should it give up the focus while handling the key.
            Ref<CGUIElement> focus = focus_;
            return focus && focus->OnEvent(event);
        }
        default:
            return false;
    }
}

// The hover is brought up to date first, because a press of button 0 focuses what lies under the
// pointer. The focused element then sees the event before the hovered one, wherever the pointer
// is. A press on the bare background finds the root hovered, and setFocus turns that into clearing
// the focus.
bool CGUIEnvironment::routePointer(kqf::MouseEvent& event) {
    updateHoveredElement({kqf::PositionX(event.position), kqf::PositionY(event.position)});
    if (event.type == kqf::IET_MOUSE_BTN_DOWN && event.button == 0 && hovered_ &&
        hovered_ != focus_) {
        setFocus(hovered_.get());
    }
    if (focus_) {
        Ref<CGUIElement> focus = focus_;
        if (focus->OnEvent(event)) {
            return true;
        }
        // The focus keeps the event from the hovered element unless it gave
        // the focus up while handling it.
        if (focus_) {
            return false;
        }
    }
    CGUIElement* hovered = hovered_.get();
    return hovered != nullptr && hovered->OnEvent(event);
}

// Records the pointer position and moves the hover to the topmost element there, telling the old
// one that it was left and the new one that it was entered. hovered_ changes before either event
// goes out, so handlers see the new state.
void CGUIEnvironment::updateHoveredElement(const core::vector2d<int32_t>& position) {
    lastPointer_ = position;
    Ref<CGUIElement> previous = hovered_;
    Ref<CGUIElement> next = getElementAt(position);
    // The root hovered over would hold a reference on the environment itself
    // and keep it alive for ever, so the root is kept without one.
    if (hovered_.get() == this) {
        hovered_.detach();
    }
    hovered_ = next;
    // The assignment took a reference, and dropping it leaves a bare pointer. Hence hovered_ must
    // be detached, not reset, wherever it is let go as the root. `next` still holds a reference
    // here, so this drop is not the last.
    if (hovered_.get() == this) {
        drop();
    }
    if (!next || next == previous) {
        return;
    }
    if (previous) {
        GUIEvent left(getEventManager());
        left.caller = previous.get();
        left.kind = EGEK_LEFT;
        previous->OnEvent(left);
    }
    if (toolTipElement_) {
        toolTipElement_->removeFromParent();
        toolTipElement_.reset();
        // Shifting the old launch time, instead of restarting it, shows the next tip sooner: with
        // a delay of 1000, a launch at 10000 and a move at 11200, the next tip is due from 11500
        // and not from 12200.
        toolTipLaunchTime_ += kToolTipHoverShift;
    } else {
        const uint32_t time = now();
        if (time - toolTipLaunchTime_ < toolTipLaunchTime_) {
            toolTipLaunchTime_ += kToolTipHoverShift;
        } else {
            toolTipLaunchTime_ = time;
        }
    }
    GUIEvent hovered(getEventManager());
    hovered.caller = next.get();
    hovered.kind = EGEK_HOVERED;
    next->OnEvent(hovered);
}

// Asks both sides before anything changes. The old element gets EGEK_FOCUS_LOST and then the new
// one EGEK_FOCUSED; either refuses by consuming its event, and so can a listener, as an event the
// elements pass on climbs to the root and out through the event manager. focus_ is assigned last,
// so handlers still see the old focus. False also means that the element had the focus already.
bool CGUIEnvironment::setFocus(CGUIElement* element) {
    if (element == focus_.get()) {
        return false;
    }
    // The environment is not focused itself: passing it clears the focus, as null does.
    Ref<CGUIElement> next(element == this ? nullptr : element);
    Ref<CGUIElement> old = focus_;
    if (old) {
        GUIEvent lost(getEventManager());
        lost.caller = old.get();
        lost.element = next.get();
        lost.kind = EGEK_FOCUS_LOST;
        if (old->OnEvent(lost)) {
            return false;
        }
    }
    if (next) {
        GUIEvent focused(getEventManager());
        focused.caller = next.get();
        focused.element = old.get();
        focused.kind = EGEK_FOCUSED;
        if (next->OnEvent(focused)) {
            return false;
        }
    }
    focus_ = next;
    return true;
}

// Returns false only when the focused element, or a listener its event reached, consumed
// EGEK_FOCUS_LOST and so keeps the focus. With nothing focused there is nothing to ask.
bool CGUIEnvironment::removeFocus(CGUIElement* element) {
    if (!focus_) {
        return true;
    }
    if (element == focus_.get()) {
        Ref<CGUIElement> old = focus_;
        GUIEvent lost(getEventManager());
        lost.caller = old.get();
        lost.kind = EGEK_FOCUS_LOST;
        if (old->OnEvent(lost)) {
            return false;
        }
    }
    focus_.reset();
    return true;
}

// Finds where Tab leads from the present focus. With orders 0, 1 and 2 and the focus on 2, no
// higher order exists, `closest` stays null and `first`, the element with 0, closes the circle.
// Without a focus the search starts from -1, which gives the lowest order forwards and the highest
// one backwards.
CGUIElement* CGUIEnvironment::findNextTabTarget(bool reverse, bool group) {
    CGUIElement* scope = focus_ ? focus_->getTabGroup() : nullptr;
    int32_t start = -1;
    if (group) {
        start = scope != nullptr ? scope->getTabOrder() : -1;
    } else if (focus_ && !focus_->isTabGroup()) {
        start = focus_->getTabOrder();
        // An element whose order is -1 takes its place from the nearest ancestor that has another
        // one.
        for (CGUIElement* e = focus_->getParent(); start == -1 && e != nullptr;
             e = e->getParent()) {
            start = e->getTabOrder();
        }
    }
    // Groups are looked up across the whole tree, plain elements only within the group around the
    // focus.
    if (group || scope == nullptr) {
        scope = this;
    }
    CGUIElement* first = nullptr;
    CGUIElement* closest = nullptr;
    scope->findNextTabElement(start, reverse, group, first, closest, false);
    if (closest != nullptr) {
        return closest;
    }
    if (first != nullptr) {
        return first;
    }
    // With no group to go to, the root is returned, which setFocus treats as clearing the focus.
    return group ? this : nullptr;
}

// Empties the tree but keeps skin, fonts and factories. Focus and hover are let go first, so that
// they do not keep removed elements alive or go on receiving input through them.
void CGUIEnvironment::clear() {
    focus_.reset();
    if (hovered_.get() == this) {
        hovered_.detach();
    }
    hovered_.reset();
    while (!children_.empty()) {
        removeChild(children_.back());
    }
}

namespace {

// Tests an element before its children, so an outer match wins over one nested in it. Unlike
// findChildById it also tests the element it starts from.
template <class Match>
CGUIElement* findDepthFirst(CGUIElement* element, const Match& match) {
    if (match(element)) {
        return element;
    }
    for (CGUIElement* child : element->getChildren()) {
        if (CGUIElement* found = findDepthFirst(child, match)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

Ref<CGUIElement> CGUIEnvironment::findElementById(int32_t id, CGUIElement* start) {
    return Ref<CGUIElement>(findDepthFirst(start != nullptr ? start : this,
                                           [id](CGUIElement* e) { return e->getId() == id; }));
}

Ref<CGUIElement> CGUIEnvironment::findElementByName(const char* name, CGUIElement* start) {
    const char* wanted = name != nullptr ? name : "";
    return Ref<CGUIElement>(findDepthFirst(
        start != nullptr ? start : this,
        [wanted](CGUIElement* e) { return std::strcmp(e->getName(), wanted) == 0; }));
}

// New factories go to the end of the list. The default one, entered by the constructor, is
// therefore asked first, and a later factory cannot take over a name it already knows.
void CGUIEnvironment::registerElementFactory(IGUIElementFactory* factory) {
    if (factory != nullptr) {
        factories_.emplace_back(factory);
    }
}

IGUIElementFactory* CGUIEnvironment::getElementFactory(uint32_t index) const {
    return index < factories_.size() ? factories_[index].get() : nullptr;
}

// Asks the factories in the order of registration and takes the first element that is not null; a
// name unknown to them all gives null.
Ref<CGUIElement> CGUIEnvironment::createElementByName(const char* typeName, CGUIElement* parent) {
    for (const Ref<IGUIElementFactory>& factory : factories_) {
        if (Ref<CGUIElement> element =
                factory->createElement(typeName, parent != nullptr ? parent : this)) {
            return element;
        }
    }
    return nullptr;
}

// Runs one frame: fit to the framebuffer, lift the tooltip, draw, then the work after drawing. A
// tip created in that last step is drawn from the next frame on.
void CGUIEnvironment::drawAll() {
    if (driver_) {
        const core::dimension2d<int32_t> size = framebufferSize(driver_.get());
        // The root starts at (0, 0), so its far corner equals its size. On a change the ordinary
        // update runs, in which the children find the difference from the parent rectangle they
        // saw last and realign themselves.
        if (size.width != absoluteRect_.lowerRightCorner.x ||
            size.height != absoluteRect_.lowerRightCorner.y) {
            desiredRect_.lowerRightCorner = {size.width, size.height};
            absoluteRect_ = desiredRect_;
            absoluteClipRect_ = desiredRect_;
            updateAbsoluteRects();
        }
    }
    if (toolTipElement_) {
        // Elements added since the last frame were appended behind the tip and would cover it.
        bringToFront(toolTipElement_.get());
    }
    draw();
    onPostDraw(now());
}

void CGUIEnvironment::onPostDraw(uint32_t timeMs) {
    showToolTip(timeMs);
    CGUIElement::onPostDraw(timeMs);
}

// Creates the tip once the pointer has rested long enough on an element that has a tooltip text.
// The unsigned difference stays right when the millisecond counter wraps round. The root shows no
// tip, and one that is already up blocks another.
void CGUIEnvironment::showToolTip(uint32_t timeMs) {
    if (timeMs - toolTipLaunchTime_ < toolTipDelay_ || !hovered_ || hovered_.get() == this ||
        toolTipElement_ || hovered_->getToolTipText().empty() || !skin_) {
        return;
    }
    Ref<IGUIFont> font = skin_->getFont(EGDF_TOOLTIP);
    if (!font) {
        return;
    }
    const std::wstring& text = hovered_->getToolTipText();
    const core::dimension2d<int32_t> size = font->getDimension(text.c_str());
    const int32_t w = size.width + 2 * skin_->getSize(EGDS_TEXT_DISTANCE_X);
    const int32_t h = size.height + 2 * skin_->getSize(EGDS_TEXT_DISTANCE_Y);
    const int32_t x = lastPointer_.x;
    const int32_t y = lastPointer_.y;
    // Sits just above the pointer: at (100, 50), with w 66 and h 18, the box runs from (100, 31)
    // to (166, 48). It is h - 1 high, which is why the test below compares with h - 1.
    core::rect<int32_t> box(x, y - h - 1, x + w, y - 2);
    // Kept on the screen when the screen is big enough to hold it.
    const core::rect<int32_t>& root = absoluteRect_;
    if (root.getWidth() >= w && root.getHeight() >= h - 1) {
        core::vector2d<int32_t> shift(0, 0);
        // Each side is tested on the box as already moved, so `shift` goes back to zero in
        // between. A right edge at 1060 on a screen 1024 wide moves the box by -36. Since the box
        // fits, pulling in one side does not push out the opposite one.
        if (box.lowerRightCorner.x > root.lowerRightCorner.x) {
            shift.x = root.lowerRightCorner.x - box.lowerRightCorner.x;
            box = box + shift;
            shift = {0, 0};
        }
        if (box.lowerRightCorner.y > root.lowerRightCorner.y) {
            shift.y = root.lowerRightCorner.y - box.lowerRightCorner.y;
            box = box + shift;
            shift = {0, 0};
        }
        if (box.upperLeftCorner.x < root.upperLeftCorner.x) {
            shift.x = root.upperLeftCorner.x - box.upperLeftCorner.x;
            box = box + shift;
            shift = {0, 0};
        }
        if (box.upperLeftCorner.y < root.upperLeftCorner.y) {
            shift.y = root.upperLeftCorner.y - box.upperLeftCorner.y;
            box = box + shift;
        }
    }
    // Made a child of the root, whose corner is the screen's, so the box can be given in screen
    // coordinates.
    Ref<CGUIStaticText> tip = addStaticText(text.c_str(), box, true, true, this, -1, true);
    toolTipElement_ = tip;
    tip->setOverrideColor(skin_->getColor(EGDC_TOOLTIP));
    tip->setBackgroundColor(skin_->getColor(EGDC_TOOLTIP_BACKGROUND));
    tip->setOverrideFont(font.get());
    tip->setSubElement(true);
    // The height is taken anew from the text as laid out in the tip, and so only after the font
    // has been set. The upper edge stays where it is.
    core::rect<int32_t> placed = tip->getRelativePosition();
    placed.lowerRightCorner.y = placed.upperLeftCorner.y + tip->getTextHeight();
    tip->setRelativePosition(placed);
}

// Relies on the entries being sorted by name, which insert sees to. The pointer comes without a
// reference of its own, so callers wrap it in a Ref before the entry can go.
template <class T>
T* CGUIEnvironment::CNamedCache<T>::find(const std::string& name) const {
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), name,
        [](const std::pair<std::string, Ref<T>>& e, const std::string& n) { return e.first < n; });
    return it != entries_.end() && it->first == name ? it->second.get() : nullptr;
}

// Does not look for an existing entry. Of two with the same name the stable sort keeps the older
// in front, and that is the one find and remove reach; callers therefore look a name up before
// they insert it.
template <class T>
void CGUIEnvironment::CNamedCache<T>::insert(const std::string& name, T* value) {
    entries_.emplace_back(name, Ref<T>(value));
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Gives up the cache's reference only; anyone still holding the object keeps it.
template <class T>
void CGUIEnvironment::CNamedCache<T>::remove(const std::string& name) {
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), name,
        [](const std::pair<std::string, Ref<T>>& e, const std::string& n) { return e.first < n; });
    if (it != entries_.end() && it->first == name) {
        entries_.erase(it);
    }
}

// Both caches, and the tests that sort names through them, use these
// members: emit them here rather than wherever an optimiser keeps a copy.
template class CGUIEnvironment::CNamedCache<CGUIFont>;
template class CGUIEnvironment::CNamedCache<IGUISpriteBank>;
template class CGUIEnvironment::CNamedCache<CGUITTFace>;

// Picks the reader by the file's signature. Once a reader accepts the file, a failure further on
// ends the search with null and the other format is not tried. Storing the font in the cache is
// left to the callers.
Ref<CGUIFont> CGUIEnvironment::loadBitmapFont(io::IReadFile* file, const std::string& name) {
    // The font image may be either of the formats the font writers produce.
    const Ref<video::IImageReader> readers[] = {
        Ref<video::IImageReader>(video::createImageReaderPNG()),
        Ref<video::IImageReader>(video::createImageReaderBMP())};
    for (const Ref<video::IImageReader>& reader : readers) {
        // Rewound before each step that reads, since the signature and header checks move the
        // position.
        file->seek(0);
        if (!reader || !reader->acceptsSignature(file)) {
            continue;
        }
        file->seek(0);
        // Sized from its header against the device before it is decoded,
        // as every picture the texture manager reads.
        video::CTextureManager* textures =
            driver_ != nullptr ? driver_->getTextureManager() : nullptr;
        if (textures != nullptr && !textures->acceptsImageFile(reader.get(), file)) {
            return nullptr;
        }
        file->seek(0);
        Ref<video::CImage> image = adopt(reader->loadImage(file));
        if (!image) {
            return nullptr;
        }
        Ref<CGUIFont> font(new CGUIFont(this, name.c_str()));
        if (!font->loadTexture(image.get(), name.c_str())) {
            return nullptr;
        }
        return font;
    }
    return nullptr;
}

// Tries the cache, then an XML description, then the file as a font image. Only a font that loaded
// is cached, so a failed name is tried again on the next call. A null name is treated as an empty
// one.
Ref<CGUIFont> CGUIEnvironment::getFont(const char* name) {
    const std::string key = name != nullptr ? name : "";
    if (CGUIFont* cached = fonts_.find(key)) {
        return Ref<CGUIFont>(cached);
    }
    if (!fileSystem_) {
        return nullptr;
    }
    if (!fileSystem_->fileExists(key)) {
        logWithHint("Could not load font because the file does not exist", key.c_str(), ELL_ERROR);
        return nullptr;
    }
    // An XML description first: its "font" element says the kind.
    if (Ref<io::CXMLReader> xml = fileSystem_->createXMLReader(key.c_str())) {
        while (xml->readNode()) {
            if (xml->nodeType() != io::EXN_ELEMENT || std::wcscmp(xml->nodeName(), L"font") != 0) {
                continue;
            }
            const wchar_t* type = xml->attributeValue(L"type");
            if (type != nullptr && std::wcscmp(type, L"bitmap") == 0) {
                // Steps past the opening "font" element, so that the font's load begins with what
                // follows it.
                xml->readNode();
                Ref<CGUIFont> font(new CGUIFont(this, key.c_str()));
                // A bare name stays bare, so that archives still find its textures.
                std::string folder = fileSystem_->getDirectoryPart(key);
                if (folder == ".") {
                    folder.clear();
                }
                if (font->load(xml.get(), folder)) {
                    fonts_.insert(key, font.get());
                    return font;
                }
            }
            // Only the first "font" element counts. One of another type, or one that fails to
            // load, leads on to the attempt as an image below.
            break;
        }
    }
    Ref<io::IReadFile> file = fileSystem_->createAndOpenFile(key.c_str());
    Ref<CGUIFont> font = file ? loadBitmapFont(file.get(), key) : nullptr;
    if (font) {
        fonts_.insert(key, font.get());
    }
    return font;
}

// The file's name is the key, so a font already cached under that name is returned without reading
// the file.
Ref<CGUIFont> CGUIEnvironment::getFont(io::IReadFile* file) {
    if (file == nullptr) {
        return nullptr;
    }
    const std::string key = file->getFileName();
    if (CGUIFont* cached = fonts_.find(key)) {
        return Ref<CGUIFont>(cached);
    }
    Ref<CGUIFont> font = loadBitmapFont(file, key);
    if (font) {
        fonts_.insert(key, font.get());
    }
    return font;
}

void CGUIEnvironment::removeFont(const char* name) {
    fonts_.remove(name != nullptr ? name : "");
}

// Builds the key for faces: "a.ttf" in the working directory "/game" becomes "/game/a.ttf". The
// directory is read on each call, so after a change of it the same name leads to another key, and
// a removal no longer finds what was loaded before.
std::string CGUIEnvironment::ttFacePath(const char* name) const {
    std::string path = fileSystem_ ? fileSystem_->getWorkingDirectory() : "";
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + (name != nullptr ? name : "");
}

namespace {

// Orders by path, then by size. The lookup and the sort in getTTFontAt must both use this order,
// or the binary search would miss entries.
bool ttFontBefore(const std::string& path, int32_t size, const std::string& otherPath,
                  int32_t otherSize) {
    const int order = path.compare(otherPath);
    return order < 0 || (order == 0 && size < otherSize);
}

}  // namespace

// Shares one face among all sizes: asking for 12 and then 18 loads the face once and makes two
// fonts. The face is cached under facePath, the font under fontKey and size. A face that fails to
// load is not stored, and neither is a font that cannot be attached.
Ref<CGUITTFont> CGUIEnvironment::getTTFontAt(const std::string& facePath,
                                             const std::string& fontKey, int32_t size,
                                             io::IReadFile* file) {
    Ref<CGUITTFace> face(ttFaces_.find(facePath));
    if (!face) {
        face = Ref<CGUITTFace>(new CGUITTFace);
        if (!(file != nullptr ? face->load(file) : face->load(facePath.c_str()))) {
            return nullptr;
        }
        ttFaces_.insert(facePath, face.get());
    }
    const auto at = std::lower_bound(ttFonts_.begin(), ttFonts_.end(), fontKey,
                                     [size](const STTFontEntry& e, const std::string& key) {
                                         return ttFontBefore(e.path, e.size, key, size);
                                     });
    if (at != ttFonts_.end() && at->path == fontKey && at->size == size) {
        return at->font;
    }
    Ref<CGUITTFont> font(new CGUITTFont(driver_.get()));
    if (!font->attach(face.get(), size, 0, video::SColor(0))) {
        return nullptr;
    }
    ttFonts_.push_back({fontKey, size, font});
    std::stable_sort(ttFonts_.begin(), ttFonts_.end(),
                     [](const STTFontEntry& a, const STTFontEntry& b) {
                         return ttFontBefore(a.path, a.size, b.path, b.size);
                     });
    return font;
}

Ref<CGUITTFont> CGUIEnvironment::getTTFont(const char* name, int32_t size) {
    const std::string path = ttFacePath(name);
    return getTTFontAt(path, path, size, nullptr);
}

Ref<CGUITTFont> CGUIEnvironment::getTTFont(io::IReadFile* file, int32_t size) {
    if (file == nullptr) {
        return nullptr;
    }
    // The font is kept under the file's own name and the face under its full path. The same face
    // asked for by name is thus shared, while its fonts are separate entries.
    return getTTFontAt(ttFacePath(file->getFileName()), file->getFileName(), size, file);
}

// A face stays as long as a cached font uses it. False therefore means either that it is unknown
// or that it is still in use.
bool CGUIEnvironment::removeTTFaceAt(const std::string& facePath) {
    CGUITTFace* face = ttFaces_.find(facePath);
    if (face == nullptr) {
        return false;
    }
    for (const STTFontEntry& e : ttFonts_) {
        if (e.font->getFace() == face) {
            return false;
        }
    }
    ttFaces_.remove(facePath);
    return true;
}

bool CGUIEnvironment::removeTTFontAt(const std::string& fontKey, int32_t size,
                                     const std::string& facePath) {
    const auto at = std::find_if(ttFonts_.begin(), ttFonts_.end(), [&](const STTFontEntry& e) {
        return e.path == fontKey && e.size == size;
    });
    if (at == ttFonts_.end()) {
        return false;
    }
    ttFonts_.erase(at);
    // Takes the face along when this was its last font. The result is ignored, because a face that
    // other sizes still use is meant to stay.
    removeTTFaceAt(facePath);
    return true;
}

// The removals build the keys the lookups stored: the face under the
// working directory's path, the font under that path or the file's name.
bool CGUIEnvironment::removeTTFont(const char* name, int32_t size) {
    const std::string path = ttFacePath(name);
    return removeTTFontAt(path, size, path);
}

bool CGUIEnvironment::removeTTFont(io::IReadFile* file, int32_t size) {
    return file != nullptr &&
           removeTTFontAt(file->getFileName(), size, ttFacePath(file->getFileName()));
}

bool CGUIEnvironment::removeTTFace(const char* name) {
    return removeTTFaceAt(ttFacePath(name));
}

bool CGUIEnvironment::removeTTFace(io::IReadFile* file) {
    return file != nullptr && removeTTFaceAt(ttFacePath(file->getFileName()));
}

// Counts on "#DefaultFont" being first in a cache sorted by name: '#' comes before letters,
// digits, '.' and '/', with which file names usually begin.
Ref<CGUIFont> CGUIEnvironment::getBuiltInFont() const {
    return Ref<CGUIFont>(fonts_.first());
}

// Finds only banks that are in the cache already and reads nothing from disk; new ones come in
// through addEmptySpriteBank.
Ref<IGUISpriteBank> CGUIEnvironment::getSpriteBank(const char* name) {
    const std::string key = name != nullptr ? name : "";
    if (IGUISpriteBank* cached = spriteBanks_.find(key)) {
        return Ref<IGUISpriteBank>(cached);
    }
    if (fileSystem_ && !fileSystem_->fileExists(key)) {
        logWithHint("Could not load sprite bank because the file does not exist", key.c_str(),
                    ELL_ERROR);
    }
    return nullptr;
}

// Null means that the name is taken; the existing bank is not handed out, so that two users do not
// fill the same one unawares.
Ref<IGUISpriteBank> CGUIEnvironment::addEmptySpriteBank(const char* name) {
    const std::string key = name != nullptr ? name : "";
    if (spriteBanks_.find(key) != nullptr) {
        return nullptr;
    }
    Ref<IGUISpriteBank> bank(new CGUISpriteBank(this));
    spriteBanks_.insert(key, bank.get());
    return bank;
}

void CGUIEnvironment::removeSpriteBank(const char* name) {
    spriteBanks_.remove(name != nullptr ? name : "");
}

// Stands for the other add methods too: a null parent means the root, and the id and rectangle go
// to the constructor. CGUIElement's constructor enters the element in its parent's list, which
// holds a reference, so a caller may let the returned Ref go and the widget stays in the tree.
Ref<CGUIButton> CGUIEnvironment::addButton(const core::rect<int32_t>& rectangle,
                                           CGUIElement* parent, int32_t id, const wchar_t* text,
                                           const wchar_t* toolTipText) {
    Ref<CGUIButton> button(new CGUIButton(this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        button->setText(text);
    }
    if (toolTipText != nullptr) {
        button->setToolTipText(toolTipText);
    }
    return button;
}

Ref<CGUIWindow> CGUIEnvironment::addWindow(const core::rect<int32_t>& rectangle, bool modal,
                                           const wchar_t* text, CGUIElement* parent, int32_t id) {
    CGUIElement* owner = parent != nullptr ? parent : this;
    Ref<CGUIModalScreen> screen;
    // A modal window gets a screen of its own between itself and the owner. The local Ref ends
    // with this call, but the screen lives on in the owner's child list. The rectangle then counts
    // from the screen's corner.
    if (modal) {
        screen = addModalScreen(owner);
        owner = screen.get();
    }
    Ref<CGUIWindow> window(new CGUIWindow(this, owner, id, rectangle));
    if (text != nullptr) {
        window->setText(text);
    }
    return window;
}

Ref<CGUICheckBox> CGUIEnvironment::addCheckBox(bool checked, const core::rect<int32_t>& rectangle,
                                               CGUIElement* parent, int32_t id,
                                               const wchar_t* text) {
    Ref<CGUICheckBox> box(
        new CGUICheckBox(checked, this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        box->setText(text);
    }
    return box;
}

Ref<CGUIEditBox> CGUIEnvironment::addEditBox(const wchar_t* text,
                                             const core::rect<int32_t>& rectangle, bool border,
                                             CGUIElement* parent, int32_t id) {
    return Ref<CGUIEditBox>(
        new CGUIEditBox(text, border, this, parent != nullptr ? parent : this, id, rectangle));
}

Ref<CGUIModalScreen> CGUIEnvironment::addModalScreen(CGUIElement* parent) {
    return Ref<CGUIModalScreen>(new CGUIModalScreen(this, parent != nullptr ? parent : this, -1));
}

Ref<CGUIMessageBox> CGUIEnvironment::addMessageBox(const wchar_t* caption, const wchar_t* text,
                                                   bool modal, int32_t flags, CGUIElement* parent,
                                                   int32_t id) {
    // The size of the box comes from the skin, so without one there is nothing to build.
    if (!skin_) {
        return nullptr;
    }
    CGUIElement* owner = parent != nullptr ? parent : this;
    Ref<CGUIModalScreen> screen;
    if (modal) {
        screen = addModalScreen(owner);
        owner = screen.get();
    }
    const int32_t w = skin_->getSize(EGDS_MESSAGE_BOX_WIDTH);
    const int32_t h = skin_->getSize(EGDS_MESSAGE_BOX_HEIGHT);
    const core::rect<int32_t>& area = owner->getAbsolutePosition();
    // Centres the box in its owner: 300 by 100 in an area of 800 by 600 gives (250, 250) to (550,
    // 350). The area's own corner is left out because the rectangle is relative to the owner. A
    // box wider than the area starts at a negative x and sticks out on both sides.
    const int32_t x = (area.getWidth() - w) / 2;
    const int32_t y = (area.getHeight() - h) / 2;
    return Ref<CGUIMessageBox>(
        new CGUIMessageBox(this, caption, text, flags, owner, id, {x, y, x + w, y + h}));
}

Ref<CGUISpinBox> CGUIEnvironment::addSpinBox(const wchar_t* text,
                                             const core::rect<int32_t>& rectangle,
                                             CGUIElement* parent, int32_t id) {
    return Ref<CGUISpinBox>(
        new CGUISpinBox(text, this, parent != nullptr ? parent : this, id, rectangle));
}

Ref<CGUIToolBar> CGUIEnvironment::addToolBar(CGUIElement* parent, int32_t id) {
    return Ref<CGUIToolBar>(
        new CGUIToolBar(this, parent != nullptr ? parent : this, id, {0, 0, 10, 10}));
}

Ref<CGUITabControl> CGUIEnvironment::addTabControl(const core::rect<int32_t>& rectangle,
                                                   CGUIElement* parent, bool fillBackground,
                                                   bool border, int32_t id) {
    return Ref<CGUITabControl>(new CGUITabControl(this, parent != nullptr ? parent : this,
                                                  rectangle, fillBackground, border, id));
}

Ref<CGUITab> CGUIEnvironment::addTab(const core::rect<int32_t>& rectangle, CGUIElement* parent,
                                     int32_t id) {
    return Ref<CGUITab>(new CGUITab(-1, this, parent != nullptr ? parent : this, rectangle, id));
}

Ref<CGUITable> CGUIEnvironment::addTable(const core::rect<int32_t>& rectangle, CGUIElement* parent,
                                         int32_t id, bool drawBackground) {
    return Ref<CGUITable>(new CGUITable(this, parent != nullptr ? parent : this, id, rectangle,
                                        true, drawBackground, false));
}

Ref<CGUIFileOpenDialog> CGUIEnvironment::addFileOpenDialog(const wchar_t* title, bool modal,
                                                           CGUIElement* parent, int32_t id) {
    CGUIElement* owner = parent != nullptr ? parent : this;
    Ref<CGUIModalScreen> screen;
    if (modal) {
        screen = addModalScreen(owner);
        owner = screen.get();
    }
    return Ref<CGUIFileOpenDialog>(new CGUIFileOpenDialog(title, this, owner, id));
}

Ref<CGUIColorSelectDialog> CGUIEnvironment::addColorSelectDialog(const wchar_t* title, bool modal,
                                                                 CGUIElement* parent, int32_t id) {
    CGUIElement* owner = parent != nullptr ? parent : this;
    Ref<CGUIModalScreen> screen;
    if (modal) {
        screen = addModalScreen(owner);
        owner = screen.get();
    }
    return Ref<CGUIColorSelectDialog>(new CGUIColorSelectDialog(title, this, owner, id));
}

Ref<CGUIComboBox> CGUIEnvironment::addComboBox(const core::rect<int32_t>& rectangle,
                                               CGUIElement* parent, int32_t id) {
    return Ref<CGUIComboBox>(
        new CGUIComboBox(this, parent != nullptr ? parent : this, id, rectangle));
}

Ref<CGUIContextMenu> CGUIEnvironment::addContextMenu(const core::rect<int32_t>& rectangle,
                                                     CGUIElement* parent, int32_t id) {
    return Ref<CGUIContextMenu>(
        new CGUIContextMenu(this, parent != nullptr ? parent : this, id, rectangle, true, true));
}

Ref<CGUIMenu> CGUIEnvironment::addMenu(CGUIElement* parent, int32_t id) {
    CGUIElement* owner = parent != nullptr ? parent : this;
    // The menu starts out as large as its parent, in the parent's coordinates: for an area from
    // (50, 40) to (250, 140) the rectangle is (0, 0) to (200, 100). Passing the absolute corners
    // on would add the parent's offset twice.
    const core::rect<int32_t>& area = owner->getAbsolutePosition();
    return Ref<CGUIMenu>(new CGUIMenu(this, owner, id, {0, 0, area.getWidth(), area.getHeight()}));
}

Ref<CGUIListBox> CGUIEnvironment::addListBox(const core::rect<int32_t>& rectangle,
                                             CGUIElement* parent, int32_t id, bool drawBackground) {
    return Ref<CGUIListBox>(new CGUIListBox(this, parent != nullptr ? parent : this, id, rectangle,
                                            true, drawBackground, false));
}

Ref<CGUIImage> CGUIEnvironment::addImage(video::ITexture* texture,
                                         const core::vector2d<int32_t>& position,
                                         bool useAlphaChannel, CGUIElement* parent, int32_t id,
                                         const wchar_t* text) {
    // The image takes its size from the texture: 64 by 32 at (10, 20) ends at (74, 52). Without a
    // texture the rectangle stays empty until someone sets it.
    core::rect<int32_t> r(position.x, position.y, position.x, position.y);
    if (texture != nullptr) {
        r.lowerRightCorner.x += int32_t(texture->getWidth());
        r.lowerRightCorner.y += int32_t(texture->getHeight());
    }
    Ref<CGUIImage> image(new CGUIImage(this, parent != nullptr ? parent : this, id, r));
    if (text != nullptr) {
        image->setText(text);
    }
    if (useAlphaChannel) {
        image->setUseAlphaChannel(true);
    }
    if (texture != nullptr) {
        image->setTexture(texture);
    }
    return image;
}

Ref<CGUIImage> CGUIEnvironment::addImage(const core::rect<int32_t>& rectangle, CGUIElement* parent,
                                         int32_t id, const wchar_t* text) {
    Ref<CGUIImage> image(new CGUIImage(this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        image->setText(text);
    }
    return image;
}

Ref<CGUIInOutFader> CGUIEnvironment::addInOutFader(const core::rect<int32_t>* rectangle,
                                                   CGUIElement* parent, int32_t id) {
    // A null rectangle means the whole framebuffer as it is now. Without a driver the fader gets
    // an empty one.
    core::rect<int32_t> r(0, 0, 0, 0);
    if (rectangle != nullptr) {
        r = *rectangle;
    } else if (driver_) {
        const core::dimension2d<int32_t> size = framebufferSize(driver_.get());
        r = {0, 0, size.width, size.height};
    }
    return Ref<CGUIInOutFader>(new CGUIInOutFader(this, parent != nullptr ? parent : this, id, r));
}

Ref<CGUIScrollBar> CGUIEnvironment::addScrollBar(bool horizontal,
                                                 const core::rect<int32_t>& rectangle,
                                                 CGUIElement* parent, int32_t id) {
    return Ref<CGUIScrollBar>(
        new CGUIScrollBar(horizontal, this, parent != nullptr ? parent : this, id, rectangle));
}

Ref<CGUIMeshViewer> CGUIEnvironment::addMeshViewer(const core::rect<int32_t>& rectangle,
                                                   CGUIElement* parent, int32_t id,
                                                   const wchar_t* text) {
    Ref<CGUIMeshViewer> viewer(
        new CGUIMeshViewer(this, parent != nullptr ? parent : this, id, rectangle));
    if (text != nullptr) {
        viewer->setText(text);
    }
    return viewer;
}

Ref<CGUIStaticText> CGUIEnvironment::addStaticText(const wchar_t* text,
                                                   const core::rect<int32_t>& rectangle,
                                                   bool border, bool wordWrap, CGUIElement* parent,
                                                   int32_t id, bool fillBackground) {
    Ref<CGUIStaticText> element(new CGUIStaticText(
        text, border, this, parent != nullptr ? parent : this, id, rectangle, fillBackground));
    element->setWordWrap(wordWrap);
    return element;
}

}  // namespace vertix
