/*
 * Turns what happens to windows into the steps the shell carries out, using three sets of window
 * names and two flags. A window is in open_ from opened to closed, and also in asked_ while its
 * page's answer is awaited. When let go it gets a Close step or, while quitting, joins agreed_;
 * once every open window is there, a single Quit step goes out. Nothing here locks, so calls must
 * come one at a time.
 */
#include "shell/close_requests.h"

#include <algorithm>

namespace velto::shell {

CloseSteps CloseRequests::ask(std::string_view window) {
  // A window already asked or agreed gets no second Ask, which would also start a second timer.
  if (!open_.contains(window) || asked_.contains(window) || agreed_.contains(window)) return {};
  asked_.emplace(window);
  return {{CloseStep::Ask, std::string(window)}};
}

CloseSteps CloseRequests::ask_all() {
  quitting_ = true;
  CloseSteps steps;
  for (const auto& w : open_)
    for (auto& s : ask(w)) steps.push_back(std::move(s));
  // With no window open, or only ones that have agreed, no later answer would bring the Quit, so
  // it is checked here too.
  for (auto& s : quit_when_all_agreed()) steps.push_back(std::move(s));
  return steps;
}

CloseSteps CloseRequests::quit_when_all_agreed() {
  if (!quitting_ || quit_sent_) return {};
  if (!std::all_of(open_.begin(), open_.end(), [&](const auto& w) { return agreed_.contains(w); })) return {};
  quit_sent_ = true;
  return {{CloseStep::Quit, ""}};
}

CloseSteps CloseRequests::let_go(std::string_view window) {
  if (auto it = asked_.find(window); it != asked_.end()) asked_.erase(it);
  if (!quitting_) return {{CloseStep::Close, std::string(window)}};
  agreed_.emplace(window);
  return quit_when_all_agreed();
}

CloseSteps CloseRequests::opened(std::string_view window) {
  open_.emplace(window);
  return quitting_ ? ask(window) : CloseSteps{};
}

CloseSteps CloseRequests::close(std::string_view window) {
  if (window == main_) return quit();
  return ask(window);
}

CloseSteps CloseRequests::quit() { return ask_all(); }

CloseSteps CloseRequests::answered(std::string_view window, bool listening) {
  if (listening || !asked_.contains(window)) return {};
  return let_go(window);
}

CloseSteps CloseRequests::timed_out(std::string_view window) {
  if (!asked_.contains(window)) return {};
  return let_go(window);
}

CloseSteps CloseRequests::destroy(std::string_view window) {
  if (!open_.contains(window)) return {};
  if (window == main_ && !quitting_) {
    // The main page's own close quits, after the other windows had their say.
    if (auto it = asked_.find(window); it != asked_.end()) asked_.erase(it);
    // Agreeing before ask_all keeps the main page from being asked: with "main" and "note-1" open,
    // only "note-1" gets an Ask.
    agreed_.emplace(window);
    return ask_all();
  }
  return let_go(window);
}

CloseSteps CloseRequests::closed(std::string_view window) {
  for (auto* set : {&open_, &asked_, &agreed_})
    if (auto it = set->find(window); it != set->end()) set->erase(it);
  if (quitting_) return quit_when_all_agreed();
  // The main window gone some other way ends the app as its close would.
  if (window == main_) return ask_all();
  return {};
}

}  // namespace velto::shell
