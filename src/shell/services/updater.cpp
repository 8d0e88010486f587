#include "shell/services/updater.hpp"

#include <map>
#include <mutex>

#include "platform/detached_thread.hpp"
#include "platform/process.hpp"
#include "shell/arguments.hpp"
#include "shell/builtin_services.hpp"
#include "shell/services/updater_engine.hpp"

namespace shell {

namespace {

using updater::UpdateError;

// One release a check found, by its id, with its verified download once there is one.
struct Entry {
    updater::Release release;
    std::unique_ptr<updater::StagedFile> staged;
};

struct Releases {
    std::mutex mutex;
    std::uint64_t next_rid = 1;
    std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
    bool downloading = false;
};

updater::Headers read_headers(ArgumentReader& a) {
    updater::Headers headers;
    const ArgsJson* value = a.optional_value("headers");
    if (!value || value->is_null()) return headers;
    const char* reason = "expected a list of name and value pairs";
    if (!value->is_array()) a.fail("headers", reason);
    for (const auto& pair : *value) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            a.fail("headers", reason);
        headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    return headers;
}

class UpdaterService final : public Service {
public:
    std::string_view name() const override { return "updater"; }

    void start(App& app) override {
        const auto& config = app.context().config;
        updater::Settings settings;
        settings.endpoints = config.updater_endpoints;
        settings.pubkey = config.updater_pubkey;
        settings.current_version = config.version;
        settings.executable = platform::executable_path();
        updater_ = std::make_shared<const updater::Updater>(std::move(settings));
    }

    bool handle(App& app, std::string_view command, Request& request) override {
        if (command == "check") {
            check(app, request);
        } else if (command == "download" || command == "download_and_install") {
            download(app, request, command == "download_and_install");
        } else if (command == "install") {
            install(app, request);
        } else {
            return false;
        }
        return true;
    }

private:
    void check(App& app, Request& request) {
        updater::Headers headers;
        auto read = with_arguments("check", request.payload, [&](ArgumentReader& a) {
            headers = read_headers(a);
            return success();
        });
        if (!read.ok) return answer(request, read);
        app.spawn([updater = updater_, releases = releases_, reply = request.reply, headers = std::move(headers)] {
            try {
                auto release = updater->check(headers);
                if (!release) return reply->resolve(nullptr);
                std::lock_guard lock(releases->mutex);
                // A new check supersedes the releases found before, unless one is downloading.
                if (!releases->downloading) releases->entries.clear();
                const std::uint64_t rid = releases->next_rid++;
                reply->resolve(updater::check_answer(rid, *release, updater->settings().current_version));
                releases->entries.emplace(rid, std::make_shared<Entry>(Entry{std::move(*release), nullptr}));
            } catch (const UpdateError& e) {
                reply->reject(e.what());
            }
        });
    }

    // The release a call names by its rid, and with `event` the event name its progress goes to.
    Outcome read_release(const Request& request, std::shared_ptr<Entry>& entry, std::string* event) {
        return with_arguments(request.command, request.payload, [&](ArgumentReader& a) {
            if (event) {
                *event = a.text("onEvent");
                if (!is_valid_event_name(*event)) a.fail("onEvent", "not a valid event name");
            }
            const std::uint64_t rid = a.unsigned64("rid");
            std::lock_guard lock(releases_->mutex);
            auto it = releases_->entries.find(rid);
            if (it == releases_->entries.end()) return failure("no update with this id; check for updates again");
            entry = it->second;
            return success();
        });
    }

    void download(App& app, Request& request, bool then_install) {
        std::shared_ptr<Entry> entry;
        std::string event;
        auto read = read_release(request, entry, &event);
        if (!read.ok) return answer(request, read);
        {
            std::lock_guard lock(releases_->mutex);
            if (releases_->downloading) return answer(request, failure("an update is already downloading"));
            releases_->downloading = true;
        }
        auto body = [&app, updater = updater_, releases = releases_, entry, event, then_install,
                     reply = request.reply] {
            try {
                updater::ProgressEvents events([&app, event](common::Json e) { app.emit(event, std::move(e)); });
                auto staged = updater->download(entry->release, events);
                if (then_install) updater->install(*staged);
                std::lock_guard lock(releases->mutex);
                if (!then_install) entry->staged = std::move(staged);
                releases->downloading = false;
                reply->resolve(nullptr);
            } catch (const std::exception& e) {
                // Whatever ended it, the next download may start: a flag left set would refuse
                // every later one.
                std::lock_guard lock(releases->mutex);
                releases->downloading = false;
                reply->reject(dynamic_cast<const UpdateError*>(&e)
                                  ? std::string(e.what())
                                  : std::string("the update could not be downloaded: ") + e.what());
            }
        };
        try {
            platform::start_detached_thread("update-download", body);
        } catch (const std::exception& e) {
            std::lock_guard lock(releases_->mutex);
            releases_->downloading = false;
            answer(request, failure(std::string("the download could not start: ") + e.what()));
        }
    }

    void install(App& app, Request& request) {
        std::shared_ptr<Entry> entry;
        auto read = read_release(request, entry, nullptr);
        if (!read.ok) return answer(request, read);
        app.spawn([updater = updater_, releases = releases_, entry, reply = request.reply] {
            try {
                std::unique_lock lock(releases->mutex);
                if (releases->downloading) throw UpdateError("an update is still downloading");
                if (!entry->staged) throw UpdateError("this update has not been downloaded");
                updater->install(*entry->staged);
                entry->staged.reset();
                lock.unlock();
                reply->resolve(nullptr);
            } catch (const UpdateError& e) {
                reply->reject(e.what());
            }
        });
    }

    std::shared_ptr<const updater::Updater> updater_;
    std::shared_ptr<Releases> releases_ = std::make_shared<Releases>();
};

}  // namespace

std::unique_ptr<Service> make_updater_service() { return std::make_unique<UpdaterService>(); }

}  // namespace shell
