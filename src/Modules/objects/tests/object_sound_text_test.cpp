/*
 * Checks three text functions on plain strings, with no engine set up: splitting a dash-separated
 * sound command into its parts, picking a numbered variant from a random value, and filling a type
 * and a number into a sound name. The first two are driven mostly by tables of inputs and expected
 * results, the third by direct comparisons. The functions are tested apart: no test feeds one's
 * result to another.
 */
#include "object_sound_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A row whose status is not kParsed expects empty strings and the plain form, so a rejected
// command must leave nothing half filled.
struct ParseCase {
    const char* text;
    SoundTextStatus status;
    const char* category;
    const char* mode;
    const char* name;
    SoundTextForm form;
    const char* parameter;
};

constexpr SoundTextStatus kParsed = SoundTextStatus::kOk;
constexpr SoundTextForm kPlainForm = SoundTextForm::kPlain;

// Without a form the last three tokens are category, mode and name. With one, as in
// "audio-p-ev_door-T-open", the last token is the parameter and the category is the fifth from the
// end.
const ParseCase kParseCases[] = {
    {"audio-p-ev_hit", kParsed, "audio", "p", "ev_hit", kPlainForm, ""},
    {"audio-pb-ev_engine-V-start", kParsed, "audio", "pb", "ev_engine", SoundTextForm::kEvent,
     "start"},
    {"audio-p-ev_door-T-open", kParsed, "audio", "p", "ev_door", SoundTextForm::kState, "open"},
    // Leading tokens are skipped: the command is read from the end.
    {"x-music-s-m_theme", kParsed, "music", "s", "m_theme", kPlainForm, ""},
    {"a-b-talk-p-vo_hello-T-outro", kParsed, "talk", "p", "vo_hello", SoundTextForm::kState,
     "outro"},
    // Three tokens never take a form, even when the name is "T".
    {"audio-p-T", kParsed, "audio", "p", "T", kPlainForm, ""},
    // "fadetime" hides its value from the form scan.
    {"fadetime-T-audio-p-ev_hit", kParsed, "audio", "p", "ev_hit", kPlainForm, ""},
    {"--", kParsed, "", "", "", kPlainForm, ""},
    {"", SoundTextStatus::kTooShort, "", "", "", kPlainForm, ""},
    {"audio-p", SoundTextStatus::kTooShort, "", "", "", kPlainForm, ""},
    // A form in four tokens would read the category from index -1.
    {"audio-p-T-x", SoundTextStatus::kFormWithoutCategory, "", "", "", kPlainForm, ""},
    {"audio-p-ev_hit-V", SoundTextStatus::kFormWithoutCategory, "", "", "", kPlainForm, ""},
};

TEST(SoundText, CommandsAreReadFromTheEnd) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        const SoundCommand command = ParseSoundText(c.text);
        EXPECT_EQ(command.status, c.status);
        EXPECT_EQ(command.category, c.category);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.name, c.name);
        EXPECT_EQ(command.form, c.form);
        EXPECT_EQ(command.parameter, c.parameter);
    }
}

TEST(SoundText, VariantNumbersAreZeroPaddedOverTheCount) {
    std::set<std::string> seen;
    // 1000 consecutive values pass through all twelve remainders, so comparing the sets catches
    // both a missing number and one outside 1 to 12.
    for (uint32_t random = 0; random < 1000; ++random) {
        seen.insert(MakeSoundVariant("12_metal", random).number);
    }
    const std::set<std::string> expected = {"01", "02", "03", "04", "05", "06",
                                            "07", "08", "09", "10", "11", "12"};
    EXPECT_EQ(seen, expected);

    // The number is the random value modulo the count, plus one: 120 with a count of 150 gives
    // "121". A zero, negative or absent count acts as 1. The type is all that follows the first
    // underscore; with no underscore both parts stay empty.
    struct Case {
        const char* text;
        uint32_t random;
        const char* number;
        const char* type;
    } const cases[] = {
        {"12_metal", 8, "09", "metal"},
        {"12_metal", 9, "10", "metal"},
        {"0_wood", 7, "01", "wood"},
        {"1_stone", 123456, "01", "stone"},
        {"-5_glass", 3, "01", "glass"},
        {"_dirt", 3, "01", "dirt"},
        {"150_wet_metal", 120, "121", "wet_metal"},
        {"99999999999_x", 5, "06", "x"},
        {"metal", 5, "", ""},
        {"", 5, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SoundVariant variant = MakeSoundVariant(c.text, c.random);
        EXPECT_EQ(variant.number, c.number);
        EXPECT_EQ(variant.type, c.type);
    }
}

// One placeholder of each sort is filled, so a second [T] survives as text. Empty values still
// remove the placeholder, and an unclosed "[T" is left alone.
TEST(SoundText, FillReplacesTheFirstTypeThenTheFirstNumber) {
    EXPECT_EQ(FillSoundName("ev_[T]_hit_[N]", "metal", "03"), "ev_metal_hit_03");
    EXPECT_EQ(FillSoundName("[T]_[T]_[N][N]", "a", "01"), "a_[T]_01[N]");
    EXPECT_EQ(FillSoundName("ev_[T]_[N]", "", ""), "ev__");
    EXPECT_EQ(FillSoundName("[T]", "wood", "01"), "wood");
    EXPECT_EQ(FillSoundName("[T", "wood", "01"), "[T");
}

}  // namespace
