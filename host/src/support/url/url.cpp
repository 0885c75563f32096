// The basic URL parser as a state machine over the input's bytes, and the URL serializer.
//
// Every decision of the parser is taken on ASCII characters; a non-ASCII code point is only ever
// percent-encoded or handed to the host parser, and both work on its UTF-8 bytes. So walking bytes instead of
// code points gives the same result once the input is valid UTF-8, which `prepare` guarantees.
#include "support/url/url.hpp"

#include <cstddef>

#include "support/url/percent_encode.hpp"
#include "support/utf8.hpp"

namespace korvik::url {
namespace {

using detail::append_encoded;

constexpr int kEof = -1;

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_lower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The input as the parser reads it: valid UTF-8 (each broken sequence read as U+FFFD), without leading and
// trailing C0 controls and spaces, and without any tab or newline. Copies only when something changes.
std::string_view prepare(std::string_view input, std::string& storage) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);

  bool needs_copy = false;
  for (std::size_t i = 0; i < input.size();) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (c == '\t' || c == '\n' || c == '\r') {
      needs_copy = true;
      break;
    }
    if (c < 0x80) {
      ++i;
      continue;
    }
    const utf8::Step step = utf8::decode_step(input, i);
    if (!step.valid) {
      needs_copy = true;
      break;
    }
    i += step.length;
  }
  if (!needs_copy) return input;

  storage.clear();
  storage.reserve(input.size() + 8);
  for (std::size_t i = 0; i < input.size();) {
    const unsigned char c = static_cast<unsigned char>(input[i]);
    if (c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (c < 0x80) {
      storage += static_cast<char>(c);
      ++i;
      continue;
    }
    const utf8::Step step = utf8::decode_step(input, i);
    if (step.valid) {
      storage.append(input.substr(i, step.length));
    } else {
      storage += utf8::kReplacement;
    }
    i += step.length;
  }
  return storage;
}

// List paths are kept serialized: each segment preceded by "/".
void shorten_path(Url& url) {
  if (url.path.empty()) return;
  if (url.scheme == "file" && url.path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(std::string_view(url.path).substr(1))) {
    return;
  }
  url.path.erase(url.path.rfind('/'));
}

std::string_view first_segment(const std::string& path) {
  if (path.empty()) return {};
  const auto end = path.find('/', 1);
  return std::string_view(path).substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::host_and_port() const {
  if (!host) return "";
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme.size() + username.size() + password.size() + (host ? host->size() : 0) + path.size() +
              (query ? query->size() : 0) + (fragment ? fragment->size() : 0) + 16);
  out += scheme;
  out += ':';
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without this the empty first segment would read back as an authority.
    out += "/.";
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    return scheme + "://" + host_and_port();
  }
  return "null";
}

std::optional<Url> parse(std::string_view raw_input, const Url* base) {
  std::string storage;
  const std::string_view input = prepare(raw_input, storage);
  const auto n = static_cast<std::ptrdiff_t>(input.size());

  Url url;
  bool special = false;  // follows url.scheme
  State state = State::SchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  std::ptrdiff_t p = 0;

  const auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : kEof;
  };
  const auto rest_from = [&](std::ptrdiff_t i) -> std::string_view {
    return i >= 0 && i < n ? input.substr(static_cast<std::size_t>(i)) : std::string_view{};
  };
  // The first index at or after `from` whose byte satisfies `stop`, or n. Lets the states below copy runs of
  // ordinary bytes at once instead of one by one; callers scan from p + 1 because c itself is always taken,
  // so every run consumes at least one byte.
  const auto scan = [&](std::ptrdiff_t from, auto stop) {
    while (from < n && !stop(static_cast<unsigned char>(input[static_cast<std::size_t>(from)]))) ++from;
    return from;
  };
  const auto take_run = [&](std::string& out, std::ptrdiff_t end) {
    out.append(input.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)));
    p = end - 1;
  };
  const auto set_scheme = [&](std::string scheme) {
    url.scheme = std::move(scheme);
    special = url.is_special();
  };
  // "?" opens the query and "#" the fragment; false (nothing changed) for any other c.
  const auto open_query_or_fragment = [&](int ch) {
    if (ch == '?') {
      url.query.emplace();
      state = State::Query;
    } else if (ch == '#') {
      url.fragment.emplace();
      state = State::Fragment;
    } else {
      return false;
    }
    return true;
  };

  while (true) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer += to_lower(c);
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += to_lower(c);
        } else if (c == ':') {
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (special && base != nullptr && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          p = -1;
        }
        break;

      case State::NoScheme:
        if (base == nullptr || (base->opaque_path && c != '#')) return std::nullopt;
        if (base->opaque_path && c == '#') {
          set_scheme(base->scheme);
          url.path = base->path;
          url.opaque_path = true;
          url.query = base->query;
          url.fragment.emplace();
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        set_scheme(base->scheme);
        if (c == '/' || (special && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (!open_query_or_fragment(c) && c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (unsigned char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, b, detail::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          take_run(buffer, scan(p + 1, [&](unsigned char b) {
                     return b == '@' || b == '/' || b == '?' || b == '#' || (special && b == '\\');
                   }));
        }
        break;

      case State::Host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special);
          if (!host) return std::nullopt;
          url.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else if (c == '[' || c == ']') {
          inside_brackets = c == '[';
          buffer += static_cast<char>(c);
        } else {
          take_run(buffer, scan(p + 1, [&](unsigned char b) {
                     return b == ':' || b == '/' || b == '?' || b == '#' || (special && b == '\\') ||
                            b == '[' || b == ']';
                   }));
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return std::nullopt;
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (default_port(url.scheme) == value) {
              url.port.reset();
            } else {
              url.port = value;
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::File:
        set_scheme("file");
        url.host.emplace();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (!open_query_or_fragment(c) && c != kEof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(rest_from(p))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host = base->host;
            const auto first = first_segment(base->path);
            if (!starts_with_windows_drive_letter(rest_from(p)) &&
                is_normalized_windows_drive_letter(first)) {
              url.path += '/';
              url.path += first;
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // The drive letter stays in the buffer and becomes the first path segment.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host.emplace();
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return std::nullopt;
            if (*host == "localhost") host->clear();
            url.host = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          take_run(buffer, scan(p + 1, [](unsigned char b) {
                     return b == '/' || b == '\\' || b == '?' || b == '#';
                   }));
        }
        break;

      case State::PathStart:
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!open_query_or_fragment(c) && c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash) url.path += '/';
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path += '/';
          } else {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path += '/';
            url.path += buffer;
          }
          buffer.clear();
          open_query_or_fragment(c);
        } else if (detail::kEncodeSets[static_cast<unsigned char>(c)] & detail::kPath) {
          append_encoded(buffer, static_cast<unsigned char>(c), detail::kPath);
        } else {
          take_run(buffer, scan(p + 1, [&](unsigned char b) {
                     return b == '/' || (special && b == '\\') || (detail::kEncodeSets[b] & detail::kPath);
                   }));
        }
        break;

      case State::OpaquePath:
        if (open_query_or_fragment(c)) break;
        if (c == ' ') {
          // A space right before the query or fragment is encoded so that it cannot become trailing space.
          const int next = at(p + 1);
          url.path += next == '?' || next == '#' ? "%20" : " ";
        } else if (c != kEof) {
          if (detail::kEncodeSets[static_cast<unsigned char>(c)] & detail::kC0Control) {
            append_encoded(url.path, static_cast<unsigned char>(c), detail::kC0Control);
          } else {
            take_run(url.path, scan(p + 1, [](unsigned char b) {
                       return b == '?' || b == '#' || b == ' ' ||
                              (detail::kEncodeSets[b] & detail::kC0Control);
                     }));
          }
        }
        break;

      case State::Query:
        if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          const std::uint8_t set = special ? detail::kSpecialQuery : detail::kQuery;
          if (detail::kEncodeSets[static_cast<unsigned char>(c)] & set) {
            append_encoded(*url.query, static_cast<unsigned char>(c), set);
          } else {
            take_run(*url.query, scan(p + 1, [set](unsigned char b) {
              return b == '#' || (detail::kEncodeSets[b] & set);
            }));
          }
        }
        break;

      case State::Fragment:
        if (c == kEof) break;
        if (detail::kEncodeSets[static_cast<unsigned char>(c)] & detail::kFragment) {
          append_encoded(*url.fragment, static_cast<unsigned char>(c), detail::kFragment);
        } else {
          take_run(*url.fragment,
                   scan(p + 1, [](unsigned char b) { return detail::kEncodeSets[b] & detail::kFragment; }));
        }
        break;
    }
    if (p >= n) break;
    ++p;
  }
  return url;
}

}  // namespace korvik::url
