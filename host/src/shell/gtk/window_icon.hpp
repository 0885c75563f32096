#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace korvik::shell::gtk {
// The 32×32 RGBA window icon compiled into the program; null if it cannot be decoded.
GdkPixbuf* load_window_icon();
}  // namespace korvik::shell::gtk
