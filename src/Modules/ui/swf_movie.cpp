#include "swf_movie.h"

#include "kqf/app.h"
#include "kqf/event.h"
#include "menu_base.h"
#include "state_machine.h"
#include "swf_host.h"
#include "system_popups.h"
#include "ui/classlib/runtime.h"
#include "ui/display/root.h"
#include "ui/display/shape_tessellator.h"
#include "ui/player/player.h"
#include "vertix/device.h"

namespace {

// Screen types 0 to 18 are the ones a stacked screen may have.
constexpr int32_t kLastScreenType = 18;
constexpr int32_t kMainMenuType = 2;

int32_t gLoadedCount = 0;
bool gTextRefreshDone = false;
// False while the movies run on a runtime someone else started (the demo's
// overlays start theirs before the game's first menu): that runtime, and
// its host, are its starter's to end.
bool gOwnsRuntime = false;
// The last movie was unloaded inside an advance: the runtime is shut down
// when that advance returns, unless a movie is loaded meanwhile.
bool gShutdownPending = false;
CSwfMovie::Environment gEnvironment;

void ScreenSize(int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    if (gEnvironment.screenSize != nullptr) {
        gEnvironment.screenSize(width, height);
    } else if (kqf::App* app = kqf::App::GetInstance()) {
        app->GetScreenSize(width, height, 0);
    }
}

int32_t (*gGameFrameTimeMs)() = nullptr;
vertix::video::IVideoDriver* (*gGameVideoDriver)() = nullptr;

int32_t FrameTime() {
    if (gEnvironment.frameTimeMs != nullptr) {
        return gEnvironment.frameTimeMs();
    }
    return gGameFrameTimeMs != nullptr ? gGameFrameTimeMs() : 0;
}

vertix::video::IVideoDriver* VideoDriver() {
    if (gEnvironment.videoDriver != nullptr) {
        return gEnvironment.videoDriver();
    }
    return gGameVideoDriver != nullptr ? gGameVideoDriver() : nullptr;
}

}  // namespace

CSwfMovie::CSwfMovie() = default;

CSwfMovie::~CSwfMovie() = default;

std::string CSwfMovie::PackagedName(const char* name) {
    std::string base = name != nullptr ? name : "";
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) {
        base.erase(0, slash + 1);
    }
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        base.erase(dot);
    }
    return base + ".xxx";
}

int32_t CSwfMovie::LoadedCount() {
    return gLoadedCount;
}

bool CSwfMovie::TextRefreshDone() {
    return gTextRefreshDone;
}

void CSwfMovie::ClearTextRefreshDone() {
    gTextRefreshDone = false;
}

void CSwfMovie::SetGameEnvironment(int32_t (*frameTimeMs)(),
                                   vertix::video::IVideoDriver* (*videoDriver)()) {
    gGameFrameTimeMs = frameTimeMs;
    gGameVideoDriver = videoDriver;
}

void CSwfMovie::SetEnvironment(const Environment& environment) {
    gEnvironment = environment;
}

void CSwfMovie::StartRuntime() {
    // The configuration record lives only for the start: the runtime copies
    // what it keeps.
    swf::RuntimeConfig config;
    config.host = new CSwfHost();
    config.glyphCacheWidth = 2048;
    config.glyphCacheHeight = 2048;
    config.glyphScale = 1.0f;
    config.render.driver = VideoDriver();
    config.render.host = config.host;
    swf::initSwfRuntime(config);
    swf::setFillEdgeAntialiasing(true);
    SyncRuntimeLanguage();
}

CSwfMovie* CSwfMovie::MovieOfState(CGameState* state) {
    if (state == nullptr) {
        return nullptr;
    }
    if (gEnvironment.movieOfState != nullptr) {
        return gEnvironment.movieOfState(state);
    }
    const auto* menu = dynamic_cast<const CMenuBase*>(state);
    return menu != nullptr ? menu->GetMovie() : nullptr;
}

void CSwfMovie::LocaliseScreens(bool remapFonts) {
    const CStateMachine& machine = CStateMachine::GetGlobal();
    for (int32_t type = 0; type <= kLastScreenType; ++type) {
        CSwfMovie* movie = MovieOfState(machine.FindState(type));
        if (movie != nullptr && movie->mPlayer && movie->mPlayer->getRootClip() != nullptr) {
            swf::CharacterHandle root(movie->mPlayer->getRootClip());
            if (remapFonts) {
                RemapMovieFonts(root);
            }
            LocaliseTextFields(root);
        }
    }
}

void CSwfMovie::RefreshTexts() {
    const CStateMachine& machine = CStateMachine::GetGlobal();
    if (machine.HasState(kMainMenuType) && !gTextRefreshDone) {
        // The glyphs go; every field keeps its text (a notice shown over the
        // loading screen stays readable over the menu).
        FlushTextCachesKeepingTexts();
        gTextRefreshDone = true;
        if (gEnvironment.closeRefreshPopups != nullptr) {
            gEnvironment.closeRefreshPopups();
        } else {
            CloseRefreshPopups();
        }
        LocaliseScreens(false);
    }
    // Its own named fields speak the current language from the start,
    // whichever screen, popup or HUD it is.
    if (mPlayer && mPlayer->getRootClip() != nullptr) {
        swf::CharacterHandle root(mPlayer->getRootClip());
        LocaliseTextFields(root);
    }
}

void CSwfMovie::CloseRefreshPopups() {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        // Boxes opened before the main menu speak a language the texts
        // have just left, and their answers are the game's to give again.
        if (popups->IsConfirmBoxShown()) {
            popups->CloseConfirmBox(0);
        }
        if (popups->IsSystemConfirmShown()) {
            popups->CloseSystemConfirm(0);
        }
    }
}

int32_t CSwfMovie::FrameTimeMs() {
    return FrameTime();
}

bool CSwfMovie::Load(const char* name) {
    // The movie held before goes first: when it is the last one, its unload
    // ends the runtime, which the check below then starts again.
    if (mPlayer) {
        Unload();
    }
    if (gShutdownPending) {
        gShutdownPending = false;  // the running runtime stays, still ours
    } else if (gLoadedCount == 0) {
        gOwnsRuntime = !swf::swfRuntimeStarted();
        if (gOwnsRuntime) {
            StartRuntime();
        }
    }
    SyncRuntimeLanguage();
    int32_t width = 0;
    int32_t height = 0;
    ScreenSize(width, height);
    mFileName = PackagedName(name);
    mPlayer = new swf::Player();
    // The game's texts mostly stand still: their glyph quads are kept and
    // drawn again rather than placed anew every frame.
    mPlayer->setGlyphMeshes(true);
    mPlayer->load(mFileName.c_str());
    mPlayer->setViewport(0, 0, width, height, 0);
    mRoot = mPlayer->getRoot();
    mPlayer->setFlags(34);
    mPlayer->advance(0, false);
    RefreshTexts();
    swf::CharacterHandle all;
    mPlayer->refreshTextFields(all);
    ++gLoadedCount;
    const int32_t movieWidth = mPlayer->getMovieWidth();
    const int32_t movieHeight = mPlayer->getMovieHeight();
    // A player without a movie has no stage: its scale stays 0 rather
    // than dividing by zero.
    mScaleX = movieWidth > 0 ? static_cast<float>(width) / static_cast<float>(movieWidth) : 0.0f;
    mScaleY = movieHeight > 0 ? static_cast<float>(height) / static_cast<float>(movieHeight) : 0.0f;
    return mPlayer->hasRoot();
}

void CSwfMovie::Update() {
    Advance(FrameTime());
}

void CSwfMovie::Advance(int32_t ms) {
    mInUpdate = true;
    if (mPlayer) {
        // The player holds itself while it advances: an Unload from one of
        // its listeners lets it go only when the advance is over.
        mPlayer->advance(ms, false);
    }
    mInUpdate = false;
    if (gShutdownPending) {
        gShutdownPending = false;
        if (gLoadedCount == 0 && gOwnsRuntime) {
            ShutdownRuntime();
        }
    }
    if (mResetPending) {
        mResetPending = false;
        ResetInput();
    }
}

void CSwfMovie::Render() {
    if (mPlayer) {
        mPlayer->display();
    }
}

void CSwfMovie::ResetInput() {
    if (mInUpdate) {
        mResetPending = true;
        return;
    }
    mActiveTouchId = -1;
    if (!mPlayer) {
        return;
    }
    for (int32_t slot = 0; slot < swf::Player::kPointerCount; ++slot) {
        mPlayer->releaseTouch(slot);
        mPlayer->resetTouchSlot(slot);
    }
}

void CSwfMovie::HandleInput(const kqf::CoreEvent& event) {
    if (!mPlayer) {
        return;
    }
    switch (event.type) {
        case kqf::IET_TOUCHPAD_BEGAN: {
            if (mActiveTouchId != -1) {
                return;
            }
            mActiveTouchId = static_cast<const kqf::TouchEvent&>(event).touchId;
            mPlayer->onInputEvent(event);
            return;
        }
        case kqf::IET_TOUCHPAD_MOVED:
            if (static_cast<const kqf::TouchEvent&>(event).touchId == mActiveTouchId) {
                mPlayer->onInputEvent(event);
            }
            return;
        case kqf::IET_TOUCHPAD_ENDED:
            if (static_cast<const kqf::TouchEvent&>(event).touchId == mActiveTouchId) {
                mPlayer->onInputEvent(event);
                mActiveTouchId = -1;
            }
            return;
        default:
            return;
    }
}

void CSwfMovie::Unload() {
    if (!mPlayer) {
        return;
    }
    --gLoadedCount;
    mPlayer->unload();
    mPlayer.reset();
    mRoot = nullptr;
    mActiveTouchId = -1;
    if (gLoadedCount == 0 && gOwnsRuntime) {
        if (mInUpdate) {
            // Unloaded by its own advance: the runtime goes when it returns.
            gShutdownPending = true;
        } else {
            ShutdownRuntime();
        }
    }
}

void CSwfMovie::ShutdownRuntime() {
    swf::HostInterface* host = swf::runtimeConfig().host;
    swf::shutdownSwfRuntime();
    delete host;
}

swf::CharacterHandle CSwfMovie::FindCharacter(const char* path) {
    if (!mPlayer) {
        return swf::CharacterHandle();
    }
    swf::CharacterHandle start;
    return mPlayer->findCharacterHandle(path, start);
}

void CSwfMovie::CallRoot(const char* function, const swf::ASValue* args, int32_t count) {
    if (!mPlayer) {
        return;
    }
    swf::CharacterHandle root = mPlayer->getRootHandle();
    if (root.isValid()) {
        swf::ASValue result = root.invokeMethod(swf::SwfString(function), args, count);
        result.dropRefs();
    }
}
