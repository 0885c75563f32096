#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "support/glib_ptr.hpp"

namespace korvik::shell::gtk {
// The 32×32 RGBA window icon compiled into the program; null if it cannot be decoded.
GObjectPtr<GdkPixbuf> load_window_icon();
}  // namespace korvik::shell::gtk
