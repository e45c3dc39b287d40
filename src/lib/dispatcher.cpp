/*
 * Routes named commands to registered handlers and turns every outcome into an Answer. A call is
 * looked up in a static sorted table, queued on the lane its entry names, and then run: arguments
 * are checked against the entry first, and only then does the handler see them. The Args readers
 * rely on that check. Handlers live in a map shared under a mutex, and exceptions become failed
 * answers instead of leaving the lane's thread. The sync lane has one thread, so its commands run
 * one after another.
 */
#include "lib/dispatcher.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "core/text.h"

namespace velto::lib {
namespace {

// Built on first use from the included rows and never changed, so pointers to its entries stay
// valid. The rows must be sorted by name, because `find_command` searches by halves.
const std::vector<CommandSpec>& build_table() {
  static const std::vector<CommandSpec> table = {
#include "lib/command_table.inc"
  };
  return table;
}

// This mutex and the maps below are function-local so that registrations made during static
// initialisation find them constructed, whatever order the source files are initialised in.
std::mutex& handlers_mutex() {
  static std::mutex m;
  return m;
}
// The transparent comparison allows lookups by string_view without building a string.
std::map<std::string, Handler, std::less<>>& handlers() {
  static std::map<std::string, Handler, std::less<>> h;
  return h;
}

std::map<std::string, RecordCheck, std::less<>>& record_checks() {
  static std::map<std::string, RecordCheck, std::less<>> c;
  return c;
}
// Registered during static initialisation only, then read without a lock.
const RecordCheck* find_record_check(std::string_view record) {
  auto it = record_checks().find(record);
  return it == record_checks().end() ? nullptr : &it->second;
}

const char* kChannelPrefix = "__CHANNEL__:";

// The number of "__CHANNEL__:<digits>"; nothing for any other text, a number too large
// for 64 bits included (so it is refused as a channel, not failed on by the handler).
std::optional<std::uint64_t> channel_number(std::string_view s) {
  if (!text::starts_with(s, kChannelPrefix)) return std::nullopt;
  auto digits = s.substr(std::string_view(kChannelPrefix).size());
  // Demands at least one digit and nothing else, so the bare prefix, a sign or a trailing space is
  // refused. "__CHANNEL__:42" gives 42.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // 18446744073709551616, one past the 64-bit maximum, passes the digit test but is reported as
  // out of range here.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::string missing_reason(std::string_view cmd, std::string_view key) {
  return fmt::format("command {} missing required key {}", cmd, key);
}

// Checks one argument against its spec; throws CommandError with the front-end text.
void check_arg(const CommandSpec& spec, const ArgSpec& a, const Json* v, const Args& args) {
  // Absent and null differ. An optional argument accepts both; a required Value accepts null but
  // must be present. Null for another required type goes on to the switch, where that type's check
  // decides. Past this block `v` is never a null pointer.
  bool absent = v == nullptr;
  bool null = v && v->is_null();
  if (absent || null) {
    if (a.optional) return;
    if (a.type == ArgType::Value && null) return;
    if (absent) throw CommandError(args.invalid(a.key, missing_reason(spec.name, a.key)));
  }
  // The readers are called only for the errors they throw. Their results are dropped, and the
  // handler reads the argument again through Args.
  try {
    switch (a.type) {
      case ArgType::Text: json::as_string(*v); break;
      case ArgType::Whole: json::as_u64(*v); break;
      case ArgType::Number: json::as_f64(*v); break;
      case ArgType::Bool: json::as_bool(*v); break;
      case ArgType::TextList: json::as_string_list(*v); break;
      case ArgType::Value: break;
      case ArgType::Channel: {
        auto s = json::as_string(*v);
        // Thrown as a CommandError, not a DecodeError, so the front end gets this text without the
        // "invalid args" wrapping added below.
        if (!channel_number(s))
          throw CommandError(fmt::format(
              "invalid channel value `{}`, expected a string in the `{}ID` format", s, kChannelPrefix));
        break;
      }
      case ArgType::Record:
        // A record with a registered check (an agent id, a text) is read here in its
        // turn; an untagged value may also be a text, a number, a boolean or null: its
        // own reader in the handler decides, with the same invalid-args message.
        if (const RecordCheck* check = find_record_check(a.record)) {
          (*check)(*v);
          break;
        }
        if (a.record == "FrontmatterValue") break;
        // Only the outer shape is checked; an array passes as well as an object, and the fields
        // are left to the handler.
        if (!v->is_object() && !v->is_array()) json::type_mismatch(*v, fmt::format("struct {}", a.record));
        break;
      case ArgType::RecordList:
        // Elements get the same shape test, but a registered record check is not consulted for
        // lists.
        if (!v->is_array()) json::type_mismatch(*v, "a sequence");
        for (const auto& e : *v)
          if (!e.is_object() && !e.is_array()) json::type_mismatch(e, fmt::format("struct {}", a.record));
        break;
    }
  } catch (const json::DecodeError& e) {
    throw CommandError(args.invalid(a.key, e.what()));
  }
}

}  // namespace

const std::vector<CommandSpec>& command_table() { return build_table(); }

const CommandSpec* find_command(std::string_view name) {
  // A quick refusal before the search. The bounds must cover every name in the table: a command
  // shorter than 8 or longer than 44 characters would never be found.
  if (name.size() < 8 || name.size() > 44) return nullptr;
  const auto& t = build_table();
  auto it = std::lower_bound(t.begin(), t.end(), name,
                             [](const CommandSpec& c, std::string_view n) { return c.name < n; });
  return (it != t.end() && it->name == name) ? &*it : nullptr;
}

// A name missing from the table stops the process, so a misspelt registration cannot go unnoticed.
// Registering the same name again replaces the earlier handler.
void register_handler(std::string_view name, Handler handler) {
  if (!find_command(name)) {
    std::fprintf(stderr, "velto: handler registered for unknown command %.*s\n",
                 static_cast<int>(name.size()), name.data());
    std::abort();
  }
  std::lock_guard lock(handlers_mutex());
  handlers()[std::string(name)] = std::move(handler);
}

Handler replace_handler(std::string_view name, Handler handler) {
  std::lock_guard lock(handlers_mutex());
  auto& slot = handlers()[std::string(name)];
  // After the swap `handler` holds the previous one, which is returned so that the caller can put
  // it back. If there was none, the returned handler is empty, and passing that back erases the
  // entry again.
  std::swap(slot, handler);
  if (!slot) handlers().erase(std::string(name));
  return handler;
}

void register_record_check(std::string_view record, RecordCheck check) {
  record_checks()[std::string(record)] = std::move(check);
}

bool has_handler(std::string_view name) {
  std::lock_guard lock(handlers_mutex());
  return handlers().count(name) > 0;
}

// ---- Args ----

std::string Args::invalid(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, spec_->name, reason);
}

const Json* Args::find(std::string_view key) const {
  // Arguments that are not an object have no keys, so each lookup reports the key as absent.
  if (!obj_->is_object()) return nullptr;
  auto it = obj_->find(std::string(key));
  return it == obj_->end() ? nullptr : &*it;
}

// The readers without "opt" use the found value directly. They are meant for keys the command's
// spec declares as required, which the check before the handler has shown to be present.
std::string Args::text(std::string_view key) const { return json::as_string(*find(key)); }
std::optional<std::string> Args::opt_text(std::string_view key) const {
  auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return json::as_string(*v);
}
std::uint64_t Args::whole(std::string_view key) const { return json::as_u64(*find(key)); }
std::optional<std::uint64_t> Args::opt_whole(std::string_view key) const {
  auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return json::as_u64(*v);
}
double Args::number(std::string_view key) const { return json::as_f64(*find(key)); }
bool Args::flag(std::string_view key) const { return json::as_bool(*find(key)); }
std::optional<bool> Args::opt_flag(std::string_view key) const {
  auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return json::as_bool(*v);
}
std::vector<std::string> Args::text_list(std::string_view key) const {
  return json::as_string_list(*find(key));
}
const Json& Args::value(std::string_view key) const {
  // A static null gives the returned reference something lasting to point to when the key is
  // absent.
  static const Json null_value = nullptr;
  auto* v = find(key);
  return v ? *v : null_value;
}
std::uint64_t Args::channel(std::string_view key) const {
  // Checked before the handler ran.
  return channel_number(json::as_string(*find(key))).value_or(0);
}
const Json* Args::record(std::string_view key) const {
  auto* v = find(key);
  return (v && !v->is_null()) ? v : nullptr;
}

// ---- Dispatcher ----

Dispatcher::Dispatcher(AppState& app, DispatcherOptions options)
    : app_(app),
      sync_lane_(std::make_unique<ThreadPool>(1)),
      async_pool_(std::make_unique<ThreadPool>(options.async_threads)) {}

Dispatcher::~Dispatcher() {
  // Drain the lanes before the state they use goes away.
  async_pool_.reset();
  sync_lane_.reset();
}

std::string Dispatcher::not_found_message(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

// Checks arguments in the order of the spec, so the first bad one decides the message, then runs
// the handler on the calling thread.
Answer Dispatcher::run(const CommandSpec& spec, const Call& call) {
  static const Json empty = Json::object();
  const Json* obj = std::get_if<Json>(&call.args);
  // With a bytes payload any declared argument fails, optional ones included, while a command that
  // declares none still runs and sees an empty object.
  const bool bytes = obj == nullptr;
  Args args(spec, bytes ? empty : *obj);
  try {
    for (const auto& a : spec.args) {
      if (bytes)
        throw CommandError(args.invalid(
            a.key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                               spec.name, a.key)));
      const Json* v = nullptr;
      if (obj->is_object()) {
        auto it = obj->find(std::string(a.key));
        if (it != obj->end()) v = &*it;
      }
      check_arg(spec, a, v, args);
    }
    // The handler is copied under the lock and called after its release, so a long command blocks
    // neither other lanes nor a replacement; a call already started keeps the handler it copied.
    Handler handler;
    {
      std::lock_guard lock(handlers_mutex());
      auto it = handlers().find(spec.name);
      if (it != handlers().end()) handler = it->second;
    }
    if (!handler)
      return {false, fmt::format("{} is not available yet: the {} subsystem is not built in this version",
                                 spec.name, spec.owner)};
    Context ctx{app_, call.caller, args};
    Answer answer{true, handler(ctx)};
    // A raw answer set in the context takes precedence: the value the handler returned is cleared.
    if (ctx.raw) {
      answer.value = nullptr;
      answer.raw = std::move(ctx.raw);
    }
    return answer;
  } catch (const CommandError& e) {
    return {false, e.what()};
  } catch (const std::exception& e) {
    // A handler that broke instead of answering: its family's task-failure text.
    return {false, fmt::format(fmt::runtime(spec.task_failure), e.what())};
  } catch (...) {
    // `task_failure` is a format string from the table, applied at run time with one text
    // argument, so the compiler cannot check its placeholders.
    return {false, fmt::format(fmt::runtime(spec.task_failure), "unknown error")};
  }
}

// Returns false for an unknown command without ever calling `respond`. Otherwise it returns at
// once, and `respond` runs later on the lane's thread.
bool Dispatcher::dispatch(Call call, Responder respond) {
  const CommandSpec* spec = find_command(call.name);
  if (!spec) return false;
  // The call and responder are moved into the job because it outlives this function; the spec can
  // stay a pointer, as the table is permanent.
  auto job = [this, spec, call = std::move(call), respond = std::move(respond)]() {
    respond(run(*spec, call));
  };
  (spec->lane == Lane::Sync ? sync_lane_ : async_pool_)->post(std::move(job));
  return true;
}

// Blocks until the answer arrives. A handler on the sync lane must not use it for another sync
// command: the lane's only thread would be waiting for a job queued behind itself.
Answer Dispatcher::call(Call c, RawAnswers raw_answers) {
  // A promise cannot be copied, so it is shared by pointer, which keeps the responder copyable.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  // Kept for the error messages, since the call itself is moved away below.
  std::string name = c.name;
  if (!dispatch(std::move(c), [promise](Answer a) { promise->set_value(std::move(a)); }))
    return {false, not_found_message(name)};
  Answer a = future.get();
  if (a.raw && raw_answers == RawAnswers::Parse) {
    try {
      // The depth limit is lifted so that a deeply nested answer is not refused here.
      a.value = json::parse(a.raw->view(), {.max_depth = std::numeric_limits<int>::max()});
    } catch (const std::exception& e) {
      return {false, fmt::format("the answer of {} is not JSON: {}", name, e.what())};
    }
    a.raw.reset();
  }
  return a;
}

// Raw text is passed on as it stands. Other values are written on one line with non-ASCII
// characters unescaped, and invalid UTF-8 is replaced instead of making the dump throw.
std::string Answer::compact() const {
  return raw ? std::string(raw->view()) : value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velto::lib
