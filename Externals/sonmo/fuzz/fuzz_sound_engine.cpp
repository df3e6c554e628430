// Random sequences of facade calls on a table of handles, with the engine's
// update run between them as its thread would. Each input is a program of
// 3-byte instructions (operation, two operands); sounds come in every load
// mode, from raw tones of up to a million frames to claimed track sizes far
// beyond what memory holds, and every handle is copied, assigned, dropped and
// used after its object is gone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_unit.h"
#include "sonmo/decoder.h"
#include "sonmo/driver_remoteio.h"
#include "sonmo/sonmo.h"
#include "sonmo/sonmo_internal.h"
#include "sonmo/stream.h"

namespace {

// Keeps eight source slots and eight emitter slots and lets instructions act on slots picked by
// their operands modulo 8, so later instructions meet whatever earlier ones left there. The same
// operand bits also set parameters, so slot and options are not independent. Sample bytes, stream
// descriptions and track descriptions live in vectors beside the slots, because the engine is
// handed pointers into them. The slots go out of scope before the engine is destroyed, and the
// audio platform is reset last.
constexpr size_t kHandles = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 3 * 4096) {
        return 0;
    }
    platform::SetAudioManualPull(true);
    sonmo::SonmoEngine* engine = sonmo::GetSonmoEngine();
    sonmo::GetSonmoEngineInternal()->driver = sonmo::CreateDriver();
    {
        std::vector<std::vector<uint8_t>> bytes;
        // An instruction adds at most one element to each of the three vectors, so this room is
        // enough and adding never moves their elements. Case 0 depends on that, since it hands out
        // &memory.back() and &tracks.back(). An input of 9 bytes means 3 instructions and room for
        // 4.
        bytes.reserve(size / 3 + 1);
        std::vector<sonmo::MemoryBufferParams> memory;
        memory.reserve(size / 3 + 1);
        std::vector<sonmo::TrackParams> tracks;
        tracks.reserve(size / 3 + 1);
        // Declared after the vectors, so the handles are destroyed first, while the memory their
        // sources were given still exists.
        sonmo::DataHandle sources[kHandles];
        sonmo::EmitterHandle emitters[kHandles];
        for (size_t at = 0; at + 3 <= size; at += 3) {
            const uint8_t op = data[at] % 20;
            const uint8_t a = data[at + 1];
            const uint8_t b = data[at + 2];
            sonmo::EmitterHandle& e = emitters[a % kHandles];
            switch (op) {
                case 0: {
                    // A raw mono or stereo tone, 2^(b/16) frames up to a million.
                    const int32_t channels = 1 + (a & 1);
                    // b = 0 gives 1 << 5 = 32 frames and b = 0xF0 gives 1 << 20 = 1048576; in
                    // stereo, at two bytes a sample, the largest block is 4 MiB.
                    const size_t frames = size_t{1} << ((b >> 4) + 5);
                    bytes.emplace_back(frames * static_cast<size_t>(channels) * 2, uint8_t{a});
                    memory.push_back({bytes.back().data(),
                                      static_cast<int32_t>(bytes.back().size()), false, false});
                    // Bit 3 of the operand gives a rate a damaged file could
                    // claim, up to 2^31 - 1, as the decoders accept.
                    tracks.push_back(
                        {channels, (b & 8) ? INT32_MAX >> (b & 7) : 8000 + 4000 * (b & 7), 16, 0});
                    sonmo::DataSourceParams params;
                    params.streamFactory = 0;
                    params.streamArgument = &memory.back();
                    // With bit 1 of a clear, a decoder kind from 0 to 6 is given the same constant
                    // bytes, so a codec can meet data that is no file of its format.
                    params.decoderFactory = (a & 2) ? sonmo::kDecoderRaw : (a >> 2) % 7;
                    params.decoderArgument = &tracks.back();
                    params.loadMode = static_cast<int16_t>((a >> 5) % 3);
                    params.groupId = b % 4;
                    sources[b % kHandles] = engine->LoadDataSource(params);
                    break;
                }
                case 1: {
                    sonmo::EmitterParams params;
                    params.is3D = (b & 1) != 0;
                    params.loop = (b & 2) != 0;
                    params.randomStart = (b & 4) != 0;
                    params.randomGain = (b & 8) != 0;
                    params.randomPitch = (b & 16) != 0;
                    params.randomPitchMin = -2400.0f;
                    params.randomPitchMax = 2400.0f;
                    params.playbackDelay = static_cast<float>(b >> 6) * 0.02f;
                    // The remainder less one spans -1 to 3, whatever banks have been added so far;
                    // groupId below has the same range.
                    params.bankIndex = static_cast<int32_t>(a % 5) - 1;
                    // Values of b from 128 up turn negative: 200 becomes -56.
                    params.priority = static_cast<int8_t>(b);
                    params.groupId = static_cast<int32_t>(b % 5) - 1;
                    params.driverBufferMs = (b & 32) ? 0 : 250 * (b >> 6);
                    params.fadeInTime = static_cast<float>(a & 3) * 0.05f;
                    e = engine->CreateEmitter(sources[b % kHandles], params);
                    break;
                }
                case 2:
                    engine->Play(e);
                    break;
                case 3:
                    engine->Stop(e);
                    break;
                case 4:
                    (void)engine->GetState(e);
                    (void)engine->GetGain(e);
                    break;
                case 5:
                    // When a and b pick the same slot, as 9 and 1 do, this assigns a handle to
                    // itself.
                    emitters[b % kHandles] = e;
                    break;
                case 6: {
                    sonmo::EmitterHandle copy(e);
                    e = sonmo::EmitterHandle();
                    e = copy;
                    break;
                }
                case 7:
                    e = sonmo::EmitterHandle();
                    break;
                case 8:
                    // Emitters created from this source stay in their slots, so their handles can
                    // outlast the last one to the source.
                    sources[b % kHandles] = sonmo::DataHandle();
                    break;
                case 9:
                    engine->SetPosition(e, static_cast<float>(a) - 128.0f, static_cast<float>(b),
                                        1.0f);
                    break;
                case 10: {
                    sonmo::GroupParams group;
                    group.name = (b & 1) ? "fx" : "MUSIC";
                    group.parentId = static_cast<int32_t>(a % 6) - 1;
                    group.volume = static_cast<float>(b) / 64.0f;
                    group.enabled = (b & 2) != 0;
                    if (b & 4) {
                        // Index and parent both come from a, and the parent may have the higher
                        // index: a = 4 asks for group 0 under group 3, and a = 1, 2 and 3 ask for
                        // the links that close the ring.
                        engine->SetGroup(a % 4, group);
                    } else {
                        engine->AddGroup(group);
                    }
                    break;
                }
                case 11:
                    engine->SetGroupVolume((a & 1) ? "fx" : "master", static_cast<float>(b) / 50.0f,
                                           static_cast<float>(a >> 1) * 0.01f);
                    break;
                case 12:
                    // b below 50 makes the second argument negative, from -0.5 up; 255 gives 2.05.
                    engine->StopGroup((a & 1) ? "fx" : "master",
                                      static_cast<float>(b) * 0.01f - 0.5f);
                    break;
                case 13:
                    engine->PauseGroup((a & 1) ? "fx" : "master", static_cast<float>(b) * 0.01f);
                    break;
                case 14:
                    engine->ResumeGroup((a & 1) ? "fx" : "master");
                    break;
                case 15: {
                    sonmo::PriorityBankParams bank;
                    bank.name = (a & 1) ? "one" : "two";
                    bank.limits[4] = static_cast<int32_t>(b % 40) - 4;
                    bank.behaviour = b % 6;
                    bank.parentIndex = a % 4;
                    bank.priorityOverride = (a & 2) != 0;
                    if (a & 4) {
                        // Index and parent are the same remainder, so the bank is asked to be its
                        // own parent: a = 5 gives 1 for both.
                        engine->SetPriorityBank(a % 4, bank);
                    } else {
                        engine->AddPriorityBank(bank);
                    }
                    break;
                }
                case 16:
                    engine->SetListenerPosition(static_cast<float>(a), static_cast<float>(b), 0.0f);
                    break;
                case 17:
                    engine->Play(e, (b & 1) ? "calm" : "");
                    engine->SetInteractiveState(e, "fight");
                    break;
                case 18:
                    platform::PullAudioUnit(256u * (1u + (b & 3)));
                    break;
                // Only operation 19 lands here, so the effects of several calls can pile up before
                // an update sees them.
                default:
                    sonmo::SonmoEngine::Update(engine, nullptr);
                    break;
            }
        }
        sonmo::SonmoEngine::Update(engine, nullptr);
        // The handles are released here, before the engine goes.
    }
    sonmo::DestroySonmoEngine();
    platform::ResetAudioPlatform();
    return 0;
}
