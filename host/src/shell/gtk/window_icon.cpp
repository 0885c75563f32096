#include "shell/gtk/window_icon.hpp"

#include <cstdint>

extern "C" const std::uint8_t korvik_window_icon_png[];
extern "C" const std::uint8_t korvik_window_icon_png_end[];

namespace korvik::shell::gtk {

GdkPixbuf* load_window_icon() {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  auto size = static_cast<gsize>(korvik_window_icon_png_end - korvik_window_icon_png);
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, korvik_window_icon_png, size, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    if (icon) g_object_ref(icon);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace korvik::shell::gtk
