// A line of text shown at the screen position of a point in the scene: each
// frame the node projects its position through the active camera and draws
// its text centred on that pixel with a bitmap font, in the transparent
// pass. The node takes no room: its box is the empty box.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/core/aabbox3d.h"
#include "vertix/gui/gui_font.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/builtin_node_factory.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/color.h"

namespace vertix::scene {

class CSceneCollisionQueries;
class ISceneNodeVisitor;

// What a text node adds to a scene node; the cast by type id of a text node
// answers this interface.
class ITextSceneNode {
public:
    virtual ~ITextSceneNode() = default;
    virtual void setText(const wchar_t* text) = 0;
    // Each byte becomes one character, taken as a signed 8-bit value.
    virtual void setText(const char* text) = 0;
    virtual void setTextColor(video::SColor color) = 0;
    virtual bool registerItem(uint32_t item) = 0;
    virtual void render(uint64_t data) = 0;
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    virtual void acceptVisitor(ISceneNodeVisitor& visitor) = 0;
    virtual uint32_t getType() const = 0;
    virtual Ref<ISceneNode> clone() = 0;
    virtual void* getObjectOfType(core::STypeId id) = 0;
};

class CTextSceneNode : public ITextSceneNode, public ISceneNode {
public:
    // The text is copied (null: empty); the font (may be null) is counted,
    // the screen mapper is not.
    CTextSceneNode(int32_t id, CGUIFont* font, CSceneCollisionQueries* screenMapper,
                   const core::vector3df& position, const wchar_t* text, video::SColor color);

    void setText(const wchar_t* text) override;
    void setText(const char* text) override;
    void setTextColor(video::SColor color) override { color_ = color; }

    // Registers for the transparent pass at the node's own layer. Always true.
    bool registerItem(uint32_t item) override;
    // Draws the text centred on the projected position; nothing without a
    // font or a screen mapper.
    void render(uint64_t data) override;
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    void acceptVisitor(ISceneNodeVisitor& visitor) override;
    uint32_t getType() const override { return kTypeText; }
    // Text nodes are not cloned: null.
    Ref<ISceneNode> clone() override { return nullptr; }
    void* getObjectOfType(core::STypeId id) override;

    const std::wstring& getText() const { return text_; }
    video::SColor getTextColor() const { return color_; }
    CGUIFont* getFont() const { return font_.get(); }
    CSceneCollisionQueries* getScreenMapper() const { return screenMapper_; }

protected:
    ~CTextSceneNode() override;

private:
    std::wstring text_;
    video::SColor color_;
    Ref<CGUIFont> font_;
    CSceneCollisionQueries* screenMapper_ = nullptr;
    core::aabbox3df box_;
};

}  // namespace vertix::scene
