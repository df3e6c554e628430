// Photo mode: the mission's photo task, the pictures the photo camera takes
// and their judgement, and the files saved from them.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "game_camera.h"
#include "kqf/console.h"
#include "main_character.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "platform/bundle.h"
#include "platform/photo_album.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

constexpr int32_t kPhotoFrameWidget = 44;
constexpr int32_t kPhotoHurtFlashWidget = 2;
constexpr int32_t kPhotoTrophy = 81;
// Half the side of the box around the subject that must be in view.
constexpr float kSubjectHalfSize = 50.0f;
constexpr int32_t kPhotoRayGroup = 1;
constexpr int32_t kPhotoRayMask = 0x37;
constexpr float kDegreesPerRadian = 57.29578f;
// Saves of one second get "_2", "_3"... after the first; past this many the
// save is refused rather than searching on.
constexpr int32_t kMaxPhotosPerSecond = 1000;
constexpr float kCameraAboveLimit = 300.0f;

vertix::scene::ICameraSceneNode* ActiveSceneCamera() {
    vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot;
    vertix::scene::CSceneManager* manager = root != nullptr ? root->getSceneManager() : nullptr;
    return manager != nullptr ? manager->getActiveCamera() : nullptr;
}

vertix::video::IVideoDriver* PhotoDriver() {
    vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot;
    vertix::scene::CSceneManager* manager = root != nullptr ? root->getSceneManager() : nullptr;
    return manager != nullptr ? manager->getVideoDriver() : nullptr;
}

// Whether the box lies inside the frustum's box and on the inner side of
// all six planes.
bool BoxInView(const vertix::scene::SCameraFrustum& frustum, const vertix::core::aabbox3df& box) {
    if (!frustum.boundingBox.isPointInside(box.minEdge) ||
        !frustum.boundingBox.isPointInside(box.maxEdge)) {
        return false;
    }
    for (const vertix::core::plane3df& plane : frustum.planes) {
        const Vec3& n = plane.normal;
        const Vec3 corner(n.x > 0.0f ? box.maxEdge.x : box.minEdge.x,
                          n.y > 0.0f ? box.maxEdge.y : box.minEdge.y,
                          n.z > 0.0f ? box.maxEdge.z : box.minEdge.z);
        if (n.dotProduct(corner) + plane.d > 0.0f) {
            return false;
        }
    }
    return true;
}

// Writes the picture as PNG: through the game's texture manager when there
// is one, else straight through the PNG writer.
bool WritePhotoPng(vertix::video::CImage& image, const std::string& path) {
    if (vertix::video::CTextureManager* textures = CGameObject::Services().textureManager) {
        return textures->writeImageFile(&image, path.c_str(), 0);
    }
    vertix::Ref<vertix::video::IImageWriter> writer(vertix::video::createImageWriterPNG());
    vertix::Ref<vertix::io::IWriteFile> file = vertix::io::createWriteFile(path.c_str(), false, false);
    return file != nullptr && writer->writeImage(file.get(), &image, 0);
}

// The HUD's photo flags (no picture shown yet) and the game camera's photo
// mode, on or off together.
void SwitchPhotoCamera(bool on) {
    if (IMenuService* menus = CGameObject::Services().menus) {
        if (IngameHudScreenFlags* flags = menus->GetIngameHudScreen()) {
            flags->photoMode = on ? 1 : 0;
            flags->photoTaken = 0;
        }
    }
    if (CGameCamera* camera = CGameCamera::GetInstance()) {
        camera->SetPhotoMode(on);
    }
}

}  // namespace

void CMainCharacter::SetPhotoTask(int32_t objectRef, const std::string& nodeName,
                                  float maxDistance) {
    photoTargetRef = objectRef;
    photoTargetName = nodeName;
    photoMaxDistance = maxDistance == -1.0f ? kDefaultPhotoDistance : maxDistance;
}

void CMainCharacter::EnterPhotoMode() {
    photoModeOn = true;
    ResetPhotoResult();
    SwitchPhotoCamera(true);
    const ObjectServices& services = Services();
    HudWidgetState* widget =
        services.hud != nullptr ? services.hud->GetWidgetByIndex(kPhotoFrameWidget) : nullptr;
    if (widget != nullptr) {
        widget->visible = 1;
        widget->widgetValue = GetPhotoBatteryCount();
        // The delete button stays off while the batteries are fixed.
        widget->widgetFlagA = photoBatteryOverride >= 0 ? 1 : 0;
    }
    // A hurt flash held for low health leaves the picture: its hold is the
    // flash's first flag, which the HUD follows.
    HudWidgetState* flash =
        services.hud != nullptr ? services.hud->GetWidgetByIndex(kPhotoHurtFlashWidget) : nullptr;
    if (flash != nullptr && flash->widgetFlagA != 0) {
        flash->widgetFlagA = 0;
    }
}

void CMainCharacter::TakePhoto() {
    photoImage = nullptr;
    if (vertix::video::IVideoDriver* driver = PhotoDriver()) {
        photoImage = driver->createScreenShot(vertix::core::rect<int32_t>(),
                                              vertix::video::EPF_R8G8B8);
    }
    photoAngle = -1;
    const ObjectServices& services = Services();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* subject = photoTargetRef != -1 && manager != nullptr
                               ? manager->ResolveObjectRef(this, photoTargetRef)
                               : nullptr;
    if (subject == nullptr) {
        photoAngle = 0;
    } else {
        Vec3 aim = subject->position;
        if (!photoTargetName.empty()) {
            if (vertix::scene::ISceneNode* node =
                    FindChildNodeNoCase(subject->sceneNode.get(), photoTargetName)) {
                aim = PlacedNodePosition(*node);
            }
        }
        vertix::scene::ICameraSceneNode* camera = ActiveSceneCamera();
        if (camera != nullptr) {
            const Vec3 eye = PlacedNodePosition(*camera);
            const float distance = (eye - aim).getLength();
            const Vec3 half(kSubjectHalfSize, kSubjectHalfSize, kSubjectHalfSize);
            const bool judged = distance <= photoMaxDistance && distance >= camera->getZNear() &&
                                BoxInView(camera->getFrustum(),
                                          vertix::core::aabbox3df(aim - half, aim + half));
            const void* own =
                subject->motion != nullptr ? subject->motion->GetCollisionObject() : nullptr;
            const bool blocked =
                judged && services.collision != nullptr &&
                services.collision->SegmentHitsIgnoring(eye, aim, kPhotoRayGroup, kPhotoRayMask,
                                                        own, nullptr);
            if (judged && !blocked) {
                Vec3 toEye = eye - aim;
                if (toEye.getLengthSQ() > 0.0f) {
                    toEye.normalize();
                }
                const float cosine = std::clamp(subject->forward.dotProduct(toEye), -1.0f, 1.0f);
                photoAngle = static_cast<int32_t>(std::acos(cosine) * kDegreesPerRadian);
            }
        }
    }
    if (services.menus != nullptr) {
        services.menus->AddTrophyProgress(kPhotoTrophy, 1, true);
    }
}

std::string CMainCharacter::SavePhoto() {
    return SavePhotoAt(kqf::LocalTime::Now());
}

std::string CMainCharacter::SavePhotoAt(const kqf::LocalTime& time) {
    // The HUD's buttons stay live for a moment after the camera closed; a
    // save then would write a picture the player already left.
    if (!photoModeOn || photoImage == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "hero: photo not saved, %s",
                     photoModeOn ? "no picture was taken" : "photo mode is closed");
        return std::string();
    }
    const std::string folder = platform::CachesPath();
    char base[256];
    std::snprintf(base, sizeof(base), "%s/Photo_%d_%d_%d-%d-%d-%d", folder.c_str(), time.year,
                  time.month + 1, time.day, time.hour, time.minute, time.second);
    // A second picture within the same second must not replace the first.
    std::string path = std::string(base) + ".png";
    std::error_code error;
    for (int32_t n = 2; std::filesystem::exists(path, error); ++n) {
        if (n > kMaxPhotosPerSecond) {
            vertix::logf(vertix::ELL_WARNING, "hero: photo not saved, too many in one second");
            return std::string();
        }
        path = std::string(base) + "_" + std::to_string(n) + ".png";
    }
    if (!WritePhotoPng(*photoImage, path)) {
        vertix::logf(vertix::ELL_WARNING, "hero: photo could not be written to %s", path.c_str());
        return std::string();
    }
    if (!platform::SaveImageToPhotoAlbum(path)) {
        vertix::logf(vertix::ELL_WARNING, "hero: photo %s could not be added to the album",
                     path.c_str());
    }
    return path;
}

void CMainCharacter::LeavePhotoMode(bool cancelled) {
    photoModeOn = false;
    photoImage = nullptr;
    if (!cancelled) {
        photoResult = photoAngle;
    }
    SwitchPhotoCamera(false);
}

float CMainCharacter::GetCameraHorizontalDistance() const {
    const IObjectCamera* camera = Services().camera;
    if (camera == nullptr) {
        return FLT_MAX;
    }
    const Vec3 d = position - camera->GetPosition();
    const double v = d.dotProduct(up);
    if (std::fabs(v) >= kCameraAboveLimit) {
        return FLT_MAX;
    }
    const double squared = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z - v * v;
    const auto whole = static_cast<int64_t>(std::max(squared, 0.0));
    auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(whole)));
    // The double root may land one off either way for large squares.
    while (root * root > whole) {
        --root;
    }
    while ((root + 1) * (root + 1) <= whole) {
        ++root;
    }
    return static_cast<float>(root);
}
