#include "demo_promotion.h"

#include "freemium_qvx.h"
#include "kqf/app.h"
#include "kqf/console.h"
#include "platform/application.h"
#include "platform/run_loop.h"
#include "promotion_bridge.h"
#include "send_info.h"
#include "text_manager.h"
#include "welcome_screen.h"

namespace {

// Each step waits for the answer of the one before, so that the run's lines
// keep their order however slowly the fake answers.
enum class EPromotionStep { kAwaitRedirect, kAwaitTracking, kAwaitPage, kAwaitClose, kDone };

EPromotionStep gStep = EPromotionStep::kAwaitRedirect;
int32_t gPromotionFrame = 0;
int32_t gSendsBefore = 0;
platform::RunLoop::TimerId gWatch = 0;

// The game's language in the welcome screen's order.
int32_t WelcomeLanguage() {
    const CTextManager* text = CTextManager::GetInstance();
    return promo::MapLanguageIndex(text != nullptr ? text->GetLanguage() : 0);
}

// The page pauses the game: the steps run on the main loop, which turns
// whatever the game's frame does.
void Step() {
    switch (gStep) {
        case EPromotionStep::kAwaitRedirect:
            // The push's redirect has opened its address.
            if (gPromotionFrame >= 30 && !promo::FreemiumQVX::Shared().IsRedirecting() &&
                !platform::Application::Shared().OpenedURLs().empty()) {
                kqf::Console::Println("[promo] the app goes to the background and comes back");
                gSendsBefore = promo::sendInfoInterface::EndedSends();
                platform::Application::Shared().SendToBackground();
                platform::Application::Shared().BringToForeground();
                gStep = EPromotionStep::kAwaitTracking;
            }
            break;
        case EPromotionStep::kAwaitTracking:
            if (promo::sendInfoInterface::EndedSends() > gSendsBefore) {
                if (kqf::App* app = kqf::App::GetInstance()) {
                    kqf::Console::Println("[promo] the game shows the welcome page");
                    app->ShowWelcomeScreen(WelcomeLanguage());
                }
                gStep = EPromotionStep::kAwaitPage;
            }
            break;
        case EPromotionStep::kAwaitPage: {
            promo::WelcomeScreen& screen = promo::WelcomeScreen::Shared();
            if (screen.IsOnScreen() && screen.PageView() != nullptr) {
                kqf::Console::Println("[promo] the player taps goto:Skill");
                gStep = EPromotionStep::kAwaitClose;
                screen.PageView()->TapLink("goto:Skill");
            }
            break;
        }
        case EPromotionStep::kAwaitClose:
            // The link has closed the page: the run has shown everything and
            // ends rather than waiting out its frames.
            if (!promo::WelcomeScreen::Shared().IsInWelcomeScreen()) {
                gStep = EPromotionStep::kDone;
                platform::Application::Shared().RequestExit();
            }
            break;
        case EPromotionStep::kDone:
            break;
    }
}

}  // namespace

void StartDemoPromotion() {
    gStep = EPromotionStep::kAwaitRedirect;
    gPromotionFrame = 0;
    gWatch = platform::RunLoop::Main().AddTimer(0.05, true, [] { Step(); });
}

void UpdateDemoPromotion() {
    ++gPromotionFrame;
}

void StopDemoPromotion() {
    platform::RunLoop::Main().InvalidateTimer(gWatch);
    gWatch = 0;
}
