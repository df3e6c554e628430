// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Header lines as libcurl hands them over: a redirect chain, odd spacing,
// bytes outside ASCII and one line of 2 MiB.
void kqwebHeaderSeeds() {
    seed("redirect.txt",
         "HTTP/1.1 302 Found\r\nLocation: /b\r\nSet-Cookie: a\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Type:   text/event-stream; charset=utf-8\r\n"
         "Transfer-Encoding: chunked\r\nset-cookie: b\r\nX-Empty:\r\n:nameless\r\n\r\n");
    seed("odd_bytes.txt", std::string("HTTP/1.0 200\r\n\t X-Tab : \x7f\xff v \xc3\xa9\r\n"));
    seed("long_line.txt", "X-Long: " + std::string(2u << 20, 'v') + "\r\n");
}

// Event streams: every field kind, CR LF and CR line ends, comments, an
// event without data, many small events, an event of many data lines, and
// a line and an event past the 64 KiB limit the target gives its parsers.
// Large seeds are only as large as a limit asks: every input mutated from
// one runs as long, and seeds of megabytes that crossed no limit kept the
// targets at a few inputs a second.
void kqwebSseSeeds() {
    seed("alerts.sse", ": open\n\nevent: alert\nid: 1\ndata: {\"kind\":\"gift\"}\n\n"
                       "data: a\r\ndata: b\r\n\r\nretry: 3000\ndata: c\r\rretry: x\n"
                       "event: only\n\n\n\nfoo\n\n");
    std::string many;
    for (int i = 0; i < 2000; ++i) {
        many += "data: " + std::to_string(i) + "\n\n";
    }
    seed("many_events.sse", many);
    constexpr size_t kLimit = 64u << 10;
    seed("long_line.sse", "data: " + std::string(kLimit + 16, 'x') + "\n\n");
    // Lines each well under the limit whose event crosses it.
    std::string longEvent;
    for (int i = 0; i < 40; ++i) {
        longEvent += "data: " + std::string(kLimit / 32, 'y') + "\n";
    }
    seed("long_event.sse", longEvent + "\n");
    // Joining an event's data lines by copies was quadratic (a stream of
    // 1 MiB of them ran out of 2 GB); this one of 48 KiB took eight times
    // as long as it does now.
    std::string dataLines;
    for (int i = 0; i < 8192; ++i) {
        dataLines += "data:\n";
    }
    seed("many_data_lines.sse", dataLines + "\n");
}

// JSON texts: every kind, numbers at the 32-bit edges and past them,
// comments, nesting at and past the limit, and an array of 10,000 numbers
// (large enough that a read walking the array per element shows itself).
void kqwebJsonSeeds() {
    seed("kinds.json", "{\"s\": \"x\\u00e9\\\"\", \"i\": -5, \"u\": 3000000000, \"big\": "
                       "5000000000, \"neg\": -3000000000, \"r\": 2.5, \"b\": true, \"n\": null, "
                       "\"a\": [1, [2, {}]], \"id\": 7, \"name\": \"kept\"}");
    seed("comments.json", "// head\n[1, /* in */ 2] // tail");
    seed("scalar.json", "\"only a string\"");
    seed("depth64.json", std::string(64, '[') + std::string(64, ']'));
    seed("depth65.json", std::string(65, '{') + std::string(65, '}'));
    seed("depth100000.json", std::string(100000, '['));
    seed("depth5000_after_cr_comment.json",
         "//\r" + std::string(5000, '[') + std::string(5000, ']'));
    std::string big = "[";
    for (int i = 0; i < 10000; ++i) {
        big += (i ? "," : "") + std::to_string(static_cast<long long>(i) * 7919);
    }
    seed("big_array.json", big + "]");
}

// One seed per decoder (the first byte picks it), small and large.
void kqwebCodecSeeds() {
    const auto pick = [](int decoder, const std::string& text) {
        return std::string(1, static_cast<char>(decoder)) + text;
    };
    seed("base64.txt", pick(0, "TWFuTQ=="));
    seed("base64_lenient.txt", pick(1, "TW\r\nFu \x80\xff=="));
    seed("base64_url.txt", pick(2, "-daaaab"));
    seed("base64_alphabet.txt", pick(3, "0123-_=="));
    seed("url_decode.txt", pick(4, "a%2fb%2F%zz%4%"));
    seed("cipher.bin", pick(5, std::string(24, '\x5a')));
    seed("scrambled.bin", pick(6, std::string("\x01\x02\x03\x04\xff\xfe\xfd\xfc" "q7M~kE2z==")));
    seed("trace_url.txt", pick(7, "https://host:8443/a?b=1"));
    // Some tens of kilobytes: the decoders have no limit that asks for
    // more, and every input mutated from megabytes ran as long.
    seed("base64_large.txt", pick(1, std::string(64u << 10, 'Q')));
    seed("url_decode_large.txt", pick(4, std::string(64u << 10, '%')));
}

}  // namespace

std::span<const Target> httpSeeds() {
    static const Target targets[] = {
        {"fuzz_kqweb_headers", kqwebHeaderSeeds},
        {"fuzz_kqweb_sse", kqwebSseSeeds},
        {"fuzz_kqweb_json", kqwebJsonSeeds},
        {"fuzz_kqweb_codecs", kqwebCodecSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
