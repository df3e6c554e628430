// The base of the shadow-map renderers: the depth texture a light's view of
// the scene is drawn into, the off-screen target that draws into it and a
// camera placed at the light. A derived class picks the shadow map's format
// (setupTexture), computes the light's projection, draws the casters between
// bind and unbind and hands the texture to the receivers' materials.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/texture.h"

namespace vertix::video {
class CLight;
class IRenderTarget;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::scene {

class CCameraSceneNode;

class IShadowReceiverTarget : public IRefCounted {
public:
    using ITexturePtr = boost::intrusive_ptr<video::ITexture>;

    // The name the depth texture is registered under (or a unique variant).
    static constexpr const char* kTextureName = "IShadowReceiverTargetDepth";

    IShadowReceiverTarget(video::CLight* light, float parameter);
    IShadowReceiverTarget(const IShadowReceiverTarget&) = delete;
    IShadowReceiverTarget& operator=(const IShadowReceiverTarget&) = delete;

    virtual bool isShadowReceiverTarget() const { return true; }
    // Puts the camera at the light, looking along the light's local z axis.
    virtual void setupCamera();
    // Makes the render target current (pushed on the driver's stack).
    virtual void bind(video::IVideoDriver* driver);
    // Restores the previous target; nothing unless bound.
    virtual void unbind(video::IVideoDriver* driver);
    virtual void setParameter(float value) { parameter_ = value; }

    // Makes the texture and the render target for `description` on
    // `driver`. True when the texture has the requested format; false when
    // the driver cannot draw that depth texture and a colour format was
    // used instead (the map then holds colour, not depth).
    bool setupTexture(const video::STextureDescription& description, video::IVideoDriver* driver);

    video::CLight* getLight() const { return light_.get(); }
    ITexturePtr getTexture() const { return texture_; }
    video::IRenderTarget* getRenderTarget() const { return renderTarget_.get(); }
    CCameraSceneNode* getCamera() const { return camera_.get(); }
    float getParameter() const { return parameter_; }
    video::SColor getColor() const { return color_; }
    void setColor(video::SColor color) { color_ = color; }
    bool isActive() const { return active_ != 0; }

protected:
    // Safe whether or not setupTexture ran.
    ~IShadowReceiverTarget() override;

    Ref<video::CLight> light_;
    ITexturePtr texture_;
    Ref<video::IRenderTarget> renderTarget_;
    Ref<CCameraSceneNode> camera_;
    float parameter_;
    video::SColor color_{255, 255, 255, 255};
    uint8_t active_ = 0;
};

}  // namespace vertix::scene
