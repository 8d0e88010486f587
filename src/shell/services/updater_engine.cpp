#include "shell/services/updater_engine.hpp"

namespace shell::updater {

namespace {

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos;
}

void check_headers(const Headers& headers) {
    for (const auto& [name, value] : headers) {
        if (has_line_break(name) || has_line_break(value))
            throw UpdateError("refused a request header with a line break in it");
        if (name.empty() || name.find_first_of(": \t") != std::string::npos)
            throw UpdateError("refused a request header whose name is not a header name");
    }
}

}  // namespace

ProgressEvents::ProgressEvents(Emit emit, std::chrono::milliseconds interval, Clock clock)
    : emit_(std::move(emit)), interval_(interval), clock_(std::move(clock)) {}

void ProgressEvents::started(std::optional<std::uint64_t> length) {
    common::Json data = common::Json::object();
    if (length) data["contentLength"] = *length;
    emit_({{"event", "Started"}, {"data", std::move(data)}});
    last_ = clock_();
}

void ProgressEvents::received(std::uint64_t bytes) {
    pending_ += bytes;
    if (clock_() - last_ >= interval_) flush();
}

void ProgressEvents::flush() {
    if (pending_ == 0) return;
    emit_({{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
    last_ = clock_();
}

void ProgressEvents::finished() {
    flush();
    emit_({{"event", "Finished"}});
}

Updater::Updater(Settings settings) : settings_(std::move(settings)) {
    auto current = parse_version(settings_.current_version);
    if (!current) {
        setup_error_ = "the running version \"" + settings_.current_version + "\" is not a semantic version";
        return;
    }
    current_ = *current;
    try {
        key_ = parse_public_key(settings_.pubkey);
    } catch (const UpdateError& e) {
        setup_error_ = std::string("the update key of this build is not valid: ") + e.what();
    }
}

const PublicKey& Updater::key() const {
    if (!key_) throw UpdateError(setup_error_);
    return *key_;
}

std::optional<Release> Updater::check(const Headers& headers) const {
    key();
    check_headers(headers);
    if (settings_.endpoints.empty()) throw UpdateError("this build names no update feed");
    std::string last_error;
    // The first feed that answers decides.
    for (const std::string& endpoint : settings_.endpoints) {
        try {
            const std::string url =
                fill_endpoint(endpoint, settings_.target, settings_.arch, settings_.current_version);
            Reply reply = fetch_reply(url, headers, settings_.limits);
            if (reply.status == 204) return std::nullopt;
            if (reply.status != 200)
                throw UpdateError("the update feed answered with status " + std::to_string(reply.status));
            return read_feed(reply.body, current_, platform());
        } catch (const UpdateError& e) {
            last_error = e.what();
        }
    }
    throw UpdateError(last_error);
}

std::unique_ptr<StagedFile> Updater::download(const Release& release, ProgressEvents& events) const {
    const PublicKey& pk = key();
    // Everything that can be known before the download is checked first.
    const Signature sig = parse_signature(release.signature);
    if (sig.key_id != pk.id)
        throw UpdateError("the update is signed with another key (" + key_id_hex(sig.key_id) + ", not " +
                          key_id_hex(pk.id) + ")");
    const auto release_version = parse_version(release.version);
    if (!release_version || compare(*release_version, current_) <= 0)
        throw UpdateError("the update's version " + release.version + " is not newer than " +
                          settings_.current_version);

    const auto folder = settings_.executable.parent_path();
    check_folder_writable(folder);
    std::call_once(leftovers_, [&] { remove_leftovers(folder); });
    auto staged = std::make_unique<StagedFile>(folder);
    FileHash hash;
    DownloadSink sink{
        [&](std::optional<std::uint64_t> length) { events.started(length); },
        [&](std::span<const unsigned char> bytes) {
            staged->write(bytes);
            if (sig.prehashed) hash.update(bytes);
            events.received(bytes.size());
        },
    };
    updater::download(release.url, settings_.limits, sink);
    events.finished();

    bool file_ok;
    if (sig.prehashed) {
        const auto digest = hash.finish();
        file_ok = verifies(pk, sig, digest);
    } else {
        MappedFile mapped(staged->fd());
        file_ok = verifies(pk, sig, mapped.bytes());
    }
    const bool comment_ok = global_verifies(pk, sig);
    if (!file_ok && !comment_ok) throw UpdateError("the update's signature was not made with the update key");
    if (!comment_ok) throw UpdateError("the update's trusted comment has been changed since it was signed");
    if (!file_ok) throw UpdateError("the downloaded update does not match its signature");
    // The signature covers the file but not the feed's version: the version and platform ride in
    // the signed trusted comment, so an older signed build cannot pass for a newer release.
    const std::string signed_version = trusted_field(sig.trusted_comment, "version");
    const std::string signed_platform = trusted_field(sig.trusted_comment, "platform");
    if (signed_platform != platform())
        throw UpdateError("the update is signed for the platform \"" + signed_platform + "\", not " + platform());
    if (signed_version != release.version)
        throw UpdateError("the update is signed as version \"" + signed_version + "\", not " + release.version);
    staged->check_executable();
    return staged;
}

void Updater::install(StagedFile& staged) const {
    key();
    staged.install_over(settings_.executable);
}

common::Json check_answer(std::uint64_t rid, const Release& release, const std::string& current_version) {
    common::Json answer = {{"rid", rid}, {"version", release.version}, {"current_version", current_version}};
    answer["date"] = release.date ? common::Json(*release.date) : common::Json(nullptr);
    answer["body"] = release.body ? common::Json(*release.body) : common::Json(nullptr);
    answer["raw_json"] = release.raw;
    return answer;
}

}  // namespace shell::updater
