// The owner of the in-game HUD's 74 widgets, in a table of fixed indexes
// that the hero's code, the behaviour graphs, the quests and the menus
// address by number. The widgets exist from each load of the in-game HUD
// screen to its unload; between loads every getter answers none, so callers
// test the widget before use. One manager exists, made by the game's
// start-up and published while it lives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "hud_widget.h"
#include "kqf/event.h"

class CHudChapterWidget;
class CHudCountdown;
class CSwfMovie;
namespace Json {
class Value;
}

class CHudManager {
public:
    static constexpr int32_t kWidgetCount = 74;

    CHudManager();
    ~CHudManager();
    CHudManager(const CHudManager&) = delete;
    CHudManager& operator=(const CHudManager&) = delete;
    static CHudManager* GetInstance();

    // Makes the table's widgets on the movie of the top state's screen (the
    // in-game HUD while its screen loads) and binds each in index order.
    void CreateWidgets();
    // The same on a given movie; none leaves every widget without clips.
    void CreateWidgets(CSwfMovie* movie);
    // Deletes every widget; the table stays, empty.
    void DestroyWidgets();
    // Every visible widget in index order, unless suspended.
    void Update(int32_t ms);
    // The first visible widget that takes the touch ends the search.
    bool OnTouch(const kqf::CoreEvent& event);
    // None outside 0..73: the index is compared as unsigned.
    CHudWidget* GetWidget(int32_t index) const;
    // A mission's end: the countdown, the save bar, the altimeter, the life
    // icons and the finger sight go away.
    void ResetMissionWidgets();
    // The cash and combo-count report; the hero's combo end calls it with
    // code 0 and an object holding "cash" and "comNum".
    void OnCashResult(int32_t code, const Json::Value& object);

    // The revive panel stops every widget's update while it shows, its own
    // too; touches still reach visible widgets.
    void SetSuspended(bool suspended) { mSuspended = suspended; }
    bool IsSuspended() const { return mSuspended; }
    CSwfMovie* GetMovie() const { return mMovie; }
    // Puts a widget into a row, deleting the one there (tests, and a row
    // whose widget is made by its owner).
    void InstallWidget(int32_t index, std::unique_ptr<CHudWidget> widget);
    // The maker of the rows whose classes live outside the HUD (the
    // event-complete banner): asked first for every row at CreateWidgets,
    // none or a null answer leaves the row to the HUD's own table.
    using RowMaker = std::unique_ptr<CHudWidget> (*)(int32_t index);
    static void SetRowMaker(RowMaker maker);
    // The chapter element, made and bound beside the table (none before
    // CreateWidgets).
    CHudChapterWidget* GetChapterWidget() const { return mChapter.get(); }

    // One getter per table entry; 9, 28, 41, 42, 45, 57, 58 and 70 have
    // none and are reached through GetWidget.
#define KQ_HUD_GETTER(n)               \
    CHudWidget* GetWidget##n() const { \
        return mWidgets[n].get();      \
    }
    // clang-format off
    KQ_HUD_GETTER(0)  KQ_HUD_GETTER(1)  KQ_HUD_GETTER(2)  KQ_HUD_GETTER(3)  KQ_HUD_GETTER(4)
    KQ_HUD_GETTER(5)  KQ_HUD_GETTER(6)  KQ_HUD_GETTER(7)  KQ_HUD_GETTER(8)  KQ_HUD_GETTER(10)
    KQ_HUD_GETTER(11) KQ_HUD_GETTER(12) KQ_HUD_GETTER(13) KQ_HUD_GETTER(14) KQ_HUD_GETTER(15)
    KQ_HUD_GETTER(16) KQ_HUD_GETTER(17) KQ_HUD_GETTER(18) KQ_HUD_GETTER(19) KQ_HUD_GETTER(20)
    KQ_HUD_GETTER(21) KQ_HUD_GETTER(23) KQ_HUD_GETTER(24) KQ_HUD_GETTER(25) KQ_HUD_GETTER(26)
    KQ_HUD_GETTER(27) KQ_HUD_GETTER(29) KQ_HUD_GETTER(30) KQ_HUD_GETTER(31) KQ_HUD_GETTER(32)
    KQ_HUD_GETTER(33) KQ_HUD_GETTER(34) KQ_HUD_GETTER(35) KQ_HUD_GETTER(36) KQ_HUD_GETTER(37)
    KQ_HUD_GETTER(38) KQ_HUD_GETTER(39) KQ_HUD_GETTER(40) KQ_HUD_GETTER(43) KQ_HUD_GETTER(44)
    KQ_HUD_GETTER(46) KQ_HUD_GETTER(47) KQ_HUD_GETTER(48) KQ_HUD_GETTER(49) KQ_HUD_GETTER(50)
    KQ_HUD_GETTER(51) KQ_HUD_GETTER(52) KQ_HUD_GETTER(53) KQ_HUD_GETTER(54) KQ_HUD_GETTER(55)
    KQ_HUD_GETTER(56) KQ_HUD_GETTER(59) KQ_HUD_GETTER(60) KQ_HUD_GETTER(61) KQ_HUD_GETTER(62)
    KQ_HUD_GETTER(63) KQ_HUD_GETTER(64) KQ_HUD_GETTER(65) KQ_HUD_GETTER(66) KQ_HUD_GETTER(67)
    KQ_HUD_GETTER(68) KQ_HUD_GETTER(69) KQ_HUD_GETTER(71) KQ_HUD_GETTER(72) KQ_HUD_GETTER(73)
    // clang-format on
#undef KQ_HUD_GETTER
        // The mission clock; none between loads.
        CHudCountdown* GetWidget22() const;

private:
    std::array<std::unique_ptr<CHudWidget>, kWidgetCount> mWidgets;
    std::unique_ptr<CHudChapterWidget> mChapter;
    CSwfMovie* mMovie = nullptr;
    bool mSuspended = false;
};

// What a table row makes until its widget's own class exists: a widget bound
// to the row's root clips, so that indexes, getters and visibility are
// right. Quick-time rows are quick-time panels with their number.
struct SHudWidgetRow {
    const char* className;
    // Null for the circle group, whose circles bind themselves.
    const char* clip;
    // The second clip some widgets bind, or null.
    const char* secondClip;
    // The quick-time number of a quick-time panel; kNoArgument otherwise.
    int32_t argument;
    static constexpr int32_t kNoArgument = INT32_MIN;
};
const SHudWidgetRow& HudWidgetRow(int32_t index);

// A table row's widget whose own class is not written yet.
class CHudPlaceholderWidget final : public CHudWidget {
public:
    explicit CHudPlaceholderWidget(const SHudWidgetRow& row) : mRow(row) {}
    void Init() override;
    const SHudWidgetRow& Row() const { return mRow; }
    swf::CharacterHandle& SecondClip() { return mSecond; }

private:
    const SHudWidgetRow& mRow;
    swf::CharacterHandle mSecond;
};

class CHudPlaceholderQteWidget final : public CHudQteWidget {
public:
    explicit CHudPlaceholderQteWidget(const SHudWidgetRow& row)
        : CHudQteWidget(row.argument), mRow(row) {}
    void Init() override;
    const SHudWidgetRow& Row() const { return mRow; }
    swf::CharacterHandle& SecondClip() { return mSecond; }

private:
    const SHudWidgetRow& mRow;
    swf::CharacterHandle mSecond;
};
