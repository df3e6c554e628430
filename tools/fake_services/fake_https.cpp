#include "fake_https.h"

#include <httplib.h>
#include <json/json.h>
#include <zlib.h>
#include <dirent.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "certificates.h"

namespace fake_services {

struct FakeHttpsServer::State {
    ServerOptions options;
    CertificateSet certificates;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<Route> routes;
    std::map<size_t, size_t> sequencePositions;  // route index -> next status
    std::map<size_t, size_t> etagCounts;         // route index -> tags handed out
    std::map<size_t, int> useCounts;             // route index -> uses spent
    std::vector<RecordedRequest> requests;

    // Waits `ms` or until the server stops; false when it stopped.
    bool Pause(int ms) {
        if (ms <= 0) {
            return true;
        }
        std::unique_lock<std::mutex> lock(mutex);
        return !stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    // Waits until the file exists; false when the server stops first.
    bool AwaitFile(const std::string& path) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (::access(path.c_str(), F_OK) == 0) {
                return true;
            }
            stopped.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping; });
        }
        return false;
    }

    void Handle(const httplib::Request& request, httplib::Response& response);
};

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return "";
}

namespace {

std::string EchoJson(const RecordedRequest& recorded) {
    Json::Value echo(Json::objectValue);
    echo["method"] = recorded.method;
    echo["path"] = recorded.path;
    echo["query"] = recorded.query;
    echo["body"] = recorded.body;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, echo);
}

// The gzip form of a body (RFC 1952 through zlib's own header mode).
std::string Gzipped(const std::string& body) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string out(deflateBound(&stream, static_cast<uLong>(body.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

void FakeHttpsServer::State::Handle(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.target = request.target;
    const size_t question = request.target.find('?');
    if (question != std::string::npos) {
        recorded.query = request.target.substr(question + 1);
    }
    recorded.body = request.body;
    // httplib takes a multipart body apart into its files and leaves the
    // body empty: the parts are written back under the request's own
    // boundary, so that a test reads the body it would have sent.
    if (recorded.body.empty() && !request.files.empty()) {
        const std::string type = request.get_header_value("Content-Type");
        const size_t at = type.find("boundary=");
        const std::string boundary = at == std::string::npos ? "fake" : type.substr(at + 9);
        for (const auto& [name, file] : request.files) {
            recorded.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
            if (!file.filename.empty())
                recorded.body += "; filename=\"" + file.filename + "\"";
            recorded.body += "\r\n";
            if (!file.content_type.empty())
                recorded.body += "Content-Type: " + file.content_type + "\r\n";
            recorded.body += "\r\n" + file.content + "\r\n";
        }
        recorded.body += "--" + boundary + "--\r\n";
    }
    recorded.remotePort = request.remote_port;
    for (const auto& [key, value] : request.headers) {
        // httplib adds the peer's address as headers of its own.
        if (key != "REMOTE_ADDR" && key != "REMOTE_PORT" && key != "LOCAL_ADDR" &&
            key != "LOCAL_PORT") {
            recorded.headers.emplace_back(key, value);
        }
    }
    Route route;
    bool found = false;
    int status = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(recorded);
        for (size_t i = routes.size(); i-- > 0;) {
            const Route& candidate = routes[i];
            const bool methodMatches = candidate.method.empty() ||
                                       candidate.method == request.method ||
                                       (request.method == "HEAD" && candidate.method == "GET");
            // "/prefix*" answers every path that begins with "/prefix".
            const bool prefixMatches =
                candidate.path.size() > 1 && candidate.path.back() == '*' &&
                request.path.compare(0, candidate.path.size() - 1, candidate.path, 0,
                                     candidate.path.size() - 1) == 0;
            if (methodMatches &&
                (candidate.path == request.path || candidate.path == "*" || prefixMatches)) {
                route = candidate;
                found = true;
                // A one-time code: spent by the ask that reaches the server,
                // whatever its answer then does (a stall, a 503).
                if (route.uses >= 0 && useCounts[i]++ >= route.uses) {
                    route.status = 410;
                    route.statusSequence.clear();
                    route.body = "{\"error\": \"used\"}";
                    route.contentType = "application/json";
                    route.stallMs = 0;
                    break;
                }
                if (!route.statusSequence.empty()) {
                    size_t& next = sequencePositions[i];
                    status = route.statusSequence[std::min(next, route.statusSequence.size() - 1)];
                    ++next;
                }
                if (!route.etag.empty() && route.etagChanges)
                    route.etag = "\"" + route.etag + "-" + std::to_string(++etagCounts[i]) + "\"";
                break;
            }
        }
    }
    if (!found) {
        response.status = 404;
        response.set_content("no route\n", "text/plain");
        return;
    }
    if (route.handler) {
        route.handler(recorded, route);
    }
    if (!Pause(route.stallMs)) {
        response.status = 503;
        return;
    }
    response.status = status != 0 ? status : route.status;
    for (const auto& [key, value] : route.headers) {
        response.set_header(key, value);
    }
    if (!route.etag.empty()) {
        response.set_header("ETag", route.etag);
        if (recorded.Header("If-None-Match") == route.etag) {
            response.status = 304;
            return;
        }
    }
    if (!route.redirectTo.empty()) {
        if (response.status == 200) {
            response.status = 302;
        }
        response.set_header("Location", route.redirectTo);
    }
    const std::string body = route.echo ? EchoJson(recorded) : route.body;
    if (!route.sse.empty()) {
        auto steps = std::make_shared<std::vector<SseStep>>(route.sse);
        response.set_chunked_content_provider(
            "text/event-stream", [this, steps](size_t, httplib::DataSink& sink) {
                for (const SseStep& step : *steps) {
                    if ((!step.afterFile.empty() && !AwaitFile(step.afterFile)) ||
                        !Pause(step.pauseMs) || step.abort ||
                        !sink.write(step.text.data(), step.text.size())) {
                        return false;
                    }
                }
                sink.done();
                return true;
            });
    } else if (!route.chunks.empty()) {
        auto pieces = std::make_shared<std::vector<std::string>>(route.chunks);
        const int pause = route.chunkPauseMs;
        response.set_chunked_content_provider(
            route.contentType, [this, pieces, pause](size_t, httplib::DataSink& sink) {
                for (const std::string& piece : *pieces) {
                    if (!Pause(pause) || !sink.write(piece.data(), piece.size())) {
                        return false;
                    }
                }
                sink.done();
                return true;
            });
    } else if (route.cutAfter >= 0) {
        auto text = std::make_shared<std::string>(body);
        const auto cut = static_cast<size_t>(route.cutAfter);
        response.set_content_provider(text->size(), route.contentType,
                                      [text, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset < cut && offset < text->size()) {
                                              sink.write(text->data() + offset,
                                                         std::min(cut, text->size()) - offset);
                                          }
                                          // Returning false makes the server drop the connection.
                                          return false;
                                      });
    } else if (route.dripBytes > 0) {
        auto text = std::make_shared<std::string>(body);
        const auto step = static_cast<size_t>(route.dripBytes);
        const int interval = route.dripIntervalMs;
        response.set_content_provider(
            text->size(), route.contentType,
            [this, text, step, interval](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset != 0 && !Pause(interval)) {
                    return false;
                }
                const size_t count = std::min(step, text->size() - offset);
                return sink.write(text->data() + offset, count);
            });
    } else if (route.gzip) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(Gzipped(body), route.contentType);
    } else {
        response.set_content(body, route.contentType);
    }
}

namespace {

// Ends the connections this process accepted on `port` (not its listening
// socket, nor a client's connection to the port): a worker of the server
// waits on a connection its client keeps alive for a next request until the
// keep-alive time (5 s) has passed, and stopping the server waits for every
// worker. A client still alive in the process (a test's, whose library keeps
// its connections) then held each stop for those 5 s. The worker closes the
// socket itself once its read ends.
void EndAcceptedConnections(int port) {
    if (port <= 0) {
        return;
    }
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) {
        return;
    }
    const int own = ::dirfd(fds);
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own) {
            continue;
        }
        struct stat info {};
        if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) {
            continue;
        }
        sockaddr_in local{};
        socklen_t size = sizeof(local);
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port) {
            continue;
        }
        int listening = 0;
        socklen_t flagSize = sizeof(listening);
        if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) == 0 &&
            listening == 0) {
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
        }
    }
    ::closedir(fds);
}

// Serves every connection at once, with a worker more whenever none is free.
// A worker stays with a connection its client keeps alive until the client
// closes it or the keep-alive time (5 s) passes, and httplib's fixed pool
// (the processors less one, at least 8) left each connection past that many
// waiting those 5 s for a worker: on a small machine a client with nine
// connections open had its ninth answered 5 s late.
class ConnectionWorkers final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> job) override {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (idle_ < jobs_.size()) {
            threads_.emplace_back([this] { Work(); });
        } else {
            ready_.notify_one();
        }
    }
    // Called by the listener once it accepts no more, as the only enqueue.
    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            ++idle_;
            ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            --idle_;
            if (jobs_.empty()) {
                return;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace

FakeHttpsServer::FakeHttpsServer() : state_(std::make_unique<State>()) {}

FakeHttpsServer::~FakeHttpsServer() {
    Stop();
}

bool FakeHttpsServer::Start(const ServerOptions& options) {
    state_->options = options;
    if (options.tls) {
        if (!MakeCertificates(options.dnsNames, options.ipAddresses, state_->certificates)) {
            return false;
        }
        state_->server = std::make_unique<httplib::SSLServer>(
            state_->certificates.serverCertificate, state_->certificates.serverKey);
    } else {
        state_->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *state_->server;
    if (!server.is_valid()) {
        std::fprintf(stderr, "[fake_services] the server could not be set up\n");
        return false;
    }
    State* state = state_.get();
    const auto handler = [state](const httplib::Request& request, httplib::Response& response) {
        state->Handle(request, response);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
    server.new_task_queue = [] { return new ConnectionWorkers; };
    server.set_keep_alive_max_count(options.keepAliveMaxCount);
    // Headers and body go out in separate writes: without this every answer
    // would wait for the client's delayed acknowledgement (about 40 ms).
    server.set_tcp_nodelay(true);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    state_->port = server.bind_to_any_port("127.0.0.1");
    if (state_->port <= 0) {
        std::fprintf(stderr, "[fake_services] cannot bind 127.0.0.1\n");
        return false;
    }
    state_->listener = std::thread([state] { state->server->listen_after_bind(); });
    for (int i = 0; i < 2000 && !server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return server.is_running();
}

void FakeHttpsServer::Stop() {
    if (!state_->server) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->stopped.notify_all();
    state_->server->stop();
    EndAcceptedConnections(state_->port);
    if (state_->listener.joinable()) {
        state_->listener.join();
    }
    state_->server.reset();
}

int FakeHttpsServer::Port() const {
    return state_->port;
}

std::string FakeHttpsServer::BaseUrl() const {
    return std::string(state_->options.tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(state_->port);
}

const std::string& FakeHttpsServer::CaPem() const {
    return state_->certificates.caPem;
}

bool FakeHttpsServer::WriteCaFile(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << state_->certificates.caPem;
    return static_cast<bool>(file);
}

void FakeHttpsServer::AddRoute(const Route& route) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->routes.push_back(route);
}

void FakeHttpsServer::ClearRoutes() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->routes.clear();
    state_->sequencePositions.clear();
    state_->etagCounts.clear();
    state_->useCounts.clear();
}

std::vector<RecordedRequest> FakeHttpsServer::Requests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}

void FakeHttpsServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->requests.clear();
}

// --- Routes files ---

namespace {

std::string Substitute(const std::string& text,
                       const std::vector<std::pair<std::string, std::string>>& defines) {
    std::string out = text;
    for (const auto& [name, value] : defines) {
        const std::string key = "${" + name + "}";
        for (size_t at = out.find(key); at != std::string::npos;
             at = out.find(key, at + value.size())) {
            out.replace(at, key.size(), value);
        }
    }
    return out;
}

int IntMember(const Json::Value& object, const char* name, int fallback) {
    const Json::Value& value = object[name];
    return value.isInt() ? value.asInt() : fallback;
}

std::string TextMember(const Json::Value& object, const char* name, const std::string& fallback) {
    const Json::Value& value = object[name];
    return value.isString() ? value.asString() : fallback;
}

}  // namespace

bool ParseRoutes(const std::string& text,
                 const std::vector<std::pair<std::string, std::string>>& defines,
                 std::vector<Route>& out, std::string& error) {
    const std::string filled = Substitute(text, defines);
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    if (!reader->parse(filled.data(), filled.data() + filled.size(), &root, &error)) {
        return false;
    }
    if (!root.isObject() || !root["routes"].isArray()) {
        error = "no \"routes\" list";
        return false;
    }
    for (const Json::Value& entry : root["routes"]) {
        if (!entry.isObject() || !entry["path"].isString()) {
            error = "a route without a \"path\"";
            return false;
        }
        Route route;
        route.method = TextMember(entry, "method", "");
        route.path = entry["path"].asString();
        route.status = IntMember(entry, "status", 200);
        route.contentType = TextMember(entry, "content_type", route.contentType);
        route.body = TextMember(entry, "body", "");
        route.redirectTo = TextMember(entry, "redirect_to", "");
        route.chunkPauseMs = IntMember(entry, "chunk_pause_ms", 0);
        route.stallMs = IntMember(entry, "stall_ms", 0);
        route.uses = IntMember(entry, "uses", -1);
        route.cutAfter = IntMember(entry, "cut_after", -1);
        route.dripBytes = IntMember(entry, "drip_bytes", 0);
        route.dripIntervalMs = IntMember(entry, "drip_interval_ms", 0);
        route.echo = entry["echo"].isBool() && entry["echo"].asBool();
        route.etag = TextMember(entry, "etag", "");
        route.etagChanges = entry["etag_changes"].isBool() && entry["etag_changes"].asBool();
        route.gzip = entry["gzip"].isBool() && entry["gzip"].asBool();
        route.bodyMembersFrom = TextMember(entry, "body_members_from", "");
        route.bodyFile = TextMember(entry, "body_file", "");
        if (entry["headers"].isObject()) {
            for (const std::string& name : entry["headers"].getMemberNames()) {
                route.headers.emplace_back(name, TextMember(entry["headers"], name.c_str(), ""));
            }
        }
        for (const Json::Value& status : entry["status_sequence"]) {
            if (status.isInt()) {
                route.statusSequence.push_back(status.asInt());
            }
        }
        for (const Json::Value& piece : entry["chunks"]) {
            if (piece.isString()) {
                route.chunks.push_back(piece.asString());
            }
        }
        for (const Json::Value& step : entry["sse"]) {
            if (step.isObject()) {
                SseStep parsed{TextMember(step, "text", ""), IntMember(step, "pause_ms", 0)};
                parsed.afterFile = TextMember(step, "after_file", "");
                route.sse.push_back(std::move(parsed));
            }
        }
        out.push_back(std::move(route));
    }
    return true;
}

bool LoadRoutesFile(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& defines,
                    std::vector<Route>& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    const size_t first = out.size();
    if (!ParseRoutes(text.str(), defines, out, error)) {
        error = path + ": " + error;
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (size_t i = first; i < out.size(); ++i) {
        Route& route = out[i];
        if (!route.bodyFile.empty()) {
            const std::string from =
                route.bodyFile[0] == '/' ? route.bodyFile : folder + route.bodyFile;
            std::ifstream bytes(from, std::ios::binary);
            if (!bytes) {
                error = path + ": cannot open " + from;
                return false;
            }
            std::stringstream whole;
            whole << bytes.rdbuf();
            route.body = whole.str();
        }
        if (route.bodyMembersFrom.empty())
            continue;
        const std::string from =
            route.bodyMembersFrom[0] == '/' ? route.bodyMembersFrom : folder + route.bodyMembersFrom;
        std::ifstream members(from, std::ios::binary);
        if (!members) {
            error = path + ": cannot open " + from;
            return false;
        }
        std::stringstream membersText;
        membersText << members.rdbuf();
        Json::CharReaderBuilder builder;
        builder["stackLimit"] = 64;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value added;
        Json::Value body;
        const std::string addedText = membersText.str();
        std::string why;
        if (!reader->parse(addedText.data(), addedText.data() + addedText.size(), &added, &why) ||
            !added.isObject()) {
            error = path + ": " + from + " is no JSON object " + why;
            return false;
        }
        const std::string bodyText = route.body.empty() ? std::string("{}") : route.body;
        if (!reader->parse(bodyText.data(), bodyText.data() + bodyText.size(), &body, &why) ||
            !body.isObject()) {
            error = path + ": the body of " + route.path + " is no JSON object " + why;
            return false;
        }
        for (const std::string& name : added.getMemberNames())
            body[name] = added[name];
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        route.body = Json::writeString(writer, body);
    }
    return true;
}

}  // namespace fake_services
