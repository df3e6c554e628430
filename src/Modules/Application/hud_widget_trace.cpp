#include "hud_widget_trace.h"

#include <cxxabi.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "hud_boss_bar.h"
#include "hud_combat_marks.h"
#include "hud_combo.h"
#include "hud_finish_prompts.h"
#include "hud_manager.h"
#include "hud_sights.h"
#include "hud_status.h"
#include "hud_super_gauge.h"
#include "kqf/console.h"

namespace {

std::string ClassName(const CHudWidget& widget) {
    const char* mangled = typeid(widget).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name != nullptr ? std::string(name.get()) : std::string(mangled);
}

std::string Format(const char* format, int32_t a, int32_t b = 0) {
    char text[96];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

// The values each fight widget shows. The gauge's energy is exact while
// the hits fill it and by hundreds during the super state, which drains it
// by two every update.
std::string WidgetValues(const CHudWidget& widget) {
    if (const auto* combo = dynamic_cast<const CHudComboWidget*>(&widget)) {
        return Format(", count %d", combo->GetCount());
    }
    if (const auto* bonus = dynamic_cast<const CHudComboBonusWidget*>(&widget)) {
        return Format(", bonus %d", bonus->GetBonus());
    }
    if (const auto* ring = dynamic_cast<const CHudHpRingWidget*>(&widget)) {
        return Format(", frame %d", ring->GetTargetFrame()) + ", band \"" + ring->GetBand() + "\"";
    }
    if (const auto* boss = dynamic_cast<const CHudBossHealthWidget*>(&widget)) {
        return Format(", type %d, frame %d", boss->GetType(), boss->GetTargetFrame());
    }
    if (const auto* tap = dynamic_cast<const CHudFinishTapWidget*>(&widget)) {
        return Format(", stage %d", tap->GetStage()) + (tap->HasSucceeded() ? ", succeeded" : "") +
               (tap->HasFailed() ? ", failed" : "");
    }
    if (const auto* swipe = dynamic_cast<const CHudFinishSwipeWidget*>(&widget)) {
        return Format(", stage %d", swipe->GetStage()) +
               (swipe->HasSucceeded() ? ", succeeded" : "") +
               (swipe->HasFailed() ? ", failed" : "");
    }
    if (const auto* gauge = dynamic_cast<const CHudSuperGaugeWidget*>(&widget)) {
        if (gauge->IsSuperActive()) {
            return Format(", energy %d00, super", gauge->GetEnergy() / 100);
        }
        return Format(", energy %d", gauge->GetEnergy());
    }
    if (const auto* sight = dynamic_cast<const CHudSightWidget*>(&widget)) {
        return std::string(sight->IsSightShown() ? ", sight" : "") +
               (sight->IsVehicleShown() ? ", vehicle" : "");
    }
    if (const auto* target = dynamic_cast<const CHudTargetSightWidget*>(&widget)) {
        return Format(", target %d", target->GetTarget()) +
               (target->IsBorderMode() ? ", border" : "");
    }
    if (const auto* aim = dynamic_cast<const CHudAimWidget*>(&widget)) {
        return Format(", target %d, mode %d", aim->GetTarget(), aim->GetMode());
    }
    if (const auto* hammer = dynamic_cast<const CHudHammerWidget*>(&widget)) {
        return hammer->GetRemaining() > 0 ? ", running" : "";
    }
    return "";
}

struct STraceState {
    const CHudManager* hud = nullptr;
    std::array<const CHudWidget*, CHudManager::kWidgetCount> widgets{};
    std::array<std::string, CHudManager::kWidgetCount> lines;
};

STraceState gTrace;

}  // namespace

std::string DescribeHudWidget(const CHudWidget& widget) {
    return std::string(widget.IsVisible() ? "shown" : "hidden") + WidgetValues(widget);
}

void TraceHudWidgets(uint32_t frame) {
    const CHudManager* hud = CHudManager::GetInstance();
    if (hud != gTrace.hud) {
        gTrace = STraceState();
        gTrace.hud = hud;
    }
    if (hud == nullptr) {
        return;
    }
    for (int32_t index = 0; index < CHudManager::kWidgetCount; ++index) {
        const CHudWidget* widget = hud->GetWidget(index);
        std::string line;
        if (widget != nullptr) {
            line = DescribeHudWidget(*widget);
        }
        const bool same = widget == gTrace.widgets[index] && line == gTrace.lines[index];
        // A widget first seen hidden says nothing: most stay hidden for ever.
        const bool firstHidden =
            gTrace.widgets[index] == nullptr && widget != nullptr && !widget->IsVisible();
        gTrace.widgets[index] = widget;
        gTrace.lines[index] = line;
        if (same || widget == nullptr || firstHidden) {
            continue;
        }
        kqf::Console::Println("[widget] frame %u: %d %s %s", frame, index,
                              ClassName(*widget).c_str(), line.c_str());
    }
}
