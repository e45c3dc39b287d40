#include "shell/close_requests.h"

#include <gtest/gtest.h>

namespace velto::shell {
namespace {

const CloseStep kQuit{CloseStep::Quit, ""};
CloseStep ask(std::string w) { return {CloseStep::Ask, std::move(w)}; }
CloseStep close(std::string w) { return {CloseStep::Close, std::move(w)}; }

CloseRequests with_windows(std::initializer_list<const char*> windows) {
  CloseRequests r;
  for (auto w : windows) EXPECT_TRUE(r.opened(w).empty());
  return r;
}

TEST(CloseRequests, AWindowIsAskedAndClosedByItsAnswerItsPageOrItsTimer) {
  // A page without a listener goes at once.
  auto r = with_windows({"main", "note-1", "note-2", "note-3"});
  EXPECT_EQ(r.close("note-1"), CloseSteps{ask("note-1")});
  EXPECT_EQ(r.answered("note-1", false), CloseSteps{close("note-1")});
  EXPECT_TRUE(r.closed("note-1").empty());
  EXPECT_FALSE(r.quitting());

  // A listening page closes itself; until then a second close asks nothing more.
  EXPECT_EQ(r.close("note-2"), CloseSteps{ask("note-2")});
  EXPECT_TRUE(r.answered("note-2", true).empty());
  EXPECT_TRUE(r.close("note-2").empty());
  EXPECT_TRUE(r.waiting_for("note-2"));
  EXPECT_EQ(r.destroy("note-2"), CloseSteps{close("note-2")});
  EXPECT_FALSE(r.waiting_for("note-2"));
  EXPECT_TRUE(r.closed("note-2").empty());
  EXPECT_TRUE(r.timed_out("note-2").empty()) << "a late timer of a closed window does nothing";

  // A silent page is closed when its timer runs out.
  EXPECT_EQ(r.close("note-3"), CloseSteps{ask("note-3")});
  EXPECT_EQ(r.timed_out("note-3"), CloseSteps{close("note-3")});

  // A page may close its window without being asked; answers and timers for windows
  // never asked, and calls about unknown ones, do nothing.
  EXPECT_TRUE(r.opened("note-4").empty());
  EXPECT_EQ(r.destroy("note-4"), CloseSteps{close("note-4")});
  EXPECT_TRUE(r.answered("main", false).empty());
  EXPECT_TRUE(r.timed_out("main").empty());
  EXPECT_TRUE(r.close("nope").empty());
  EXPECT_TRUE(r.destroy("nope").empty());
  EXPECT_FALSE(r.quitting());
}

TEST(CloseRequests, QuittingAsksEveryWindowAndQuitsOnceAllHaveAgreed) {
  auto r = with_windows({"main", "note-1", "ai-workspace"});
  EXPECT_EQ(r.quit(), (CloseSteps{ask("ai-workspace"), ask("main"), ask("note-1")}));
  EXPECT_TRUE(r.quitting());
  EXPECT_TRUE(r.quit().empty()) << "a second quit asks nobody twice";
  EXPECT_TRUE(r.close("note-1").empty());
  // A window opened while quitting is asked too.
  EXPECT_EQ(r.opened("note-2"), CloseSteps{ask("note-2")});

  // Windows that may go stay until every one may: they go with the app.
  EXPECT_TRUE(r.answered("main", false).empty());
  EXPECT_TRUE(r.answered("note-1", true).empty());
  EXPECT_TRUE(r.timed_out("ai-workspace").empty());
  EXPECT_TRUE(r.closed("note-2").empty()) << "a window gone some other way needs no answer";
  EXPECT_EQ(r.destroy("note-1"), CloseSteps{kQuit});
  EXPECT_TRUE(r.destroy("main").empty()) << "the app is ended once";
  EXPECT_TRUE(r.closed("main").empty());
  EXPECT_TRUE(r.quit().empty());
}

TEST(CloseRequests, TheMainWindowsCloseOrItsPagesDestroyQuits) {
  auto r = with_windows({"main", "note-1"});
  EXPECT_EQ(r.close("main"), (CloseSteps{ask("main"), ask("note-1")}));

  // The main page closing itself asks the others, then quits.
  auto d = with_windows({"main", "note-1"});
  EXPECT_EQ(d.destroy("main"), CloseSteps{ask("note-1")});
  EXPECT_TRUE(d.quitting());
  EXPECT_EQ(d.answered("note-1", false), CloseSteps{kQuit});

  // So does the main window going some other way.
  auto gone = with_windows({"main", "note-1"});
  EXPECT_EQ(gone.closed("main"), CloseSteps{ask("note-1")});
  EXPECT_EQ(gone.closed("note-1"), CloseSteps{kQuit});

  EXPECT_EQ(with_windows({"main"}).destroy("main"), CloseSteps{kQuit});
  EXPECT_EQ(CloseRequests().quit(), CloseSteps{kQuit}) << "quitting with no window ends at once";
}

}  // namespace
}  // namespace velto::shell
