// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "mem_stream.h"
#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// The demo's trophies, the same behind a count of 0x7FFFFFFF, a record
// whose id and group lie outside the table and one whose text claims 2 GB.
void trophyDataSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("TrophyData", layout)) {
        return;
    }
    std::string error;
    Bytes odd;
    if (kqtools::CompileTable(layout,
                              "10 0 100 1 0 1 3 2 50 0 0 0 0 \"\" \"a\" 1 0\n"
                              "10 0 100 1 0 1 3 2 50 9 84 0 0 \"\" \"\" 0 0\n"
                              "10 0 100 1 0 1 3 2 50 1 1 0 0 \"x\" \"\" 0 0\n",
                              odd, error)) {
        seed("outside", odd);
        // The third record's text length (after 13 int32) set to 0x7FFFFFF0.
        const size_t text = odd.size() - (4 + 1 + 4 + 4 + 4);
        odd[text] = 0xF0;
        odd[text + 1] = odd[text + 2] = 0xFF;
        odd[text + 3] = 0x7F;
        seed("long_text", odd);
    }
}

// The trophies save section: 84 entries, 100 entries, a count the bytes
// cannot hold and a count of 0.
void trophySectionSeeds() {
    for (const int32_t count : {84, 100, 0x7FFFFFFF, 0}) {
        MemStream out(64);
        out.WriteInt32(123);
        out.WriteInt32(count);
        for (int32_t i = 0; i < std::min(count, 100); ++i) {
            out.WriteInt32(i);
            out.WriteInt32(i * 7);
            out.WriteU8(1);
            out.WriteU8(i & 1);
            out.WriteU8(0);
        }
        seed("count_" + std::to_string(count), out.Data(), out.Size());
    }
}

// The friends' trophy levels as a server answers them, and members of
// every other kind.
void trophyFriendSeeds() {
    seed("levels", std::string(R"({"t1":[3],"t2":[2,5],"t84":[1],"t40":[0]})"));
    seed("odd", std::string(
                    R"({"t0":[3],"t85":[3],"t3":"3","t4":[3.5],"t5":[[3]],"t6":{"x":1},"t7":[]})"));
    seed("not_object", std::string("[[3],[2]]"));
}

void hudTouchSeeds() {
    // Eight bytes of facts, then records of what happens, x, y (16 bits
    // each) and the touch id.
    auto record = [](uint8_t kind, int16_t x, int16_t y, uint8_t id) {
        std::string r(1, static_cast<char>(kind));
        r += static_cast<char>(x & 0xff);
        r += static_cast<char>((x >> 8) & 0xff);
        r += static_cast<char>(y & 0xff);
        r += static_cast<char>((y >> 8) & 0xff);
        r += static_cast<char>(id);
        return r;
    };
    const std::string onFoot("\x03\x00\x00\x1f\x40\x00\x00\x00", 8);
    const std::string fighting("\x03\x01\x00\x1f\xc0\x01\x00\x10", 8);
    seed("on-foot", onFoot + record(5, 0, 0, 0) + record(3, 33, 0, 0) + record(0, 100, 500, 1) +
                        record(1, 100, 440, 1) + record(3, 33, 0, 0) + record(2, 100, 440, 1));
    seed("fight-drags", fighting + record(5, 0, 0, 0) + record(3, 33, 0, 0) +
                            record(0, 1000, 550, 2) + record(1, 1100, 600, 2) +
                            record(0, 900, 600, 3) + record(2, -32768, 32767, 3) +
                            record(6, 0, 1, 0) + record(7, 2, 0, 0) + record(3, 255, 0, 0));
    seed("dialog", std::string("\x03\x08\x00\x1f\x01\x00\x00\x03", 8) + record(5, 0, 0, 0) +
                       record(0, 10, 10, 9) + record(3, 16, 0, 0));
}

void hudCommandSeeds() {
    // Lines: 'c' a movie command "command|argument", 'u' a frame, 'b', 's'
    // and 'y' answers, 'p' a prompt, 'f' the translated prompt format, 'm'
    // the minimap, 'r' a pause and resume.
    seed("photo",
         "cbtnPhotoPressed|PhotoBtn\ncbtnPhotographyPressed|Photo1\n"
         "cbtnPhotographyPressed|Photo1\nu\ncbtnSharePressed|Photo0\ns\nsFRN\n"
         "cbtnDeletePressed|Photo0\ncbtnPhotographyPressed|Photo1\nbxyz\nb\nu\n");
    seed("shop",
         "cMissFailedItemPressed|icon_1\nu\nu\ncbtnPressedOpenShop|\nu\nr\n"
         "pHyper_Potion\ncbtnYesPressed|PurchasePop\ny\nu\nyN\npKey\n");
    seed("format",
         "f%s %d %n %s %s %s %%\npHyper_Potion\nf%\npTarrow_gene\n"
         "mdown\nu\nm\ncbtnskipPressed|\ncallHudScaled|\nu\n");
}

void pauseMenuCommandSeeds() {
    // The first byte picks the pause menu (even) or the coin store (odd),
    // or with bits 2-3 a later menu; then a command, a zero byte and its
    // argument.
    const auto input = [](char menu, const char* command, const char* argument) {
        return std::string(1, menu) + command + std::string(1, '\0') + argument;
    };
    seed("trace", input(0, "CreateTracePoint", "120.5|-33"));
    seed("trace_bad", input(0, "CreateTracePoint", "1|2|3"));
    seed("popup", input(0, "btnNewsPressed", "Tarrow_man_pop"));
    seed("back", input(0, "btnXPressed", ""));
    seed("go_bar", input(0, "PointInMapPressed", "TargetMinor31_0"));
    seed("buy", input(1, "btnCashPressed", "coins_0"));
    seed("close", input(1, "btnOkPressed", ""));
    seed("factory_shop", std::string("\x02\x06\x00\x04\x00\x00\x01\x01", 8));
    seed("factory_loading", std::string("\x02\x01\x02\x00\x00\x01", 6));
    seed("link_store", std::string("\x03\x00\x00\x00\x01", 5));
    seed("link_far", std::string("\x03\x7f\xff\xff\xff", 5));
    // Bits 2-3 of the first byte pick the later menus: 4 events, 5
    // collectibles, 8 trophies, 9 results.
    seed("events_arena", input(4, "btnArenaPressed", ""));
    seed("collectibles_page", input(5, "LBItemIndexChange", "-2147483648"));
    seed("collectibles_reward", input(5, "btnRewardPressed", "Group9"));
    seed("trophy_rows", input(8, "SyncTrophyItemData", "0__99999"));
    seed("trophy_reward", input(8, "TransAwardData", "5_-1"));
    seed("results_carry", input(9, "FadeIn", "Result2"));
    seed("results_share", input(9, "btnSharePressed", "Result2"));
}

void shopCommandSeeds() {
    // The first byte: origin (bits 0-1), suits tab (4), a preselection (8),
    // the tutorial (16) at step 41 (32), a rich player (64), failing use
    // answers (128); then commands, each with its argument, zero-ended.
    const auto input = [](char flags,
                          std::initializer_list<std::pair<const char*, const char*>> cs) {
        std::string out(1, flags);
        for (const auto& c : cs) {
            out += c.first;
            out.push_back('\0');
            out += c.second;
            out.push_back('\0');
        }
        return out;
    };
    seed("buy_items", input(2, {{"btnBuyPressed", "Tarrow_Serum"}, {"btnBuyPressed", "Battery"}}));
    seed("use", input(2, {{"btnUsePressed", "Tarrow_Serum"}}));
    seed("use_failed", input('\x82', {{"btnUsePressed", "Tarrow_Serum"}}));
    seed("suits", input(6, {{"btnGet_nowPressed", "Iron_suit"},
                            {"btnEquipPressed", "Iron_suit"},
                            {"btnEquipPressed", ""},
                            {"btnCashPressed", "Prime_suit"}}));
    seed("scroll",
         input(2, {{"LBItemIndexChange", "2147483647"}, {"DoReleseItem", "-2147483648"}}));
    seed("tabs",
         input(0, {{"ListTapReleased", "2"}, {"ListTapReleased", "9"}, {"btnAddPressed", ""}}));
    seed("tutorial_leave", input(0x32, {{"btnXPressed", ""}, {"FadeOut", "Shop"}}));
    seed("info", input(0x4e, {{"btnRingPressed", ""},
                              {"btnRingPressed", "Iron_suit"},
                              {"btnOkPressed", "Pop_ok"}}));
}

void skillOptionsCommandSeeds() {
    // The first byte: the options screen (bit 0), the origin (bits 1-2), the
    // options' game layout (8), a tutorial step (bits 4-6), a rich player
    // (128); then commands, each with its argument, zero-ended. "@answer"
    // hands "opcode|result|json" to the options screen.
    const auto input = [](char flags,
                          std::initializer_list<std::pair<const char*, const char*>> cs) {
        std::string out(1, flags);
        for (const auto& c : cs) {
            out += c.first;
            out.push_back('\0');
            out += c.second;
            out.push_back('\0');
        }
        return out;
    };
    seed("skill_info", input(4, {{"GetSkillInfo", "13|2|x|1500|20|1"},
                                 {"GetSkillInfoSP", "19|0|Web|1|2|1"},
                                 {"GetSkillInfo", "99999999999|-1"}}));
    seed("skill_buy", input(4, {{"btnUpgradePressed", "13|1"},
                                {"btnUpgradePressed", "13|2"},
                                {"btnAddPressed", ""}}));
    seed("skill_tutorial", input(0x34, {{"GetSkillInfo", "13|1"},
                                        {"btnUpgradePressed", "13|1"},
                                        {"@state", "3"},
                                        {"btnXPressed", ""}}));
    seed("skill_leave", input(4, {{"btnXPressed", ""}, {"FadeOut", "Skill_tree"}}));
    seed("options_bars", input(0x0d, {{"_btnAddPressed", "AdjustBar_0"},
                                      {"_btnMinusPressed", "AdjustBar_3"},
                                      {"btnOffPressed", "OptionMute"},
                                      {"languageBtnPressed", "sc"}}));
    seed("options_controls", input(0x0d, {{"btnCustomPressed", "Option_1"},
                                          {"SyncCustomSaveBtn", "11_2147483648_-5"},
                                          {"DoCustomSaveBtn", ""},
                                          {"btnResetPressed", "Hud"}}));
    seed("options_reset",
         input(5, {{"btnResetPressed", "Option"}, {"x", ""}, {"x", ""}, {"x", ""}, {"x", ""}}));
    seed("options_answers",
         input('\x8d', {{"btnexcalmatoryPressed", "Option_1"},
                        {"btnFacebookPressed", "connectivity"},
                        {"@answer", "96|0|{\"isFirst\":true,\"isNeedReload\":true}"},
                        {"@answer", "76|0|{\"Tarrowpoint\":50,\"Suit\":\"Iron\"}"},
                        {"@answer", "76|0|[[[[[[[[1]]]]]]]]"},
                        {"@answer", "77|-3|"}}));
}

}  // namespace

std::span<const Target> gameMenusSeeds() {
    static const Target targets[] = {
        {"fuzz_hud_touches", hudTouchSeeds},
        {"fuzz_hud_commands", hudCommandSeeds},
        {"fuzz_pause_menu_commands", pauseMenuCommandSeeds},
        {"fuzz_shop_commands", shopCommandSeeds},
        {"fuzz_skill_options_commands", skillOptionsCommandSeeds},
        {"fuzz_trophy_data", trophyDataSeeds},
        {"fuzz_trophy_section", trophySectionSeeds},
        {"fuzz_trophy_friends", trophyFriendSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
