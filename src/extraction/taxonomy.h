// The closed list of professional domains every extracted skill and domain must belong
// to. It is built in (never read from disk, edited or extended at run time), parsed once
// per process on first use, and shared read-only by every thread afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::extraction {

struct DomainLabel {
  std::string fr, en;
};

struct Domain {
  std::string id;  // stable key: lower-case words joined by "-"
  DomainLabel label;
  DomainLabel short_label;  // sidebar labels and note names
  std::string icon;         // a name of the front-end's icon set
  std::string color;        // "#" and six upper-case hex digits
  std::int64_t order = 0;   // display rank
  std::vector<std::string> aliases;  // lower-case, unaccented, single blanks
};

struct TaxonomyFile {
  std::vector<Domain> domains;
};

// The built-in text, as it is embedded.
std::string_view taxonomy_text();
// Reads a taxonomy text (the built-in one, or a test's); throws json::ParseError or
// json::DecodeError.
TaxonomyFile parse_taxonomy(std::string_view text);

// The parsed built-in taxonomy, domains in the order of the text.
const TaxonomyFile& taxonomy();
// The first domain whose id equals `id` byte for byte.
const Domain* find_domain(std::string_view id);

// The canonical domain id for an id or alias in any letter case with surrounding white
// space; nothing when none matches. The view points into the process-wide index.
std::optional<std::string_view> resolve_domain_id(std::string_view text);

// The domain list as the extraction prompt shows it, one line per domain:
// `- {id padded to 30} ("{label fr, else en}")`.
std::string render_taxonomy_for_prompt();
std::string render_taxonomy_for_prompt(const TaxonomyFile& file);

}  // namespace velto::extraction
