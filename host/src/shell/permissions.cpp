#include "shell/permissions.hpp"

#include <string>

namespace korvik::shell {
namespace {

// Granted to the page: events, read-only application/window/webview queries, paths, images, menus, tray,
// resources and the external opener. Nothing that changes a window, and nothing of the dialog,
// notification, process, os or updater plugins.
constexpr std::string_view kGranted[] = {
    // events
    "event|listen",
    "event|unlisten",
    "event|emit",
    "event|emit_to",
    // application
    "app|name",
    "app|version",
    "app|identifier",
    "app|shell_version",
    "app|bundle_type",
    "app|register_listener",
    "app|remove_listener",
    "app|supports_multiple_windows",
    // windows: read-only queries and the internal maximize toggle
    "window|get_all_windows",
    "window|title",
    "window|theme",
    "window|scale_factor",
    "window|inner_position",
    "window|outer_position",
    "window|inner_size",
    "window|outer_size",
    "window|is_fullscreen",
    "window|is_minimized",
    "window|is_maximized",
    "window|is_focused",
    "window|is_decorated",
    "window|is_resizable",
    "window|is_maximizable",
    "window|is_minimizable",
    "window|is_closable",
    "window|is_visible",
    "window|is_enabled",
    "window|is_always_on_top",
    "window|current_monitor",
    "window|primary_monitor",
    "window|monitor_from_point",
    "window|available_monitors",
    "window|cursor_position",
    "window|scene_identifier",
    "window|activity_name",
    "window|internal_toggle_maximize",
    // webviews
    "webview|get_all_webviews",
    "webview|webview_position",
    "webview|webview_size",
    "webview|internal_toggle_devtools",
    // paths
    "path|resolve_directory",
    "path|resolve",
    "path|normalize",
    "path|join",
    "path|dirname",
    "path|extname",
    "path|basename",
    "path|is_absolute",
    // images, menus, tray, resources (every operation of these groups)
    "image|*",
    "menu|*",
    "tray|*",
    "resources|close",
    // external opener
    "shell|open",
};

bool granted(std::string_view op) {
  for (std::string_view g : kGranted) {
    if (g.ends_with("|*")) {
      if (op.starts_with(g.substr(0, g.size() - 1))) return true;
    } else if (g == op) {
      return true;
    }
  }
  return false;
}

}  // namespace

Status check_page_permission(std::string_view operation) {
  constexpr std::string_view prefix = "plugin:";
  if (operation.starts_with(prefix) && granted(operation.substr(prefix.size()))) return {};
  return fail("permiso denegado: la página no puede usar " + std::string(operation));
}

bool opener_accepts(std::string_view url) {
  // The rule ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ read as a prefix check: a scheme, one word
  // character, then at least one more character that is not a line break (the rule's "." excludes \n and
  // \r; a longer run of word characters cannot help, since a word character is never a line break). No
  // backtracking, so time is constant whatever the length.
  if (url.size() > kOpenerMaxUrlBytes) return false;
  constexpr std::string_view kSchemes[] = {"mailto:", "tel:", "http://", "https://"};
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::string_view scheme : kSchemes) {
    if (!url.starts_with(scheme) || url.size() < scheme.size() + 2) continue;
    const char first = url[scheme.size()];
    const char next = url[scheme.size() + 1];
    if (word(first) && next != '\n' && next != '\r') return true;
  }
  return false;
}

}  // namespace korvik::shell
