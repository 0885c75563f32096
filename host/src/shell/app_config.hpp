#pragma once
// The application configuration: one read-only record built once at start-up and read by the shell.
#include <string>
#include <string_view>

namespace korvik::shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string bundle_identifier;
  std::string package_name;
  std::string package_author;
  std::string package_description;
};

struct WindowConfig {
  std::string label;
  std::string entry_path;
  std::string title;
  int width, height;
  int min_width, min_height;
  bool centered;
  bool resizable, maximizable, minimizable, closable;
  bool decorations, shadow;
  bool visible, focused;
  bool fullscreen, maximized, transparent, always_on_top, skip_taskbar, content_protection;
};

struct UpdaterConfig {
  std::string endpoint;  // ends with /releases/{{target}}/{{arch}}/{{current_version}}.json
  std::string pubkey;
};

struct AppConfig {
  Identity identity;
  WindowConfig main_window;
  std::string content_security_policy;
  UpdaterConfig updater;
};

// The origin the web UI is served from (the one definition in the host), and its scheme and host.
inline constexpr std::string_view kAppOrigin = "korvik://localhost";
inline constexpr std::string_view kAppScheme = kAppOrigin.substr(0, kAppOrigin.find("://"));
inline constexpr std::string_view kAppHost = kAppOrigin.substr(kAppOrigin.find("://") + 3);

// True for addresses of the app's own origin.
bool is_app_origin_url(std::string_view url);

// Builds the configuration of this build (profile values included).
AppConfig build_app_config();

// The content security policy, directive by directive, with the profile's hosts.
std::string content_security_policy();

}  // namespace korvik::shell
