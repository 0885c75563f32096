#pragma once
#include <string>

#include "support/result.hpp"

namespace korvik::shell {

class Window;

class Webview {
 public:
  virtual ~Webview() = default;
  virtual std::string label() const = 0;
  // The address currently shown (not the one being loaded).
  virtual std::string url() const = 0;
  virtual Window& window() = 0;
  // Runs a script in the page's main frame. Fire and forget; fails only when it cannot be scheduled.
  virtual Status eval(std::string script) = 0;
};

enum class PageLoadPhase { Started, Finished };

// Which frame a started navigation is for, as far as the webview can tell at that point.
enum class NavigationFrame {
  Unknown,  // the request is about to go out: the main frame's or a subframe's, the webview does not say
  Main,     // the main frame's new document has answered and is about to replace the page
};

struct PageLoadEvent {
  std::string url;  // the address being loaded
  PageLoadPhase phase;
  NavigationFrame frame = NavigationFrame::Unknown;
};

// What the page-load hook decides for a navigation that is about to start.
enum class PageLoadDecision { Allow, Cancel };

}  // namespace korvik::shell
