/*
 * Checks the command table and the answers of the dispatcher: argument decoding, error texts, raw
 * JSON answers and how the two lanes run. Each dispatcher test builds an AppState, then a
 * Dispatcher that keeps a reference to it, and compares the Answer that comes back. ScopedHandler
 * swaps stub handlers into a registry shared by the whole program, so a stub must be gone before
 * the next test starts. Tests that just need the answer use the blocking `call`; those that need
 * the unparsed text or overlapping commands use `dispatch` and let the responder fill a promise.
 */
#include "lib/dispatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

namespace velto::lib {
namespace {

// Installs a handler for the life of the object, restoring the real one afterwards.
class ScopedHandler {
 public:
  // The swap reads `name_`, not `name`, because the parameter has already been moved from by then.
  ScopedHandler(std::string name, Handler h) : name_(std::move(name)), old_(replace_handler(name_, std::move(h))) {}
  ~ScopedHandler() { replace_handler(name_, std::move(old_)); }

 private:
  // Must stay declared before `old_`: members are initialised in declaration order, and the
  // initialiser of `old_` looks the handler up by `name_`.
  std::string name_;
  Handler old_;
};

// Reflects what `opt_text` handed the handler, with nothing turned into a JSON null, so a test can
// see it from outside.
Json echo_args(Context& c) {
  Json out = Json::object();
  out["vaultPath"] = json::opt(c.args.opt_text("vaultPath"));
  return out;
}

TEST(CommandTable, HoldsEveryCommandOnce) {
  const auto& t = command_table();
  EXPECT_EQ(t.size(), 123u);
  std::size_t sync = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The first entry has no predecessor to compare with.
    if (i) {
      EXPECT_LT(t[i - 1].name, t[i].name);  // sorted and unique
    }
    EXPECT_GE(t[i].name.size(), 8u);
    EXPECT_LE(t[i].name.size(), 44u);
    // The comparison adds 1 for a sync entry and 0 otherwise; 76 of 123 leaves 47 on the async
    // lane.
    sync += t[i].lane == Lane::Sync;
    // Compares addresses, not contents: the lookup must return the table's own entry rather than a
    // copy or a neighbour.
    EXPECT_EQ(find_command(t[i].name), &t[i]);
  }
  EXPECT_EQ(sync, 76u);
}

TEST(Dispatcher, RejectsAndDecodesWithTheFrontEndTexts) {
  AppState app;
  Dispatcher d(app);
  ScopedHandler pulse("get_vault_pulse", [](Context&) -> Json { return "ran"; });
  ScopedHandler commit("git_commit", [](Context&) -> Json { return "ran"; });
  // Returns the decoded channel id, so a row below can check that `__CHANNEL__:42` arrives as the
  // number 42.
  ScopedHandler update("download_and_install_app_update", [](Context& c) -> Json { return c.args.channel("onEvent"); });
  ScopedHandler minsize("update_current_window_min_size", [](Context& c) -> Json { return c.args.number("minWidth"); });
  ScopedHandler report("mission_semantic_report", [](Context&) -> Json { return "ran"; });

  struct Case {
    const char* name;
    Json args;
    bool ok;
    Json value;
  };
  // Arguments are checked in declaration order and the first bad one decides the text: an empty
  // object for git_commit names `vaultPath`, while one that has it names `message`. Numeric
  // strings are not converted, so a limit of "5" is refused, and unknown keys are ignored. A
  // malformed channel string gets a message without the `invalid args` prefix, but a non-string
  // channel keeps it. The last two channel ids sit on the 64-bit edge: 18446744073709551615 is the
  // largest that fits, and one more is refused.
  const Case cases[] = {
      {"Get_settings", Json::object(), false, "Command Get_settings not found"},
      {"get_settings ", Json::object(), false, "Command get_settings  not found"},
      {"get-settings", Json::object(), false, "Command get-settings not found"},
      {"", Json::object(), false, "Command  not found"},
      {"git_commit", {{"vaultPath", "/v"}}, false,
       "invalid args `message` for command `git_commit`: command git_commit missing required key message"},
      {"git_commit", Json::object(), false,
       "invalid args `vaultPath` for command `git_commit`: command git_commit missing required key vaultPath"},
      {"git_commit", {{"vaultPath", nullptr}, {"message", "m"}}, false,
       "invalid args `vaultPath` for command `git_commit`: invalid type: null, expected a string"},
      {"git_commit", {{"vaultPath", "/v"}, {"message", "m"}, {"unused", 1}}, true, "ran"},
      {"get_vault_pulse", {{"vaultPath", "/v"}, {"limit", "5"}}, false,
       "invalid args `limit` for command `get_vault_pulse`: invalid type: string \"5\", expected u64"},
      {"get_vault_pulse", {{"vaultPath", "/v"}, {"limit", nullptr}}, true, "ran"},
      {"get_vault_pulse", {{"vaultPath", "/v"}, {"limit", -1}}, false,
       "invalid args `limit` for command `get_vault_pulse`: invalid value: integer `-1`, expected u64"},
      {"update_current_window_min_size", {{"minWidth", 1.5}, {"minHeight", 2}}, false,
       "invalid args `growToFit` for command `update_current_window_min_size`: command "
       "update_current_window_min_size missing required key growToFit"},
      {"update_current_window_min_size", {{"minWidth", 1.5}, {"minHeight", 2}, {"growToFit", false}}, true, 1.5},
      {"mission_semantic_report", {{"vaultPath", "/v"}, {"missionId", "m"}, {"version", 1}, {"useAgent", true}}, true, "ran"},
      {"mission_semantic_report", {{"vaultPath", "/v"}, {"missionId", "m"}, {"agent", "codex"}}, true, "ran"},
      {"mission_semantic_report", {{"vaultPath", "/v"}, {"missionId", "m"}, {"useAgent", "yes"}}, false,
       "invalid args `useAgent` for command `mission_semantic_report`: invalid type: string \"yes\", expected a boolean"},
      {"download_and_install_app_update", {{"expectedVersion", "1"}, {"onEvent", "nope"}}, false,
       "invalid channel value `nope`, expected a string in the `__CHANNEL__:ID` format"},
      {"download_and_install_app_update", {{"expectedVersion", "1"}, {"onEvent", 7}}, false,
       "invalid args `onEvent` for command `download_and_install_app_update`: invalid type: integer `7`, expected a string"},
      {"download_and_install_app_update", {{"expectedVersion", "1"}, {"onEvent", "__CHANNEL__:42"}}, true, 42},
      {"download_and_install_app_update", {{"expectedVersion", "1"}, {"onEvent", "__CHANNEL__:18446744073709551615"}},
       true, 18446744073709551615u},
      {"download_and_install_app_update", {{"expectedVersion", "1"}, {"onEvent", "__CHANNEL__:18446744073709551616"}},
       false,
       "invalid channel value `__CHANNEL__:18446744073709551616`, expected a string in the `__CHANNEL__:ID` format"},
      {"git_commit", Json::array({"/v", "m"}), false,
       "invalid args `vaultPath` for command `git_commit`: command git_commit missing required key vaultPath"},
  };
  for (const auto& c : cases) {
    // Leaves `caller` at its default, whose empty label and origin mean a headless call.
    auto a = d.call({c.name, c.args});
    EXPECT_EQ(a.ok, c.ok) << c.name << " " << c.args.dump();
    EXPECT_EQ(a.value, c.value) << c.name << " " << c.args.dump();
  }
}

TEST(Dispatcher, OptionalArgumentsAbsentOrNullReachTheHandlerAsNothing) {
  AppState app;
  Dispatcher d(app);
  ScopedHandler save("save_note_content", echo_args);
  // The first object leaves `vaultPath` out and the second sends it as null; both must look the
  // same to the handler.
  for (Json args : {Json{{"path", "/p"}, {"content", "x"}}, Json{{"path", "/p"}, {"content", "x"}, {"vaultPath", nullptr}}}) {
    auto a = d.call({"save_note_content", args});
    ASSERT_TRUE(a.ok) << a.value;
    EXPECT_TRUE(a.value["vaultPath"].is_null());
  }
}

TEST(Dispatcher, BytesPayloadAndUnbuiltSubsystem) {
  AppState app;
  Dispatcher d(app);
  // Raw bytes have no keys to look up, so the first declared argument is the one reported.
  auto a = d.call({"git_commit", RawBytes{"abc"}});
  EXPECT_EQ(a.value,
            "invalid args `vaultPath` for command `git_commit`: command git_commit expected a value for key "
            "vaultPath but the IPC call used a bytes payload");
  // A command with no arguments ignores whatever it is sent.
  EXPECT_TRUE(d.call({"get_build_number", RawBytes{"abc"}}).ok);
}

// A table command whose subsystem installed no handler answers clearly, never a fake
// success. This program links every subsystem, so the test takes the handler away for its
// own run (nothing real is called on "/v") and puts it back afterwards.
TEST(Dispatcher, TableCommandWithoutHandlerIsRefused) {
  AppState app;
  Dispatcher d(app);
  // An empty Handler stands for no handler at all, which the next line confirms before the call
  // relies on it.
  ScopedHandler none("git_commit", Handler());
  ASSERT_FALSE(has_handler("git_commit"));
  auto missing = d.call({"git_commit", Json{{"vaultPath", "/v"}, {"message", "m"}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "git_commit is not available yet: the Git versioning and sync subsystem is not built in this version");
}

TEST(Dispatcher, HandlerErrorsPassThroughAndBreakageGetsTheTaskText) {
  AppState app;
  Dispatcher d(app);
  // A CommandError is an expected refusal and its message is answered word for word. Any other
  // exception, as in the two stubs below, is put into the failure text of the command's table
  // entry, which is why the same kind of exception reads differently for git_pull and
  // check_mcp_status.
  ScopedHandler s("get_settings", [](Context&) -> Json { throw CommandError("Failed to read settings: boom"); });
  ScopedHandler p("git_pull", [](Context&) -> Json { throw std::runtime_error("index out of range"); });
  ScopedHandler m("check_mcp_status", [](Context&) -> Json { throw std::runtime_error("x"); });
  EXPECT_EQ(d.call({"get_settings"}).value, "Failed to read settings: boom");
  EXPECT_EQ(d.call({"git_pull", Json{{"vaultPath", "/v"}}}).value, "Task panicked: index out of range");
  EXPECT_EQ(d.call({"check_mcp_status", Json{{"vaultPath", "/v"}}}).value, "MCP status check failed: x");
}

TEST(Dispatcher, RawAnswersReachDispatchAsTextAndCallAsAValue) {
  AppState app;
  Dispatcher d(app);
  // Must already be in the compact form `dump()` writes, because it is compared again after being
  // parsed and serialised. The escaped quote and the bracket inside the string, and the empty
  // containers, are there to trip a careless text scan.
  const std::string text = R"([{"a":"x\"]","b":[]},{}])";
  ScopedHandler s("get_settings", [&](Context& c) -> Json { return c.answer_raw(text); });
  ScopedHandler e("git_pull", [](Context& c) -> Json {
    c.answer_raw("[1]");
    throw CommandError("refused");  // an error after answer_raw still answers the error
  });

  // dispatch: the text as it is, no value.
  std::promise<Answer> p;
  // The responder captures the local promise by reference, which holds because the test waits on
  // its future below. The assertion must come first: for an unknown name the responder is not
  // called and that wait would not end.
  ASSERT_TRUE(d.dispatch({"get_settings"}, [&](Answer a) { p.set_value(std::move(a)); }));
  Answer a = p.get_future().get();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.raw, text);
  EXPECT_TRUE(a.value.is_null());
  EXPECT_EQ(a.compact(), text);

  // call: parsed into value unless kept.
  Answer parsed = d.call({"get_settings"});
  EXPECT_FALSE(parsed.raw);
  EXPECT_EQ(parsed.value, Json::parse(text));
  EXPECT_EQ(parsed.compact(), text);
  EXPECT_EQ(d.call({"get_settings"}, Dispatcher::RawAnswers::Keep).raw, text);

  // Asks for Keep so that a raw text left over from before the throw would show up here instead of
  // being parsed away.
  Answer failed = d.call({"git_pull", Json{{"vaultPath", "/v"}}}, Dispatcher::RawAnswers::Keep);
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.raw);
  EXPECT_EQ(failed.value, "refused");
}

TEST(Dispatcher, OverlappingAsyncCommandsRunWhileSyncIsDispatchedAtOnce) {
  AppState app;
  Dispatcher d(app);
  std::mutex mu;
  std::condition_variable cv;
  int pulls_running = 0;
  bool release = false;
  // Waiting on `cv` releases `mu`, so the second pull can get in and raise the count to 2 while
  // the first is still blocked.
  ScopedHandler pull("git_pull", [&](Context&) -> Json {
    std::unique_lock lock(mu);
    ++pulls_running;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return "pulled";
  });
  ScopedHandler commit("git_commit", [](Context&) -> Json { return "committed"; });

  std::vector<std::future<Answer>> pulls;
  for (int i = 0; i < 2; ++i) {
    // Held through a shared_ptr because a Responder is a std::function and needs a copyable
    // callable, which a lambda owning a promise is not.
    auto p = std::make_shared<std::promise<Answer>>();
    pulls.push_back(p->get_future());
    ASSERT_TRUE(d.dispatch({"git_pull", Json{{"vaultPath", "/v"}}}, [p](Answer a) { p->set_value(a); }));
  }
  {
    std::unique_lock lock(mu);
    // With a single async worker the count would stay at 1 and this would time out rather than
    // hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return pulls_running == 2; }))
        << "both pulls should run at once";
  }
  // Both pulls are still blocked; the sync command is answered anyway.
  auto c = d.call({"git_commit", Json{{"vaultPath", "/v"}, {"message", "m"}}});
  EXPECT_EQ(c.value, "committed");
  {
    // Set under the mutex so that a pull cannot test the flag, miss the notification and then
    // sleep for good.
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  for (auto& f : pulls) EXPECT_EQ(f.get().value, "pulled");
}

TEST(Dispatcher, SyncCommandsRunInOrderOneAtATime) {
  AppState app;
  Dispatcher d(app);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<int> order;
  std::mutex mu;
  ScopedHandler h("get_settings", [&](Context& c) -> Json {
    // A second handler entering before the first has left would see 2 here; the sleep below widens
    // that window.
    if (++inside > 1) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
      std::lock_guard lock(mu);
      order.push_back(static_cast<int>(order.size()));
    }
    --inside;
    return nullptr;
  });
  std::vector<std::future<Answer>> all;
  // Queues all the calls without waiting for answers, so that later ones pile up behind the first.
  for (int i = 0; i < 20; ++i) {
    auto p = std::make_shared<std::promise<Answer>>();
    all.push_back(p->get_future());
    d.dispatch({"get_settings"}, [p](Answer a) { p->set_value(a); });
  }
  // Once every answer is in, no handler still touches `order`, so it can be read without the lock.
  for (auto& f : all) f.get();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(order.size(), 20u);
}

}  // namespace
}  // namespace velto::lib
