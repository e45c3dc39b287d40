// Recommendation notes: one `Recommendations/<name>.md` per diagnostic item of the
// onboarding scan, never overwriting an existing note.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "identity/seed_input.h"

namespace velto::identity::recommendations {

// Writes the notes that are not there yet; returns how many it wrote. Throws
// std::system_error on a file-system failure (notes already written stay).
std::uint32_t write_recommendations(const std::string& vault, const std::vector<seeder::SeedDiagnosticItem>& items);

// The file name (without folder) of item number `n` (from 1).
std::string note_file_name(const seeder::SeedDiagnosticItem& item, std::size_t n);
// The note's text.
std::string note_text(const seeder::SeedDiagnosticItem& item, std::size_t n);
// The project hint's slug: accents folded, ASCII lower case, runs of others one hyphen.
std::string slug(std::string_view hint);
// Percent-encoding of a query value: unreserved ASCII kept, other bytes %XX.
std::string percent_encode(std::string_view text);

}  // namespace velto::identity::recommendations
