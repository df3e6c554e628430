// sonmo_render: plays a script of sounds from "audio.bin" through the sound
// engine's voices, buses and RemoteIO driver, pulling the audio unit by hand
// (1024 frames at 44100 Hz per step), and writes what the unit played as a
// 16-bit stereo WAV. The same script always gives the same bytes.
//
//   sonmo_render SCRIPT [--archive audio.bin] -o OUT.wav
//   sonmo_render --pack SCRIPT [--archive audio.bin] -o OUT.wav
//
// Without --archive it plays from the build's build/sandbox/VELD2.app/audio.bin.
//
// With --pack the script plays labels of the archive's sound pack
// "veld2_sonmo_sdd.xml" through the whole engine as the game does: its
// update thread, the pack's groups and banks, the reverb of
// "veld2_reverb.fxb" on AUX1 (fully wet to the master) and a low-pass on
// AUX2, captured while the audio unit's own thread pulls in real time (so
// the run lasts the script's length and its bytes differ from run to run).
// Each request is printed: "T LABEL -> SOUND" or "T LABEL -> nothing".
//   length SECONDS
//   at T reverb PRESET FADE        another preset of the bank
//   at T lowpass HZ FADE           the AUX2 cutoff
//   at T play LABEL [as ID] [pos X Y Z]
//   at T stop ID
//   at T state ID NAME             a native-music state change
//   at T volume GROUP V FADE       a group fade
//   at T stopgroup GROUP FADE
//
// Script lines ("#" starts a comment; times in seconds):
//   length SECONDS
//   at T play ID ENTRY DECODER [gain G] [pitch P] [pos X Y Z] [bus NAME]
//        [loop] [format CHANNELS RATE]      DECODER: raw wav ogg mpc zwn
//   at T pitch ID P            a glide to P (the voice spreads it over an update)
//   at T gain ID G
//   at T move ID X Y Z OVER    moves the voice there in OVER seconds
//   at T starve ID SECONDS     stops queueing for a while (an underrun)
//   at T state ID NAME         a state request to native music (DECODER zwn)
//   at T stop ID
//   at T route BUS DRY WET FADE
//   at T reverb BANK PRESET FADE   the reverb on "AUX1" with a preset of BANK
//   at T vehicle ID PACKAGE CONFIGURATION   a vehicle-sound instance on the
//                              master, played with its start-up sound
//   at T rpm ID RPM OVER       its RPM glides there in OVER seconds
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "VehicleSounds/vehicle_sounds.h"
#include "hq_reverb/hq_reverb.h"
#include "platform/audio_unit.h"
#include "sonmo/decoder.h"
#include "sonmo/decoder_native.h"
#include "sonmo/driver_remoteio.h"
#include "sonmo/file_system.h"
#include "sonmo/lowpass_filter.h"
#include "sonmo/sonmo.h"
#include "sonmo/sound_pack.h"
#include "sonmo/stream.h"
#include "sonmo_minibus_system.h"

namespace {

// The render's own time, which the vehicle sounds read as their clock.
double gRenderNow = 0.0;
double RenderClock() {
    return gRenderNow;
}

constexpr int kPullFrames = 1024;
constexpr double kHardwareRate = 44100.0;
constexpr int kBuffers = 4;
constexpr int kBufferBytes = 4096;

struct Event {
    double time = 0.0;
    std::vector<std::string> words;
    int line = 0;
};

// One playing sound: its stream, decoder, voice and the buffers it queues.
struct Emitter {
    sonmo::StreamInterface* stream = nullptr;
    sonmo::StreamCursorInterface* streamCursor = nullptr;
    sonmo::DecoderInterface* decoder = nullptr;
    sonmo::DecoderCursorInterface* cursor = nullptr;
    sonmo::DriverCallbackSource* voice = nullptr;
    std::vector<std::vector<uint8_t>> buffers;
    int nextBuffer = 0;
    double starvedUntil = -1.0;
    float from[3] = {0, 0, 0};
    float to[3] = {0, 0, 0};
    double moveStart = 0.0;
    double moveEnd = -1.0;
    bool finished = false;
};

double Number(const std::vector<std::string>& words, size_t at) {
    return at < words.size() ? std::atof(words[at].c_str()) : 0.0;
}

class Renderer {
public:
    explicit Renderer(sonmo::DriverCallbackInterface* driver) : driver_(driver) {}
    ~Renderer() {
        for (auto& [id, emitter] : emitters_) {
            Release(emitter);
        }
        if (reverb_ != nullptr) {
            sonmo::MiniBusManager::GetInstance()->SetBusDSP("AUX1", nullptr);
        }
        for (auto& [id, v] : vehicles_) {
            sonmo::MiniBusManager::GetInstance()->DetachDataGenerator(&v->sounds);
        }
    }

    bool Apply(const Event& event, double now) {
        const std::vector<std::string>& w = event.words;
        const std::string& verb = w[0];
        if (verb == "route" && w.size() >= 5) {
            driver_->ApplyRoute(
                0, sonmo::MiniBusRouteCommand{w[1], "", 2, static_cast<float>(Number(w, 2)),
                                              static_cast<float>(Number(w, 3)),
                                              static_cast<float>(Number(w, 4))});
            return true;
        }
        if (verb == "reverb" && w.size() >= 4) {
            if (reverb_ == nullptr) {
                reverb_ = std::make_unique<sonmo::HqReverb>();
                if (!reverb_->LoadBank(w[1].c_str())) {
                    std::fprintf(stderr, "sonmo_render: cannot load the reverb bank %s\n",
                                 w[1].c_str());
                    return false;
                }
                if (sonmo::MiniBusManager::GetInstance()->SetBusDSP("AUX1", reverb_.get()) == 0) {
                    return false;
                }
            }
            return reverb_->SelectPreset(w[2].c_str(), static_cast<float>(Number(w, 3)));
        }
        if (verb == "vehicle" && w.size() == 4 && vehicles_.count(w[1]) == 0) {
            auto vehicle = std::make_unique<Vehicle>();
            if (!vehicle->sounds.Init(w[2].c_str(), w[3].c_str())) {
                std::fprintf(stderr, "sonmo_render: cannot load %s\n", w[2].c_str());
                return false;
            }
            vehicle->sounds.Play(true);
            sonmo::MiniBusManager::GetInstance()->AttachDataGeneratorToBus(sonmo::kBusMaster,
                                                                           &vehicle->sounds);
            vehicles_.emplace(w[1], std::move(vehicle));
            return true;
        }
        if (verb == "rpm" && w.size() == 4 && vehicles_.count(w[1]) != 0) {
            Vehicle& v = *vehicles_[w[1]];
            v.from = v.Rpm(now);
            v.to = Number(w, 2);
            v.start = now;
            v.end = now + Number(w, 3);
            return true;
        }
        if (w.size() < 2) {
            return false;
        }
        if (verb == "play") {
            return Play(w);
        }
        const auto found = emitters_.find(w[1]);
        if (found == emitters_.end()) {
            return false;
        }
        Emitter& e = found->second;
        if (verb == "pitch") {
            e.voice->SetPitch(static_cast<float>(Number(w, 2)));
        } else if (verb == "gain") {
            e.voice->SetGain(static_cast<float>(Number(w, 2)));
        } else if (verb == "move" && w.size() >= 6) {
            for (int i = 0; i < 3; ++i) {
                e.to[i] = static_cast<float>(Number(w, 2 + static_cast<size_t>(i)));
            }
            e.moveStart = now;
            e.moveEnd = now + Number(w, 5);
        } else if (verb == "starve") {
            e.starvedUntil = now + Number(w, 2);
        } else if (verb == "state" && w.size() >= 3 &&
                   e.cursor->GetFactory()->GetDecoderType() == sonmo::kDecoderNative) {
            // As the engine does: queue the state, take back what the voice
            // has queued of the old state and decode it again.
            auto* native = static_cast<sonmo::DecoderNativeCursor*>(e.cursor);
            if (!native->CanSetState(w[2].c_str())) {
                return false;
            }
            native->SetState(w[2].c_str());
            int32_t freed = 0;
            int32_t dropped = 0;
            e.voice->DropQueuedData(native->GetRewindableBytes(), &freed, &dropped);
            native->Rewind(dropped);
            e.nextBuffer = ((e.nextBuffer - freed) % kBuffers + kBuffers) % kBuffers;
        } else if (verb == "stop") {
            e.voice->Stop();
            e.finished = true;
        } else {
            return false;
        }
        return true;
    }

    void Update(double now, float dt) {
        for (auto& [id, v] : vehicles_) {
            vehicle_sounds::VehicleSoundsParams params;
            params.rpm = static_cast<int32_t>(v->Rpm(now));
            params.gear = -1;
            v->sounds.SetParams(&params);
        }
        for (auto& [id, e] : emitters_) {
            e.voice->UpdatePeriod(dt);
            if (e.moveEnd >= 0.0) {
                const double span = e.moveEnd - e.moveStart;
                const double f = span > 0.0 ? std::min(1.0, (now - e.moveStart) / span) : 1.0;
                float at[3];
                for (int i = 0; i < 3; ++i) {
                    at[i] = static_cast<float>(e.from[i] + f * (e.to[i] - e.from[i]));
                }
                e.voice->Set3DParameter(7, at);
                if (f >= 1.0) {
                    std::copy(e.to, e.to + 3, e.from);
                    e.moveEnd = -1.0;
                }
            }
            if (e.finished || now < e.starvedUntil) {
                continue;
            }
            while (e.voice->CanQueueBuffer() && e.cursor->HasData()) {
                std::vector<uint8_t>& buffer = e.buffers[static_cast<size_t>(e.nextBuffer)];
                const int32_t got = e.cursor->Decode(buffer.data(), kBufferBytes);
                if (got <= 0) {
                    break;
                }
                e.voice->QueueBuffer(buffer.data(), got);
                e.nextBuffer = (e.nextBuffer + 1) % kBuffers;
            }
        }
    }

private:
    bool Play(const std::vector<std::string>& w) {
        if (w.size() < 4 || emitters_.count(w[1]) != 0) {
            return false;
        }
        static const std::map<std::string, int32_t> kDecoders = {{"raw", sonmo::kDecoderRaw},
                                                                 {"wav", sonmo::kDecoderMSWav},
                                                                 {"ogg", sonmo::kDecoderVorbis},
                                                                 {"mpc", sonmo::kDecoderMPC8},
                                                                 {"zwn", sonmo::kDecoderNative}};
        const auto type = kDecoders.find(w[3]);
        if (type == kDecoders.end()) {
            return false;
        }
        Emitter e;
        sonmo::TrackParams raw{1, 32000, 16, 0};
        float gain = 1.0f;
        float pitch = 1.0f;
        std::string bus = "MASTER";
        bool loop = false;
        bool positioned = false;
        for (size_t i = 4; i < w.size(); ++i) {
            if (w[i] == "gain") {
                gain = static_cast<float>(Number(w, ++i));
            } else if (w[i] == "pitch") {
                pitch = static_cast<float>(Number(w, ++i));
            } else if (w[i] == "pos" && i + 3 < w.size()) {
                for (int k = 0; k < 3; ++k) {
                    e.from[k] = static_cast<float>(Number(w, ++i));
                }
                positioned = true;
            } else if (w[i] == "bus" && i + 1 < w.size()) {
                bus = w[++i];
            } else if (w[i] == "loop") {
                loop = true;
            } else if (w[i] == "format" && i + 2 < w.size()) {
                raw.channels = static_cast<int32_t>(Number(w, ++i));
                raw.sampleRate = static_cast<int32_t>(Number(w, ++i));
            } else {
                return false;
            }
        }
        e.stream = sonmo::CreateStream(1, w[2].c_str());
        e.streamCursor = e.stream != nullptr ? e.stream->CreateNewCursor() : nullptr;
        if (e.streamCursor == nullptr) {
            std::fprintf(stderr, "sonmo_render: cannot open %s\n", w[2].c_str());
            Release(e);
            return false;
        }
        if (type->second == sonmo::kDecoderRaw) {
            raw.numSamples = e.stream->GetSize() / (2 * raw.channels);
        }
        // Only the raw decoder takes a parameter here: Musepack would read
        // one as its sample-rate override.
        e.decoder =
            sonmo::CreateDecoder(type->second, type->second == sonmo::kDecoderRaw ? &raw : nullptr);
        e.cursor = e.decoder != nullptr ? e.decoder->CreateNewCursor(e.streamCursor) : nullptr;
        e.voice = driver_->CreateDriverSource();
        if (e.cursor == nullptr || e.cursor->GetTrackParams().channels <= 0 || e.voice == nullptr) {
            std::fprintf(stderr, "sonmo_render: cannot decode %s\n", w[2].c_str());
            Release(e);
            return false;
        }
        e.cursor->SetLoop(loop);
        e.voice->SetFormat(e.cursor->GetTrackParams(), kBuffers);
        e.voice->SetGain(gain);
        e.voice->SetPitch(pitch);
        if (positioned) {
            e.voice->Set3DParameter(7, e.from);
        }
        e.voice->AttachToBus(0, bus.c_str());
        e.buffers.assign(kBuffers, std::vector<uint8_t>(kBufferBytes));
        e.voice->Play();
        emitters_.emplace(w[1], std::move(e));
        return true;
    }

    void Release(Emitter& e) {
        driver_->DestroyDriverSource(e.voice);
        if (e.cursor != nullptr) {
            e.decoder->DestroyCursor(e.cursor);
        }
        sonmo::DestroyDecoder(e.decoder);
        if (e.streamCursor != nullptr) {
            e.stream->DestroyCursor(e.streamCursor);
        }
        sonmo::DestroyStream(e.stream);
        e = Emitter{};
    }

    sonmo::DriverCallbackInterface* driver_;
    std::map<std::string, Emitter> emitters_;
    std::unique_ptr<sonmo::HqReverb> reverb_;
    // A vehicle sound with its RPM glide, driven once per pull.
    struct Vehicle {
        vehicle_sounds::VehicleSounds sounds;
        double from = 0.0, to = 0.0, start = 0.0, end = -1.0;
        double Rpm(double now) const {
            if (end <= start || now >= end) {
                return to;
            }
            return from + (to - from) * std::max(0.0, (now - start) / (end - start));
        }
    };
    std::map<std::string, std::unique_ptr<Vehicle>> vehicles_;
};

// The --pack run: labels through the engine, in real time.
class PackPlayer {
public:
    PackPlayer() : engine_(sonmo::GetSonmoEngine()), lowPass_(20000.0f) {}

    bool Start() {
        engine_->Initialize();
        if (!pack_.LoadXML("veld2_sonmo_sdd.xml") || !pack_.RegisterGroups() ||
            !pack_.RegisterBanks()) {
            std::fprintf(stderr, "sonmo_render: cannot use the sound pack veld2_sonmo_sdd.xml\n");
            return false;
        }
        if (!reverb_.LoadBank("veld2_reverb.fxb") || !engine_->SetBusDSP("AUX1", &reverb_) ||
            !engine_->SetBusDSP("AUX2", &lowPass_)) {
            std::fprintf(stderr, "sonmo_render: cannot put the reverb and low-pass on the buses\n");
            return false;
        }
        reverb_.SelectPreset("VELD2_outdoor", 0.0f);
        engine_->SetRoutingVolume("AUX1", "MASTER", 2, 0.0f, 1.0f, 0.0f);
        engine_->SetRoutingVolume("AUX2", "MASTER", 2, 0.0f, 1.0f, 0.0f);
        return true;
    }

    void Stop() {
        emitters_.clear();
        engine_->RemoveBusDSP("AUX1");
        engine_->RemoveBusDSP("AUX2");
        sonmo::DestroySonmoEngine();
    }

    bool Apply(const Event& event) {
        const std::vector<std::string>& w = event.words;
        if (w[0] == "reverb" && w.size() == 3) {
            return reverb_.SelectPreset(w[1].c_str(), static_cast<float>(Number(w, 2)));
        }
        if (w[0] == "lowpass" && w.size() == 3) {
            lowPass_.SetCutoff(static_cast<float>(Number(w, 1)), static_cast<float>(Number(w, 2)));
            return true;
        }
        if (w[0] == "volume" && w.size() == 4) {
            engine_->SetGroupVolume(w[1].c_str(), static_cast<float>(Number(w, 2)),
                                    static_cast<float>(Number(w, 3)));
            return true;
        }
        if (w[0] == "stopgroup" && w.size() == 3) {
            engine_->StopGroup(w[1].c_str(), static_cast<float>(Number(w, 2)));
            return true;
        }
        if (w[0] == "play" && w.size() >= 2) {
            return Play(event.time, w);
        }
        const auto found = w.size() >= 2 ? emitters_.find(w[1]) : emitters_.end();
        if (found == emitters_.end()) {
            return false;
        }
        if (w[0] == "stop" && w.size() == 2) {
            engine_->Stop(found->second);
            return true;
        }
        if (w[0] == "state" && w.size() == 3) {
            engine_->SetInteractiveState(found->second, w[2].c_str());
            return true;
        }
        return false;
    }

private:
    bool Play(double time, const std::vector<std::string>& w) {
        std::string id = w[1];
        float position[3] = {0.0f, 0.0f, 0.0f};
        for (size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "as" && i + 1 < w.size()) {
                id = w[++i];
            } else if (w[i] == "pos" && i + 3 < w.size()) {
                for (float& p : position) {
                    p = static_cast<float>(Number(w, ++i));
                }
            } else {
                return false;
            }
        }
        sonmo::EmitterParams info;
        sonmo::DataSourceParams source;
        if (!pack_.GetEmitterInfoByLabel(w[1].c_str(), &info) ||
            !pack_.GetDataSourceInfo(info.soundIndex, &source)) {
            std::printf("%.2f %s -> nothing\n", time, w[1].c_str());
            return true;
        }
        sonmo::SoundPackSoundView view;
        pack_.GetSoundView(info.soundIndex, &view);
        std::printf("%.2f %s -> %s\n", time, w[1].c_str(), view.label);
        std::copy(position, position + 3, info.position);
        const sonmo::DataHandle data = engine_->LoadDataSource(source);
        sonmo::EmitterHandle emitter = engine_->CreateEmitter(data, info);
        engine_->Play(emitter);
        emitters_[id] = emitter;
        return true;
    }

    sonmo::SonmoEngine* engine_;
    sonmo::SonmoSoundPackXML pack_;
    sonmo::HqReverb reverb_;
    sonmo::LowPassFilter lowPass_;
    std::map<std::string, sonmo::EmitterHandle> emitters_;
};

int RunPack(const std::vector<Event>& events, double length, const std::string& script,
            const std::string& out) {
    platform::StartAudioCapture(out);
    int status = 0;
    {
        PackPlayer player;
        if (!player.Start()) {
            status = 1;
        }
        const auto start = std::chrono::steady_clock::now();
        for (const Event& event : events) {
            if (status != 0) {
                break;
            }
            std::this_thread::sleep_until(start + std::chrono::duration<double>(event.time));
            if (!player.Apply(event)) {
                std::fprintf(stderr, "%s:%d: cannot do this\n", script.c_str(), event.line);
                status = 1;
            }
        }
        std::fflush(stdout);
        std::this_thread::sleep_until(start + std::chrono::duration<double>(length));
        player.Stop();
    }
    if (!platform::StopAudioCapture()) {
        std::fprintf(stderr, "sonmo_render: cannot write %s\n", out.c_str());
        return 1;
    }
    sonmo::SonmoDeleteFileSystem();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string script;
    // The build's bundle unless another archive is named.
    std::string archive = SONMO_RENDER_DEFAULT_ARCHIVE;
    std::string out;
    bool pack = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pack") {
            pack = true;
        } else if (arg == "--archive" && i + 1 < argc) {
            archive = argv[++i];
        } else if (arg == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (script.empty()) {
            script = arg;
        } else {
            script.clear();
            break;
        }
    }
    if (script.empty() || out.empty()) {
        std::fprintf(stderr,
                     "usage: sonmo_render [--pack] SCRIPT [--archive audio.bin] -o OUT.wav\n");
        return 2;
    }
    std::ifstream in(script);
    if (!in) {
        std::fprintf(stderr, "sonmo_render: cannot open %s\n", script.c_str());
        return 1;
    }
    std::vector<Event> events;
    double length = 1.0;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line.substr(0, line.find('#')));
        std::vector<std::string> w;
        std::string word;
        while (words >> word) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        if (w[0] == "length" && w.size() == 2) {
            length = std::atof(w[1].c_str());
        } else if (w[0] == "at" && w.size() >= 3) {
            events.push_back(Event{std::atof(w[1].c_str()), {w.begin() + 2, w.end()}, number});
        } else {
            std::fprintf(stderr, "%s:%d: cannot read this line\n", script.c_str(), number);
            return 1;
        }
    }
    // Events in time order; those of one time in the order written.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    if (sonmo::SonmoNewFileSystem()->AddArchive(archive.c_str(), true, true, true) != 0) {
        std::fprintf(stderr, "sonmo_render: cannot mount %s\n", archive.c_str());
        return 1;
    }
    if (pack) {
        return RunPack(events, length, script, out);
    }
    platform::SetAudioManualPull(true);
    platform::StartAudioCapture(out);
    vehicle_sounds::VehicleSounds::SetClock(RenderClock);
    sonmo::DriverCallbackInterface* driver = sonmo::CreateDriver();
    int status = 0;
    {
        Renderer renderer(driver);
        const int pulls = static_cast<int>(length * kHardwareRate / kPullFrames + 0.5);
        const float dt = static_cast<float>(kPullFrames / kHardwareRate);
        size_t next = 0;
        for (int k = 0; k < pulls && status == 0; ++k) {
            const double now = k * kPullFrames / kHardwareRate;
            gRenderNow = now;
            for (; next < events.size() && events[next].time <= now + 1e-9; ++next) {
                if (!renderer.Apply(events[next], now)) {
                    std::fprintf(stderr, "%s:%d: cannot do this\n", script.c_str(),
                                 events[next].line);
                    status = 1;
                    break;
                }
            }
            renderer.Update(now, dt);
            driver->Update(dt);
            platform::PullAudioUnit(kPullFrames);
        }
    }
    sonmo::SonmoDelete(driver);
    if (!platform::StopAudioCapture()) {
        std::fprintf(stderr, "sonmo_render: cannot write %s\n", out.c_str());
        return 1;
    }
    // The vehicle sounds' voices and packages are destroyed on their decoding
    // thread; their files close through the file system, which must outlive them.
    for (int wait = 0; wait < 5000; ++wait) {
        int32_t fresh = 0, decoding = 0, idle = 0, deferred = 0;
        vehicle_sounds::VSDecodingManager::GetInstance()->Counts(&fresh, &decoding, &idle,
                                                                 &deferred);
        if (fresh + decoding + idle + deferred == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sonmo::SonmoDeleteFileSystem();
    return status;
}
