#include "shell/gtk/crash_recovery.hpp"

#include <string>

#include "shell/gtk/gtk_app.hpp"
#include "shell/kiosk.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {

const char* kCrashTitle = "Korvik no puede seguir";
const char* kCrashText =
    "La página de Korvik se ha cerrado por un error varias veces seguidas. "
    "Pide a un adulto que cierre Korvik y lo vuelva a abrir.";
const char* kCloseLabel = "Cerrar Korvik";

struct Recovery {
  GtkApp& app;
  CrashCounter crashes;
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "fallo";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "límite de memoria";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminado por la aplicación";
  }
  return "desconocido";
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& recovery = *static_cast<Recovery*>(data);
  if (recovery.app.showing_crash_screen()) return;
  if (recovery.crashes.on_crash(CrashCounter::Clock::now()) == CrashAnswer::ShowErrorPage) {
    log::error(log::target::shell, "El proceso web terminó demasiadas veces: se muestra la pantalla de error",
               {{"motivo", reason_text(reason)}});
    show_crash_screen(recovery.app);
    return;
  }
  log::warn(log::target::shell, "El proceso web terminó: se vuelve a cargar la página de inicio",
            {{"motivo", reason_text(reason)}});
  const std::string entry = std::string(kAppOrigin) + recovery.app.config().main_window.entry_path;
  webkit_web_view_load_uri(view, entry.c_str());
}

GtkWidget* crash_screen() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(box, 480, -1);

  GtkWidget* title = gtk_label_new(kCrashTitle);
  GtkWidget* text = gtk_label_new(kCrashText);
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  GtkWidget* close = gtk_button_new_with_label(kCloseLabel);
  gtk_widget_set_halign(close, GTK_ALIGN_CENTER);

  // Light text on the page's dark background, no outside resources.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css,
      "label { color: #f4f1ff; font-size: 18px; } label.korvik-title { font-size: 28px; font-weight: bold; }",
      -1, nullptr);
  for (GtkWidget* w : {title, text}) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(title), "korvik-title");
  g_object_unref(css);

  g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
                     gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(button)));
                   }),
                   nullptr);
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
  return box;
}

}  // namespace

void connect_crash_recovery(WebKitWebView* view, GtkApp& app) {
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_terminated), new Recovery{app, {}},
      [](gpointer data, GClosure*) { delete static_cast<Recovery*>(data); }, GConnectFlags(0));
}

void show_crash_screen(GtkApp& app) {
  GtkWindow* window = app.gtk_window();
  if (window == nullptr || app.showing_crash_screen()) return;
  // From here the window closes like any other: nothing of the app is left to protect, and an adult must be
  // able to leave. It also leaves the lockdown, so the window manager's close button is there.
  app.enter_crash_screen();
  ShellWindow& shell = app.shell_window();
  (void)shell.set_fullscreen(false);
  (void)shell.set_decorations(true);
  (void)shell.set_always_on_top(false);
  (void)shell.set_skip_taskbar(false);
  (void)shell.set_resizable(true);

  GtkWidget* view = GTK_WIDGET(app.view());
  g_object_ref(view);  // kept alive (and hidden) for the code that still holds it
  gtk_container_remove(GTK_CONTAINER(window), view);
  GtkWidget* screen = crash_screen();
  gtk_container_add(GTK_CONTAINER(window), screen);
  gtk_widget_show_all(screen);
  gtk_window_present(window);
}

}  // namespace korvik::shell::gtk
