#pragma once
// Binding of a command's arguments: each argument is read from the key of the arguments object that carries
// its camelCase name. Keys nobody reads are ignored.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace korvik {

// "invalid args `key` for command `command`: description"
std::string binding_error(std::string_view key, std::string_view command, std::string_view description);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Whether a JSON number converts to the integer type T without leaving its range (a fraction is cut off).
template <class T>
bool fits(const Json& number) {
  if (number.is_number_unsigned())
    return number.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<T>::max()};
  if (number.is_number_integer()) {
    const auto v = number.get<std::int64_t>();
    return v >= std::int64_t{std::numeric_limits<T>::min()} &&
           (v < 0 || static_cast<std::uint64_t>(v) <= std::uint64_t{std::numeric_limits<T>::max()});
  }
  const double v = number.get<double>();
  // Bounds one past the range, exact as doubles: min - 1 < v < max + 1.
  return v > static_cast<double>(std::numeric_limits<T>::min()) - 1.0 &&
         v < static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
}
}  // namespace detail

// Reads `key` from `args` as T. A missing key fails with "command <command> missing required key <key>"; a
// value of the wrong type fails with the JSON reader's own description. std::optional<T> accepts a missing
// key or null.
template <class T>
Result<T> bind_arg(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }
  if constexpr (detail::is_optional<T>::value) {
    if (value == nullptr || value->is_null()) return T{};
  }
  if (value == nullptr) {
    return fail(binding_error(
        key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // The JSON reader converts a number to an integer type with a plain cast, undefined when it does not fit.
    if (value->is_number() && !detail::fits<T>(*value))
      return fail(binding_error(key, command, "número fuera del rango del argumento"));
  }
  try {
    if constexpr (detail::is_optional<T>::value) {
      return T(value->get<typename T::value_type>());
    } else {
      return value->get<T>();
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(binding_error(key, command, e.what()));
  }
}

}  // namespace korvik
