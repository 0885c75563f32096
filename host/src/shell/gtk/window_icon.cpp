#include "shell/gtk/window_icon.hpp"

#include <cstdint>

extern "C" const std::uint8_t korvik_window_icon_png[];
extern "C" const std::uint8_t korvik_window_icon_png_end[];

namespace korvik::shell::gtk {

GObjectPtr<GdkPixbuf> load_window_icon() {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  auto size = static_cast<gsize>(korvik_window_icon_png_end - korvik_window_icon_png);
  if (!gdk_pixbuf_loader_write(loader.get(), korvik_window_icon_png, size, nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    return nullptr;
  }
  // The loader owns its pixbuf; take a reference of our own before the loader goes.
  GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return GObjectPtr<GdkPixbuf>(icon != nullptr ? GDK_PIXBUF(g_object_ref(icon)) : nullptr);
}

}  // namespace korvik::shell::gtk
