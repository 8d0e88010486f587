#include "shell/services/updater_fetch.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/services/updater_feed.hpp"

namespace shell::updater {

namespace {

constexpr int kMaxRedirects = 5;

void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Easy {
    Easy() : handle(curl_easy_init()) {
        if (!handle) throw UpdateError("the network library could not start");
    }
    ~Easy() { curl_easy_cleanup(handle); }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
    CURL* handle;
};

struct HeaderList {
    ~HeaderList() { curl_slist_free_all(list); }
    curl_slist* list = nullptr;
};

struct UrlParts {
    std::string scheme, host;
};

std::optional<UrlParts> split_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char *scheme = nullptr, *host = nullptr;
    UrlParts parts;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) parts.scheme = scheme;
    if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) parts.host = host;
    curl_free(scheme);
    curl_free(host);
    return parts;
}

// Settings every request shares: the two schemes only, no redirects of curl's own (we check each
// one first), the certificate checked, and no signals from the resolver.
void common_options(CURL* h, const std::string& url, const Limits& limits) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.stall.count() * 1000));
}

// The absolute address a 3xx answer points to, checked; none when it is not a redirect.
std::optional<std::string> redirect_target(CURL* h, long status) {
    if (status < 300 || status > 399) return std::nullopt;
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!location) return std::nullopt;
    std::string target = location;
    check_address(target, true);
    return target;
}

}  // namespace

std::string duration_text(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    if (ms >= 60'000 && ms % 60'000 == 0) return std::to_string(ms / 60'000) + (ms == 60'000 ? " minute" : " minutes");
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

bool is_loopback_host(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string h(host);
    if (h == "localhost") return true;
    unsigned char addr[16];
    if (::inet_pton(AF_INET, h.c_str(), addr) == 1) return addr[0] == 127;
    if (::inet_pton(AF_INET6, h.c_str(), addr) == 1) {
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(addr, loopback, 16) == 0;
    }
    return false;
}

void check_address(const std::string& url, bool redirect) {
    auto parts = split_url(url);
    const std::string what = redirect ? "a redirect" : "the update address";
    if (!parts || (parts->scheme != "https" && parts->scheme != "http"))
        throw UpdateError("refused " + what + " that is not http or https");
    if (parts->scheme == "http" && !is_loopback_host(parts->host))
        throw UpdateError(redirect ? "refused a redirect to plain http on a host that is not this machine"
                                   : "refused plain http to a host that is not this machine");
}

namespace {

// Asks the address, then each address it redirects to (checked first), at most kMaxRedirects;
// `perform` sets up and performs one request on a prepared handle and answers its status.
void follow_redirects(const std::string& first_url, const Limits& limits, const std::string& what,
                      const std::function<long(CURL*)>& perform) {
    init_curl();
    std::string url = first_url;
    check_address(url, false);
    for (int hop = 0;; ++hop) {
        Easy easy;
        common_options(easy.handle, url, limits);
        const long status = perform(easy.handle);
        auto target = redirect_target(easy.handle, status);
        if (!target) return;
        if (hop >= kMaxRedirects) throw UpdateError(what + " redirected too many times");
        url = *target;
    }
}

}  // namespace

Reply fetch_reply(const std::string& url, const Headers& headers, const Limits& limits) {
    HeaderList list;
    for (const auto& [name, value] : headers) {
        const std::string line = name + ": " + value;
        curl_slist* next = curl_slist_append(list.list, line.c_str());
        if (!next) throw UpdateError("the update feed's request could not be made");
        list.list = next;
    }
    const auto deadline = std::chrono::steady_clock::now() + limits.reply_time;
    struct Body {
        std::string text;
        std::size_t cap;
        bool too_long = false;
    } body{{}, limits.reply_bytes};
    Reply reply;
    follow_redirects(url, limits, "the update feed", [&](CURL* h) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw UpdateError("the update feed did not answer within 30 s");
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.list);
        body.text.clear();
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(
            h, CURLOPT_WRITEFUNCTION, +[](char* p, std::size_t, std::size_t n, void* user) -> std::size_t {
                auto* b = static_cast<Body*>(user);
                if (b->text.size() + n > b->cap) {
                    b->too_long = true;
                    return 0;
                }
                b->text.append(p, n);
                return n;
            });
        const CURLcode rc = curl_easy_perform(h);
        if (body.too_long) throw UpdateError("the update feed's reply is larger than 64 KiB");
        if (rc == CURLE_OPERATION_TIMEDOUT) throw UpdateError("the update feed did not answer within 30 s");
        if (rc != CURLE_OK)
            throw UpdateError(std::string("the update feed could not be reached: ") + curl_easy_strerror(rc));
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
        return reply.status;
    });
    reply.body = std::move(body.text);
    return reply;
}

void download(const std::string& url, const Limits& limits, DownloadSink& sink) {
    struct State {
        CURL* h = nullptr;
        DownloadSink* sink = nullptr;
        const Limits* limits = nullptr;
        long status = 0;
        bool headers_done = false;
        std::uint64_t received = 0;
        std::exception_ptr error;
    };
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + limits.download_time;
    const std::string too_slow = "the update's download did not finish within " + duration_text(limits.download_time);
    follow_redirects(url, limits, "the update's download", [&](CURL* h) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw UpdateError(too_slow);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // Stalled: less than one byte a second over the whole stall time.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024);
        State state;
        state.h = h;
        state.sink = &sink;
        state.limits = &limits;

        // At the end of the headers: the status, and the announced length against the cap.
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
        curl_easy_setopt(
            h, CURLOPT_HEADERFUNCTION, +[](char* p, std::size_t, std::size_t n, void* user) -> std::size_t {
                auto* s = static_cast<State*>(user);
                // Only the blank line that ends the headers matters here.
                if (n == 0 || n > 2 || (p[0] != '\r' && p[0] != '\n')) return n;
                curl_easy_getinfo(s->h, CURLINFO_RESPONSE_CODE, &s->status);
                if (s->status >= 100 && s->status < 200) return n;
                if (s->status >= 300 && s->status < 400) return n;
                s->headers_done = true;
                try {
                    if (s->status != 200)
                        throw UpdateError("the update's download answered with status " + std::to_string(s->status));
                    curl_off_t length = -1;
                    curl_easy_getinfo(s->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                    if (length >= 0 && static_cast<std::uint64_t>(length) > s->limits->download_bytes)
                        throw UpdateError("the update is larger than 512 MiB");
                    s->sink->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
                } catch (...) {
                    s->error = std::current_exception();
                    return 0;
                }
                return n;
            });
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
        curl_easy_setopt(
            h, CURLOPT_WRITEFUNCTION, +[](char* p, std::size_t, std::size_t n, void* user) -> std::size_t {
                auto* s = static_cast<State*>(user);
                if (!s->headers_done) return n;  // a redirect's own body
                try {
                    s->received += n;
                    if (s->received > s->limits->download_bytes) throw UpdateError("the update is larger than 512 MiB");
                    s->sink->data({reinterpret_cast<const unsigned char*>(p), n});
                } catch (...) {
                    s->error = std::current_exception();
                    return 0;
                }
                return n;
            });
        const auto performed = std::chrono::steady_clock::now();
        const CURLcode rc = curl_easy_perform(h);
        if (state.error) std::rethrow_exception(state.error);
        switch (rc) {
            case CURLE_OK:
                break;
            case CURLE_PARTIAL_FILE:
            case CURLE_RECV_ERROR:
            case CURLE_GOT_NOTHING:
                throw UpdateError("the update's download was cut off");
            case CURLE_OPERATION_TIMEDOUT: {
                // curl rounds its own clock, so it may end a hair before our deadline: a stall can
                // only be called once the request has run for the whole stall time.
                const auto now = std::chrono::steady_clock::now();
                if (now >= deadline || now - performed < limits.stall) throw UpdateError(too_slow);
                throw UpdateError("the update's download stalled");
            }
            default:
                throw UpdateError(std::string("the update could not be downloaded: ") + curl_easy_strerror(rc));
        }
        done = state.headers_done;
        return state.status;
    });
    if (!done) throw UpdateError("the update's download did not answer with the file");
}

}  // namespace shell::updater
