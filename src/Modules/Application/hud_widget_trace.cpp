/*
 * Logs each HUD widget whose described state differs from the previous trace. A pass walks the
 * manager's widget slots, turns each widget into a short text according to its class, and compares
 * that with the text remembered for the slot. The remembered pointers, types, kinds and texts sit
 * in one global record, which starts afresh when the HUD manager changes. A single widget can also
 * be described on its own, without touching that record.
 */
#include "hud_widget_trace.h"

#include <cxxabi.h>

#include <algorithm>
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

// Uses the widget's run-time class, not the base class of the reference. The demangler allocates
// its result with malloc, hence the deleter calling free; if demangling fails, the mangled name is
// returned.
std::string ClassName(const CHudWidget& widget) {
    const char* mangled = typeid(widget).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name != nullptr ? std::string(name.get()) : std::string(mangled);
}

void Append(std::string& line, const char* format, int32_t a, int32_t b = 0) {
    char text[96];
    const int n = std::snprintf(text, sizeof(text), format, a, b);
    if (n > 0) {
        // snprintf returns the length it wanted to write, which can exceed the buffer. A wanted
        // length of 120 appends the 95 characters that fit before the terminator, and an error (a
        // negative result) appends nothing.
        line.append(text, std::min(static_cast<size_t>(n), sizeof(text) - 1));
    }
}

// The fight widgets whose values a line shows, in the order they are told
// apart (a class is taken as the first it derives from).
enum class EKind {
    kPlain,
    kCombo,
    kComboBonus,
    kHpRing,
    kBoss,
    kFinishTap,
    kFinishSwipe,
    kSuperGauge,
    kSight,
    kTargetSight,
    kAim,
    kHammer,
};

// A cast is used instead of comparing types so that derived classes match too. Being a plain
// function, each instance can have its address stored in the table below.
template <typename T>
bool Is(const CHudWidget& widget) {
    return dynamic_cast<const T*>(&widget) != nullptr;
}

struct SKindTest {
    bool (*is)(const CHudWidget&);
    EKind kind;
};

// The first match wins, so a class that derives from another listed class must stand above it.
constexpr SKindTest kKindTests[] = {
    {&Is<CHudComboWidget>, EKind::kCombo},
    {&Is<CHudComboBonusWidget>, EKind::kComboBonus},
    {&Is<CHudHpRingWidget>, EKind::kHpRing},
    {&Is<CHudBossHealthWidget>, EKind::kBoss},
    {&Is<CHudFinishTapWidget>, EKind::kFinishTap},
    {&Is<CHudFinishSwipeWidget>, EKind::kFinishSwipe},
    {&Is<CHudSuperGaugeWidget>, EKind::kSuperGauge},
    {&Is<CHudSightWidget>, EKind::kSight},
    {&Is<CHudTargetSightWidget>, EKind::kTargetSight},
    {&Is<CHudAimWidget>, EKind::kAim},
    {&Is<CHudHammerWidget>, EKind::kHammer},
};

EKind KindOf(const CHudWidget& widget) {
    for (const SKindTest& test : kKindTests) {
        if (test.is(widget)) {
            return test.kind;
        }
    }
    return EKind::kPlain;
}

void AppendStage(std::string& line, int32_t stage, bool succeeded, bool failed) {
    Append(line, ", stage %d", stage);
    line += succeeded ? ", succeeded" : "";
    line += failed ? ", failed" : "";
}

// Writes the widget's line into `line`: shown or hidden, then the values
// each fight widget shows. The gauge's energy is exact while the hits fill
// it and by hundreds during the super state, which drains it by two every
// update. The kind is KindOf's for this widget.
void Describe(const CHudWidget& widget, EKind kind, std::string& line) {
    line.assign(widget.IsVisible() ? "shown" : "hidden");
    // The static casts below are unchecked and rely on the kind matching the widget. A stale kind
    // would read the object as the wrong class.
    switch (kind) {
        case EKind::kPlain:
            break;
        case EKind::kCombo:
            Append(line, ", count %d", static_cast<const CHudComboWidget&>(widget).GetCount());
            break;
        case EKind::kComboBonus:
            Append(line, ", bonus %d", static_cast<const CHudComboBonusWidget&>(widget).GetBonus());
            break;
        case EKind::kHpRing: {
            const auto& ring = static_cast<const CHudHpRingWidget&>(widget);
            Append(line, ", frame %d", ring.GetTargetFrame());
            line += ", band \"";
            line += ring.GetBand();
            line += "\"";
            break;
        }
        case EKind::kBoss: {
            const auto& boss = static_cast<const CHudBossHealthWidget&>(widget);
            Append(line, ", type %d, frame %d", boss.GetType(), boss.GetTargetFrame());
            break;
        }
        case EKind::kFinishTap: {
            const auto& tap = static_cast<const CHudFinishTapWidget&>(widget);
            AppendStage(line, tap.GetStage(), tap.HasSucceeded(), tap.HasFailed());
            break;
        }
        case EKind::kFinishSwipe: {
            const auto& swipe = static_cast<const CHudFinishSwipeWidget&>(widget);
            AppendStage(line, swipe.GetStage(), swipe.HasSucceeded(), swipe.HasFailed());
            break;
        }
        case EKind::kSuperGauge: {
            const auto& gauge = static_cast<const CHudSuperGaugeWidget&>(widget);
            if (gauge.IsSuperActive()) {
                // Dividing and then printing two zeros rounds down to hundreds: 4370 prints as
                // 4300, and so does 4368. The line therefore changes, and is logged, only when a
                // hundred is crossed.
                Append(line, ", energy %d00, super", gauge.GetEnergy() / 100);
            } else {
                Append(line, ", energy %d", gauge.GetEnergy());
            }
            break;
        }
        case EKind::kSight: {
            const auto& sight = static_cast<const CHudSightWidget&>(widget);
            line += sight.IsSightShown() ? ", sight" : "";
            line += sight.IsVehicleShown() ? ", vehicle" : "";
            break;
        }
        case EKind::kTargetSight: {
            const auto& target = static_cast<const CHudTargetSightWidget&>(widget);
            Append(line, ", target %d", target.GetTarget());
            line += target.IsBorderMode() ? ", border" : "";
            break;
        }
        case EKind::kAim: {
            const auto& aim = static_cast<const CHudAimWidget&>(widget);
            Append(line, ", target %d, mode %d", aim.GetTarget(), aim.GetMode());
            break;
        }
        case EKind::kHammer:
            // Only whether time remains is shown. Printing the number itself would produce a new
            // line whenever it changed.
            line += static_cast<const CHudHammerWidget&>(widget).GetRemaining() > 0 ? ", running"
                                                                                     : "";
            break;
    }
}

// What the last trace saw of each widget. The kind is found again when the
// slot holds another widget (or another class at the same address); the
// lines keep their room, so that a frame that changes nothing allocates
// nothing.
struct STraceState {
    const CHudManager* hud = nullptr;
    std::array<const CHudWidget*, CHudManager::kWidgetCount> widgets{};
    std::array<const std::type_info*, CHudManager::kWidgetCount> types{};
    std::array<EKind, CHudManager::kWidgetCount> kinds{};
    std::array<std::string, CHudManager::kWidgetCount> lines;
    std::string line;
};

STraceState gTrace;

}  // namespace

std::string DescribeHudWidget(const CHudWidget& widget) {
    std::string line;
    Describe(widget, KindOf(widget), line);
    return line;
}

void TraceHudWidgets(uint32_t frame) {
    const CHudManager* hud = CHudManager::GetInstance();
    // Slots remembered from another manager say nothing about this one, so everything is dropped.
    // This also happens when the HUD goes away, before the null test returns.
    if (hud != gTrace.hud) {
        gTrace = STraceState();
        gTrace.hud = hud;
    }
    if (hud == nullptr) {
        return;
    }
    std::string& line = gTrace.line;
    for (int32_t index = 0; index < CHudManager::kWidgetCount; ++index) {
        const CHudWidget* widget = hud->GetWidget(index);
        line.clear();
        if (widget != nullptr) {
            const std::type_info* type = &typeid(*widget);
            // Compares with the previous pass, so it must run before the slot's pointer is
            // overwritten further down. Testing the type as well catches a new object placed at an
            // old address.
            if (widget != gTrace.widgets[index] || type != gTrace.types[index]) {
                gTrace.types[index] = type;
                gTrace.kinds[index] = KindOf(*widget);
            }
            Describe(*widget, gTrace.kinds[index], line);
        }
        // An empty slot has an empty line, so one that stays empty counts as unchanged.
        const bool same = widget == gTrace.widgets[index] && line == gTrace.lines[index];
        // A widget first seen hidden says nothing: most stay hidden for ever.
        const bool firstHidden =
            gTrace.widgets[index] == nullptr && widget != nullptr && !widget->IsVisible();
        gTrace.widgets[index] = widget;
        if (!same) {
            // Stored even when nothing is printed, so a widget first seen hidden is logged later,
            // once its text changes.
            gTrace.lines[index] = line;
        }
        if (same || widget == nullptr || firstHidden) {
            continue;
        }
        // The class name is built only here, after the filters, because demangling allocates
        // memory.
        kqf::Console::Println("[widget] frame %u: %d %s %s", frame, index,
                              ClassName(*widget).c_str(), line.c_str());
    }
}
