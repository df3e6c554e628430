#include "raw_tls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/time.h>

#include "certificates.h"

namespace fake_services {

struct RawTlsServer::State {
    CertificateSet certificates;
    SSL_CTX* context = nullptr;
    BIO* acceptor = nullptr;
    std::thread listener;
    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};
    int port = 0;
    mutable std::mutex mutex;
    std::string answer;
    std::string endless;
    int intervalMs = 0;

    void Serve(BIO* client);
    void Loop();
};

void RawTlsServer::State::Serve(BIO* client) {
    // A client that goes quiet must not hold the listener for ever.
    int fd = -1;
    if (BIO_get_fd(client, &fd) >= 0 && fd >= 0) {
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    SSL* ssl = SSL_new(context);
    if (ssl == nullptr) {
        BIO_free_all(client);
        return;
    }
    SSL_set_bio(ssl, client, client);
    if (SSL_accept(ssl) == 1) {
        std::string request;
        char buffer[4096];
        // Up to the blank line that ends the request's headers (64 KB at most).
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const int read = SSL_read(ssl, buffer, sizeof buffer);
            if (read <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(read));
        }
        ++requests;
        std::string bytes;
        std::string unit;
        int interval = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            bytes = answer;
            unit = endless;
            interval = intervalMs;
        }
        bool open = true;
        if (!bytes.empty()) {
            open = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
        }
        while (open && !unit.empty() && !stopping.load()) {
            if (interval > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(interval));
            }
            open = SSL_write(ssl, unit.data(), static_cast<int>(unit.size())) > 0;
        }
    }
    SSL_free(ssl);  // closes the connection, no close notice sent
}

void RawTlsServer::State::Loop() {
    while (!stopping.load()) {
        if (BIO_do_accept(acceptor) <= 0) {
            continue;
        }
        BIO* client = BIO_pop(acceptor);
        if (client == nullptr) {
            continue;
        }
        if (stopping.load()) {
            BIO_free_all(client);
            break;
        }
        Serve(client);
    }
}

RawTlsServer::RawTlsServer() : state_(std::make_unique<State>()) {}

RawTlsServer::~RawTlsServer() {
    Stop();
    SSL_CTX_free(state_->context);
}

bool RawTlsServer::Start(const ServerOptions& options) {
    State& state = *state_;
    // OpenSSL writes through plain write(): a client that goes away in the
    // middle of an endless answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (!MakeCertificates(options.dnsNames, options.ipAddresses, state.certificates)) {
        return false;
    }
    state.context = SSL_CTX_new(TLS_server_method());
    if (state.context == nullptr ||
        SSL_CTX_use_certificate(state.context, state.certificates.serverCertificate) != 1 ||
        SSL_CTX_use_PrivateKey(state.context, state.certificates.serverKey) != 1) {
        std::fprintf(stderr, "[fake_services] the raw TLS context could not be set up\n");
        return false;
    }
    state.acceptor = BIO_new_accept("127.0.0.1:0");
    if (state.acceptor == nullptr) {
        return false;
    }
    BIO_set_bind_mode(state.acceptor, BIO_BIND_REUSEADDR);
    // The first call binds and listens.
    if (BIO_do_accept(state.acceptor) <= 0) {
        std::fprintf(stderr, "[fake_services] cannot bind 127.0.0.1 for raw TLS\n");
        return false;
    }
    int fd = -1;
    BIO_get_fd(state.acceptor, &fd);
    BIO_ADDR* address = BIO_ADDR_new();
    union BIO_sock_info_u info;
    info.addr = address;
    if (fd >= 0 && BIO_sock_info(fd, BIO_SOCK_INFO_ADDRESS, &info) == 1) {
        state.port = ntohs(BIO_ADDR_rawport(address));
    }
    BIO_ADDR_free(address);
    if (state.port <= 0) {
        return false;
    }
    state.listener = std::thread([&state] { state.Loop(); });
    return true;
}

void RawTlsServer::Stop() {
    State& state = *state_;
    if (!state.listener.joinable()) {
        return;
    }
    state.stopping.store(true);
    // Wakes the blocking accept with a connection of our own.
    BIO* wake = BIO_new_connect(("127.0.0.1:" + std::to_string(state.port)).c_str());
    if (wake != nullptr) {
        BIO_do_connect(wake);
        BIO_free_all(wake);
    }
    state.listener.join();
    BIO_free_all(state.acceptor);
    state.acceptor = nullptr;
}

void RawTlsServer::SetAnswer(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answer = bytes;
}

void RawTlsServer::SetEndless(const std::string& unit, int intervalMs) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->endless = unit;
    state_->intervalMs = intervalMs;
}

int RawTlsServer::Port() const {
    return state_->port;
}

std::string RawTlsServer::BaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(state_->port);
}

bool RawTlsServer::WriteCaFile(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << state_->certificates.caPem;
    return static_cast<bool>(file);
}

int RawTlsServer::RequestCount() const {
    return state_->requests.load();
}

namespace {

std::string Repeated(const std::string& unit, size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

std::string GzipOfZeros(size_t size) {
    const std::string zeros(size, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return std::string();
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(size)) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::vector<HostileAnswer> HostileAnswers() {
    const std::string bomb = GzipOfZeros(64u << 20);
    return {
        {"trailers without end",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: "
         "chunked\r\n\r\n2\r\n{}\r\n0\r\n",
         Repeated("X-T: 1\r\n", 8192), 0},
        {"header lines without end", "HTTP/1.1 200 OK\r\n", Repeated("X-A: b\r\n", 8192), 0},
        {"a dripping body",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
         "1000000\r\n\r\n",
         " ", 100},
        {"a compressed bomb",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: "
         "gzip\r\nContent-Length: " +
             std::to_string(bomb.size()) + "\r\n\r\n" + bomb,
         std::string(), 0},
    };
}

}  // namespace fake_services
