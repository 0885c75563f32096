#pragma once
// Owning pointers for GLib-based objects: each one frees its object with the library's own function when it
// goes out of scope, so no early return leaks and nothing is freed twice. For code that already uses GLib.
#include <glib-object.h>

#include <memory>

namespace korvik {

template <auto Free>
struct GFreeWith {
  template <class T>
  void operator()(T* object) const {
    if (object != nullptr) Free(object);
  }
};

// An object freed with `Free`, e.g. GOwned<GBytes, g_bytes_unref>.
template <class T, auto Free>
using GOwned = std::unique_ptr<T, GFreeWith<Free>>;

// A GObject (any type derived from it) holding one reference.
template <class T>
using GObjectPtr = GOwned<T, g_object_unref>;

using GErrorPtr = GOwned<GError, g_error_free>;
using GCharPtr = GOwned<char, g_free>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
using GHashTablePtr = GOwned<GHashTable, g_hash_table_unref>;
using GMainContextPtr = GOwned<GMainContext, g_main_context_unref>;
using GSourcePtr = GOwned<GSource, g_source_unref>;

// Takes the error a GLib call left in its out-parameter: `GError* raw = nullptr; call(&raw); auto e =
// take(raw);`
inline GErrorPtr take_error(GError*& raw) {
  GErrorPtr owned(raw);
  raw = nullptr;
  return owned;
}

}  // namespace korvik
