#include "shell/gtk/page_background.hpp"

#include <string>

namespace korvik::shell::gtk {
namespace {
// The page background, `--korvik-bg` in web/src/ui/tokens.css; the lint tier checks that they match.
constexpr const char* kPageBackground = "#0d0b1a";
}  // namespace

GdkRGBA page_background() {
  GdkRGBA colour{};
  gdk_rgba_parse(&colour, kPageBackground);
  return colour;
}

namespace {
// The X server fills a window's exposed area with its background pixel the moment it is mapped, before the
// client draws anything; without one it shows whatever was below (black on a bare root). Setting it on the
// native window closes the gap between the map and GTK's first frame.
void set_native_background(GtkWidget* widget, gpointer) {
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native == nullptr) return;
  const GdkRGBA colour = page_background();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(native, &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
}
}  // namespace

void paint_page_background(GtkWidget* widget) {
  g_signal_connect_after(widget, "realize", G_CALLBACK(set_native_background), nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::string("window { background-color: ") + kPageBackground + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace korvik::shell::gtk
