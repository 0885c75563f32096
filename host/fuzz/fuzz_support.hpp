#pragma once
// Shared by the fuzz harnesses: a property check that stops the run with a message (libFuzzer then keeps the
// input as a crash; the corpus replay test fails), and a reader that splits the fuzzer's bytes into values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "support/utf8.hpp"

#define FUZZ_CHECK(condition)                                                                    \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(stderr, "%s:%d: propiedad incumplida: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                              \
    }                                                                                            \
  } while (false)

namespace korvik::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return rest_.empty(); }
  std::size_t size() const { return rest_.size(); }

  template <class T>
  T take() {
    T value{};
    const std::size_t n = std::min(sizeof(T), rest_.size());
    if (n != 0) std::memcpy(&value, rest_.data(), n);
    rest_.remove_prefix(n);
    return value;
  }
  // Bytes up to the next NUL (which is consumed), or all that is left.
  std::string_view take_piece() {
    const auto nul = rest_.find('\0');
    std::string_view piece = rest_.substr(0, nul);
    rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
    return piece;
  }
  std::string_view take_rest() {
    std::string_view all = rest_;
    rest_ = {};
    return all;
  }

 private:
  std::string_view rest_;
};

// Valid UTF-8, by the host's own check (which the utf8 harness holds against an independent decoder).
inline bool is_valid_utf8(std::string_view text) { return korvik::utf8::is_valid(text); }

}  // namespace korvik::fuzz
