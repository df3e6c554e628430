/*
 * Draws a text string flat on the screen at the place where a scene node's position projects.
 * registerItem queues the node in the transparent pass, and render later maps its position through
 * the active camera and draws with the font between entering and leaving 2D mode. The font and the
 * screen mapper are raw pointers that must stay valid while the node can be rendered.
 */
#include "vertix/scene/text_scene_node.h"

#include "vertix/core/type_registry.h"
#include "vertix/scene/scene_collision_queries.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

namespace {
constexpr float kTextBoxLimit = 3.4028235e38f;
}  // namespace

CTextSceneNode::CTextSceneNode(int32_t id, CGUIFont* font, CSceneCollisionQueries* screenMapper,
                               const core::vector3df& position, const wchar_t* text,
                               video::SColor color)
    : ISceneNode(id, position, core::quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                 core::vector3df(1.0f, 1.0f, 1.0f)),
      text_(text != nullptr ? text : L""),
      color_(color),
      font_(font),
      screenMapper_(screenMapper),
      box_(kTextBoxLimit, kTextBoxLimit, kTextBoxLimit, -kTextBoxLimit, -kTextBoxLimit,
           -kTextBoxLimit) {}

CTextSceneNode::~CTextSceneNode() = default;

void CTextSceneNode::setText(const wchar_t* text) {
    // Null becomes an empty string, so render can always take c_str().
    text_ = text != nullptr ? text : L"";
}

void CTextSceneNode::setText(const char* text) {
    // Clearing first means a null argument leaves the text empty instead of keeping the old one.
    text_.clear();
    if (text == nullptr) {
        return;
    }
    for (const char* c = text; *c != 0; ++c) {
        // No decoding: a byte is a signed 8-bit character.
        text_.push_back(static_cast<wchar_t>(static_cast<int8_t>(*c)));
    }
}

bool CTextSceneNode::registerItem(uint32_t item) {
    (void)item;
    // With no scene manager nothing is queued, yet the result is still true.
    if (CSceneManager* manager = getSceneManager()) {
        manager->addToRenderPass(this, nullptr, nullptr, 0, ESNRP_TRANSPARENT, nullptr,
                                 kNodeRenderingLayer);
    }
    return true;
}

void CTextSceneNode::render(uint64_t data) {
    (void)data;
    CSceneManager* manager = getSceneManager();
    // These checks come before enter2DMode, so no early return can leave the driver in 2D mode.
    if (font_ == nullptr || screenMapper_ == nullptr || manager == nullptr) {
        return;
    }
    video::IVideoDriver* driver = manager->getVideoDriver();
    if (driver == nullptr) {
        return;
    }
    const core::vector2d<int32_t> pixel =
        screenMapper_->worldToScreen(getSortPosition(), manager->getActiveCamera());
    driver->enter2DMode();
    // The rectangle is a one-pixel anchor: a projection to (100, 50) gives corners (100, 50) and
    // (101, 51).
    font_->draw(text_.c_str(), core::rect<int32_t>(pixel.x, pixel.y, pixel.x + 1, pixel.y + 1),
                color_, true, true, nullptr);
    driver->leave2DMode();
}

void CTextSceneNode::acceptVisitor(ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

void* CTextSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CTextSceneNode");
    if (id == own) {
        // The cast fixes which base the untyped pointer refers to, so a caller must cast it back
        // to ITextSceneNode*.
        return static_cast<ITextSceneNode*>(this);
    }
    return ISceneNode::getObjectOfType(id);
}

}  // namespace vertix::scene
