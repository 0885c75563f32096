// The GTK backend in this process, under the test tier's X display: the real window, web view, asset scheme
// and bridge, with a small asset table and test hooks. Each case drives the page with scripts and the main
// loop.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "secure_storage/fake_secret_store.hpp"
#include "secure_storage/session_token.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "support/glib_ptr.hpp"

namespace korvik::shell::gtk {
namespace {

using namespace std::chrono_literals;

// The page the test asset table serves at /index.html; every case starts from it, loaded as the
// app's own page through the korvik scheme.
const std::string kPage =
    "<!doctype html><html><head><title>prueba</title></head><body><p>hola</p></body></html>";

// Iterates the main loop until `done` or the deadline; false on timeout.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds timeout = 10s) {
  // The deadline is fixed once before the loop, so the whole wait is bounded by `timeout` however
  // many iterations it takes.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A non-blocking iteration dispatches whatever is ready and returns; the 1 ms sleep keeps the
    // loop from spinning when nothing is pending, and it is skipped once `done` holds so a
    // finished wait returns at once.
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(1000);
  }
  return true;
}

// The outcome of a script: its value as JSON, or the exception's text.
struct ScriptResult {
  // Set when the script settled without an exception, with undefined mapped to JSON null; left
  // empty when `error` holds the message.
  std::optional<Json> value;
  std::string error;
};

class GtkShell : public ::testing::Test {
 protected:
  // One GtkApp serves the whole suite, so every case shares the window, the view and the hook
  // counters. A case that navigates away must call load_app_page before it ends so the next case
  // finds the app page again.
  static void SetUpTestSuite() {
    // Both are static so the blob and the parsed table outlive the suite; `options.assets` keeps
    // only a pointer to the table.
    static const std::string blob = pack_assets({{"/index.html", kPage}, {"/x.js", "window.x = 1;"}});
    static auto table = AssetTable::parse(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()));
    ASSERT_TRUE(table) << table.error();

    ShellOptions options;
    options.config = build_app_config();
    options.config.main_window.entry_path = "/index.html";
    options.plugins = make_standard_plugins();
    options.assets = &*table;

    ShellHooks hooks;
    // The handler returns true for the names it answers and false for any other, which is what
    // makes `invoke('nada')` reject as an unknown command in the bridge case.
    hooks.command_handler = [](AppHandle&, std::string_view name, Json args, std::string,
                               CommandResponder respond) {
      if (name == "eco") {
        respond(std::move(args));
      } else if (name == "texto_roto") {
        // The literal is split so that `b`, itself a hex digit, is not read as part of the `\xff`
        // escape; the result is the three bytes a, 0xFF, b, which are not valid UTF-8.
        respond(
            Json("a\xff"
                 "b"));
      } else if (name == "token_guardado") {
        // A keyring entry written by someone else, with bytes that are not UTF-8.
        testing::FakeSecretStore store;
        // Forty ASCII letters followed by the bytes 0xFE and 0xFF, neither of which can appear in
        // UTF-8.
        store.items[{"app.korvik.desktop", "korvik/session_token"}] = std::string(40, 'a') + "\xfe\xff";
        auto token = secure_storage::get_session_token(store);
        // The outer result fails when reading the store fails, and that failure goes back as a
        // rejection; an empty inner value means no token and answers null.
        if (token) {
          respond(*token ? Json(**token) : Json(nullptr));
        } else {
          respond(fail(token.error()));
        }
      } else {
        return false;
      }
      return true;
    };
    // Every Started URL is recorded under the mutex the cases read it with. Any URL beginning with
    // the blocked host is cancelled, and all others are allowed.
    hooks.page_load = [](AppHandle&, Webview&, const PageLoadEvent& event) {
      if (event.phase == PageLoadPhase::Started) {
        std::lock_guard lock(mutex());
        started().push_back(event.url);
      }
      return event.url.starts_with("https://bloqueado.test") ? PageLoadDecision::Cancel
                                                             : PageLoadDecision::Allow;
    };

    // Counts every request and refuses each one, so the window stays open and the close case can
    // check that the count rose by exactly one.
    hooks.close_requested = [](AppHandle&) {
      ++close_requests();
      return false;  // as in strict mode
    };

    // Set before the app and its web view are built, and without overwriting a value already in
    // the environment.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // Never deleted, so the app outlives every case.
    app_ = new GtkApp(std::move(options), std::move(hooks));  // lives as long as the process, like the app's
    auto built = app_->build();
    ASSERT_TRUE(built) << built.error();
    load_app_page();
  }

  static void load_app_page() {
    // Waits up to the default ten seconds for loading to stop, then requires the backend to treat
    // the loaded page as the app's own.
    webkit_web_view_load_uri(app_->view(), "korvik://localhost/index.html");
    ASSERT_TRUE(pump_until([] { return !webkit_web_view_is_loading(app_->view()); }));
    ASSERT_TRUE(app_->current_page_is_app());
  }

  // Function-local statics are created on first use and can be reached from the capture-less hook
  // lambdas.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static int& close_requests() {
    static int count = 0;
    return count;
  }
  static std::vector<std::string>& started() {
    static std::vector<std::string> urls;
    return urls;
  }

  // Runs `body` as an async function in the page's world and waits for its settled value.
  static ScriptResult run(const std::string& body) {
    // The completion callback reaches this through the user-data pointer, and run pumps the loop
    // until the callback has set `done`.
    struct Pending {
      bool done = false;
      ScriptResult result;
    } pending;
    // The body runs with no arguments, in the default page world and without cancellation; a
    // returned promise is awaited before the callback fires.
    webkit_web_view_call_async_javascript_function(
        app_->view(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* raw = nullptr;
          GObjectPtr<JSCValue> value(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
          GErrorPtr error(raw);
          // An uncaught exception or a rejected promise arrives as a GError, and its message is
          // kept.
          if (error) {
            p->result.error = error->message;
          } else if (jsc_value_is_undefined(value.get())) {
            p->result.value = Json(nullptr);
          } else {
            GCharPtr text(jsc_value_to_json(value.get(), 0));
            // jsc_value_to_json may return null, which is read as "null"; parsing with exceptions
            // off turns unparsable text into a discarded value instead of a throw.
            p->result.value = Json::parse(text ? text.get() : "null", nullptr, false);
          }
          p->done = true;
        },
        &pending);
    // EXPECT rather than ASSERT because run returns a value; after a timeout the result comes back
    // empty.
    EXPECT_TRUE(pump_until([&] { return pending.done; })) << body;
    return pending.result;
  }

  static GtkApp* app_;
};

GtkApp* GtkShell::app_ = nullptr;

TEST_F(GtkShell, BridgeAnswersCommandsAndRefusesUnknownOrForbiddenOperations) {
  struct Case {
    const char* call;
    std::optional<Json> value;  // empty: the call must reject with `error`
    const char* error;
  };
  const Case cases[] = {
      {"invoke('eco', { a: 1, b: 'ñ' })", Json{{"a", 1}, {"b", "ñ"}}, ""},
      {"invoke('nada')", std::nullopt, "comando desconocido: nada"},
      {"invoke('plugin:process|exit', { code: 0 })", std::nullopt,
       "permiso denegado: la página no puede usar plugin:process|exit"},
      {"invoke('plugin:image|new')", std::nullopt, "operación desconocida: plugin:image|new"},
      {"invoke('plugin:window|is_decorated')", Json(true), ""},
  };
  for (const auto& c : cases) {
    // Every call is wrapped in try/catch, so resolutions come back as `{ok}` and rejections as
    // `{error}`, and a value must exist in both cases.
    auto result = run("try { return { ok: await window.__KORVIK__." + std::string(c.call) +
                      " }; } catch (e) { return { error: String(e) }; }");
    ASSERT_TRUE(result.value) << c.call << ": " << result.error;
    if (c.value) {
      EXPECT_EQ((*result.value)["ok"], *c.value) << c.call;
    } else {
      EXPECT_EQ((*result.value)["error"], c.error) << c.call;
    }
  }
}

TEST_F(GtkShell, AnswersWithInvalidUtf8ArriveWithReplacementCharactersAndTheProcessLives) {
  auto raw = run("return await window.__KORVIK__.invoke('texto_roto');");
  ASSERT_TRUE(raw.value) << raw.error;
  EXPECT_EQ(*raw.value, "a\uFFFDb");
  auto token =
      run("try { return await window.__KORVIK__.invoke('token_guardado'); } catch (e) { return String(e); }");
  ASSERT_TRUE(token.value) << token.error;
  // Only the type is checked: the answer is either the token's text or the rejection's message.
  ASSERT_TRUE(token.value->is_string());
  // Still answering afterwards.
  auto after = run("return await window.__KORVIK__.invoke('eco', { sigue: true });");
  ASSERT_TRUE(after.value) << after.error;
  EXPECT_EQ(*after.value, (Json{{"sigue", true}}));
}

TEST_F(GtkShell, OnlyTheAppsOwnTopFrameGetsTheBridgeAndThePageWorldNeverSeesTheHandler) {
  auto app_page = run("return [typeof window.__KORVIK__, typeof window.webkit?.messageHandlers?.korvik];");
  ASSERT_TRUE(app_page.value) << app_page.error;
  EXPECT_EQ(*app_page.value, (Json::array({"object", "undefined"})));

  // A page of another origin in the same view: no page API, no handler, and a forged call gets nothing.
  webkit_web_view_load_html(app_->view(), "<!doctype html><p>otra</p>", "https://otro.test/");
  ASSERT_TRUE(pump_until([] { return !webkit_web_view_is_loading(app_->view()); }));
  EXPECT_FALSE(app_->current_page_is_app());
  auto foreign = run("return [typeof window.__KORVIK__, typeof window.webkit?.messageHandlers?.korvik];");
  ASSERT_TRUE(foreign.value) << foreign.error;
  EXPECT_EQ(*foreign.value, (Json::array({"undefined", "undefined"})));
  // Puts the app page back for the cases that follow.
  load_app_page();
}

TEST_F(GtkShell, AssetSchemeServesTheTableWithPolicyTypeAndNoCache) {
  auto found = run(R"(const r = await fetch('/x.js');
    return [r.status, r.headers.get('content-type'), r.headers.get('cache-control'),
            r.headers.get('content-security-policy'), await r.text()];)");
  ASSERT_TRUE(found.value) << found.error;
  EXPECT_EQ(*found.value, (Json::array({200, "text/javascript; charset=utf-8", "no-store",
                                        app_->config().content_security_policy, "window.x = 1;"})));
  auto missing =
      run("try { await fetch('/falta.js'); return 'servido'; } catch (e) { return 'no encontrado'; }");
  ASSERT_TRUE(missing.value) << missing.error;
  EXPECT_EQ(*missing.value, "no encontrado");
}

TEST_F(GtkShell, NavigationsGoThroughThePageLoadHookAndNewWindowsAreRefused) {
  {
    std::lock_guard lock(mutex());
    started().clear();
  }
  // window.open returns null when the view refuses to open a new window.
  auto opened = run("return window.open('korvik://localhost/index.html') === null;");
  ASSERT_TRUE(opened.value) << opened.error;
  EXPECT_EQ(*opened.value, true);

  // The script returns as soon as the assignment is made; the navigation then proceeds on the main
  // loop.
  run("location.href = 'https://bloqueado.test/camino'; return null;");
  // Waits until the page-load hook has seen the blocked URL start.
  ASSERT_TRUE(pump_until([] {
    std::lock_guard lock(mutex());
    for (const auto& url : started())
      if (url == "https://bloqueado.test/camino") return true;
    return false;
  }));
  pump_until([] { return false; }, 300ms);  // a navigation that was not cancelled would be under way by now
  EXPECT_TRUE(app_->current_page_is_app());
  // The view's address is still the app's entry page, so the cancelled load never replaced it.
  EXPECT_EQ(std::string(webkit_web_view_get_uri(app_->view())), "korvik://localhost/index.html");
}

TEST_F(GtkShell, ThePagesWindowCloseAsksTheCloseDecisionAndARefusalKeepsTheWindow) {
  const int before = close_requests();
  run("window.close(); return null;");
  // Pumps for a fixed 300 ms, giving the close request time to reach the hook.
  pump_until([] { return false; }, 300ms);
  EXPECT_EQ(close_requests(), before + 1);
  EXPECT_FALSE(app_->is_closed());
  ASSERT_NE(app_->gtk_window(), nullptr);
  // The bridge still answers, so the refusal left the page and the view working.
  auto alive = run("return await window.__KORVIK__.invoke('eco', 1);");
  ASSERT_TRUE(alive.value) << alive.error;
  EXPECT_EQ(*alive.value, 1);
}

}  // namespace
}  // namespace korvik::shell::gtk
