// Company directory lookup: free-text and SIRET searches in the French public company
// directory, turned into `SiretEnrichment` records for the onboarding.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::identity::siret {

struct Etablissement {
  std::string siret;
  std::optional<std::string> adresse, activite_principale, libelle_activite_principale;
};

struct Dirigeant {
  std::optional<std::string> nom, prenoms, denomination;
};

struct UniteLegale {
  std::string siren;
  std::optional<std::string> nom_raison_sociale, nom_complet, activite_principale, libelle_activite_principale;
  std::vector<Etablissement> matching_etablissements;
  std::optional<Etablissement> siege;
  std::vector<Dirigeant> dirigeants;
};

struct ApiResponse {
  std::vector<UniteLegale> results;
};

struct SiretEnrichment {
  std::string siret, siren;
  std::optional<std::string> raison_sociale, dirigeant_name;
  std::vector<std::string> dirigeant_names;
  std::optional<std::string> ape, ape_label, address;
};

// "the search query cannot be empty", "no company found for this query",
// "network error: {}", "unexpected response: {}".
struct SiretLookupError : std::runtime_error {
  enum class Kind { EmptyQuery, NotFound, Network, UnexpectedResponse };
  SiretLookupError(Kind kind, const std::string& detail);
  Kind kind;
};

// The directory's base address: VELTO_COMPANY_DIRECTORY_URL when set, else the public
// service; "/search" is appended.
std::string directory_base_url();
// Runs of Unicode white space become one space, ends cut; nothing when empty.
std::optional<std::string> normalise_query(std::string_view query);
// Decodes the directory's answer (throws SiretLookupError UnexpectedResponse).
ApiResponse decode_response(std::string_view body);
// One GET of the first page; 8 seconds for the whole request. Throws SiretLookupError.
ApiResponse fetch_search_body(std::string_view query, std::uint8_t per_page,
                              std::chrono::milliseconds limit = std::chrono::seconds(8));
// The usable matches, in the directory's order; `query` is the normalised query.
std::vector<SiretEnrichment> parse_all_matches(const ApiResponse& response, std::string_view query);
// The camelCase JSON form; absent values and an empty name list are left out.
json::Json to_json(const SiretEnrichment& e);
}  // namespace velto::identity::siret
