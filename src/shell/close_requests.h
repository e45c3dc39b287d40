// Closing an app window is a request, not an order: the page may still hold text that
// is on its way to disk. The shell asks the page ("velto://close-requested") and waits;
// the page closes itself for real (its window's destroy call) once its saves have
// landed. A page that never listens for the event is closed at once, a silent one after
// kCloseAnswerTimeout. Quitting asks every window and ends the app once every page has
// agreed (or is out of time); the windows stay until then and go with the app. The main
// window's close, and its page's own destroy, quit.
//
// This is the decision logic only: the shell reports what happened and carries out the
// steps it gets back (ask a page and start its timer, destroy a window, end the app).
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velto::shell {

inline constexpr std::string_view kCloseRequestedEvent = "velto://close-requested";
inline constexpr std::chrono::milliseconds kCloseAnswerTimeout{5000};

struct CloseStep {
  enum Kind {
    Ask,    // send the window's page the event and start its timer
    Close,  // destroy the window now
    Quit,   // every window is gone: end the application
  };
  Kind kind;
  std::string window;  // empty for Quit

  bool operator==(const CloseStep&) const = default;
};
using CloseSteps = std::vector<CloseStep>;

class CloseRequests {
 public:
  explicit CloseRequests(std::string main_window = "main") : main_(std::move(main_window)) {}

  // A window was created. While quitting it is asked at once.
  CloseSteps opened(std::string_view window);
  // Its close button or a close call. The main window's close quits.
  CloseSteps close(std::string_view window);
  // Quit from the menu, a signal or the page: every open window is asked.
  CloseSteps quit();
  // The page received the event; `listening` is false when no listener took it (or
  // the page is not one of the app's own).
  CloseSteps answered(std::string_view window, bool listening);
  // The window's timer ran out without the page closing itself.
  CloseSteps timed_out(std::string_view window);
  // The page's own, final close (after its saves): no question asked.
  CloseSteps destroy(std::string_view window);
  // The window is gone, however it went.
  CloseSteps closed(std::string_view window);

  bool quitting() const { return quitting_; }
  bool waiting_for(std::string_view window) const { return asked_.contains(window); }

 private:
  CloseSteps ask(std::string_view window);
  CloseSteps ask_all();
  // The window may go: now, or while quitting once every window may.
  CloseSteps let_go(std::string_view window);
  CloseSteps quit_when_all_agreed();

  std::string main_;
  std::set<std::string, std::less<>> open_;
  std::set<std::string, std::less<>> asked_;   // waiting for the page
  std::set<std::string, std::less<>> agreed_;  // quitting: ready to go with the app
  bool quitting_ = false;
  bool quit_sent_ = false;
};

}  // namespace velto::shell
