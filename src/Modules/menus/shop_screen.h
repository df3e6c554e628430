// The shop's movie holder and its suit preview: a small scene of its own
// (a light, a camera and the shown suit on a turntable) drawn every frame
// into the render target "ShopUI", whose texture stands in for the movie's
// bitmap "NA_Shop_human.png". Horizontal drags over the suits panel turn the
// suit, and each suit keeps its own angle while the screen lives. While the
// screen exists the pipeline's four near and sky tone values are the visual
// manager's; the screen puts the previous values back when it goes. Owned by
// the shop menu; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "swf_screen.h"
#include "vertix/ref_counted.h"

class CControlBtn;
class IRenderTargetProvider;
namespace vertix::video {
class IVideoDriver;
}  // namespace vertix::video
namespace vertix::io {
class CFileSystem;
}  // namespace vertix::io
namespace vertix::scene {
class CSceneManager;
class ISceneNode;
class IPlaybackController;
class ICameraSceneNode;
}  // namespace vertix::scene
namespace vertix {
class CKqfDevice;
class CObjectFactory;
}  // namespace vertix

// What the preview takes from the engine. The running game's comes from the
// application's device; tests hand their own.
struct SShopPreviewEngine {
    vertix::video::IVideoDriver* driver = nullptr;
    vertix::io::CFileSystem* fileSystem = nullptr;
    vertix::CObjectFactory* objectFactory = nullptr;
    IRenderTargetProvider* renderTargets = nullptr;
};

// A suit-info record's files, and the scale at which the suit's model
// stands as tall in the preview as the hero wears it in the world (a model
// made in other units than the world's is scaled by the object that wears
// it).
struct ShopSuitFiles {
    std::string name;
    std::string modelFile;
    std::string animationFile;
    float modelScale = 1.0f;
};

class CShopScreen final : public CSwfScreen {
public:
    static constexpr int32_t kSuits = 8;
    // The turn in radians of half a degree: the quaternion takes half the
    // angle.
    static constexpr float kHalfDegree = 0.008726646f;
    static constexpr const char* kTargetName = "ShopUI";
    static constexpr const char* kPanelClip = "Shop.ItemBar_Suits.human";
    static constexpr const char* kPreviewBitmap = "NA_Shop_human.png";
    static constexpr const char* kSceneFile = "ShopUISceneManager.xml";

    explicit CShopScreen(CMenuBase* owner);
    ~CShopScreen() override;

    void Load() override;
    void Update(int32_t deltaMs) override;
    void Render() override;
    bool OnEvent(kqf::CoreEvent& event) override;

    // The suit the preview shows: the first suit-info record of that name,
    // index 0 when none has it.
    void ShowSuit(const std::string& name);
    void SetSuitModel(int32_t index);
    const std::string& ShownSuit() const { return mSuit; }
    int32_t SuitIndex() const { return mSuitIndex; }
    int32_t SuitAngle(int32_t index) const {
        return index >= 0 && index < kSuits ? mSuitAngles[index] : 0;
    }

    vertix::scene::CSceneManager* PreviewScene() const { return mSceneManager.get(); }
    vertix::scene::ISceneNode* SuitNode() const { return mSuitNode.get(); }
    vertix::scene::IPlaybackController* Animation() const { return mAnimation.get(); }
    CControlBtn* DragControl() const { return mDragControl.get(); }
    bool TonesChanged() const { return mToneChanged; }

    // Null gives the application's engine back.
    static void UseEngine(const SShopPreviewEngine* engine);
    // The game's engine device the preview draws with, which the game hands
    // over; without it the preview has no driver or files.
    static void SetGameDevice(vertix::CKqfDevice* (*device)());

    // The four tone keys in the order they are saved.
    static const char* ToneKey(int index);

private:
    SShopPreviewEngine Engine() const;
    void BuildPreview(const SShopPreviewEngine& engine);
    void ReplaceTones();
    void RestoreTones();

    vertix::Ref<vertix::scene::CSceneManager> mSceneManager;
    float mViewWidth = 0.0f;
    float mViewHeight = 0.0f;
    vertix::Ref<vertix::scene::IPlaybackController> mAnimation;
    int32_t mSuitAngles[kSuits] = {};
    vertix::Ref<vertix::scene::ISceneNode> mSuitNode;
    std::unique_ptr<CControlBtn> mDragControl;
    int32_t mSuitIndex = 0;
    bool mToneChanged = false;
    uint32_t mSavedTones[4] = {};
    std::string mSuit;
};
