// Touch streams into the HUD's panels on the demo's compiled HUD movie,
// with showing, hiding, resets, failures, mails and the popups' answers
// interleaved. Records of six bytes: what happens, two signed 16-bit values
// a and b, and a small number c. What happens: a touch begins, moves or
// ends at (a, b) with id c; the HUD and the movie update by a ms; panel b
// is shown, hidden, reset or failed (a's low bit); a mail of sender a,
// kind b and portrait c arrives, or sender a's mails are withdrawn; the
// tutorial panel of bit b shows or hides; the side mails, the photo of kind
// a, the revive, the vials' and the store's answers. Every panel must take
// any stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_state_log.h"
#include "game_state.h"
#include "hud_item_vials.h"
#include "hud_mail.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "hud_qte_circles.h"
#include "hud_qte_panels.h"
#include "hud_tutorials.h"
#include "item_doubles.h"
#include "kqf/event.h"
#include "later_managers.h"
#include "screen_source.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script_objects/player_context.h"

namespace {

std::vector<uint8_t> gPanelsMovie;
int32_t gPanelsStep = 0;

// The panels a record's b picks by table index.
constexpr int32_t kPanels[] = {4,  15, 16, 24, 25, 27, 28, 29, 30, 31, 33, 38, 40,
                               44, 47, 52, 53, 54, 55, 61, 65, 67, 69, 72, 73, 23};

struct PanelsState final : CGameState {
    bool IsType(int32_t) const override { return false; }
    void Update(int32_t) override {}
    void Render() override {}
};

// What every input shares: the movie and the widgets' table.
struct PanelsWorld {
    CSwfMovie movie;
    CHudManager widgets;
};

// The item manager and its store, made new for each input: what an input
// bought, used or left pending stays with it.
struct PanelsItems {
    PanelsItems() {
        shop.Catalogue({CReviveWidget::kItem, "Tarrow_gene"});
        shop.Own(CReviveWidget::kItem, 1);
        shop.Own("Tarrow_gene", 2);
    }
    CItemManager items;
    CItemShopDouble shop{items};
};

PanelsWorld& World() {
    static PanelsWorld* world = [] {
        std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/Iphone5_Ingame.screen");
        std::ostringstream text;
        text << in.rdbuf();
        kqtools::ScreenMovie source;
        kqtools::Bytes bytes;
        std::string error;
        if (!kqtools::compileScreenSource(text.str(), KQ_SCREEN_SOURCE_DIR, source, bytes, error,
                                          {KQ_SCREEN_PICTURE_DIR})) {
            // Without its movie every panel would bind nothing and the
            // target would pass every input untried.
            std::fprintf(stderr, "fuzz_hud_panels: Iphone5_Ingame.screen: %s\n", error.c_str());
            std::abort();
        }
        gPanelsMovie.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void*) -> swf::HostFile* {
                return std::string(path) == "Iphone5_Ingame.xxx" ? swf::openMemoryFile(gPanelsMovie)
                                                                 : nullptr;
            },
            nullptr);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        HudTutorialHooks tutorial;
        tutorial.currentStep = [] { return gPanelsStep; };
        tutorial.running = [] { return true; };
        tutorial.setStep = [](int32_t step) {
            fuzzstate::Call("setStep " + std::to_string(step));
            gPanelsStep = step;
        };
        tutorial.reportStep = [](int32_t step) {
            fuzzstate::Call("reportStep " + std::to_string(step));
            gPanelsStep = step;
        };
        SetHudTutorialHooks(tutorial);
        HudPopupHooks popups;
        popups.heroHitPoints = [](float& hp, float& maximum) {
            hp = 100.0f;
            maximum = 500.0f;
            return true;
        };
        SetHudPopupHooks(popups);
        CStateMachine::GetGlobal().PushState(new PanelsState());
        CStateMachine::GetGlobal().Update(0);
        auto* made = new PanelsWorld();
        if (!made->movie.Load("Iphone5_Ingame.swf")) {
            std::fprintf(stderr, "fuzz_hud_panels: the compiled HUD movie does not load\n");
            std::abort();
        }
        return made;
    }();
    return *world;
}

int16_t Read16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PanelsWorld& world = World();
    PanelsItems stock;
    world.widgets.CreateWidgets(&world.movie);
    gPanelsStep = 0;
    for (size_t at = 0; size - at >= 6; at += 6) {
        const uint8_t* r = data + at;
        const int16_t a = Read16(r + 1);
        const int16_t b = Read16(r + 3);
        const uint8_t c = r[5];
        CHudWidget* panel = world.widgets.GetWidget(
            kPanels[static_cast<uint16_t>(b) % (sizeof(kPanels) / sizeof(kPanels[0]))]);
        switch (r[0] % 14) {
            case 0:
            case 1:
            case 2: {
                kqf::TouchEvent event{};
                event.type = static_cast<uint16_t>(kqf::IET_TOUCHPAD_BEGAN + r[0] % 3);
                event.touchId = c;
                event.position = kqf::PackPosition(a, b);
                world.widgets.OnTouch(event);
                break;
            }
            case 3:
                world.widgets.Update(a);
                world.movie.Update();
                break;
            case 4:
                panel->Show();
                break;
            case 5:
                panel->Hide();
                break;
            case 6:
                if (auto* qte = dynamic_cast<CHudQteWidget*>(panel)) {
                    qte->Reset();
                } else if (auto* group = dynamic_cast<CHudQteCircleGroupWidget*>(panel)) {
                    (a & 1) != 0 ? group->Start(c % 6) : group->Reset();
                }
                break;
            case 7:
                if (auto* qte = dynamic_cast<CHudQteWidget*>(panel)) {
                    qte->SetFailed((a & 1) != 0);
                }
                break;
            case 8:
                if (auto* mail = dynamic_cast<CHudMailWidget*>(world.widgets.GetWidget(29))) {
                    mail->AddMail(a, b % 6, c, 0, "name", "title", "", "text");
                }
                break;
            case 9:
                if (auto* mail = dynamic_cast<CHudMailWidget*>(world.widgets.GetWidget(29))) {
                    mail->RemoveMails(a);
                }
                break;
            case 10:
                if (auto* tutorial =
                        dynamic_cast<CHudTutorialWidget*>(world.widgets.GetWidget(55))) {
                    gPanelsStep = c % 32;
                    tutorial->Show(1 << (static_cast<uint16_t>(b) % 19), (a & 1) != 0);
                }
                break;
            case 11:
                if (auto* side =
                        dynamic_cast<CSideMissionMailWidget*>(world.widgets.GetWidget(69))) {
                    std::vector<SideMissionMail> mails(c % 4);
                    for (SideMissionMail& m : mails) {
                        m.id = std::to_string(a);
                        m.sender = "Ruckvane";
                    }
                    side->SetMails(mails, nullptr);
                }
                if (auto* photo =
                        dynamic_cast<CHudTutorialPhotoWidget*>(world.widgets.GetWidget(54))) {
                    photo->ShowPhoto(a, "photo");
                }
                break;
            case 12:
                if (auto* revive = dynamic_cast<CReviveWidget*>(world.widgets.GetWidget(38))) {
                    if ((a & 1) != 0) {
                        revive->Show(0, nullptr, nullptr, nullptr);
                    }
                    revive->UseRevive();
                }
                CReviveWidget::OnRevivePurchaseResult((b & 1) != 0 ? "BuyRevive_Success"
                                                                   : "BuyRevive_Failed");
                break;
            default:
                // A stock that refuses the next use, or one that has it.
                stock.shop.SetStock((a & 2) != 0 ? "Tarrow_gene" : CReviveWidget::kItem,
                                    (a & 1) != 0 ? 0 : 1);
                stock.items.Update();
                break;
        }
    }
    world.widgets.DestroyWidgets();
    // Answers left for the next input find no widget.
    stock.items.Update();
    CReviveWidget::OnRevivePurchaseResult("BuyRevive_Failed");
    // The script objects the input left behind are freed now rather than by
    // a later input's collection, so that what one input allocates it also
    // frees: the fuzzer checks for a leak after every input that does not.
    // An input that made none, after a collection that ended, leaves none:
    // the full mark of the movie would free nothing it allocated.
    swf::Root* root = world.movie.GetRoot();
    swf::sprite* movie = root != nullptr ? root->getRootMovie() : nullptr;
    if (const swf::PlayerContext* context = movie != nullptr ? movie->context() : nullptr) {
        if (context->objectsSinceCollection() > 0 ||
            context->phase() != swf::PlayerContext::kIdle) {
            root->collectNow();
        }
    }
    if (fuzzstate::Enabled()) {
        std::string screen = "step " + std::to_string(gPanelsStep) + "\nstock " +
                             stock.shop.keyMap.toStyledString() + "saves " +
                             std::to_string(stock.shop.saves) + "\n";
        for (const auto& [name, product] : stock.shop.products) {
            screen += "owned " + name + " " + std::to_string(product.owned) + "\n";
        }
        fuzzstate::AppendStack(screen);
        fuzzstate::AppendMovie(screen, &world.movie);
        fuzzstate::Write(data, size, screen);
    }
    return 0;
}
