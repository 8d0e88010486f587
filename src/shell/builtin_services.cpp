#include "shell/builtin_services.hpp"

#include "shell/arguments.hpp"

namespace shell {

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
                  c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

namespace {

class EventService final : public Service {
public:
    std::string_view name() const override { return "event"; }
    bool handle(App& app, std::string_view command, Request& request) override {
        if (command != "listen" && command != "unlisten") return false;
        answer(request, with_arguments(command, request.payload, [&](ArgumentReader& a) {
                   const std::string event = a.text("event");
                   if (!is_valid_event_name(event)) return failure("invalid event name");
                   page_listen(app, event, command == "listen");
                   if (command == "unlisten") return success();
                   const ArgsJson* handler = a.optional_value("handler");
                   return success(handler ? Json(*handler) : Json());
               }));
        return true;
    }
};

class WindowService final : public Service {
public:
    std::string_view name() const override { return "window"; }
    bool handle(App& app, std::string_view command, Request& request) override {
        // A page reaches only its own window.
        Window* w = app.window(request.window_label);
        if (!w) {
            request.reply->reject(Json("window not found"));
            return true;
        }
        if (command == "show") {
            w->show();
        } else if (command == "unminimize") {
            w->unminimize();
        } else if (command == "set_focus") {
            w->set_focus();
        } else if (command == "set_always_on_top") {
            const Outcome set = with_arguments(command, request.payload, [w](ArgumentReader& a) {
                w->set_always_on_top(a.boolean("value"));
                return success();
            });
            if (!set.ok) {
                answer(request, set);
                return true;
            }
        } else if (command == "scale_factor") {
            request.reply->resolve(Json(w->scale_factor()));
            return true;
        } else if (command == "inner_position") {
            Rect r = w->inner_rect();
            request.reply->resolve(Json{{"x", r.x}, {"y", r.y}});
            return true;
        } else if (command == "close") {
            w->close();
        } else {
            return false;
        }
        request.reply->resolve(Json());
        return true;
    }
};

class AppQueryService final : public Service {
public:
    std::string_view name() const override { return "app"; }
    bool handle(App& app, std::string_view command, Request& request) override {
        const Config& config = app.context().config;
        if (command == "version")
            request.reply->resolve(Json(config.version));
        else if (command == "name")
            request.reply->resolve(Json(config.product_name));
        else if (command == "identifier")
            request.reply->resolve(Json(config.identifier));
        else
            return false;
        return true;
    }
};

}  // namespace

std::vector<std::unique_ptr<Service>> make_builtin_services() {
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(std::make_unique<EventService>());
    services.push_back(std::make_unique<WindowService>());
    services.push_back(std::make_unique<AppQueryService>());
    return services;
}

}  // namespace shell
