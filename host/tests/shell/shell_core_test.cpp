/*
 * Tests the shell's core pieces: packing and parsing of the asset table and its Brotli decoding,
 * content types by extension, event emission and batching, the page permission rules and the URL
 * opener, plugin dispatch, and the built app configuration. Most tests are tables of inputs with
 * expected verdicts, looped over with the input printed on failure. FakeApp, on an io_context,
 * records emitted events and opened URLs so the tests can check what reached the app. FakeHost
 * supplies the built configuration and records exit codes, so plugin calls run without a real
 * window.
 */
#include <gtest/gtest.h>

#include <regex>

#include "config/build_settings.hpp"
#include "shell/app_config.hpp"
#include "shell/asset_table.hpp"
#include "shell/event_queue.hpp"
#include "shell/permissions.hpp"
#include "shell/plugins.hpp"
#include "support/fake_app.hpp"

namespace korvik::shell {
namespace {

// Views the string's bytes as the byte span the asset and decompression functions take; the span
// borrows from s and is only valid while s lives.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(AssetTable, RoundTripsEveryEntryDecompressedWithItsContentType) {
  std::string png(4096, '\0');
  // A binary pattern, (i * 7919) % 251: i = 0 gives 0 and i = 1 gives 7919 - 31 * 251 = 138, so
  // the data holds NUL bytes and a round trip cannot rely on text handling.
  for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>((i * 7919) % 251);
  // The script is large and repetitive, one file has a non-ASCII literal, one is binary and one is
  // empty, so zero-length entries must survive packing too.
  std::vector<std::pair<std::string, std::string>> files = {
      {"/index.html", "<!doctype html><title>Korvik</title>"},
      {"/assets/index-ZOZ6Ma3Q.js", std::string(20000, 'a') + "console.log('¡hola!')"},
      {"/assets/index-CBHz7CJ4.css", "body{color:#fff}"},
      {"/brand/tobo.png", png},
      {"/empty.txt", ""},
  };
  auto blob = pack_assets(files);
  auto table = AssetTable::parse(bytes_of(blob));
  ASSERT_TRUE(table) << table.error();
  // Equal counts show that packing neither dropped nor merged an entry before each path is loaded
  // and compared byte for byte.
  ASSERT_EQ(table->entries().size(), files.size());
  for (const auto& [path, content] : files) {
    auto asset = table->load(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->bytes, content) << path;
  }
  // The script compresses well; the entry page is served for "/" and queries are ignored.
  EXPECT_LT(table->entries()[0].compressed.size(), 1000u);
  EXPECT_EQ(table->load("/")->content_type, "text/html; charset=utf-8");
  // Both the query and the fragment are stripped before lookup, so this resolves to the entry
  // page.
  EXPECT_EQ(table->load("/?x=1#y")->bytes, files[0].second);
  EXPECT_EQ(table->load("/assets/index-ZOZ6Ma3Q.js?v=2")->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(table->load("/brand/tobo.png")->content_type, "image/png");
  EXPECT_FALSE(table->load("/missing.js"));
  // A path that climbs with ".." is refused rather than resolved to the page it would normalise
  // to.
  EXPECT_FALSE(table->load("/../index.html"));
}

TEST(AssetTable, RejectsTruncatedAndForeignBlobs) {
  auto blob = pack_assets({{"/index.html", "hola"}, {"/a.css", "b{}"}});
  // Cuts range from an empty blob to one byte short of the whole, so parse must check the lengths
  // it reads against what is left, including at the very end.
  for (std::size_t cut : {0ul, 3ul, 7ul, 12ul, blob.size() - 1}) {
    auto partial = blob.substr(0, cut);
    EXPECT_FALSE(AssetTable::parse(bytes_of(partial))) << cut;
  }
  // Eight bytes with foreign leading bytes are refused even though they are long enough to hold a
  // header.
  EXPECT_FALSE(AssetTable::parse(bytes_of(std::string("XXXX\0\0\0\0", 8))));
}

// An entry whose stored size lies: too big a claim must not be allocated up front, and a stream that yields
// more or less than it claims is damaged.
TEST(AssetTable, DecodesEntriesOnlyUpToTheirStoredSize) {
  // A long run of one character compresses to a short stream, so a wrong size claim is tested
  // against a large expansion.
  const std::string text(200'000, 'k');
  auto blob = pack_assets({{"/a.txt", text}});
  auto table = AssetTable::parse(bytes_of(blob));
  ASSERT_TRUE(table);
  const auto compressed = table->entries()[0].compressed;
  // Only the exact size passes: one byte less or more fails, zero fails, a claim over
  // kMaxAssetBytes fails before any buffer is reserved, and the largest 32-bit value is refused
  // the same way.
  const std::pair<std::size_t, bool> claims[] = {
      {text.size(), true}, {text.size() - 1, false},    {text.size() + 1, false},
      {0, false},          {kMaxAssetBytes + 1, false}, {std::size_t{0xFFFFFFFF}, false},
  };
  for (const auto& [claim, ok] : claims) {
    auto decoded = brotli_decompress(compressed, claim);
    EXPECT_EQ(decoded.has_value(), ok) << claim;
    if (ok) {
      EXPECT_EQ(*decoded, text);
    } else {
      // Every failing claim gives this one Spanish message, whatever the cause.
      EXPECT_EQ(decoded.error(), "recurso dañado: no se pudo descomprimir");
    }
  }
  // Garbage and a stream cut short.
  EXPECT_FALSE(brotli_decompress(bytes_of("no es brotli"), 12));
  // Half of a valid stream must fail rather than yield a shorter text.
  EXPECT_FALSE(brotli_decompress(compressed.first(compressed.size() / 2), text.size()));
}

TEST(ContentType, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/b.CSS", "text/css; charset=utf-8"},
      {"/x.svg", "image/svg+xml"},
      {"/x.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  // The extension is matched without regard to case, and a dot in a directory name does not count,
  // so "/dir.v2/file" has no extension.
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

// A payload carrying bytes that are not UTF-8 (a device name, text from the network) is still sent, with
// U+FFFD in their place, instead of throwing on whatever thread emits it.
TEST(Emit, ReplacesInvalidUtf8InsteadOfThrowing) {
  boost::asio::io_context io;
  korvik::testing::FakeApp app(io);
  // emit succeeds even though the payload's bytes are not valid UTF-8.
  ASSERT_TRUE(app.emit("mic:ended", Json{{"reason", "mic \xff\xfe ok"}}));
  ASSERT_EQ(app.events().size(), 1u);
  // Each invalid byte becomes one U+FFFD, so the two bytes give two replacement characters.
  EXPECT_EQ(app.events()[0].payload, "{\"reason\":\"mic \uFFFD\uFFFD ok\"}");
}

TEST(EventQueue, BatchesInOrderAndWakesOncePerBatch) {
  int wakes = 0;
  // The callback counts wake-ups; only pushing into an empty queue should trigger one.
  EventQueue queue([&] { ++wakes; });
  queue.push("mic:frame", R"({"samples":[1,-2],"sample_rate":16000})");
  queue.push("ws:connected", "null");
  queue.push("oauth://callback", R"({"code":"a\"b","state":null})");
  // Three pushes into one undrained queue woke once.
  EXPECT_EQ(wakes, 1);
  auto batch = queue.drain();
  // The batch is an array of [name, payload] pairs; payloads go in as the JSON text they were
  // pushed with, while names are quoted.
  EXPECT_EQ(EventQueue::batch_json(batch),
            R"([["mic:frame",{"samples":[1,-2],"sample_rate":16000}],["ws:connected",null],)"
            R"(["oauth://callback",{"code":"a\"b","state":null}]])");
  // drain takes every queued event, so a second drain is empty.
  EXPECT_TRUE(queue.drain().empty());
  queue.push("x", "1");
  // After draining, the next push starts a new batch and wakes again.
  EXPECT_EQ(wakes, 2);
  // The batch is valid JSON whatever the event names contain.
  auto parsed = Json::parse(EventQueue::batch_json({{"raro\"\n", "\"texto\""}}));
  EXPECT_EQ(parsed[0][0], "raro\"\n");
}

TEST(Permissions, PageMayUseEventsQueriesAndOpenerButNoWindowChanges) {
  const std::pair<const char*, bool> cases[] = {
      {"plugin:event|listen", true},
      {"plugin:event|emit", true},
      {"plugin:shell|open", true},
      {"plugin:window|inner_size", true},
      {"plugin:window|is_fullscreen", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:path|join", true},
      {"plugin:image|new", true},
      {"plugin:window|set_fullscreen", false},
      {"plugin:window|set_size", false},
      {"plugin:window|close", false},
      {"plugin:window|set_decorations", false},
      {"plugin:window|set_always_on_top", false},
      {"plugin:process|exit", false},
      {"plugin:os|platform", false},
      {"plugin:updater|check", false},
      {"plugin:dialog|message", false},
      {"plugin:notification|notify", false},
      {"plugin:shell|execute", false},
      {"plugin:event", false},
      {"greet", false},
  };
  // A refused operation's error names the operation, so a page call that fails can be traced to
  // its command.
  for (const auto& [op, allowed] : cases) {
    auto verdict = check_page_permission(op);
    EXPECT_EQ(verdict.has_value(), allowed) << op;
    if (!allowed) EXPECT_EQ(verdict.error(), "permiso denegado: la página no puede usar " + std::string(op));
  }
}

// Only http, https, mailto and tel are accepted, with the scheme in lower case and nothing before
// it.
TEST(Permissions, OpenerAcceptsOnlyItsPattern) {
  const std::pair<const char*, bool> cases[] = {
      {"https://accounts.google.com/o/oauth2/v2/auth?x=1", true},
      {"http://127.0.0.1:8788/o/oauth2/v2/auth", true},
      {"mailto:ayuda@korvik.app", true},
      {"tel:5551234", true},
      {"https://", false},
      {"https://x", false},  // needs at least one character after the first word character
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"korvik://localhost/", false},
      {" https://a.b", false},
      {"HTTPS://example.com", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(opener_accepts(url), ok) << url;
}

// The prefix matcher against the expression it replaces, on every short address built from the pieces where
// the expression's decisions lie (scheme edges, word and non-word characters, line breaks, high bytes).
TEST(Permissions, OpenerMatcherAgreesWithTheExpressionOnShortAddresses) {
  // The expression the matcher must agree with; under the default ECMAScript grammar "^" anchors
  // at the start, "\w" is only ASCII letters, digits and underscore, and "." does not match line
  // terminators, which is why line breaks and high bytes are among the pieces.
  const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  const std::string prefixes[] = {"",        "mailto:", "mailto",  "tel:",     "http://", "https://",
                                  "https:/", "http:",   "Http://", "xhttp://", "tel:tel:"};
  const std::string pieces[] = {"a", "_", "9", "\n", "\r", " ", "/", "\xc3\xa9", "", "\t", ".", "\x00"};
  std::size_t checked = 0;
  for (const auto& prefix : prefixes) {
    for (const auto& a : pieces) {
      for (const auto& b : pieces) {
        for (const auto& c : pieces) {
          const std::string url = prefix + a + b + c;
          EXPECT_EQ(opener_accepts(url), std::regex_search(url, rule)) << ::testing::PrintToString(url);
          ++checked;
        }
      }
    }
  }
  // 11 prefixes times 12 pieces cubed is 11 * 1728 = 19008 addresses, so passing the threshold
  // shows the loops all ran.
  EXPECT_GT(checked, 10'000u);
}

TEST(Permissions, OpenerRefusesAddressesOverTheCapAtOnce) {
  const std::pair<std::string, bool> cases[] = {
      {"https://a" + std::string(kOpenerMaxUrlBytes - 9, 'b'), true},   // exactly at the cap
      {"https://a" + std::string(kOpenerMaxUrlBytes - 8, 'b'), false},  // one byte over
      {"https://a" + std::string(1 << 20, 'b'), false},                 // 1 MiB of word characters
      {"https://a/" + std::string(1 << 20, '('), false},                // 1 MiB of punctuation
      {"mailto:" + std::string(1 << 20, '\n'), false},                  // 1 MiB of line breaks
      {std::string(1 << 20, 'a'), false},
  };
  // Each case prints its size rather than the address, as some are 1 MiB long.
  for (const auto& [url, ok] : cases) EXPECT_EQ(opener_accepts(url), ok) << url.size();
}

// window_operation echoes the operation name back, so a test can see which window command reached
// the host; exit only records its code and restart does nothing.
class FakeHost final : public PluginHost {
 public:
  explicit FakeHost(AppHandle& app) : app_(app), config_(build_app_config()) {}
  AppHandle& app() override { return app_; }
  const AppConfig& config() override { return config_; }
  Result<Json> window_operation(std::string_view, std::string_view op, const Json&) override {
    return Json(std::string(op));
  }
  void exit(int code) override { exited = code; }
  void restart() override {}
  std::optional<int> exited;

 private:
  AppHandle& app_;
  AppConfig config_;
};

TEST(Plugins, StandardPluginsInOrderAndPageCallsChecked) {
  auto standard = make_standard_plugins();
  std::vector<std::string> names;
  for (const auto& p : standard) names.emplace_back(p->name());
  // The list of standard plugins is checked in order, not just as a set.
  EXPECT_EQ(names, (std::vector<std::string>{"shell", "dialog", "notification", "updater", "process", "os"}));

  boost::asio::io_context io;
  testing::FakeApp app(io);
  FakeHost host(app);
  // The last argument marks a call from the page, which is checked against the page permissions
  // before the plugin runs.
  auto opened =
      call_plugin(standard, "plugin:shell|open", Json{{"path", "https://korvik.app/ayuda"}}, host, true);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(app.opened_urls(), std::vector<std::string>{"https://korvik.app/ayuda"});
  auto refused = call_plugin(standard, "plugin:shell|open", Json{{"path", "file:///etc/passwd"}}, host, true);
  EXPECT_FALSE(refused);
  // The refused address reached no opener: only the first URL is recorded.
  EXPECT_EQ(app.opened_urls().size(), 1u);

  // Present but not granted to the page; the host itself may call them.
  EXPECT_FALSE(call_plugin(standard, "plugin:process|exit", Json::object(), host, true));
  // The refused exit never reached the host, so no code was recorded.
  EXPECT_FALSE(host.exited);
  // With the last argument false the same operation goes through, since the page permission check
  // only applies to page calls.
  EXPECT_EQ(*call_plugin(standard, "plugin:os|platform", Json::object(), host, false), "linux");
  EXPECT_FALSE(call_plugin(standard, "plugin:os|platform", Json::object(), host, true));

  auto core = make_core_plugins();
  // The window plugin hands allowed queries to the host, whose echo is the operation name.
  EXPECT_EQ(*call_plugin(core, "plugin:window|inner_size", Json::object(), host, true), "inner_size");
  EXPECT_FALSE(call_plugin(core, "plugin:window|set_fullscreen", Json{{"value", true}}, host, true));
  ASSERT_TRUE(
      call_plugin(core, "plugin:event|emit", Json{{"event", "x"}, {"payload", {{"a", 1}}}}, host, true));
  // The emitted payload reaches the app as serialised JSON.
  EXPECT_EQ(app.events_named("x").at(0).payload, R"({"a":1})");
  // The version comes from the built configuration, matching identity.version below.
  EXPECT_EQ(*call_plugin(core, "plugin:app|version", Json::object(), host, true), "0.1.1");
}

TEST(Plugins, UpdaterIsConfiguredFromTheProfile) {
  auto config = build_app_config();
  EXPECT_TRUE(config.updater.endpoint.starts_with("https://"));
  EXPECT_TRUE(config.updater.endpoint.ends_with("/releases/{{target}}/{{arch}}/{{current_version}}.json"));
  // updater_url fills each placeholder in the template with the target, architecture and current
  // version.
  EXPECT_EQ(updater_url("https://x/releases/{{target}}/{{arch}}/{{current_version}}.json", "linux", "x86_64",
                        "0.1.1"),
            "https://x/releases/linux/x86_64/0.1.1.json");
}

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
  // The policy must not allow eval in scripts.
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  // The profile's media and game hosts (the tutoring stand-in in the local profile), and nothing else.
  EXPECT_NE(csp.find("; media-src 'self' " + std::string(build::csp_media_src)), std::string::npos);
  EXPECT_NE(csp.find("; frame-src 'self' " + std::string(build::csp_frame_src)), std::string::npos);
  EXPECT_FALSE(build::csp_media_src.empty());
  // Searching for "*" from the frame-src directive onward allows a wildcard in earlier directives
  // such as connect-src, but none among the frame hosts or after them.
  EXPECT_EQ(csp.find('*', csp.find("frame-src")), std::string::npos);
}

TEST(AppConfig, AppOriginMatchesOnlyItself) {
  EXPECT_TRUE(is_app_origin_url("korvik://localhost"));
  EXPECT_TRUE(is_app_origin_url("korvik://localhost/"));
  EXPECT_TRUE(is_app_origin_url("korvik://localhost/assets/x.js?y#z"));
  // A host that only begins with the app host is refused, as is the same host with a port or
  // another scheme.
  EXPECT_FALSE(is_app_origin_url("korvik://localhost.evil.com/"));
  EXPECT_FALSE(is_app_origin_url("korvik://localhost:80/"));
  EXPECT_FALSE(is_app_origin_url("https://localhost/"));
  EXPECT_FALSE(is_app_origin_url(""));
}

}  // namespace
}  // namespace korvik::shell
