/*
 * Checks the configuration that build_app_config returns: the product identity, the main window's
 * label, title and sizes, and the content security policy. It then checks that is_app_origin_url
 * accepts only the app's own scheme and host. Most policy checks search for a substring, so they
 * depend on the order of the directives and on the "; " between them.
 */
#include "shell/app_config.hpp"

#include <gtest/gtest.h>

#include "config/build_settings.hpp"

namespace korvik::shell {
namespace {

TEST(AppConfig, IdentityWindowAndPolicy) {
  auto config = build_app_config();
  EXPECT_EQ(config.identity.product_name, "Korvik");
  EXPECT_EQ(config.identity.version, "0.1.1");
  EXPECT_EQ(config.identity.bundle_identifier, "app.korvik.desktop");
  EXPECT_EQ(config.main_window.label, "main");
  EXPECT_EQ(config.main_window.title, "Korvik — Tu tutor IA");
  EXPECT_EQ(config.main_window.width, 1280);
  EXPECT_EQ(config.main_window.min_height, 600);
  const auto& csp = config.content_security_policy;
  EXPECT_TRUE(csp.starts_with("default-src 'self'; connect-src 'self' https://*.googleapis.com"));
  EXPECT_NE(csp.find("; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:"),
            std::string::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  // The profile's media and game hosts (the tutoring stand-in in the local profile), and nothing else.
  EXPECT_NE(csp.find("; media-src 'self' " + std::string(build::csp_media_src)), std::string::npos);
  EXPECT_NE(csp.find("; frame-src 'self' " + std::string(build::csp_frame_src)), std::string::npos);
  EXPECT_FALSE(build::csp_media_src.empty());
  // The search for '*' starts at frame-src, so a wildcard in frame-src or in any later directive
  // fails the test. The wildcard host in connect-src comes earlier and is allowed.
  EXPECT_EQ(csp.find('*', csp.find("frame-src")), std::string::npos);
}

TEST(AppConfig, AppOriginMatchesOnlyItself) {
  EXPECT_TRUE(is_app_origin_url("korvik://localhost"));
  EXPECT_TRUE(is_app_origin_url("korvik://localhost/"));
  EXPECT_TRUE(is_app_origin_url("korvik://localhost/assets/x.js?y#z"));
  // A host that only begins with localhost must be refused. So must the same host with an explicit
  // port.
  EXPECT_FALSE(is_app_origin_url("korvik://localhost.evil.com/"));
  EXPECT_FALSE(is_app_origin_url("korvik://localhost:80/"));
  EXPECT_FALSE(is_app_origin_url("https://localhost/"));
  EXPECT_FALSE(is_app_origin_url(""));
}

}  // namespace
}  // namespace korvik::shell
