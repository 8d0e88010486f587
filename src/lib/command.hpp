#pragma once
// One row of the program's command table, as each subsystem exports its own rows; the dispatcher
// (lib/dispatcher.cpp) joins the tables.
//
//   {"name", Runs::sync,  [](Arguments& a) { const double x = a.number("x"); return body(x); }}
//   {"name", Runs::async, [](Arguments& a) { ...; return success(value); }}
//   {"name", Runs::sync,  [](Arguments& a, Later later) { ...; }}   // answers later
//
// Where a row runs: `sync` on the main thread, holding up its event loop while the body runs;
// `async` as a task on a worker of the asynchronous runtime. A body reads its arguments first, in
// order, beside what it does with them; the first argument that cannot be read answers the call
// with the reader's text and the rest of the body never runs.
//
// Answers that come later. A body that takes a `Later` does not answer by returning: it keeps the
// Later (it is a cheap copyable handle) and answers through it when its result is there, from any
// thread: a thread it started, a timer (`Host::after(delay, task)`, which runs task on the main
// thread), or the end of a dialog on the main thread. Nothing waits meanwhile, so a wait of
// seconds holds neither the main thread nor a worker. Typically a sync row:
//
//   {"stop_recording", Runs::sync, [](Arguments& a, Later later) {
//        a.app().after(std::chrono::milliseconds(120), [later](Host&) { later.resolve(); });
//    }}
//
// Each call is answered exactly once: the first answer wins and later ones are ignored (a timeout
// and a result may race freely), a body that throws before it answered answers the failure, and
// when the last copy of a Later is dropped unanswered (the thread ended, the timer was dropped)
// the page gets "command <name> ended without an answer" instead of waiting forever.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "lib/arguments.hpp"
#include "lib/outcome.hpp"
#include "shell/ipc.hpp"

namespace pivra {

class Later {
public:
    explicit Later(std::shared_ptr<shell::Reply> reply) : reply_(std::move(reply)) {}

    void answer(Outcome outcome) const {
        if (!reply_) return;
        if (outcome.ok)
            reply_->resolve(std::move(outcome.value));
        else
            reply_->reject(std::move(outcome.value));
    }
    void resolve(common::Json value = nullptr) const { answer(success(std::move(value))); }
    void reject(std::string error) const { answer(failure(std::move(error))); }
    // True once the call has its answer (from this handle, a copy of it, or the guard).
    bool answered() const { return !reply_ || reply_->answered(); }

private:
    std::shared_ptr<shell::Reply> reply_;
};

enum class Runs { sync, async };

using Body = Outcome (*)(Arguments&);
using LaterBody = void (*)(Arguments&, Later);

struct Command {
    std::string_view name;
    Runs runs;
    std::variant<Body, LaterBody> body;
};

}  // namespace pivra
