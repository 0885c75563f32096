#include "shell/app_config.hpp"

#include "config/build_settings.hpp"

namespace korvik::shell {

bool is_app_origin_url(std::string_view url) {
  // "korvik://localhost" followed by the end, a path, a query or a fragment; never "korvik://localhost.evil".
  if (!url.starts_with(kAppOrigin)) return false;
  auto rest = url.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string content_security_policy() {
  std::string csp = "default-src 'self'; connect-src 'self'";
  if (!build::csp_connect_src.empty()) {
    csp += ' ';
    csp += build::csp_connect_src;
  }
  csp += "; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
  if (!build::csp_img_src.empty()) {
    csp += ' ';
    csp += build::csp_img_src;
  }
  // Lesson videos and embedded games come from the service's media and game hosts; without these two
  // directives they would fall back to default-src 'self' and never load.
  if (!build::csp_media_src.empty()) {
    csp += "; media-src 'self' ";
    csp += build::csp_media_src;
  }
  if (!build::csp_frame_src.empty()) {
    csp += "; frame-src 'self' ";
    csp += build::csp_frame_src;
  }
  return csp;
}

AppConfig build_app_config() {
  AppConfig config;
  config.identity = Identity{
      .product_name = "Korvik",
      .version = std::string(build::app_version),
      .bundle_identifier = "app.korvik.desktop",
      .package_name = "korvik-desktop",
      .package_author = "Korvik Team",
      .package_description = "Korvik — Tutor IA para niños 5-14 (Desktop)",
  };
  config.main_window = WindowConfig{
      .label = "main",
      .entry_path = "/",
      .title = "Korvik — Tu tutor IA",
      .width = 1280,
      .height = 800,
      .min_width = 960,
      .min_height = 600,
      .centered = true,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .decorations = true,
      .shadow = true,
      .visible = true,
      .focused = true,
      .fullscreen = false,
      .maximized = false,
      .transparent = false,
      .always_on_top = false,
      .skip_taskbar = false,
      .content_protection = false,
  };
  config.content_security_policy = content_security_policy();
  config.updater = UpdaterConfig{std::string(build::updater_endpoint), std::string(build::updater_pubkey)};
  return config;
}

}  // namespace korvik::shell
