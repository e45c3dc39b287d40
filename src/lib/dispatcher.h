// The command dispatcher: every front-end command by exact name, its arguments decoded
// by camelCase key in declaration order, synchronous commands in order on one serial
// lane, asynchronous ones on a worker pool; one answer per call.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "lib/app_state.h"
#include "lib/thread_pool.h"

namespace velto::lib {

using json::Json;

enum class Lane { Sync, Async };
enum class ArgType { Text, Whole, Number, Bool, TextList, Value, Channel, Record, RecordList };

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional;
  std::string_view record;  // record type name for Record / RecordList
};

struct CommandSpec {
  std::string_view name;
  Lane lane;
  std::vector<ArgSpec> args;
  std::string_view owner;         // the subsystem whose handler serves it
  std::string_view task_failure;  // "Task panicked: {}" and the like
};

// All 123 commands, sorted by name.
const std::vector<CommandSpec>& command_table();
// The exact, case-sensitive match, or nullptr.
const CommandSpec* find_command(std::string_view name);

// Who is calling: the desktop shell fills this from the calling webview, so that the
// bridge can refuse pages that are not the app's own.
struct Caller {
  std::string window_label;  // "main", ...; empty when headless
  std::string origin;        // the calling page's origin; empty when headless
};

// The arguments of one call, already checked against the command's table entry.
class Args {
 public:
  Args(const CommandSpec& spec, const Json& object) : spec_(&spec), obj_(&object) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  std::uint64_t whole(std::string_view key) const;
  std::optional<std::uint64_t> opt_whole(std::string_view key) const;
  double number(std::string_view key) const;
  bool flag(std::string_view key) const;
  // An optional flag: nothing when absent or null.
  std::optional<bool> opt_flag(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  // JSON-value argument (null when sent as null).
  const Json& value(std::string_view key) const;
  std::uint64_t channel(std::string_view key) const;
  // A record argument (object or positional array); nullptr when optional and absent.
  const Json* record(std::string_view key) const;
  // Reads a record with its own reader; a DecodeError becomes the invalid-args message.
  template <class F>
  auto read_record(std::string_view key, F&& reader) const -> decltype(reader(Json())) {
    const Json* v = record(key);
    if (!v) throw CommandError(invalid(key, fmt::format("missing field `{}`", key)));
    try {
      return reader(*v);
    } catch (const json::DecodeError& e) {
      throw CommandError(invalid(key, e.what()));
    }
  }
  std::string_view command() const { return spec_->name; }

  // "invalid args `{key}` for command `{cmd}`: {reason}"
  std::string invalid(std::string_view key, std::string_view reason) const;

 private:
  const Json* find(std::string_view key) const;
  const CommandSpec* spec_;
  const Json* obj_;
};

// Compact JSON text an answer carries unparsed: its own string, or a view into memory
// an owner keeps alive (a large listing answered straight from a mapped file).
class RawJson {
 public:
  explicit RawJson(std::string text) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    view_ = *owned;
    owner_ = std::move(owned);
  }
  RawJson(std::shared_ptr<const void> owner, std::string_view text) : owner_(std::move(owner)), view_(text) {}
  std::string_view view() const { return view_; }
  std::size_t size() const { return view_.size(); }
  bool operator==(std::string_view other) const { return view_ == other; }

 private:
  std::shared_ptr<const void> owner_;
  std::string_view view_;
};

struct Context {
  AppState& app;
  const Caller& caller;
  const Args& args;

  // Answers with JSON text that is already serialised in the compact form (as
  // `Json::dump()` writes it), for large answers that would be costly to build as a DOM:
  // `return c.answer_raw(std::move(text));`. The text reaches `Answer::raw` unparsed;
  // the value the handler returns is then ignored.
  Json answer_raw(std::string compact_json) { return answer_raw(RawJson(std::move(compact_json))); }
  Json answer_raw(RawJson compact_json) {
    raw = std::move(compact_json);
    return nullptr;
  }
  std::optional<RawJson> raw;
};

// A handler returns its JSON value (or `c.answer_raw(text)`) or throws CommandError with
// the message to answer.
using Handler = std::function<Json(Context&)>;

// Installs the handler of a table command; called from static registrars of the
// command modules. A name outside the table aborts at start-up.
void register_handler(std::string_view name, Handler handler);
bool has_handler(std::string_view name);
// Swaps in a handler and gives back the one it replaces (empty when none); for tests.
Handler replace_handler(std::string_view name, Handler handler);

struct CommandRegistrar {
  CommandRegistrar(std::string_view name, Handler handler) {
    register_handler(name, std::move(handler));
  }
};

// The reader of a record argument whose value is a JSON string rather than an object or
// array (an agent id): installed by the module that owns the record, run by the dispatcher
// in the argument's turn, so that a bad value is refused before later arguments are
// looked at. Throws json::DecodeError.
using RecordCheck = std::function<void(const Json&)>;
void register_record_check(std::string_view record, RecordCheck check);

struct RecordCheckRegistrar {
  RecordCheckRegistrar(std::string_view record, RecordCheck check) {
    register_record_check(record, std::move(check));
  }
};

// The arguments as the webview delivered them: a JSON object (or other value) or raw bytes.
struct RawBytes {
  std::string bytes;
};
using CallArgs = std::variant<Json, RawBytes>;

struct Call {
  std::string name;
  CallArgs args = Json::object();
  Caller caller;
};

// One answer. A successful answer holds its result either as `value` or, when the handler
// answered with `answer_raw`, as compact JSON text in `raw` (then `value` is null). A
// consumer of `dispatch` must handle both: the desktop bridge sends `raw` as it is, the
// CLI re-indents it (`json::pretty_from_compact`). `Dispatcher::call` parses `raw` into
// `value` unless asked to keep it.
struct Answer {
  bool ok = true;
  Json value;  // the result, or the error message as a JSON string
  std::optional<RawJson> raw;

  // The compact JSON text of the result, whichever form it is held in.
  std::string compact() const;
};

using Responder = std::function<void(Answer)>;

struct DispatcherOptions {
  std::size_t async_threads = 64;  // async tasks may block on disk, git, network
};

class Dispatcher {
 public:
  explicit Dispatcher(AppState& app, DispatcherOptions options = {});
  ~Dispatcher();

  // False when the name is unknown: nothing was answered and the caller rejects the
  // call with `not_found_message`. True: the call is (or will be) answered once.
  bool dispatch(Call call, Responder respond);
  // Dispatches and waits for the answer; unknown names answer "Command {} not found".
  // A raw answer is parsed into `value` (`raw` left empty) unless `raw_answers` is Keep.
  enum class RawAnswers { Parse, Keep };
  Answer call(Call call, RawAnswers raw_answers = RawAnswers::Parse);

  static std::string not_found_message(std::string_view name);

 private:
  Answer run(const CommandSpec& spec, const Call& call);
  AppState& app_;
  std::unique_ptr<ThreadPool> sync_lane_;
  std::unique_ptr<ThreadPool> async_pool_;
};

}  // namespace velto::lib
