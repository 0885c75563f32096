#include "support/log.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include "support/log_sinks.hpp"

namespace korvik::log {
namespace {

std::optional<Level> parse_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "off") return Level::Off;
  if (lower == "error") return Level::Error;
  if (lower == "warn") return Level::Warn;
  if (lower == "info") return Level::Info;
  if (lower == "debug") return Level::Debug;
  if (lower == "trace") return Level::Trace;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool valid_target(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

// A target matches a directive when the directive's target is a prefix of it at a path boundary.
bool target_matches(std::string_view directive, std::string_view target) {
  if (directive.empty()) return true;
  if (target.substr(0, directive.size()) != directive) return false;
  return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return " WARN";
    case Level::Info:
      return " INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
    case Level::Off:
      break;
  }
  return "  OFF";
}

std::string_view level_color(Level level) {
  switch (level) {
    case Level::Error:
      return "\x1b[31m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Info:
      return "\x1b[32m";
    case Level::Debug:
      return "\x1b[34m";
    case Level::Trace:
      return "\x1b[35m";
    case Level::Off:
      break;
  }
  return "";
}

bool needs_quotes(std::string_view v) {
  if (v.empty()) return true;
  return std::any_of(v.begin(), v.end(),
                     [](unsigned char c) { return c <= ' ' || c == '"' || c == '=' || c == 0x7f; });
}

// Control characters (and the backslash that starts an escape) as escapes, so that text from outside (a close
// reason, a device name) can neither break the line, forge an escape nor inject terminal sequences. `quoted`
// also escapes the quote that would end a quoted value.
void append_escaped(std::string& out, std::string_view v, bool quoted) {
  for (unsigned char c : v) {
    switch (c) {
      case '"':
        out += quoted ? "\\\"" : "\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

void append_value(std::string& out, std::string_view v) {
  if (!needs_quotes(v)) {
    out += v;
    return;
  }
  out += '"';
  append_escaped(out, v, true);
  out += '"';
}

struct Facility {
  Filter filter;
  bool color = true;
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<spdlog::logger> file;  // the rotating copy (log_file.hpp), when there is one
};

std::mutex g_mutex;
std::shared_ptr<const Facility> g_facility;  // guarded by g_mutex; read through a copy of the pointer
std::atomic<int> g_max_level{0};

struct CaptureState {
  Filter filter;
  std::vector<std::string> lines;
};
std::shared_ptr<CaptureState> g_capture;  // guarded by g_mutex

void refresh_max_level_locked() {
  int max = 0;
  if (g_facility) max = static_cast<int>(g_facility->filter.max_level());
  if (g_capture) max = std::max(max, static_cast<int>(g_capture->filter.max_level()));
  g_max_level.store(max, std::memory_order_relaxed);
}

long long now_micros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Filter::Filter() : directives_{{"", Level::Info}} {}

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  filter.directives_.clear();
  bool any = false;
  while (true) {
    auto comma = text.find(',');
    std::string_view part = trim(text.substr(0, comma));
    if (!part.empty()) {
      auto eq = part.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = parse_level(part)) {
          filter.directives_.push_back({"", *level});
        } else if (valid_target(part)) {
          filter.directives_.push_back({std::string(part), Level::Trace});
        } else {
          return std::nullopt;
        }
      } else {
        auto target = trim(part.substr(0, eq));
        auto level = parse_level(trim(part.substr(eq + 1)));
        if (!level || !valid_target(target)) return std::nullopt;
        filter.directives_.push_back({std::string(target), *level});
      }
      any = true;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (!any) return std::nullopt;
  // Longest target first so the most specific directive decides.
  std::stable_sort(filter.directives_.begin(), filter.directives_.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  bool has_default = std::any_of(filter.directives_.begin(), filter.directives_.end(),
                                 [](const Directive& d) { return d.target.empty(); });
  if (!has_default) filter.directives_.push_back({"", Level::Error});
  return filter;
}

Filter Filter::from_environment() {
  const char* value = std::getenv("KORVIK_LOG");
  if (value == nullptr) return Filter{};
  if (auto parsed = parse(value)) return *parsed;
  return Filter{};
}

bool Filter::allows(Level level, std::string_view target) const {
  if (level == Level::Off) return false;
  for (const auto& d : directives_) {
    if (target_matches(d.target, target)) return static_cast<int>(level) <= static_cast<int>(d.level);
  }
  return false;
}

Level Filter::max_level() const {
  Level max = Level::Off;
  for (const auto& d : directives_) max = std::max(max, d.level);
  return max;
}

std::string format_line(long long unix_micros, Level level, std::string_view target, std::string_view message,
                        const Fields& fields, bool color) {
  std::time_t seconds = static_cast<std::time_t>(unix_micros / 1'000'000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, unix_micros % 1'000'000);
  std::string out;
  out.reserve(64 + target.size() + message.size() + fields.size() * 24);
  if (color) out += "\x1b[2m";
  out += stamp;
  if (color) out += "\x1b[0m";
  out += ' ';
  if (color) out += level_color(level);
  out += level_name(level);
  if (color) out += "\x1b[0m";
  out += ' ';
  if (color) out += "\x1b[2m";
  out += target;
  out += ':';
  if (color) out += "\x1b[0m";
  out += ' ';
  append_escaped(out, message, false);
  for (const auto& f : fields) {
    out += ' ';
    if (color) out += "\x1b[3m";
    out += f.key;
    if (color) out += "\x1b[0m";
    out += '=';
    append_value(out, f.value);
  }
  return out;
}

bool color_from_environment() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || value[0] == '\0';
}

Status install(Filter filter, bool color) {
  std::lock_guard lock(g_mutex);
  if (g_facility) return fail("ya hay un sistema de registro instalado");
  auto facility = std::make_shared<Facility>();
  facility->filter = std::move(filter);
  facility->color = color;
  auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  facility->logger = std::make_shared<spdlog::logger>("korvik", sink);
  facility->logger->set_pattern("%v");
  facility->logger->set_level(spdlog::level::trace);
  facility->logger->flush_on(spdlog::level::trace);
  g_facility = std::move(facility);
  refresh_max_level_locked();
  return {};
}

Status set_file_logger(std::shared_ptr<spdlog::logger> logger) {
  std::lock_guard lock(g_mutex);
  if (!g_facility) return fail("no hay un sistema de registro instalado");
  // Writers hold their own copy of the facility; the new one takes over from the next line.
  auto facility = std::make_shared<Facility>(*g_facility);
  facility->file = std::move(logger);
  g_facility = std::move(facility);
  return {};
}

bool enabled(Level level, std::string_view target) {
  if (static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return false;
  std::lock_guard lock(g_mutex);
  if (g_facility && g_facility->filter.allows(level, target)) return true;
  return g_capture && g_capture->filter.allows(level, target);
}

void write(Level level, std::string_view target, std::string_view message, const Fields& fields) {
  if (static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return;
  std::shared_ptr<const Facility> facility;
  {
    std::lock_guard lock(g_mutex);
    facility = g_facility;
    if (g_capture && g_capture->filter.allows(level, target)) {
      g_capture->lines.push_back(format_line(now_micros(), level, target, message, fields, false));
    }
  }
  if (facility && facility->filter.allows(level, target)) {
    long long now = now_micros();
    facility->logger->info(format_line(now, level, target, message, fields, facility->color));
    if (facility->file) facility->file->info(format_line(now, level, target, message, fields, false));
  }
}

Capture::Capture(Filter filter) {
  std::lock_guard lock(g_mutex);
  g_capture = std::make_shared<CaptureState>(CaptureState{std::move(filter), {}});
  refresh_max_level_locked();
}

Capture::~Capture() {
  std::lock_guard lock(g_mutex);
  g_capture.reset();
  refresh_max_level_locked();
}

std::vector<std::string> Capture::lines() const {
  std::lock_guard lock(g_mutex);
  return g_capture ? g_capture->lines : std::vector<std::string>{};
}

bool Capture::contains(std::string_view needle) const {
  std::lock_guard lock(g_mutex);
  if (!g_capture) return false;
  return std::any_of(g_capture->lines.begin(), g_capture->lines.end(),
                     [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

std::string Capture::text() const {
  std::string out;
  for (const auto& l : lines()) {
    out += l;
    out += '\n';
  }
  return out;
}

}  // namespace korvik::log
