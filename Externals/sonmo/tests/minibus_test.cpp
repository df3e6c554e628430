/*
 * Drives the mini bus through render passes and compares the mixed samples and gains with values
 * worked out by hand. Attached generators wait until the next pass, which lets them add into their
 * bus; by default AUX1 then feeds AUX2 and AUX2 feeds MASTER, through integer gains where 16384 is
 * 1.0. The fixture destroys the single manager before and after each test, so no route, effect or
 * attachment carries over. Generators and effects are stack objects known to the bus by pointer,
 * so no pass may run once an attached one has left its scope.
 */
#include "sonmo_minibus_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sonmo/debug_json_writer.h"

namespace {

using sonmo::MiniBusManager;
using sonmo::MiniBusRouteCommand;

// Adds a constant pair to every frame.
struct ConstantGenerator : sonmo::DataGeneratorInterface {
    int32_t left;
    int32_t right;
    std::atomic<int> calls{0};
    ConstantGenerator(int32_t l, int32_t r) : left(l), right(r) {}
    void Generate(int32_t* buffer, int32_t frames, int32_t) override {
        for (int32_t i = 0; i < frames; ++i) {
            // Adds instead of assigning, because several generators share one bus buffer; an
            // assignment would wipe out the voices before it.
            buffer[2 * i] += left;
            buffer[2 * i + 1] += right;
        }
        ++calls;
    }
};

// Echoes its input scaled by a quarter; counts Release calls.
struct QuarterEffect : sonmo::DSPInterface {
    int releases = 0;
    bool accept = true;
    void Process(const int32_t* in, int32_t* out, int32_t frames) override {
        for (int32_t i = 0; i < frames * 2; ++i) {
            // Division rounds toward zero, unlike the shifts in the bus's own gains: -3 / 4 is 0,
            // while -3 >> 2 would be -1.
            out[i] = in[i] / 4;
        }
    }
    bool SetFormat(int32_t channels, int32_t flag, float rate) override {
        // The base class is asked first, so it sees the format even when `accept` then refuses it.
        return DSPInterface::SetFormat(channels, flag, rate) && accept;
    }
    void Release() override { ++releases; }
    int32_t Serialize(std::string* text) override {
        *text = "{\"q\":1}";
        return 0;
    }
};

class MiniBusFixture : public testing::Test {
protected:
    void SetUp() override {
        MiniBusManager::DestroyInstance();
        bus_ = MiniBusManager::GetInstance();
        ASSERT_NE(bus_, nullptr);
        // At 32000 a block of 320 frames lasts 10 ms, the step the fade tests count in.
        bus_->SetMixRate(32000);
    }
    void TearDown() override { MiniBusManager::DestroyInstance(); }
    std::vector<int32_t> Mix(int32_t frames) {
        // The pass mixes into this buffer, so it must start at zero.
        std::vector<int32_t> out(static_cast<size_t>(frames) * 2, 0);
        bus_->_InitializeBusBuffers(out.data(), frames);
        return out;
    }
    MiniBusManager* bus_ = nullptr;
};

TEST_F(MiniBusFixture, PendingAttachmentsMergeAtTheNextPass) {
    ConstantGenerator a(1, 2);
    ConstantGenerator b(10, 20);
    bus_->AttachDataGeneratorToBus(sonmo::kBusMaster, &a);
    bus_->AttachDataGeneratorToBus(sonmo::kBusMaster, &b);
    EXPECT_TRUE(bus_->ActiveAttachments().empty());
    bus_->AttachDataGeneratorToBus(sonmo::kBusAux2, &a);
    Mix(4);
    // One record for a, with the later destination, first in the list.
    using Rows = std::vector<std::pair<sonmo::DataGeneratorInterface*, int32_t>>;
    EXPECT_EQ(bus_->ActiveAttachments(), (Rows{{&a, sonmo::kBusAux2}, {&b, sonmo::kBusMaster}}));
    // A second pass with nothing pending must neither repeat the merge nor drop a record.
    Mix(4);
    EXPECT_EQ(bus_->ActiveAttachments(), (Rows{{&a, sonmo::kBusAux2}, {&b, sonmo::kBusMaster}}));
    // Re-attaching an active generator changes its destination in place.
    bus_->AttachDataGeneratorToBus(sonmo::kBusAux1, &a);
    Mix(4);
    EXPECT_EQ(bus_->ActiveAttachments(), (Rows{{&a, sonmo::kBusAux1}, {&b, sonmo::kBusMaster}}));
}

TEST_F(MiniBusFixture, Aux1AtConstructionGainsSoundsLikeMaster) {
    ConstantGenerator voice(1000, -777);
    bus_->AttachDataGeneratorToBus(sonmo::BusDestinationOf("aux1"), &voice);
    const std::vector<int32_t> viaAux = Mix(8);
    // Without this the second attachment would just redirect the record; detaching first makes
    // both passes start from a fresh one. The names "aux1" and "MASTER" also show that case does
    // not matter.
    bus_->DetachDataGenerator(&voice);
    bus_->AttachDataGeneratorToBus(sonmo::BusDestinationOf("MASTER"), &voice);
    EXPECT_EQ(Mix(8), viaAux);
    EXPECT_EQ(viaAux[0], 1000);
    EXPECT_EQ(viaAux[1], -777);
}

TEST_F(MiniBusFixture, RouteFadesStartFromThePresentValue) {
    // At an amplitude of 16384, which is 1.0 as a gain, the output sample equals the gain itself.
    ConstantGenerator voice(16384, -16384);
    bus_->AttachDataGeneratorToBus(sonmo::kBusAux2, &voice);
    // Time 0: the target at the next block.
    bus_->ApplyRouteCommand(MiniBusRouteCommand{"Aux2", "MASTER", 0, 0.5f, 0.0f, 0.0f});
    std::vector<int32_t> out = Mix(32);
    EXPECT_EQ(bus_->BusGains(1).first, 8192);
    EXPECT_EQ(out[0], 8192);
    EXPECT_EQ(out[1], -8192);
    // Over 0.1 s to 1.0: a block of 320 frames is a tenth of the way.
    bus_->ApplyRouteCommand(MiniBusRouteCommand{"AUX2", "", 0, 1.0f, 0.0f, 0.1f});
    Mix(320);
    EXPECT_EQ(bus_->BusGains(1).first, 8192 + 819);
    Mix(320);
    // Turned round halfway: the new fade starts where the old one stood.
    bus_->ApplyRouteCommand(MiniBusRouteCommand{"AUX2", "", 0, 0.0f, 0.0f, 0.1f});
    Mix(320);
    // Two blocks of the upward fade reached 0.6, or 9830. One tenth of the way down from there is
    // 8847; a fade that started from the old target of 1.0 would stand near 14746 instead.
    const int32_t reached = static_cast<int32_t>((0.5f + 0.2f * 0.5f) * 16384.0f);
    EXPECT_NEAR(bus_->BusGains(1).first, reached - reached / 10, 2);
    // 0.12 s is longer than the fade, so the gain must stop at 0 and not run on below it.
    for (int i = 0; i < 12; ++i) {
        Mix(320);
    }
    EXPECT_EQ(bus_->BusGains(1).first, 0);
    EXPECT_EQ(Mix(4)[0], 0);
    // Unknown buses and types change nothing.
    bus_->ApplyRouteCommand(MiniBusRouteCommand{"MASTER", "", 0, 1.0f, 0.0f, 0.0f});
    bus_->ApplyRouteCommand(MiniBusRouteCommand{"AUX2", "", 3, 1.0f, 0.0f, 0.0f});
    Mix(4);
    EXPECT_EQ(bus_->BusGains(1).first, 0);
}

TEST_F(MiniBusFixture, DryAndWetSendsScaleWithArithmeticShifts) {
    ConstantGenerator voice(-3, 5);
    QuarterEffect effect;
    ASSERT_EQ(bus_->SetBusDSP("AUX1", &effect), 1);
    bus_->AttachDataGeneratorToBus(sonmo::kBusAux1, &voice);
    // Type 2 sets both gains, type 0 only the dry one and type 1 only the wet one. The type 1
    // command further down therefore leaves the dry gain at 0.5.
    bus_->ApplyRouteCommand(MiniBusRouteCommand{"AUX1", "AUX2", 2, 0.5f, 1.0f, 0.0f});
    ConstantGenerator loud(4000, 4000);
    bus_->AttachDataGeneratorToBus(sonmo::kBusAux1, &loud);
    const std::vector<int32_t> out = Mix(2);
    // Dry: (8192 × 3997) >> 14 = 1998 and (8192 × 4005) >> 14 = 2002; wet:
    // the effect's quarter of the input at gain 1.0.
    EXPECT_EQ(out[0], 1998 + 3997 / 4);
    EXPECT_EQ(out[1], 2002 + 4005 / 4);
    bus_->DetachDataGenerator(&loud);
    bus_->ApplyRouteCommand(MiniBusRouteCommand{"AUX1", "AUX2", 1, 0.0f, 0.0f, 0.0f});
    const std::vector<int32_t> small = Mix(2);
    // (8192 × -3) >> 14 rounds toward minus infinity.
    EXPECT_EQ(small[0], -2);
    EXPECT_EQ(small[1], 2);
}

// A pile-up of voices far above full scale on a bus sent at half gain keeps
// its sign: the 32-bit product of 8192 and 300000 wraps negative.
TEST_F(MiniBusFixture, ALoudBusSentAtPartGainKeepsItsSign) {
    ConstantGenerator loud(300000, -300000);
    bus_->AttachDataGeneratorToBus(sonmo::kBusAux1, &loud);
    bus_->ApplyRouteCommand(MiniBusRouteCommand{"AUX1", "AUX2", 0, 0.5f, 0.0f, 0.0f});
    const std::vector<int32_t> out = Mix(2);
    // 8192 × 300000 is 2457600000, above the 32-bit limit of 2147483647; shifted right by 14 in a
    // wider type it gives 150000.
    EXPECT_EQ(out[0], 150000);
    EXPECT_EQ(out[1], -150000);
    EXPECT_EQ(out[2], 150000);
    bus_->DetachDataGenerator(&loud);
}

TEST_F(MiniBusFixture, EffectsInstallOnOneBusAndOnlyWhenTheyAcceptTheFormat) {
    QuarterEffect reverb;
    QuarterEffect mono;
    mono.accept = false;
    // MASTER takes no effect, whereas clearing a bus that has none counts as success. An effect
    // already on AUX1 is refused for AUX2.
    EXPECT_EQ(bus_->SetBusDSP("MASTER", &reverb), 0);
    EXPECT_EQ(bus_->SetBusDSP("AUX2", nullptr), 1);
    EXPECT_EQ(bus_->SetBusDSP("AUX1", &reverb), 1);
    EXPECT_EQ(bus_->SetBusDSP("aux2", &reverb), 0);
    // The same effect again: released, then kept.
    EXPECT_EQ(bus_->SetBusDSP("AUX1", &reverb), 1);
    EXPECT_EQ(reverb.releases, 1);
    // A refused format leaves the bus as it was and says so.
    EXPECT_EQ(bus_->SetBusDSP("AUX1", &mono), 0);
    // Still 1: the new effect's format is tried before the installed one is released, so a refusal
    // costs nothing.
    EXPECT_EQ(reverb.releases, 1);
    sonmo::DebugJsonWriter writer;
    writer.BeginObject();
    bus_->DumpBuses(&writer);
    writer.EndObject();
    EXPECT_EQ(writer.Text(),
              "{\"buses\":[{\"name\":\"AUX1\",\"route_to\":\"AUX2\",\"route_dry_gain\":1,"
              "\"route_wet_gain\":0,\"dsp_set\":1,\"dps\":{\"q\":1}},{\"name\":\"AUX2\","
              "\"route_to\":\"MASTER\",\"route_dry_gain\":1,\"route_wet_gain\":0,\"dsp_set\":0}]}");
    EXPECT_EQ(bus_->SetBusDSP("AUX1", nullptr), 1);
    EXPECT_EQ(reverb.releases, 2);
}

TEST_F(MiniBusFixture, DetachRemovesEveryRecordOfTheGenerator) {
    ConstantGenerator voice(1, 1);
    bus_->AttachDataGeneratorToBus(sonmo::kBusMaster, &voice);
    Mix(1);
    // The voice now has one active record and further requests pending. Detaching must clear both,
    // or the next pass would bring it back.
    bus_->AttachDataGeneratorToBus(sonmo::kBusAux1, &voice);
    bus_->AttachDataGeneratorToBus(sonmo::kBusAux2, &voice);
    bus_->DetachDataGenerator(&voice);
    EXPECT_EQ(Mix(1)[0], 0);
    EXPECT_TRUE(bus_->ActiveAttachments().empty());
}

TEST_F(MiniBusFixture, RenderPassesRunAgainstAttachDetachAndRoutes) {
    std::atomic<bool> stop{false};
    std::thread render([&] {
        std::vector<int32_t> out(2048);
        while (!stop) {
            std::fill(out.begin(), out.end(), 0);
            bus_->_InitializeBusBuffers(out.data(), 1024);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Each voice lives for one turn of the loop, so DetachDataGenerator must not return while
        // the render thread can still call its Generate.
        ConstantGenerator voice(i, -i);
        bus_->AttachDataGeneratorToBus(i % 3, &voice);
        // The dry gain steps through 0 to 1 in quarters with 10 ms fades, so gains are often in
        // motion while the other thread renders.
        bus_->ApplyRouteCommand(
            MiniBusRouteCommand{i % 2 ? "AUX1" : "AUX2", "", 2, (i % 5) / 4.0f, 0.5f, 0.01f});
        std::this_thread::yield();
        bus_->DetachDataGenerator(&voice);
    }
    stop = true;
    // Joining first means no pass is running when the attachments are read.
    render.join();
    EXPECT_TRUE(bus_->ActiveAttachments().empty());
}

}  // namespace
