#include "shell/plugins.hpp"

#include <sys/utsname.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "shell/call_routing.hpp"
#include "shell/permissions.hpp"
#include "support/args.hpp"

namespace korvik::shell {
namespace {

Result<Json> unknown_operation(std::string_view plugin, std::string_view op) {
  return fail("operación desconocida: plugin:" + std::string(plugin) + "|" + std::string(op));
}

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  Result<Json> call(std::string_view op, const Json& args, PluginHost& host) override {
    if (op != "open") return unknown_operation(name(), op);
    auto path = bind_arg<std::string>(args, "path", "plugin:shell|open");
    if (!path) return fail(path.error());
    if (!opener_accepts(*path)) return fail("dirección no permitida para abrir: " + *path);
    if (auto opened = host.app().open_url(*path); !opened) return fail(opened.error());
    return Json(nullptr);
  }
};

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  Result<Json> call(std::string_view op, const Json&, PluginHost&) override {
    return fail("los diálogos nativos no están disponibles para esta llamada: " + std::string(op));
  }
};

class NotificationPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }
  Result<Json> call(std::string_view op, const Json&, PluginHost&) override {
    if (op == "is_permission_granted") return Json(false);
    return fail("las notificaciones no están disponibles para esta llamada: " + std::string(op));
  }
};

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }
  Result<Json> call(std::string_view op, const Json&, PluginHost& host) override {
    // Configured and present, but idle: nothing checks, downloads or installs.
    if (op == "configuration") {
      return Json{{"endpoints", Json::array({host.config().updater.endpoint})},
                  {"pubkey", host.config().updater.pubkey}};
    }
    return fail("el actualizador no admite esta operación: " + std::string(op));
  }
};

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  Result<Json> call(std::string_view op, const Json& args, PluginHost& host) override {
    if (op == "exit") {
      auto code = bind_arg<std::optional<int>>(args, "code", "plugin:process|exit");
      if (!code) return fail(code.error());
      host.exit(code->value_or(0));
      return Json(nullptr);
    }
    if (op == "restart") {
      host.restart();
      return Json(nullptr);
    }
    return unknown_operation(name(), op);
  }
};

class OsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "os"; }
  Result<Json> call(std::string_view op, const Json&, PluginHost&) override {
    struct utsname u {};
    uname(&u);
    if (op == "platform") return Json("linux");
    if (op == "version") return Json(std::string(u.release));
    if (op == "arch") return Json(std::string(u.machine));
    if (op == "locale") {
      const char* lang = std::getenv("LC_ALL");
      if (lang == nullptr || *lang == '\0') lang = std::getenv("LANG");
      if (lang == nullptr || *lang == '\0') return Json(nullptr);
      std::string tag(lang);
      tag = tag.substr(0, tag.find('.'));
      for (auto& c : tag)
        if (c == '_') c = '-';
      return Json(tag);
    }
    return unknown_operation(name(), op);
  }
};

class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  Result<Json> call(std::string_view op, const Json& args, PluginHost& host) override {
    // Listening is kept by the page-side bridge (every event is broadcast); the host only hands out ids.
    if (op == "listen") return Json(++next_id_);
    if (op == "unlisten") return Json(nullptr);
    if (op == "emit" || op == "emit_to") {
      auto event = bind_arg<std::string>(args, "event", "plugin:event|" + std::string(op));
      if (!event) return fail(event.error());
      Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
      if (auto sent = host.app().emit(*event, payload); !sent) return fail(sent.error());
      return Json(nullptr);
    }
    return unknown_operation(name(), op);
  }

 private:
  std::uint64_t next_id_ = 0;
};

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  Result<Json> call(std::string_view op, const Json&, PluginHost& host) override {
    const auto& id = host.config().identity;
    if (op == "name") return Json(id.product_name);
    if (op == "version") return Json(id.version);
    if (op == "identifier") return Json(id.bundle_identifier);
    if (op == "shell_version") return Json("webkitgtk-4.1");
    if (op == "bundle_type") return Json(nullptr);
    if (op == "supports_multiple_windows") return Json(false);
    if (op == "register_listener" || op == "remove_listener") return Json(nullptr);
    return unknown_operation(name(), op);
  }
};

class WindowPlugin final : public Plugin {
 public:
  explicit WindowPlugin(std::string_view group) : group_(group) {}
  std::string_view name() const override { return group_; }
  Result<Json> call(std::string_view op, const Json& args, PluginHost& host) override {
    std::string label = "main";
    if (args.is_object() && args.contains("label") && args["label"].is_string()) label = args["label"];
    return host.window_operation(label, op, args);
  }

 private:
  std::string_view group_;
};

class PathPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  Result<Json> call(std::string_view op, const Json& args, PluginHost&) override {
    namespace fs = std::filesystem;
    auto arg = [&](const char* key) {
      return bind_arg<std::string>(args, key, "plugin:path|" + std::string(op));
    };
    if (op == "join") {
      auto paths = bind_arg<std::vector<std::string>>(args, "paths", "plugin:path|join");
      if (!paths) return fail(paths.error());
      fs::path out;
      for (const auto& p : *paths) out /= p;
      return Json(out.lexically_normal().string());
    }
    auto path = arg("path");
    if (!path) return fail(path.error());
    fs::path p(*path);
    if (op == "normalize" || op == "resolve") return Json(p.lexically_normal().string());
    if (op == "dirname") return Json(p.parent_path().string());
    if (op == "extname") {
      auto ext = p.extension().string();
      return Json(ext.empty() ? ext : ext.substr(1));
    }
    if (op == "basename") return Json(p.filename().string());
    if (op == "is_absolute") return Json(p.is_absolute());
    return unknown_operation(name(), op);
  }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_standard_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<OpenerPlugin>());
  plugins.push_back(std::make_unique<DialogPlugin>());
  plugins.push_back(std::make_unique<NotificationPlugin>());
  plugins.push_back(std::make_unique<UpdaterPlugin>());
  plugins.push_back(std::make_unique<ProcessPlugin>());
  plugins.push_back(std::make_unique<OsPlugin>());
  return plugins;
}

std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<EventPlugin>());
  plugins.push_back(std::make_unique<AppPlugin>());
  plugins.push_back(std::make_unique<WindowPlugin>("window"));
  plugins.push_back(std::make_unique<WindowPlugin>("webview"));
  plugins.push_back(std::make_unique<PathPlugin>());
  return plugins;
}

std::optional<std::pair<std::string_view, std::string_view>> split_plugin_operation(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  return std::pair{name.substr(0, bar), name.substr(bar + 1)};
}

Result<Json> call_plugin(const std::vector<std::unique_ptr<Plugin>>& plugins, std::string_view name,
                         const Json& args, PluginHost& host, bool from_page) {
  auto route = route_call(name, {&plugins}, from_page);
  if (auto* to_plugin = std::get_if<RouteToPlugin>(&route))
    return to_plugin->plugin->call(to_plugin->operation, args, host);
  if (auto* refused = std::get_if<RouteRefused>(&route)) return fail(refused->error);
  return fail("operación desconocida: " + std::string(name));
}

std::string updater_url(std::string_view endpoint, std::string_view target, std::string_view arch,
                        std::string_view current_version) {
  std::string out(endpoint);
  auto replace = [&out](std::string_view key, std::string_view value) {
    for (auto pos = out.find(key); pos != std::string::npos; pos = out.find(key, pos + value.size()))
      out.replace(pos, key.size(), value);
  };
  replace("{{target}}", target);
  replace("{{arch}}", arch);
  replace("{{current_version}}", current_version);
  return out;
}

}  // namespace korvik::shell
