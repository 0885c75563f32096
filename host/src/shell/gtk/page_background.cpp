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

void paint_page_background(GtkWidget* widget) {
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::string("window { background-color: ") + kPageBackground + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace korvik::shell::gtk
