// Saving the action file of 200 campaigns with 50 impressions each, in the
// file's own form (styled JSON, zero padding, DES-ECB through the EVP
// interface with the legacy provider, Base64 without line breaks) beside
// what a programmer would write by hand: the same text enciphered with
// OpenSSL's single-block DES calls and encoded with EVP_EncodeBlock. Both
// must give the same bytes before either is timed.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <json/value.h>
#include <json/writer.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crm/crm_action_file.h"

namespace {

Json::Value Document() {
    Json::Value document(Json::objectValue);
    document["data"] = Json::Value(Json::arrayValue);
    for (int campaign = 0; campaign < 200; ++campaign) {
        Json::Value record(Json::objectValue);
        record["id"] = "campaign_" + std::to_string(campaign);
        const uint32_t first = 1798000000u + uint32_t(campaign) * 977u;
        Json::Value times(Json::arrayValue);
        for (uint32_t i = 0; i < 50; ++i)
            times.append(Json::UInt(first + i * 3600u));
        record["expiry"] = Json::UInt(first + 49u * 3600u + 86400u);
        record["impressions"] = times;
        record["gameTriggerTimestamp"] = Json::UInt(first);
        record["localTriggerTimestamp"] = Json::UInt(first);
        record["toBeSerialize"] = false;
        document["data"].append(record);
    }
    document["tags"] = Json::Value(Json::arrayValue);
    document["fatigue_groups"] = Json::Value(Json::arrayValue);
    document["pending_actions"] = Json::Value(Json::arrayValue);
    return document;
}

// By hand: the styled text, zero padding, DES_ecb_encrypt block by block
// under the odd-parity key, EVP_EncodeBlock.
bool HandWritten(const Json::Value& document, const std::string& key, std::string& out) {
    const std::string text = Json::StyledWriter().write(document);
    std::vector<unsigned char> plain(text.begin(), text.end());
    plain.resize((plain.size() + 7) / 8 * 8, 0);
    DES_cblock block;
    std::memcpy(block, key.data(), 8);
    DES_set_odd_parity(&block);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&block, &schedule);
    std::vector<unsigned char> cipher(plain.size());
    for (size_t at = 0; at < plain.size(); at += 8)
        DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(plain.data() + at),
                        reinterpret_cast<DES_cblock*>(cipher.data() + at), &schedule, DES_ENCRYPT);
    std::vector<unsigned char> encoded(4 * ((cipher.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), cipher.data(), int(cipher.size()));
    if (length < 0)
        return false;
    out.assign(reinterpret_cast<const char*>(encoded.data()), size_t(length));
    return true;
}

const std::string kKey = kCrmActionFileDefaultKey;

void BM_ActionFileSave(benchmark::State& state) {
    const Json::Value document = Document();
    for (auto _ : state) {
        std::string out;
        if (!EncryptCrmData(document, out, kKey)) {
            state.SkipWithError("the save failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ActionFileSave)->Unit(benchmark::kMillisecond);

void BM_HandWrittenDesSave(benchmark::State& state) {
    const Json::Value document = Document();
    for (auto _ : state) {
        std::string out;
        if (!HandWritten(document, kKey, out)) {
            state.SkipWithError("the save failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_HandWrittenDesSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Equal bytes first, and the file reads back to the same document.
    const Json::Value document = Document();
    std::string ours;
    std::string theirs;
    Json::Value back;
    if (!EncryptCrmData(document, ours, kKey) || !HandWritten(document, kKey, theirs) ||
        ours != theirs) {
        std::fprintf(stderr, "the two saves differ (%zu and %zu bytes)\n", ours.size(),
                     theirs.size());
        return 1;
    }
    // The reader gives small numbers back as signed ones: the texts compare.
    if (!ReadCrmActionText(ours, back, kKey) ||
        Json::StyledWriter().write(back) != Json::StyledWriter().write(document)) {
        std::fprintf(stderr, "the save does not read back to its document\n");
        return 1;
    }
    std::printf("both saves give the same %zu bytes\n", ours.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
