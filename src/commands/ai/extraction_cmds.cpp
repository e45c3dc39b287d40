// The skill-extraction commands. Both run their whole pipeline on the command's worker
// thread (the asynchronous lane), never on the window's.
#include "commands/expand_tilde.h"
#include "lib/dispatcher.h"
#include "skill_extraction/pipeline.h"

namespace velto::commands::ai {
namespace {

namespace se = skill_extraction;

const lib::CommandRegistrar extract_skills("extract_skills_from_sessions", [](lib::Context& c) -> json::Json {
  return se::to_json(se::extract_skills_from_sessions(expand_tilde(c.args.text("vaultPath"))));
});

const lib::CommandRegistrar extract_onboarding_scan(
    "extract_onboarding_scan_from_sessions", [](lib::Context& c) -> json::Json {
      std::optional<se::OnboardingUserContext> context;
      if (c.args.record("userContext")) context = c.args.read_record("userContext", se::read_onboarding_user_context);
      auto& app = c.app;
      auto emit = [&app](const se::OnboardingScanProgress& p) {
        try {
          app.events().emit("onboarding-scan-progress", p.to_json());
        } catch (...) {
          // A window that cannot take the event does not stop the scan.
        }
      };
      auto result = se::extract_onboarding_scan_from_sessions_with_progress(
          expand_tilde(c.args.text("vaultPath")), context, emit);
      return se::to_json(result);
    });

}  // namespace
}  // namespace velto::commands::ai
