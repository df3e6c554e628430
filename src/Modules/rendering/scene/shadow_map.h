// The sun's shadow map: light-space perspective shadow maps (LiSPSM). The
// casters are drawn into a depth texture from a camera that looks along the
// light but whose projection is a perspective warp along the viewer's
// direction, so that texels go where the viewer is close. Every frame the
// technique fits an orthographic light camera to the casters and the view,
// gathers the points the warp must enclose (the "body"), builds the warp and
// the light-space matrix, and hands the matrix and the depth texture to the
// receiving materials through the global parameters "LiSPMatrix" and
// "ShadowMapSampler".
//
// The light manager creates it per level with the sun; the game scene manager
// holds it in its technique list, writes the casters' focus and scene boxes
// into it and runs Update, Begin, SetViewport, the casters and End.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector3d.h"
#include "game_scene_manager.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/shadow_receiver_target.h"

namespace vertix::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace vertix::scene

// The pieces of the fit, exposed so that each step can be checked by hand.
namespace lispsm {

using vertix::core::aabbox3df;
using vertix::core::matrix4;
using vertix::core::vector3df;

// Corner i of a box: x from bit 0, y from bit 1, z from bit 2 (minimum when
// the bit is clear). The viewer's frustum corners come in the same order
// (near end first), so one edge and face table serves both.
void BoxCorners(const aabbox3df& box, vector3df out[8]);
// Corner index pairs of the twelve edges, and the twelve triangles of the
// six faces.
extern const uint8_t kBoxEdges[12][2];
extern const uint8_t kBoxTriangles[12][3];

// The orthonormal frame of a light direction D: Z = D, X = up × Z with up
// (0, 1, 0), or (1, 0, 0) when |D.y| > 0.99, and Y = Z × X, around an
// origin (the focus box's centre).
struct SLightFrame {
    vector3df x, y, z, origin;
    static SLightFrame Make(const vector3df& direction, const vector3df& origin);
    vector3df ToLight(const vector3df& p) const;
    vector3df FromLight(const vector3df& q) const;
};

// The orthographic light camera of the fit.
struct SOrthoFit {
    aabbox3df fitted;  // G, in the light frame
    vector3df position;
    vector3df target;
    float farValue = 1.0f;
    matrix4 projection;
};
SOrthoFit FitOrthographic(const SLightFrame& frame, const aabbox3df& focus,
                          const vector3df frustumCorners[8]);

// The viewer's frustum corners in world space, near end first.
void FrustumCorners(float fovy, float aspect, float nearValue, float farValue,
                    const matrix4& inverseView, vector3df out[8]);

// The points the warp must enclose: the frustum, cut to the extended focus
// box, then cut to the scene box through their convex hull. `viewProjection`
// tests the extended box's corners against the viewer's frustum.
void BuildBody(const SLightFrame& frame, const aabbox3df& focus, const aabbox3df& scene,
               const vector3df frustumCorners[8], const matrix4& viewProjection,
               std::vector<vector3df>& body);

// Drops every point within 0.1 of a point kept before it.
void RemoveNearDuplicates(std::vector<vector3df>& points);

// The segment [start, start + direction] against a triangle; appends the
// point where they meet.
bool SegmentHitsTriangle(const vector3df& start, const vector3df& direction, const vector3df& a,
                         const vector3df& b, const vector3df& c, vector3df& hit);

// n_opt = (n + √(n·f)) / √(1 − cos²): the warp's near distance for a view
// whose direction makes cos with the light. Not finite when they are parallel.
double OptimalNear(double nearValue, double farValue, double cosViewLight);

// The warp: what the shadow camera becomes and the matrix receivers use.
struct SWarp {
    vector3df position;
    vector3df target;
    vector3df up;
    double nOpt = 0.0;
    matrix4 view;
    matrix4 projection;
    matrix4 lightSpace;
};
// False, with nothing usable in `out`, when the view runs along the light,
// a body point lies in the warp's centre plane (py = 0), or the result is
// not finite.
bool ComputeWarp(const vector3df& eye, const vector3df& viewDirection, float nearValue,
                 float farValue, const vector3df& lightDirection,
                 const std::vector<vector3df>& body, SWarp& out);

// The warp's projection from the camera-space bounds of the body (step by
// step as the receivers' shaders expect it: depth runs along camera-space y).
matrix4 WarpProjection(double m, double left, double right, double bottom, double top,
                       double farValue);

}  // namespace lispsm

class CLiSPShadowMap : public vertix::scene::IShadowReceiverTarget {
public:
    static constexpr int32_t kKind = 3;
    static constexpr const char* kTechniqueMapName = "RenderLiSPSM";
    static constexpr const char* kTechniqueMapFile = "LiSPShadowTechniqueMap.xml";
    static constexpr const char* kMatrixParameter = "LiSPMatrix";
    static constexpr const char* kSamplerParameter = "ShadowMapSampler";

    // The light (its direction is the z axis of its transformation, pointing
    // towards the light), the map's side in texels, the scene whose active
    // camera is the viewer and whose root holds the shadow camera, the driver
    // that holds the depth texture and the global parameters, and the
    // factor stored on the base.
    CLiSPShadowMap(vertix::video::CLight* light, int32_t mapSize,
                   vertix::scene::CSceneManager* scene, vertix::video::IVideoDriver* driver,
                   float factor);

    // Computes the frustum corners, the orthographic fit, the body and, when
    // it has at least two points, the warp and the light-space matrix; makes
    // "RenderLiSPSM" the driver's technique map. A frame without casters (an
    // empty scene box) or a warp that cannot be built keeps the last matrix.
    virtual void Update(vertix::video::IVideoDriver* driver);
    // Pushes the map's render target.
    virtual void Begin(vertix::video::IVideoDriver* driver) { bind(driver); }
    // The viewport of the current target: the whole map.
    virtual void SetViewport(vertix::video::IVideoDriver* driver);
    // Pops the target, restores the technique map the update found and
    // publishes the matrix and the depth texture.
    virtual void End(vertix::video::IVideoDriver* driver);
    virtual int32_t GetKind() const { return kKind; }
    virtual void SetFactor(float factor) { setParameter(factor); }

    // Written by the game scene manager before the shadow pass.
    void SetFocusBox(const vertix::core::aabbox3df& box) { mFocusBox = box; }
    void SetSceneBox(const vertix::core::aabbox3df& box) { mSceneBox = box; }
    const vertix::core::aabbox3df& GetFocusBox() const { return mFocusBox; }
    const vertix::core::aabbox3df& GetSceneBox() const { return mSceneBox; }

    const vertix::core::matrix4& GetLightSpaceMatrix() const { return mLightSpace; }
    const std::vector<vertix::core::vector3df>& GetBody() const { return mBody; }
    const vertix::core::vector3df* GetFrustumCorners() const { return mFrustumCorners; }
    int32_t GetMapWidth() const { return mWidth; }
    int32_t GetMapHeight() const { return mHeight; }
    int32_t GetTechniqueMapId() const { return mTechniqueMapId; }
    uint16_t GetMatrixParameterId() const { return mMatrixId; }
    uint16_t GetSamplerParameterId() const { return mSamplerId; }
    // The light's direction (towards the light), normalised; (0, 0, 1) when
    // the light has no transformation.
    vertix::core::vector3df GetLightDirection() const;

protected:
    ~CLiSPShadowMap() override;

private:
    vertix::video::IVideoDriver* mDriver;
    vertix::scene::CSceneManager* mScene;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mTechniqueMapId = -1;
    int32_t mSavedTechniqueMapId = -1;
    vertix::core::aabbox3df mFocusBox;
    vertix::core::aabbox3df mSceneBox;
    vertix::core::vector3df mFrustumCorners[8];
    std::vector<vertix::core::vector3df> mBody;
    // What the body was last built from, as plain floats compared bit for bit.
    struct SBodyInputs {
        float values[3 * 8 + 3 * 8 + 16];
        void Gather(const lispsm::SLightFrame& frame, const vertix::core::aabbox3df& focus,
                    const vertix::core::aabbox3df& scene, const vertix::core::vector3df corners[8],
                    const vertix::core::matrix4& viewProjection);
    };
    SBodyInputs mBodyInputs{};
    bool mBodyInputsValid = false;
    vertix::core::matrix4 mLightSpace;
    uint16_t mMatrixId = 0xFFFF;
    uint16_t mSamplerId = 0xFFFF;
};

// The shadow map as one of the scene's render-target passes: the game scene
// manager hands it the casters' boxes and its shadow pass runs the engine's
// passes over the caster list, one view with the map's camera. It holds the
// map; the map knows nothing of it.
class CLiSPShadowPass : public vertix::scene::IRenderTargetPass,
                        public IShadowCasterBoundsReceiver {
public:
    explicit CLiSPShadowPass(CLiSPShadowMap* map);

    // One view: begin fits the map and binds its target, the view sets the
    // viewport, the end of the view unbinds and publishes.
    int32_t getMode() const override { return 3; }
    void begin(vertix::video::IVideoDriver* driver) override;
    int32_t getViewCount() const override { return 1; }
    void setView(int32_t index) override { (void)index; }
    void beginView(vertix::video::IVideoDriver* driver) override { mMap->SetViewport(driver); }
    void endView(vertix::video::IVideoDriver* driver) override { mMap->End(driver); }

    int32_t getShadowTechniqueKind() const override { return mMap->GetKind(); }
    void setCasterBoxes(const vertix::core::aabbox3df& focus,
                        const vertix::core::aabbox3df& scene) override {
        mMap->SetFocusBox(focus);
        mMap->SetSceneBox(scene);
    }

    CLiSPShadowMap* GetMap() const { return mMap.get(); }

protected:
    ~CLiSPShadowPass() override = default;

private:
    vertix::Ref<CLiSPShadowMap> mMap;
};

// The sun's shadow as the light manager sets it up for a level: a map of
// `mapSize` texels with the factor 0.75, added to the scene's passes in place
// of the sun shadow added before (if any). Answers the new pass.
vertix::Ref<CLiSPShadowPass> InstallSunShadow(vertix::scene::CSceneManager* scene,
                                              vertix::video::CLight* sun,
                                              vertix::video::IVideoDriver* driver,
                                              int32_t mapSize = 1024);
