// The one place where an agent reads the user's work history: the `claude` program run
// once, non-interactively, with the extraction prompt, fed the session sample on its
// standard input. Its answer comes back as printed; reading it is answer.h's job.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velto::skill_extraction {

// Verified facts the user entered (not from the sessions). A field given as an empty text
// counts as present.
struct OnboardingUserContext {
  std::optional<std::string> display_name, company_name, ape_label, country, siret;
  bool empty() const { return !display_name && !company_name && !ape_label && !country && !siret; }
};

// Reads the object (string or null per key; unknown keys skipped) or an array of up to
// five values in field order; throws json::DecodeError.
OnboardingUserContext read_onboarding_user_context(const json::Json& v);

// The block that replaces the context placeholder; empty without any present field.
std::string user_context_block(const std::optional<OnboardingUserContext>& context);
// The prompt with the taxonomy and the context put in.
std::string build_extraction_prompt(const std::optional<OnboardingUserContext>& context);

// Runs `claude -p <prompt> --output-format text` with `sample` on standard input and gives
// its standard output (invalid UTF-8 replaced). Throws CommandError with the failure:
// the program search's text, "Failed to spawn claude CLI: {}", "Failed to write input to
// claude: {}" (before any look at the exit status), "claude CLI exited with status {}: {}".
// The child is one of the agent children, so quitting the application stops it.
std::string invoke_claude_extractor(std::string_view sample, const std::optional<OnboardingUserContext>& context);

}  // namespace velto::skill_extraction
