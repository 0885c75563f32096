// The GTK backend in this process, under the test tier's X display: the real window, web view, asset scheme
// and bridge, with a small asset table and test hooks. Each case drives the page with scripts and the main
// loop.
#include "shell/gtk/gtk_app.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "secure_storage/session_token.hpp"
#include "shell/kiosk.hpp"
#include "support/glib_ptr.hpp"
#include "testing/fake_secret_store.hpp"

namespace korvik::shell::gtk {
namespace {

using namespace std::chrono_literals;

const std::string kPage =
    "<!doctype html><html><head><title>prueba</title></head><body><p>hola</p></body></html>";

// Iterates the main loop until `done` or the deadline; false on timeout.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(1000);
  }
  return true;
}

// A web site on a loopback port: every request gets the same small page; the paths asked for are kept.
class LoopbackSite {
 public:
  LoopbackSite() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no se pudo abrir el sitio de prueba";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackSite() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[2048];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 2000) <= 0) break;
        const auto n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const auto start = request.find(' ');
      const auto end = request.find(' ', start + 1);
      if (start != std::string::npos && end != std::string::npos) {
        std::lock_guard lock(mutex_);
        paths_.push_back(request.substr(start + 1, end - start - 1));
      }
      const std::string body = "<!doctype html><title>fuera</title><p>otro sitio</p>";
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      [[maybe_unused]] const auto sent = ::write(client, answer.data(), answer.size());
      ::close(client);
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
};

// The outcome of a script: its value as JSON, or the exception's text.
struct ScriptResult {
  std::optional<Json> value;
  std::string error;
};

class GtkShell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const std::string blob = pack_assets({{"/index.html", kPage}, {"/x.js", "window.x = 1;"}}).value();
    static auto table = AssetTable::parse(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()));
    ASSERT_TRUE(table) << table.error();

    ShellOptions options;
    options.config = build_app_config();
    options.config.main_window.entry_path = "/index.html";
    // The build's policy, but subframes may come from the loopback test site.
    options.config.content_security_policy =
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; frame-src 'self' "
        "http://127.0.0.1:*";
    options.plugins = make_standard_plugins();
    options.assets = &*table;

    ShellHooks hooks;
    hooks.command_handler = [](AppHandle&, std::string_view name, Json args, std::string,
                               CommandResponder respond) {
      if (name == "eco") {
        respond(std::move(args));
      } else if (name == "texto_roto") {
        respond(
            Json("a\xff"
                 "b"));
      } else if (name == "token_guardado") {
        // A keyring entry written by someone else, with bytes that are not UTF-8.
        testing::FakeSecretStore store;
        store.items[{"app.korvik.desktop", "korvik/session_token"}] = std::string(40, 'a') + "\xfe\xff";
        auto token = secure_storage::get_session_token(store);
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
    hooks.page_load = [](AppHandle&, Webview&, const PageLoadEvent& event) {
      if (event.phase == PageLoadPhase::Started) {
        std::lock_guard lock(mutex());
        (event.frame == NavigationFrame::Main ? main_frame() : started()).push_back(event.url);
      }
      // As the host's rule would have it: the main frame keeps to the app (and the foreign page that a test
      // loads on purpose), a blocked host is refused at the request.
      if (event.frame == NavigationFrame::Main)
        return is_app_origin_url(event.url) || event.url.starts_with("https://otro.test/")
                   ? PageLoadDecision::Allow
                   : PageLoadDecision::Cancel;
      return event.url.starts_with("https://bloqueado.test") ? PageLoadDecision::Cancel
                                                             : PageLoadDecision::Allow;
    };

    hooks.close_requested = [](AppHandle&) {
      ++close_requests();
      return false;  // as in strict mode
    };

    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    app_ = new GtkApp(std::move(options), std::move(hooks));  // lives as long as the process, like the app's
    auto built = app_->build();
    ASSERT_TRUE(built) << built.error();
    load_app_page();
  }

  static void load_app_page() {
    webkit_web_view_load_uri(app_->view(), "korvik://localhost/index.html");
    ASSERT_TRUE(pump_until([] { return !webkit_web_view_is_loading(app_->view()); }));
    ASSERT_TRUE(app_->current_page_is_app());
  }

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
  // Documents the main frame was about to show.
  static std::vector<std::string>& main_frame() {
    static std::vector<std::string> urls;
    return urls;
  }
  static bool saw(const std::vector<std::string>& urls, const std::string& url) {
    std::lock_guard lock(mutex());
    for (const auto& u : urls)
      if (u == url) return true;
    return false;
  }

  // Runs `body` as an async function in the page's world and waits for its settled value.
  static ScriptResult run(const std::string& body) {
    struct Pending {
      bool done = false;
      ScriptResult result;
    } pending;
    webkit_web_view_call_async_javascript_function(
        app_->view(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* raw = nullptr;
          GObjectPtr<JSCValue> value(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
          GErrorPtr error(raw);
          if (error) {
            p->result.error = error->message;
          } else if (jsc_value_is_undefined(value.get())) {
            p->result.value = Json(nullptr);
          } else {
            GCharPtr text(jsc_value_to_json(value.get(), 0));
            p->result.value = Json::parse(text ? text.get() : "null", nullptr, false);
          }
          p->done = true;
        },
        &pending);
    EXPECT_TRUE(pump_until([&] { return pending.done; })) << body;
    return pending.result;
  }

  static GtkApp* app_;

 public:
  static ShellWindow& shell_window() { return app_->shell_window(); }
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
  auto opened = run("return window.open('korvik://localhost/index.html') === null;");
  ASSERT_TRUE(opened.value) << opened.error;
  EXPECT_EQ(*opened.value, true);

  run("location.href = 'https://bloqueado.test/camino'; return null;");
  ASSERT_TRUE(pump_until([] {
    std::lock_guard lock(mutex());
    for (const auto& url : started())
      if (url == "https://bloqueado.test/camino") return true;
    return false;
  }));
  pump_until([] { return false; }, 300ms);  // a navigation that was not cancelled would be under way by now
  EXPECT_TRUE(app_->current_page_is_app());
  EXPECT_EQ(std::string(webkit_web_view_get_uri(app_->view())), "korvik://localhost/index.html");
}

TEST_F(GtkShell, ThePagesWindowCloseAsksTheCloseDecisionAndARefusalKeepsTheWindow) {
  const int before = close_requests();
  run("window.close(); return null;");
  pump_until([] { return false; }, 300ms);
  EXPECT_EQ(close_requests(), before + 1);
  EXPECT_FALSE(app_->is_closed());
  ASSERT_NE(app_->gtk_window(), nullptr);
  auto alive = run("return await window.__KORVIK__.invoke('eco', 1);");
  ASSERT_TRUE(alive.value) << alive.error;
  EXPECT_EQ(*alive.value, 1);
}

TEST_F(GtkShell, TheMainFrameIsAskedAgainWhenItsDocumentAnswersSubframesAreNot) {
  LoopbackSite site;
  const std::string away = site.origin() + "/fuera";
  const std::string framed = site.origin() + "/marco";

  // The main frame leaving for an address the request stage let through: refused when it answers, the app
  // stays with its bridge.
  run("window.__sigue = true; location.href = '" + away + "'; return null;");
  ASSERT_TRUE(pump_until([&] { return saw(main_frame(), away); }));
  EXPECT_TRUE(saw(started(), away));
  pump_until([] { return false; }, 300ms);
  EXPECT_TRUE(app_->current_page_is_app());
  auto stayed = run("return [window.__sigue === true, typeof window.__KORVIK__];");
  ASSERT_TRUE(stayed.value) << stayed.error;
  EXPECT_EQ(*stayed.value, (Json::array({true, "object"})));

  // A subframe of that site loads, and the main-frame question is never asked for it.
  auto loaded = run(R"(return await new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.onload = () => resolve('cargado');
    frame.src = ')" +
                    framed + R"(';
    document.body.appendChild(frame);
  });)");
  ASSERT_TRUE(loaded.value) << loaded.error;
  EXPECT_EQ(*loaded.value, "cargado");
  EXPECT_TRUE(saw(started(), framed));
  EXPECT_FALSE(saw(main_frame(), framed));
  const auto paths = site.paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/marco"), paths.end());

  // A reload of the app page is the main frame's too, and allowed.
  {
    std::lock_guard lock(mutex());
    main_frame().clear();
  }
  run("window.__sigue = false; location.reload(); return null;");
  ASSERT_TRUE(pump_until([] { return saw(main_frame(), "korvik://localhost/index.html"); }));
  ASSERT_TRUE(pump_until([] { return !webkit_web_view_is_loading(app_->view()); }));
  auto reloaded = run("return [window.__sigue === undefined, typeof window.__KORVIK__];");
  ASSERT_TRUE(reloaded.value) << reloaded.error;
  EXPECT_EQ(*reloaded.value, (Json::array({true, "object"})));
}

// ---- the locked window ---------------------------------------------------------------------------------

// Asks for the five settings as kid-safe mode does, and waits until the window manager shows the full-screen
// state they ask for.
void ask_window(const WindowSettings& settings) {
  ShellWindow& window = GtkShell::shell_window();
  ASSERT_TRUE(window.set_fullscreen(settings.fullscreen));
  ASSERT_TRUE(window.set_decorations(settings.decorations));
  ASSERT_TRUE(window.set_always_on_top(settings.always_on_top));
  ASSERT_TRUE(window.set_skip_taskbar(settings.skip_taskbar));
  ASSERT_TRUE(window.set_resizable(settings.resizable));
}

GdkWindowState reported_state(GtkWindow* window) {
  return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window)));
}

bool keyboard_held() {
  GdkDisplay* display = gdk_display_get_default();
  return gdk_display_device_is_grabbed(display, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
}

// The window's size on screen is its monitor's.
bool covers_monitor(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle area;
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(), surface), &area);
  return gdk_window_get_width(surface) == area.width && gdk_window_get_height(surface) == area.height;
}

// Full screen over the whole monitor, above (as the window manager lists it) and not minimised.
bool shows_strict_lockdown(GtkWindow* window) {
  const GdkWindowState state = reported_state(window);
  return (state & GDK_WINDOW_STATE_FULLSCREEN) && GtkShell::shell_window().always_on_top() &&
         !(state & GDK_WINDOW_STATE_ICONIFIED) && covers_monitor(window);
}

TEST_F(GtkShell, AStrictWindowTheWindowManagerChangesIsPutBackButAnAdultsSoftWindowIsLeftAlone) {
  GtkWindow* window = app_->gtk_window();
  ask_window(kStrictWindow);
  ASSERT_TRUE(pump_until([&] { return shows_strict_lockdown(window); })) << reported_state(window);
  // The window manager's own key bindings cannot reach it.
  EXPECT_TRUE(pump_until([] { return keyboard_held(); }));

  // What a window manager (or wmctrl, xdotool) does to the window, as the window manager carries it out.
  struct Case {
    const char* name;
    void (*undo)(GtkWindow*);
  };
  const Case cases[] = {
      {"minimise", [](GtkWindow* w) { gtk_window_iconify(w); }},
      {"leave full screen", [](GtkWindow* w) { gtk_window_unfullscreen(w); }},
      {"no longer above", [](GtkWindow* w) { gtk_window_set_keep_above(w, FALSE); }},
      {"all at once",
       [](GtkWindow* w) {
         gtk_window_unfullscreen(w);
         gtk_window_set_keep_above(w, FALSE);
         gtk_window_iconify(w);
       }},
  };
  for (const auto& c : cases) {
    c.undo(window);
    // Seen undone first, then back.
    EXPECT_TRUE(pump_until([&] { return !shows_strict_lockdown(window); }, 3s)) << c.name;
    EXPECT_TRUE(pump_until([&] { return shows_strict_lockdown(window); }, 5s)) << c.name;
    EXPECT_TRUE(app_->shell_window().asks_strict()) << c.name;
    EXPECT_TRUE(pump_until([] { return keyboard_held(); })) << c.name;
  }

  // An adult leaves strict: the window leaves full screen and stays out of it.
  ask_window(WindowSettings{});
  ASSERT_TRUE(pump_until([&] { return !(reported_state(window) & GDK_WINDOW_STATE_FULLSCREEN); }));
  pump_until([] { return false; }, 600ms);  // a restore would have been scheduled and run by now
  EXPECT_FALSE(reported_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
  EXPECT_FALSE(app_->shell_window().always_on_top());
  EXPECT_FALSE(keyboard_held());
}

TEST_F(GtkShell, ThePagesDownloadsAndPrintingLeaveNoFileAndNoSecondWindow) {
  struct Seen {
    int started = 0;
    std::vector<GObjectPtr<WebKitDownload>> downloads;
  } seen;
  WebKitWebContext* context = webkit_web_view_get_context(app_->view());
  const gulong id = g_signal_connect_after(
      context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer data) {
        auto* s = static_cast<Seen*>(data);
        ++s->started;
        s->downloads.emplace_back(WEBKIT_DOWNLOAD(g_object_ref(d)));
      }),
      &seen);
  const std::string name = "korvik-descarga-de-prueba.js";
  const std::string in_downloads = std::string(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)
                                                   ? g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)
                                                   : g_get_home_dir()) +
                                   "/" + name;
  std::remove(in_downloads.c_str());

  for (const bool strict : {true, false}) {
    ask_window(strict ? kStrictWindow : WindowSettings{});
    const int before = seen.started;
    run("const a = document.createElement('a'); a.href = 'data:text/plain,hola'; a.download = '" + name +
        "'; document.body.append(a); a.click(); a.remove(); return null;");
    EXPECT_TRUE(pump_until([&] { return seen.started > before; })) << "strict " << strict;
    pump_until([] { return false; }, 500ms);  // a download let through would be written by now
    for (const auto& d : seen.downloads) {
      EXPECT_EQ(webkit_download_get_destination(d.get()), nullptr) << "strict " << strict;
    }
    EXPECT_FALSE(g_file_test(in_downloads.c_str(), G_FILE_TEST_EXISTS)) << "strict " << strict;

    // A print dialog would be a second, modal window (and would hold this loop).
    auto printed = run("window.print(); return 'sigue';");
    ASSERT_TRUE(printed.value) << printed.error;
    EXPECT_EQ(*printed.value, "sigue");
    int visible = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next) {
      if (gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_TOPLEVEL) {
        ++visible;
      }
    }
    g_list_free(toplevels);
    EXPECT_EQ(visible, 1) << "strict " << strict;
  }
  g_signal_handler_disconnect(context, id);
}

TEST_F(GtkShell, AWebProcessThatEndsBringsTheEntryPageBackWithAWorkingBridgeAndTheWindowAsItWas) {
  ask_window(kStrictWindow);
  run("history.replaceState(null, '', '/otra'); return null;");
  webkit_web_view_terminate_web_process(app_->view());
  ASSERT_TRUE(pump_until([] {
    const char* uri = webkit_web_view_get_uri(app_->view());
    return uri != nullptr && std::string(uri) == "korvik://localhost/index.html" &&
           !webkit_web_view_is_loading(app_->view());
  }));
  auto alive = run("return await window.__KORVIK__.invoke('eco', 'de vuelta');");
  ASSERT_TRUE(alive.value) << alive.error;
  EXPECT_EQ(*alive.value, "de vuelta");
  EXPECT_TRUE(app_->shell_window().asks_strict());
  EXPECT_FALSE(app_->showing_crash_screen());
}

// Last in this file: the error screen replaces the view for the rest of the process.
TEST_F(GtkShell, TheThirdCrashWithinAMinuteShowsTheErrorScreenAndTheWindowMayClose) {
  ask_window(kStrictWindow);
  // One crash in the case above; more here, each after the page came back, until the third within a minute.
  for (int i = 0; i < 3 && !app_->showing_crash_screen(); ++i) {
    ASSERT_TRUE(pump_until([] { return !webkit_web_view_is_loading(app_->view()); }));
    webkit_web_view_terminate_web_process(app_->view());
    pump_until([] { return app_->showing_crash_screen() || webkit_web_view_is_loading(app_->view()); });
  }
  ASSERT_TRUE(pump_until([] { return app_->showing_crash_screen(); }));

  GtkWindow* window = app_->gtk_window();
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  EXPECT_NE(child, GTK_WIDGET(app_->view()));
  // The screen's one button closes the app; the window left the lockdown.
  std::vector<std::string> labels;
  gtk_container_foreach(
      GTK_CONTAINER(child),
      +[](GtkWidget* w, gpointer data) {
        auto* out = static_cast<std::vector<std::string>*>(data);
        if (GTK_IS_BUTTON(w)) out->push_back(std::string("botón:") + gtk_button_get_label(GTK_BUTTON(w)));
        if (GTK_IS_LABEL(w)) out->push_back(gtk_label_get_text(GTK_LABEL(w)));
      },
      &labels);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0], "Korvik no puede seguir");
  EXPECT_EQ(labels[2], "botón:Cerrar Korvik");
  EXPECT_EQ(app_->shell_window().asked(), WindowSettings{});
  // The window manager's close is no longer put to the close decision.
  const int before = close_requests();
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  gboolean kept = TRUE;
  g_signal_emit_by_name(window, "delete-event", event, &kept);
  gdk_event_free(event);
  EXPECT_FALSE(kept);
  EXPECT_EQ(close_requests(), before);
}

}  // namespace
}  // namespace korvik::shell::gtk
