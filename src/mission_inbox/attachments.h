// The files announced with a service request: checked, downloaded one after the other
// into Attachments/<missionId>/, and the problems listed in the mission note.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_call.h"
#include "mission_inbox/records.h"

namespace velto::mission_inbox {

inline constexpr std::uint64_t kAttachmentLimit = 26214400;          // per file
inline constexpr std::uint64_t kRequestAttachmentLimit = 209715200;  // per request, stored
inline constexpr std::size_t kMaxAttachments = 20;                   // per request
inline constexpr int kMaxRedirects = 5;

struct AttachmentResult {
  bool ok = false;
  std::string path;   // the stored file
  std::string error;  // the text reported when not ok
};

// The settings of every download: 60 s for each. A test passes its own (a shorter limit,
// a loopback server's certificate).
using DownloadClient = http::CallSettings;
inline DownloadClient download_client() { return {std::chrono::milliseconds(60000), {}}; }

// In list order, one result per entry; a folder failure gives one error and nothing else.
std::vector<AttachmentResult> download_mission_attachments(const std::string& vault, const ServiceRequestParams& params,
                                                           const DownloadClient& client = download_client());

// Nothing when allowed (absent or blank too), else "unsupported attachment MIME type: {}".
std::optional<std::string> validate_attachment_mime(const std::optional<std::string>& mime);
// Nothing when https, or http to localhost, 127.0.0.1 or [::1]; else the reason.
std::optional<std::string> validate_attachment_url(const std::string& url);
std::string safe_attachment_filename(std::string_view name);
// Inserts the "Téléchargement à vérifier" list before the agent-draft heading (or at the
// end); throws std::runtime_error with the file error.
void append_attachment_errors_to_note(const std::string& note, const std::vector<std::string>& errors);

}  // namespace velto::mission_inbox
