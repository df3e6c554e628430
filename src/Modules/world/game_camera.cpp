/*
 * Supplies the process-wide camera that callers reach through GetInstance, and a follow mode for
 * the camera mode stack. Unless another camera is installed, callers get a recorder that turns its
 * calls into lines of text. Besides that list, the recorder keeps one piece of state, an up axis:
 * BlendToUpAxis and TurnToWall set it, and GetOrientationAxes derives its three axes from it. The
 * follow mode is separate: Update fetches the target and places the camera, and GetView aims at
 * the target that Update stored, so Update has to run first.
 */
#include "game_camera.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// Not owned, so an installed camera has to be uninstalled before it is destroyed.
CGameCamera* gInstalledCamera = nullptr;

}  // namespace

CGameCamera* CGameCamera::GetInstance() {
    if (gInstalledCamera != nullptr) {
        return gInstalledCamera;
    }
    // Built by the first call that finds nothing installed; it keeps its recorded calls and up
    // axis while another camera is installed.
    static CRecordingGameCamera standIn;
    return &standIn;
}

void CGameCamera::SetInstance(CGameCamera* camera) {
    gInstalledCamera = camera;
}

void CRecordingGameCamera::Record(const char* format, ...) {
    // Longer text is cut to 511 characters and a terminator, so a very long clip name shortens the
    // entry.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    mCalls.emplace_back(text);
}

void CRecordingGameCamera::SetupModes() {
    Record("SetupModes()");
}

void CRecordingGameCamera::FocusOnTarget(const CameraFocusRequest& r) {
    Record("FocusOnTarget(%d,%d,%d,%d,%d,%g,%g,%g,%g,%g)", r.targetId, r.timeMs,
           r.keepPlayer ? 1 : 0, r.mode, r.flag2 ? 1 : 0, r.distance, r.angle, r.height, r.turn,
           r.blend);
}

void CRecordingGameCamera::BlendToUpAxis(const float axis[3], bool wall, float seconds) {
    // Below a microsecond the turn happens at once.
    const float time = seconds < 1e-6f ? 1e-6f : seconds;
    Record("BlendToUpAxis(%g,%g,%g,%d,%g)", axis[0], axis[1], axis[2], wall ? 1 : 0, time);
    SetUpAxis(axis);
}

void CRecordingGameCamera::SetUpAxis(const float axis[3]) {
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Keeps mUpAxis at unit length, which GetOrientationAxes relies on: (0,0,5) is stored as
    // (0,0,1), and a rejected axis leaves the previous one in force.
    if (length > 1e-6f && std::isfinite(length)) {
        for (int i = 0; i < 3; ++i) {
            mUpAxis[i] = axis[i] / length;
        }
    }
}

void CRecordingGameCamera::TurnToWall(const float up[3], const float wallNormal[3], float blend) {
    Record("TurnToWall(%g,%g,%g,%g,%g,%g,%g)", up[0], up[1], up[2], wallNormal[0], wallNormal[1],
           wallNormal[2], blend);
    // The wall normal, not `up`, becomes the up axis; `up` only appears in the record.
    SetUpAxis(wallNormal);
}

void CRecordingGameCamera::BlendFov(float value, int32_t timeMs) {
    Record("BlendFov(%g,%d)", value, timeMs);
}

void CRecordingGameCamera::RestoreFov(int32_t timeMs) {
    Record("RestoreFov(%d)", timeMs);
}

void CRecordingGameCamera::Shake(int32_t durationMs, int32_t strength, int32_t secondStrength,
                                 bool flag) {
    // -1 asks for the default in each of the three numbers. They are resolved before recording, so
    // the entry shows the values in effect and never a -1.
    if (durationMs == -1) {
        durationMs = kDefaultShakeMs;
    }
    if (strength == -1) {
        strength = kDefaultShakeStrength;
    }
    if (secondStrength == -1) {
        secondStrength = kDefaultShakeSecondStrength;
    }
    Record("Shake(%d,%d,%d,%d)", durationMs, strength, secondStrength, flag ? 1 : 0);
}

void CRecordingGameCamera::FocusOnPoint(const vertix::core::vector3df& direction, bool flag,
                                        float angle) {
    Record("FocusOnPoint(%g,%g,%g,%d,%g)", direction.x, direction.y, direction.z, flag ? 1 : 0,
           angle);
}

void CRecordingGameCamera::FrameCombatFromPoint(const float point[3], bool flag, float blend) {
    Record("FrameCombatFromPoint(%g,%g,%g,%d,%g)", point[0], point[1], point[2], flag ? 1 : 0,
           blend);
}

void CRecordingGameCamera::PlayClip(const std::string& name, float blend) {
    Record("PlayClip(%s,%g)", name.c_str(), blend);
}

void CRecordingGameCamera::GetOrientationAxes(float a[3], float b[3], float c[3]) {
    Record("GetOrientationAxes()");
    float axes[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // Turned onto a wall (an up axis that is not the world's): looking along
    // world up brought into the wall's plane, the up axis the wall normal.
    const float* u = mUpAxis;
    // World up minus its part along u. For a wall normal of (1,0,0) this gives (0,0,1), straight
    // up the wall, and the right axis below becomes (0,1,0).
    float forward[3] = {-u[2] * u[0], -u[2] * u[1], 1.0f - u[2] * u[2]};
    const float length =
        std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    // An up axis close to world up keeps the default axes. One pointing straight down leaves
    // forward with zero length, so the length test keeps the defaults there too and avoids a
    // division by zero.
    if (u[2] < 0.99f && length > 1e-3f) {
        for (int i = 0; i < 3; ++i) {
            axes[1][i] = forward[i] / length;
            axes[2][i] = u[i];
        }
        // right = forward x up
        axes[0][0] = axes[1][1] * u[2] - axes[1][2] * u[1];
        axes[0][1] = axes[1][2] * u[0] - axes[1][0] * u[2];
        axes[0][2] = axes[1][0] * u[1] - axes[1][1] * u[0];
    }
    // The outputs are right, forward and up, in that order.
    for (int i = 0; i < 3; ++i) {
        a[i] = axes[0][i];
        b[i] = axes[1][i];
        c[i] = axes[2][i];
    }
}

void CRecordingGameCamera::BlendViewAngle(int32_t timeMs, float second, float target) {
    Record("BlendViewAngle(%d,%g,%g)", timeMs, second, target);
}

void CRecordingGameCamera::ResetViewAngle() {
    Record("ResetViewAngle()");
}

void CRecordingGameCamera::SetPhotoMode(bool on) {
    Record("SetPhotoMode(%d)", on ? 1 : 0);
}

void CFollowCameraMode::Update(SCameraState& state, int32_t depth, int32_t deltaMs) {
    (void)depth;
    (void)deltaMs;
    float yaw = 0.0f;
    // With no source, or one that reports no target, the camera stays where it was.
    if (!mSource || !mSource(mTarget, yaw)) {
        return;
    }
    // Steps back from the target against its heading: with yaw 0 and distance 300 the camera sits
    // 300 units towards -x, raised by mHeight.
    state.position[0] = mTarget[0] - std::cos(yaw) * mDistance;
    state.position[1] = mTarget[1] - std::sin(yaw) * mDistance;
    state.position[2] = mTarget[2] + mHeight;
}

void CFollowCameraMode::GetView(const float position[3], SCameraState& extra, float targetOffset[3],
                                float up[3]) {
    (void)extra;
    for (int i = 0; i < 3; ++i) {
        targetOffset[i] = mTarget[i] - position[i];
    }
    up[0] = 0.0f;
    up[1] = 0.0f;
    up[2] = 1.0f;
}

CGameCameraManager::CGameCameraManager(vertix::scene::CSceneManager* sceneManager)
    : CCameraModeStack(sceneManager) {
    SetClipPlanes(kNearPlane, kFarPlane);
}
