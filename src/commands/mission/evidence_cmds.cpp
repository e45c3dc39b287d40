// The mission panel's work commands: the work link, the three kinds of evidence, and the
// progress-note draft with its saved note. Each checks the vault folder first, then runs
// its operation and answers its record (null where the mission has no link or no note).
#include "ai_agents/events.h"
#include "commands/mission/answer.h"
#include "core/time.h"
#include "mission_work_link/draft.h"
#include "mission_work_link/evidence.h"
#include "mission_work_link/work_link.h"

namespace velto::commands::mission {
namespace {

using json::Json;
namespace wl = mission_work_link;

template <class T>
Json record_or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  if constexpr (requires { value->to_json(); }) return value->to_json();
  else return wl::to_json(*value);
}

const lib::CommandRegistrar link_get("mission_work_link_get", [](lib::Context& c) -> Json {
  return answer(c.args, [](const std::string& vault, const std::string& id) {
    return record_or_null(wl::read_work_link(vault, id));
  });
});

const lib::CommandRegistrar link_create("mission_work_link_create", [](lib::Context& c) -> Json {
  return answer(c.args, [&](const std::string& vault, const std::string& id) {
    return wl::to_json(wl::create_work_link(vault, id, c.args.text("folderPath"), time::now_plus_offset()));
  });
});

const lib::CommandRegistrar summary("mission_work_summary", [](lib::Context& c) -> Json {
  return answer(c.args, [](const std::string& vault, const std::string& id) {
    return record_or_null(wl::work_summary(vault, id));
  });
});

const lib::CommandRegistrar activity("mission_file_activity", [](lib::Context& c) -> Json {
  return answer(c.args, [](const std::string& vault, const std::string& id) {
    return record_or_null(wl::file_activity(vault, id));
  });
});

const lib::CommandRegistrar sessions("mission_ai_sessions", [](lib::Context& c) -> Json {
  return answer(c.args, [](const std::string& vault, const std::string& id) {
    return record_or_null(wl::ai_sessions(vault, id));
  });
});

const lib::CommandRegistrar draft_prepare("mission_work_draft_prepare", [](lib::Context& c) -> Json {
  wl::WorkDraftOptions options;
  // The dispatcher has checked the agent id already; this reads it.
  if (const Json* agent = c.args.record("agent")) options.agent = ai_agents::read_agent_id(*agent);
  options.useAgent = c.args.opt_flag("useAgent").value_or(false);
  options.locale = c.args.opt_text("locale");
  return answer(c.args, [&](const std::string& vault, const std::string& id) {
    return wl::to_json(wl::prepare_work_draft(vault, id, options));
  });
});

const lib::CommandRegistrar draft_get("mission_work_draft_get", [](lib::Context& c) -> Json {
  return answer(c.args, [](const std::string& vault, const std::string& id) -> Json {
    auto text = wl::read_work_draft(vault, id);
    return text ? Json(*text) : Json(nullptr);
  });
});

const lib::CommandRegistrar draft_save("mission_work_draft_save", [](lib::Context& c) -> Json {
  return answer(c.args, [&](const std::string& vault, const std::string& id) -> Json {
    wl::save_work_draft(vault, id, c.args.text("markdown"));
    return nullptr;
  });
});

}  // namespace
}  // namespace velto::commands::mission
