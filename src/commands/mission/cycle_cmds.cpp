// The mission panel's cycle commands: each checks the vault folder, runs its mission-cycle
// operation and answers its record; an operation's failure is answered with its text.
#include <limits>

#include <fmt/format.h>

#include "ai_agents/events.h"
#include "commands/mission/answer.h"
#include "core/error.h"
#include "lib/dispatcher.h"
#include "mission_cycle/error.h"
#include "mission_cycle/semantic_report.h"
#include "mission_cycle/summary.h"

namespace velto::commands::mission {
namespace {

using json::Json;

// Absent and null both give nullopt. The range is checked before the narrowing cast: 4294967295
// passes, while 4294967296 would wrap to 0 and silently ask for another version.
std::optional<std::uint32_t> opt_version(const lib::Args& args) {
  auto v = args.opt_whole("version");
  if (v && *v > std::numeric_limits<std::uint32_t>::max())
    throw CommandError(args.invalid("version", fmt::format("invalid value: integer `{}`, expected u32", *v)));
  return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}

const lib::CommandRegistrar summary_cmd("mission_cycle_summary", [](lib::Context& c) -> Json {
  return answer(c.args, [&](const std::string& vault, const std::string& id) {
    return to_json(mission_cycle::mission_cycle_summary(vault, id));
  });
});

const lib::CommandRegistrar snapshots_cmd("mission_cycle_snapshots", [](lib::Context& c) -> Json {
  return answer(c.args, [&](const std::string& vault, const std::string& id) {
    // The version is decoded inside the operation, so a missing vault folder is reported before a
    // bad version.
    return to_json(mission_cycle::mission_cycle_snapshots(vault, id, opt_version(c.args)));
  });
});

const lib::CommandRegistrar invite_cmd("mission_cycle_record_email_invite", [](lib::Context& c) -> Json {
  return answer(c.args, [&](const std::string& vault, const std::string& id) {
    return to_json(mission_cycle::record_email_invite_composed(vault, id, c.args.text("recipientEmail"),
                                                               c.args.text("recipientName")));
  });
});

const lib::CommandRegistrar report_cmd("mission_semantic_report", [](lib::Context& c) -> Json {
  // The options and the version are decoded before `answer` runs, so here a malformed argument is
  // reported ahead of a missing vault folder, the reverse of the snapshots command.
  mission_cycle::SemanticReportOptions options;
  options.locale = c.args.opt_text("locale");
  options.use_agent = c.args.opt_flag("useAgent").value_or(false);
  if (const Json* agent = c.args.record("agent")) {
    try {
      options.agent = ai_agents::read_agent_id(*agent);
    } catch (const json::DecodeError& e) {
      // Rewraps the decoding error so that it names the argument and the command; "robot" is
      // answered as an unknown variant of `agent`.
      throw CommandError(c.args.invalid("agent", e.what()));
    }
  }
  auto version = opt_version(c.args);
  return answer(c.args, [&](const std::string& vault, const std::string& id) {
    // The report is already serialised by to_compact_json, so its text goes through answer_raw
    // instead of being built as a Json value like the other answers.
    return c.answer_raw(to_compact_json(mission_cycle::mission_semantic_report_internal(vault, id, version, options)));
  });
});

}  // namespace
}  // namespace velto::commands::mission
