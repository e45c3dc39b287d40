// The mission note after a certification attempt: status and timestamps in the
// frontmatter, the responsibility footer under the certified deliverable, and the
// supervision trace. A pure text function; the caller finds and writes the note.
#pragma once

#include <string>
#include <string_view>

#include "mission_certify/records.h"

namespace velto::mission_certify {

inline constexpr std::string_view kDeliverableHeading = "## Livrable final certifié";
inline constexpr std::string_view kTraceHeading = "## Trace de supervision";
inline constexpr std::string_view kFooterMarker = "<!-- velto:responsibility-footer -->";

// The status written for an answer: "delivered" when delivered, else the relay's status
// as given (even empty), else "certified".
std::string status_value(const CertifyResponseBody& response);

// The note with `mission_status` and the attempt's timestamp keys set (only where the note
// opens with exactly "---\n"), the deliverable section ending in one fresh footer, and the
// trace section replaced (or appended). The relay's texts have their control characters
// turned into spaces, and a status that YAML would read as something else is quoted, so
// an answer can add no frontmatter key nor note section.
std::string rewrite_mission_note_after_certification(std::string_view note, const CertifyResponseBody& response,
                                                     const CertificatePayload& certificate,
                                                     std::string_view timestamp);

}  // namespace velto::mission_certify
