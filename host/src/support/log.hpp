#pragma once
// The host's structured logging facility: one line per event on standard output with timestamp, level,
// target, message and `key=value` fields. The filter comes from KORVIK_LOG ("target=level" directives, prefix
// match on the target, the longest matching prefix wins; a bare level sets the default). Colours unless
// NO_COLOR is set to a non-empty value.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace korvik::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Targets name the module that writes the line.
namespace target {
inline constexpr std::string_view lib = "korvik_desktop_lib";
inline constexpr std::string_view kid_safe = "korvik_desktop_lib::kid_safe";
inline constexpr std::string_view secure_storage = "korvik_desktop_lib::secure_storage";
inline constexpr std::string_view oauth = "korvik_desktop_lib::oauth";
inline constexpr std::string_view ws = "korvik_desktop_lib::ws";
inline constexpr std::string_view mic = "korvik_desktop_lib::mic::platform";
inline constexpr std::string_view shell = "korvik_desktop_lib::shell";
}  // namespace target

struct Field {
  std::string key;
  std::string value;

  Field(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  Field(std::string k, std::string_view v) : key(std::move(k)), value(v) {}
  Field(std::string k, const char* v) : key(std::move(k)), value(v) {}
  Field(std::string k, bool v) : key(std::move(k)), value(v ? "true" : "false") {}
  template <class N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
  Field(std::string k, N v) : key(std::move(k)), value(std::to_string(v)) {}
};
using Fields = std::vector<Field>;

struct Directive {
  std::string target;  // empty: every target
  Level level;
};

class Filter {
 public:
  // The "info" filter: info and above from every target.
  Filter();
  // Parses "warn,korvik_desktop_lib::ws=debug". Returns nothing when any directive is malformed.
  static std::optional<Filter> parse(std::string_view text);
  // KORVIK_LOG, or "info" when it is unset, empty or malformed.
  static Filter from_environment();

  bool allows(Level level, std::string_view target) const;
  Level max_level() const;

 private:
  std::vector<Directive> directives_;
};

// Formats one line. `unix_micros` is the event's wall-clock time in microseconds since the epoch.
std::string format_line(long long unix_micros, Level level, std::string_view target, std::string_view message,
                        const Fields& fields, bool color);

// Colour decision for the current environment: off when NO_COLOR is set and non-empty.
bool color_from_environment();

// Installs the process-wide facility. Fails when one is already installed.
Status install(Filter filter, bool color);

// Whether a line of this level and target would be written (cheap; lets callers skip building fields).
bool enabled(Level level, std::string_view target);

void write(Level level, std::string_view target, std::string_view message, const Fields& fields = {});

inline void error(std::string_view t, std::string_view m, const Fields& f = {}) {
  write(Level::Error, t, m, f);
}
inline void warn(std::string_view t, std::string_view m, const Fields& f = {}) {
  write(Level::Warn, t, m, f);
}
inline void info(std::string_view t, std::string_view m, const Fields& f = {}) {
  write(Level::Info, t, m, f);
}
inline void debug(std::string_view t, std::string_view m, const Fields& f = {}) {
  write(Level::Debug, t, m, f);
}
inline void trace(std::string_view t, std::string_view m, const Fields& f = {}) {
  write(Level::Trace, t, m, f);
}

// Test support: while alive, every line that passes `filter` is also kept in memory (uncoloured).
class Capture {
 public:
  explicit Capture(Filter filter = *Filter::parse("trace"));
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view needle) const;
  std::string text() const;
};

}  // namespace korvik::log
