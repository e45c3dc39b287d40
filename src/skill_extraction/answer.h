// Reading the extractor's answer and holding it to the taxonomy: the JSON object is cut
// out of whatever the agent printed around it, read, stripped of domains and skills the
// taxonomy does not know (their ids rewritten to the canonical ones), and completed with
// the domains its skills name but it did not list.
#pragma once

#include <string_view>

#include "skill_extraction/records.h"

namespace velto::skill_extraction {

// Throws CommandError "Could not locate a JSON object in the claude response. First 200
// chars: {}" when no complete object is found, and "Failed to parse extraction JSON: {}"
// when the object cannot be read.
LlmResponse parse_extraction_response(std::string_view answer);

// Each drops what does not resolve, with one line on standard error per entry.
void filter_domains_by_taxonomy(LlmResponse& response);
void filter_skills_by_taxonomy(LlmResponse& response);
// Appends a domain (French short label) for each skill domain not listed yet.
void backfill_missing_domains(LlmResponse& response);
// The three above, in that order.
void validate_against_taxonomy(LlmResponse& response);

// The onboarding draft made from a checked answer.
OnboardingScanResult to_onboarding_scan_result(const LlmResponse& response);

}  // namespace velto::skill_extraction
