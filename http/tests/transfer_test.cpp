#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "impl.h"
#include "kqwebtools/mask.h"

namespace {

using kqwebtools::HeaderMap;
using kqwebtools::Transfer;

// Feeds header lines as libcurl hands them over (with their CR LF).
HeaderMap HeadersOf(const std::vector<std::string>& lines) {
    Transfer transfer;
    for (const std::string& line : lines) {
        EXPECT_EQ(transfer.OnHeader(line.data(), line.size()), line.size()) << line;
    }
    HeaderMap headers;
    transfer.FillHeaderMap(headers);
    return headers;
}

TEST(TransferHeaders, LinesBecomeTheLastResponsesMap) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        HeaderMap expected;
    } cases[] = {
        {"value after blanks",
         {"HTTP/1.1 200 OK\r\n", "Content-Type:   text/html\r\n"},
         {{"Content-Type", "text/html"}}},
        {"name and colon alone", {"HTTP/1.1 200 OK\r\n", "X-Empty:\r\n", "X-Blank:   \r\n"}, {}},
        {"case-blind names, last wins",
         {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a\r\n", "set-cookie: b\r\n"},
         {{"Set-Cookie", "b"}}},
        {"redirect keeps the final response",
         {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "X-First: 1\r\n", "\r\n",
          "HTTP/1.1 200 OK\r\n", "X-Final: 2\r\n", "\r\n"},
         {{"X-Final", "2"}}},
        {"bytes outside 33..126 trimmed",
         {"HTTP/1.1 200 OK\r\n", "\t X-Tab: v \x7f\xff\r\n"},
         {{"X-Tab", "v"}}},
        {"leading colons of the value skipped",
         {"HTTP/1.1 200 OK\r\n", "X-Colon: ::v:w\r\n", ":nameless\r\n"},
         {{"X-Colon", "v:w"}}},
        {"blank before the colon", {"HTTP/1.1 200 OK\r\n", "X-Space : v\r\n"}, {{"X-Space", "v"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeadersOf(c.lines), c.expected) << c.name;
    }
}

TEST(TransferHeaders, EmptyOrCancelledLinesAbort) {
    Transfer transfer;
    EXPECT_EQ(transfer.OnHeader(nullptr, 0), 0u);
    EXPECT_EQ(transfer.OnHeader("", 0), 0u);
    transfer.cancelled = true;
    EXPECT_EQ(transfer.OnHeader("X: y\r\n", 6), 0u);
    EXPECT_EQ(transfer.OnData("abc", 3), 0u);
}

// One response's header lines may take kMaxHeaderBytes on the wire,
// trailers included; the line that would pass it is refused, which fails the
// transfer. A status line starts the count again, but not once body bytes
// have come: a trailer cannot start a response.
TEST(TransferHeaders, LinesOfOneResponseAreBounded) {
    const auto feed = [](Transfer& transfer, const std::string& line, size_t times) {
        for (size_t i = 0; i < times; ++i) {
            if (transfer.OnHeader(line.data(), line.size()) != line.size()) {
                return i;
            }
        }
        return times;
    };
    const std::string status = "HTTP/1.1 200 OK\r\n";
    const std::string line = "X-T: 1\r\n";
    const size_t fit = (Transfer::kMaxHeaderBytes - status.size()) / line.size();
    const struct {
        const char* name;
        bool bodyFirst;
        size_t taken;
    } cases[] = {
        {"header lines", false, fit},
        {"trailers after body bytes", true, fit},
    };
    for (const auto& c : cases) {
        Transfer transfer;
        kqwebtools::DataPacket body(16);
        transfer.body = &body;
        ASSERT_EQ(feed(transfer, status, 1), 1u) << c.name;
        if (c.bodyFirst) {
            ASSERT_EQ(transfer.OnData("ok", 2), 2u);
        }
        EXPECT_EQ(feed(transfer, line, 2 * fit), c.taken) << c.name;
        EXPECT_LE(transfer.headerBytes, Transfer::kMaxHeaderBytes) << c.name;
        // Past the bound nothing more is taken, whatever the line is.
        EXPECT_EQ(feed(transfer, line, 1), 0u) << c.name;
        if (c.bodyFirst) {
            EXPECT_EQ(feed(transfer, status, 1), 0u) << c.name;
        }
    }
    // The lines of a redirect or an interim answer do not count against the
    // final response's.
    Transfer transfer;
    ASSERT_EQ(feed(transfer, "HTTP/1.1 302 Found\r\n", 1), 1u);
    ASSERT_EQ(feed(transfer, line, fit - 1), fit - 1);
    ASSERT_EQ(feed(transfer, "\r\n", 1), 1u);
    ASSERT_EQ(feed(transfer, status, 1), 1u);
    EXPECT_EQ(feed(transfer, line, fit), fit);
    // One line longer than the bound is refused whole.
    Transfer single;
    const std::string endless = "X-Big: " + std::string(Transfer::kMaxHeaderBytes, 'a') + "\r\n";
    EXPECT_EQ(single.OnHeader(endless.data(), endless.size()), 0u);
    EXPECT_TRUE(single.headerLines.empty());
}

// After the final response's header block the lines are trailers: however
// they come, none starts the count again, a status line among them is a
// protocol error, and interim answers without end stop at the transfer's
// own bound. (An empty chunked body brings no body byte, so the trailers
// follow the header block at once.)
TEST(TransferHeaders, TrailersNeverRestartTheCount) {
    const auto feed = [](Transfer& transfer, const std::vector<std::string>& lines, size_t times) {
        uint64_t taken = 0;
        for (size_t i = 0; i < times; ++i) {
            for (const std::string& line : lines) {
                if (transfer.OnHeader(line.data(), line.size()) != line.size()) {
                    return taken;
                }
                taken += line.size();
            }
        }
        return taken;
    };
    const std::vector<std::string> head = {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n",
                                           "\r\n"};
    std::vector<std::string> block = {"HTTP-X: 1\r\n"};
    block.insert(block.end(), 3000, "X-T: 1\r\n");
    const struct {
        const char* name;
        std::vector<std::string> first;
        std::vector<std::string> repeated;
        uint64_t bound;
    } cases[] = {
        {"trailers beginning with HTTP", head, block, Transfer::kMaxHeaderBytes},
        {"status lines among the trailers", head, {"HTTP/1.1 200 OK\r\n", "X-T: 1\r\n"}, 0},
        {"interim answers without end",
         {},
         {"HTTP/1.1 100 Continue\r\n", "\r\n"},
         Transfer::kMaxChainHeaderBytes},
        {"redirects without end",
         {},
         {"HTTP/1.1 302 Found\r\n", "Location: /again\r\n", "\r\n"},
         Transfer::kMaxChainHeaderBytes},
    };
    for (const auto& c : cases) {
        Transfer transfer;
        const uint64_t first = feed(transfer, c.first, 1);
        const uint64_t taken = feed(transfer, c.repeated, 100000);
        uint64_t offered = 0;
        for (const std::string& line : c.repeated) {
            offered += line.size();
        }
        EXPECT_LT(taken, 100000 * offered) << c.name;
        if (c.bound == 0) {
            EXPECT_EQ(taken, 0u) << c.name;
        } else {
            EXPECT_LE(first + taken, c.bound) << c.name;
            EXPECT_GT(first + taken + 64, c.bound) << c.name;
        }
    }
    // Body bytes end the header block as well.
    Transfer bodied;
    kqwebtools::DataPacket body(16);
    bodied.body = &body;
    ASSERT_EQ(feed(bodied, {"HTTP/1.1 200 OK\r\n"}, 1), 17u);
    ASSERT_EQ(bodied.OnData("ok", 2), 2u);
    EXPECT_EQ(feed(bodied, {"HTTP/1.1 200 OK\r\n"}, 1), 0u);
}

// A 307 or 308 keeps the method and the body: to another host (another
// scheme, name or port) the transfer stops before libcurl sends the body
// there. Other redirects, requests without a body and redirects that stay
// on the host go on; a step down to http is left to libcurl's own refusal.
TEST(TransferHeaders, MethodKeepingRedirectsStayOnTheHost) {
    const struct {
        const char* name;
        const char* status;
        const char* location;
        bool sendsBody;
        bool follows;
        bool kept;
    } cases[] = {
        {"307 to another port", "307 Temporary Redirect", "https://127.0.0.1:9/echo", true, true,
         false},
        {"308 to another name", "308 Permanent Redirect", "https://localhost:8443/echo", true, true,
         false},
        {"307 protocol-relative", "307 Temporary Redirect", "//evil.example/echo", true, true,
         false},
        {"307 unreadable target", "307 Temporary Redirect", "https://[bad/", true, true, false},
        {"307 on the host", "307 Temporary Redirect", "https://127.0.0.1:8443/other?a=1", true,
         true, true},
        {"307 relative", "307 Temporary Redirect", "/other", true, true, true},
        {"307 to the host, names in capitals", "307 Temporary Redirect", "HTTPS://127.0.0.1:8443/x",
         true, true, true},
        {"307 down to http", "307 Temporary Redirect", "http://127.0.0.1:80/", true, true, true},
        {"307 without a body", "307 Temporary Redirect", "https://127.0.0.1:9/echo", false, true,
         true},
        {"302 to another host", "302 Found", "https://127.0.0.1:9/echo", true, true, true},
        {"307 not followed", "307 Temporary Redirect", "https://127.0.0.1:9/echo", true, false,
         true},
    };
    for (const auto& c : cases) {
        Transfer transfer;
        transfer.currentUrl = "https://127.0.0.1:8443/login?x=1";
        transfer.sendsBody = c.sendsBody;
        transfer.followsRedirects = c.follows;
        const std::string status = std::string("HTTP/1.1 ") + c.status + "\r\n";
        const std::string location = std::string("Location: ") + c.location + "\r\n";
        ASSERT_EQ(transfer.OnHeader(status.data(), status.size()), status.size()) << c.name;
        EXPECT_EQ(transfer.OnHeader(location.data(), location.size()) == location.size(), c.kept)
            << c.name;
    }
    // The check follows the chain: a redirect away without a body, then
    // one that keeps it and comes back.
    Transfer hop;
    hop.currentUrl = "https://127.0.0.1:8443/a";
    hop.sendsBody = true;
    hop.followsRedirects = true;
    for (const std::string line :
         {"HTTP/1.1 302 Found\r\n", "Location: https://127.0.0.1:9/b\r\n", "\r\n",
          "HTTP/1.1 307 Temporary Redirect\r\n", "Location: /c\r\n"}) {
        ASSERT_EQ(hop.OnHeader(line.data(), line.size()), line.size()) << line;
    }
    EXPECT_EQ(hop.currentUrl, "https://127.0.0.1:9/b");
    const std::string away = "Location: https://127.0.0.1:8443/d\r\n";
    Transfer back;
    back.currentUrl = hop.currentUrl;
    back.sendsBody = true;
    back.followsRedirects = true;
    const std::string status = "HTTP/1.1 308 Permanent Redirect\r\n";
    ASSERT_EQ(back.OnHeader(status.data(), status.size()), status.size());
    EXPECT_EQ(back.OnHeader(away.data(), away.size()), 0u);
}

TEST(TransferBody, GrowsInStepsOfSixteen) {
    Transfer transfer;
    kqwebtools::DataPacket body(16);
    EXPECT_EQ(transfer.OnData("x", 1), 0u);  // no buffer yet
    transfer.body = &body;
    const std::string seventeen(17, 'a');
    EXPECT_EQ(transfer.OnData(seventeen.data(), 17), 17u);
    EXPECT_EQ(body.Size(), 17u);
    EXPECT_EQ(body.Capacity(), 32u);
    EXPECT_EQ(transfer.OnData(seventeen.data(), 15), 15u);
    EXPECT_EQ(body.Capacity(), 32u);  // exact multiples stay
    EXPECT_EQ(transfer.OnData("z", 1), 1u);
    EXPECT_EQ(body.Capacity(), 48u);
    EXPECT_EQ(transfer.bytesReceived, 33u);
}

// A body arrives in libcurl's pieces of 16 KiB: a block grown to each new
// size copied the whole body every time, which an allocator without
// in-place growth (the sanitizers') made quadratic in the body's size. The
// block doubles at least, up to the body limit, so a 32 MiB body moves a
// few times and its block never passes the limit the bytes stay within.
TEST(TransferBody, TheBlockGrowsGeometricallyWhileTheCapacityFollowsTheBytes) {
    kqwebtools::DataPacket body(16);
    const std::string piece(16u << 10, 'p');
    int moves = 0;
    uint64_t block = 0;
    for (int i = 0; i < 2048; ++i) {
        ASSERT_TRUE(body.Append(piece.data(), piece.size()));
        if (body.BlockSize() != block) {
            ++moves;
            block = body.BlockSize();
        }
        ASSERT_EQ(body.Capacity(), body.Size());
    }
    EXPECT_EQ(body.Size(), 32u << 20);
    EXPECT_LE(moves, 16);
    EXPECT_EQ(body.BlockSize(), 32u << 20);
    EXPECT_EQ(std::count(body.Bytes(), body.Bytes() + body.Size(), 'p'), 32 << 20);
    // A limit that is no power of two: the last doubling stops at it.
    kqwebtools::DataPacket limited(16);
    limited.LimitGrowth(20u << 20);
    for (int i = 0; i < 1280; ++i) {
        ASSERT_TRUE(limited.Append(piece.data(), piece.size()));
    }
    EXPECT_EQ(limited.BlockSize(), 20u << 20);
    EXPECT_EQ(limited.Capacity(), 20u << 20);
}

// The next answer of a connection fills the block the last one gave up: the
// capacity it shows still grows in steps of sixteen as its bytes need, an
// adopted block that nothing filled shows no bytes, and growing past the
// block keeps what was written.
TEST(TransferBody, AdoptedBlockGrowsAsAFreshOne) {
    uint64_t blockSize = 0;
    uint8_t* block = nullptr;
    {
        kqwebtools::DataPacket last(16);
        const std::string earlier(1000, 'e');
        ASSERT_TRUE(last.Append(earlier.data(), earlier.size()));
        block = last.Surrender(blockSize);
        EXPECT_EQ(blockSize, 1008u);
        EXPECT_EQ(last.Size(), 0u);
        EXPECT_EQ(last.Bytes(), nullptr);
    }
    Transfer transfer;
    kqwebtools::DataPacket body(16);
    body.Adopt(block, blockSize);
    EXPECT_EQ(body.Bytes(), nullptr);
    EXPECT_EQ(body.Capacity(), 0u);
    transfer.body = &body;
    const std::string seventeen(17, 'a');
    EXPECT_EQ(transfer.OnData(seventeen.data(), 17), 17u);
    EXPECT_EQ(body.Capacity(), 32u);
    const std::string more(2000, 'b');
    EXPECT_EQ(transfer.OnData(more.data(), more.size()), more.size());
    EXPECT_EQ(body.Capacity(), 2032u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.Bytes()),
                          static_cast<size_t>(body.Size())),
              seventeen + more);
}

// A transfer serves every start of its connection: the lines of a longer
// earlier answer, cleared by the reset, must not reach the next one's map,
// and a shorter line written over a longer one keeps nothing of it.
TEST(TransferHeaders, ResetTransferKeepsNothingOfTheLastAnswer) {
    Transfer transfer;
    const std::vector<std::string> first = {
        "HTTP/1.1 200 OK\r\n", "Content-Type: application/octet-stream\r\n",
        "X-Long-Header-Name: a value long enough to leave the small-string room\r\n",
        "X-Third: 3\r\n", "\r\n"};
    for (const std::string& line : first) {
        ASSERT_EQ(transfer.OnHeader(line.data(), line.size()), line.size());
    }
    transfer.Reset();
    EXPECT_TRUE(transfer.headerLines.empty());
    const std::vector<std::string> second = {"HTTP/1.1 200 OK\r\n", "X-A: b\r\n", "\r\n"};
    for (const std::string& line : second) {
        ASSERT_EQ(transfer.OnHeader(line.data(), line.size()), line.size());
    }
    EXPECT_EQ(std::vector<std::string>(transfer.headerLines.begin(), transfer.headerLines.end()),
              (std::vector<std::string>{"HTTP/1.1 200 OK", "X-A: b", ""}));
    HeaderMap headers;
    transfer.FillHeaderMap(headers);
    EXPECT_EQ(headers, (HeaderMap{{"X-A", "b"}}));
}

TEST(TransferBody, PacketModeKeepsEachBlock) {
    Transfer transfer;
    transfer.packetMode = true;
    EXPECT_EQ(transfer.OnData("abc", 3), 3u);
    EXPECT_EQ(transfer.OnData("0123456789abcdefg", 17), 17u);
    ASSERT_EQ(transfer.packets.size(), 2u);
    EXPECT_EQ(transfer.packets.front()->Capacity(), 16u);
    EXPECT_EQ(transfer.packets.back()->Capacity(), 32u);
    transfer.Reset();
    EXPECT_TRUE(transfer.packets.empty());
    EXPECT_EQ(transfer.bytesReceived, 0u);
}

TEST(TransferProgress, AbortsWhenCancelledOrIdleTooLong) {
    Transfer transfer;
    EXPECT_EQ(kqwebtools::CurlProgressCallback(&transfer, 0, 0, 0, 0), 0);
    EXPECT_EQ(kqwebtools::CurlProgressCallback(nullptr, 0, 0, 0, 0), 0);
    transfer.lastActivityMs = kqwebtools::NowMs() - 2000;
    transfer.inactivityLimitMs = 1000;
    EXPECT_EQ(kqwebtools::CurlProgressCallback(&transfer, 0, 0, 0, 0), 1);
    transfer.inactivityLimitMs = 0;  // no limit
    EXPECT_EQ(kqwebtools::CurlProgressCallback(&transfer, 0, 0, 0, 0), 0);
    transfer.cancelled = true;
    EXPECT_EQ(kqwebtools::CurlProgressCallback(&transfer, 0, 0, 0, 0), 1);
}

TEST(MaskSecrets, HidesSecretValuesOnly) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"https://h/p?access_token=abc&x=1", "https://h/p?access_token=***&x=1"},
        {"username=me&password=p%20w&old_password=q", "username=me&password=***&old_password=***"},
        {"refresh_token=a==&client_secret=b", "refresh_token=***&client_secret=***"},
        {"{\"transfer_code\":\"12\\\"3\",\"name\":\"x\"}",
         "{\"transfer_code\":\"***\",\"name\":\"x\"}"},
        {"{\"Token\" : 42, \"n\": 1}", "{\"Token\" : ***, \"n\": 1}"},
        {"a=1&b=token", "a=1&b=token"},
        {"https://h/subscriptions/?fcid=c&federation_credentials=f%20c&anon_credentials=a&token=t",
         "https://h/subscriptions/"
         "?fcid=c&federation_credentials=***&anon_credentials=***&token=***"},
        {"token=", "token="},
        {"{\"data\":\"a=1&password=x\\\"y\"}", "{\"data\":\"a=1&password=***\\\"y\"}"},
        {"", ""},
        {"\"unterminated", "\"unterminated"},
        // The device's identifiers, and the device account's user name.
        {"cid=c&device_type=ios&idfa=000-1&mac=12%3A34&device_id=abc&gdid=g1&machine=m",
         "cid=c&device_type=ios&idfa=***&mac=***&device_id=***&gdid=***&machine=m"},
        {"shop=ios&cdid=md5mac%3DC882%20idfa%3D0000-1%20idfv%3D&device_id=C882&hw_machine=x86",
         "shop=ios&cdid=***&device_id=***&hw_machine=x86"},
        {"{\"access_token\":\"<hidden>\",\"token\":\"<hidden>x\"}",
         "{\"access_token\":\"<hidden>\",\"token\":\"***\"}"},
        {"username=iphone%3AAbC%3D%3D&password=x", "username=***&password=***"},
        {"username=facebook%3Aalice", "username=facebook%3Aalice"},
        {"{\"gdid\": \"4815\", \"MAC\": \"02:FC\", \"username\": \"iphone:AbC==\"}",
         "{\"gdid\": \"***\", \"MAC\": \"***\", \"username\": \"***\"}"},
        // The device account's name under any other name: the locator's
        // form, the lobby's user document, that document URL-encoded in a
        // form, encoded twice, and the base64 id's other symbols.
        {"service=alert&credential=iphone%3Ash97I31XA3LAO0xYWHXZdw%3D%3D&x=1",
         "service=alert&credential=iphone%3A***&x=1"},
        {"{\"credential\" : \"iphone:sh97I31XA3LAO0xYWHXZdw==\", \"name\" : \"IPhone:sh97==\"}",
         "{\"credential\" : \"iphone:***\", \"name\" : \"IPhone:***\"}"},
        {"timeout=2&user=%7B%0A%09%22credential%22%20%3A%20%22iphone%3Ash97I31XA3LAO0xYWHXZdw%3D%3D"
         "%22%2C%0A%09%22name%22%20%3a%20%22iphone%3ash97%2b%2F%3D%22%7D",
         "timeout=2&user=%7B%0A%09%22credential%22%20%3A%20%22iphone%3A***"
         "%22%2C%0A%09%22name%22%20%3a%20%22iphone%3a***%22%7D"},
        {"next=%2Fq%3Fcredential%3Diphone%253Aab%252Bc%252F%253D%2526x",
         "next=%2Fq%3Fcredential%3Diphone%253A***%2526x"},
        {"[\"iphone:a+b/c-d_e.f=\",\"facebook:42\"]", "[\"iphone:***\",\"facebook:42\"]"},
        {"model=iphone4s&os=iphone%20OS&t=iphone: x&u=iphone:",
         "model=iphone4s&os=iphone%20OS&t=iphone: x&u=iphone:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kqwebtools::MaskSecrets(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(kqwebtools::MaskHeaderValue("Authorization", "Bearer x"), "***");
    EXPECT_EQ(kqwebtools::MaskHeaderValue("set-cookie", "s=1"), "***");
    EXPECT_EQ(kqwebtools::MaskHeaderValue("Content-Type", "text/plain"), "text/plain");
}

}  // namespace
