/*
 * Checks the text form of effect packs from two sides. The first test parses a description and
 * compares the pack built from it, byte for byte, with one built from hand-filled records. The
 * second feeds the parser faulty texts and expects a refusal with an exact message.
 */
#include <gtest/gtest.h>

#include <string>

#include "kqtools/effect_pack_source.h"
#include "kqtools/effect_pack_writer.h"

namespace {

// Attributes missing from the text must parse to the same values as a default-constructed
// EffectPackSystem, since the expected record sets just the fields that the text names.
TEST(EffectPackSource, WritesTheSamePackAsTheRecordsItDescribes) {
    const std::string text = R"(<effects version="0x20012">
  <effect name="puff">
    <system name="0a" emitter="box" emitter_values="1 2 3 2 4 6" world_space="0"
            rate="5 7" duration="100 200" spread="1 2 3" color_min="255 0 0 128"
            sprite="4 2 99" layer="3">
      <param name="Texture0" kind="2" texture="dot.png"/>
      <layer coords="0 0 1 1 1 0"/>
      <layer coords="0 0.5 0.5 0.5 0.5 0"/>
      <track kind="follow0"><key t="0" v="1"/><key t="0.5" v="0"/></track>
      <force force="0 0 -1" window="10 90"/>
      <spin speed="-10 10"/>
    </system>
  </effect>
</effects>)";
    kqtools::EffectPack parsed;
    std::string error;
    ASSERT_TRUE(kqtools::ParseEffectPackSource(text, parsed, error)) << error;

    kqtools::EffectPackSystem s;
    s.name = "0a";
    s.emitterType = 1;
    // The array has eight slots and the box fills six; the rest must be zero in both packs to
    // match.
    s.emitter = {1, 2, 3, 2, 4, 6, 0, 0};
    s.worldSpace = 0;
    s.minRate = 5;
    s.maxRate = 7;
    s.minDuration = 100;
    s.maxDuration = 200;
    s.spreadX = 1;
    s.spreadY = 2;
    s.spreadZ = 3;
    s.minColor = {255, 0, 0, 128};
    // The text has no separate switch for this: giving sprite="4 2 99" also turns the animation
    // on.
    s.spriteAnimated = 1;
    s.spriteColumns = 4;
    s.spriteRows = 2;
    s.spriteCycle = 99;
    // The layer attribute sets the rendering layer, while the layer elements fill s.layers below.
    s.renderingLayer = 3;
    s.parameters = {{"Texture0", 2, 0, "dot.png", 0, 0.0f}};
    // The second group of six is the atlas region a layer gets when the text gives none.
    s.layers = {{{0, 0, 1, 1, 1, 0}, {0, 1, 1, 0, 1, 0}},
                {{0, 0.5f, 0.5f, 0.5f, 0.5f, 0}, {0, 1, 1, 0, 1, 0}}};
    s.follow[0] = {{0.0f, 1.0f}, {0.5f, 0.0f}};
    kqtools::EffectPackAffector force;
    force.kind = 2;
    force.vector = {0, 0, -1};
    force.startPercent = 10;
    force.endPercent = 90;
    kqtools::EffectPackAffector spin;
    spin.kind = 4;
    spin.spinMin = -10;
    spin.spinMax = 10;
    // Affectors keep the order of their elements in the text, force before spin; swapping them
    // would change the bytes.
    s.affectors = {force, spin};
    kqtools::EffectPack expected;
    expected.version = 0x20012;
    expected.effects = {{"puff", {s}, std::nullopt}};

    // Comparing the written bytes avoids needing equality on the structs, but a difference in a
    // field that this version does not store would go unnoticed.
    EXPECT_EQ(kqtools::BuildEffectPack(parsed), kqtools::BuildEffectPack(expected));
}

TEST(EffectPackSource, RefusesWhatItDoesNotKnow) {
    // The expected messages are compared whole, so rewording one in the parser means changing it
    // here too. The version case uses 0x20016, one past the highest accepted value.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"<effects><effect name=\"a\"><system colour=\"1\"/></effect></effects>",
         "<system>: unknown attribute \"colour\""},
        {"<effects><effect name=\"a\"><system rate=\"1\"/></effect></effects>",
         "<system>: \"rate\" must be 2 numbers"},
        {"<effects><effect name=\"a\"><system emitter=\"cone\"/></effect></effects>",
         "<system>: a bad value"},
        {"<effects><system/></effects>", "<system> is not allowed inside <effects>"},
        {"<effects version=\"0x20016\"/>", "<effects>: version outside 0x20006..0x20015"},
        {"<effects><effect name=\"a\"><system><track kind=\"spin\"/></system></effect></effects>",
         "<track>: kind must be color, size, velocity or follow0..follow2"},
        {"<effects><effect name=\"a\">", "<effect> is never closed"},
        {"", "no <effects> element"},
    };
    for (const auto& c : cases) {
        kqtools::EffectPack pack;
        std::string error;
        EXPECT_FALSE(kqtools::ParseEffectPackSource(c.text, pack, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
