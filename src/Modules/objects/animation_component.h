// The object's animation component: plays named clips of the object's model.
// This is the part of it the game object calls; the clip player fills it.
#pragma once

#include <cstdint>
#include <string>

#include "object_components.h"

class CAnimationComponent : public CObjectComponent {
public:
    using CObjectComponent::CObjectComponent;

    int32_t GetTypeCode() const override { return component_type::kAnimation; }
    // Plays a clip; the value is passed along by callers and not used here.
    virtual void Play(const std::string& clip, bool loop, bool restart, int32_t value);
    virtual bool IsAnimationDone();
    virtual std::string GetCurrentAnimationName() const;
    virtual void SetSpeed(float value);
    virtual int32_t GetTimeInClip() const;
    virtual int32_t GetClipDuration() const;
    virtual bool IsLooping() const;
    virtual std::string GetModelName() const;

protected:
    std::string mCurrentClip;
    bool mLoop = false;
    float mSpeed = 1.0f;
};
