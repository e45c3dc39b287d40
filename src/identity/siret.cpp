/*
 * Turns a text query into enrichment records from the French company directory. The fetch path
 * normalises the query, sends one GET and decodes a 2xx body into plain structs that mirror the
 * answer; transport, status and decoding failures each become a SiretLookupError whose kind names
 * the stage. Choosing an establishment and flattening a unit into a record happens afterwards, on
 * the decoded answer alone, so it needs no network. The private readers decide how tolerant
 * decoding is, and one rejected value fails the whole answer.
 */
#include "identity/siret.h"

#include <cstdlib>
#include <map>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/http.h"
#include "core/text.h"

namespace velto::identity::siret {
namespace {

using json::Json;

// The detail is used only by the two kinds that wrap a lower-level message; the other two have
// fixed texts and ignore it.
std::string message_of(SiretLookupError::Kind kind, const std::string& detail) {
  switch (kind) {
    case SiretLookupError::Kind::EmptyQuery: return "the search query cannot be empty";
    case SiretLookupError::Kind::NotFound: return "no company found for this query";
    case SiretLookupError::Kind::Network: return "network error: " + detail;
    case SiretLookupError::Kind::UnexpectedResponse: return "unexpected response: " + detail;
  }
  return detail;
}

// Lenient record reading: unknown keys skipped, absent or null optional values absent;
// a null where a list or a default-empty text is expected is an error.
void expect_object(const Json& v, const char* record) {
  if (!v.is_object()) json::type_mismatch(v, fmt::format("struct {}", record));
}

std::string text_default_empty(const Json& obj, const char* key) {
  const Json* v = json::find_member(obj, key);
  return v ? json::as_string(*v) : std::string();
}

std::optional<std::string> opt_text(const Json& obj, const char* key) {
  const Json* v = json::find_member(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  return json::as_string(*v);
}

// The element type is deduced from what `read` returns. Order is kept, and an element that `read`
// rejects throws out of the loop, so no partial list is ever returned.
template <class F>
auto list_of(const Json& obj, const char* key, F&& read) -> std::vector<decltype(read(Json()))> {
  std::vector<decltype(read(Json()))> out;
  const Json* v = json::find_member(obj, key);
  if (!v) return out;
  if (!v->is_array()) json::type_mismatch(*v, "a sequence");
  for (const Json& e : *v) out.push_back(read(e));
  return out;
}

Etablissement read_etablissement(const Json& v) {
  expect_object(v, "Etablissement");
  // Positional initialisation: the order must follow the field order of the struct. The last three
  // fields share one type, so swapping two of them would still compile.
  return {text_default_empty(v, "siret"), opt_text(v, "adresse"), opt_text(v, "activite_principale"),
          opt_text(v, "libelle_activite_principale")};
}

Dirigeant read_dirigeant(const Json& v) {
  expect_object(v, "Dirigeant");
  return {opt_text(v, "nom"), opt_text(v, "prenoms"), opt_text(v, "denomination")};
}

UniteLegale read_unite(const Json& v) {
  expect_object(v, "UniteLegale");
  UniteLegale u;
  u.siren = text_default_empty(v, "siren");
  u.nom_raison_sociale = opt_text(v, "nom_raison_sociale");
  u.nom_complet = opt_text(v, "nom_complet");
  u.activite_principale = opt_text(v, "activite_principale");
  u.libelle_activite_principale = opt_text(v, "libelle_activite_principale");
  u.matching_etablissements = list_of(v, "matching_etablissements", read_etablissement);
  const Json* siege = json::find_member(v, "siege");
  // Unlike the lists around it, the head office may be null, which counts as absent.
  if (siege && !siege->is_null()) u.siege = read_etablissement(*siege);
  u.dirigeants = list_of(v, "dirigeants", read_dirigeant);
  return u;
}

// Exactly 14 ASCII digits, with no checksum test. "123 456 789 00029" is 17 characters long and so
// counts as free text.
bool is_siret_query(std::string_view q) {
  if (q.size() != 14) return false;
  for (char c : q)
    if (c < '0' || c > '9') return false;
  return true;
}

// Person names win over the company name, and blank parts count as missing. "DURAND" with "Jean
// Marie" gives "Jean Marie DURAND"; a blank family name with no given name or company gives
// nothing, so the caller skips that director.
std::optional<std::string> director_name(const Dirigeant& d) {
  const std::string given = d.prenoms ? text::trim(*d.prenoms) : std::string();
  const std::string family = d.nom ? text::trim(*d.nom) : std::string();
  if (!given.empty() && !family.empty()) return given + " " + family;
  if (!given.empty()) return given;
  if (!family.empty()) return family;
  const std::string company = d.denomination ? text::trim(*d.denomination) : std::string();
  if (!company.empty()) return company;
  return std::nullopt;
}

}  // namespace

SiretLookupError::SiretLookupError(Kind k, const std::string& detail)
    : std::runtime_error(message_of(k, detail)), kind(k) {}

std::string directory_base_url() {
  const char* v = std::getenv("VELTO_COMPANY_DIRECTORY_URL");
  // A variable set to an empty text counts as unset. Trailing slashes are then cut, so that
  // appending "/search" never doubles the slash.
  std::string base = v && *v ? v : "https://recherche-entreprises.api.gouv.fr";
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::optional<std::string> normalise_query(std::string_view query) {
  std::string out, piece;
  // Ends the current word. The separator is written only before a second or later word, and an
  // empty piece is ignored, which is why runs and outer white space leave no extra spaces.
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
    piece.clear();
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(query.data());
  const int32_t length = static_cast<int32_t>(query.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // Moves `i` past one whole UTF-8 sequence and makes `c` negative when the bytes are
    // ill-formed. Such bytes are not white space, so they are copied into the word unchanged.
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c))
      flush();
    else
      piece.append(query.substr(start, i - start));
  }
  flush();
  if (out.empty()) return std::nullopt;
  return out;
}

ApiResponse decode_response(std::string_view body) {
  try {
    // A repeated key is refused rather than letting one of the two values win silently.
    const Json doc = json::parse(body, {.reject_duplicate_keys = true});
    expect_object(doc, "ApiResponse");
    // An answer without "results" decodes to an empty list, not to an error.
    return ApiResponse{list_of(doc, "results", read_unite)};
  } catch (const json::ParseError& e) {
    throw SiretLookupError(SiretLookupError::Kind::UnexpectedResponse,
                           std::string("error decoding response body: ") + e.what());
  } catch (const json::DecodeError& e) {
    throw SiretLookupError(SiretLookupError::Kind::UnexpectedResponse,
                           std::string("error decoding response body: ") + e.what());
  }
}

ApiResponse fetch_search_body(std::string_view query, std::uint8_t per_page, std::chrono::milliseconds limit) {
  const auto q = normalise_query(query);
  // Checked before the request is built, so a blank query never reaches the directory.
  if (!q) throw SiretLookupError(SiretLookupError::Kind::EmptyQuery, "");
  http::Request req;
  req.url = fmt::format("{}/search?q={}&page=1&per_page={}", directory_base_url(), http::url_encode(*q),
                        static_cast<unsigned>(per_page));
  req.headers = {{"User-Agent", "Velto-app/0 (linux-native)"}, {"Accept", "application/json"}};
  req.timeout = limit;
  http::Response res;
  try {
    res = http::send(req);
  } catch (const http::TransportError& e) {
    throw SiretLookupError(SiretLookupError::Kind::Network, e.what());
  }
  // A status outside 2xx is reported as a network error and its body is not decoded; 503 gives
  // "HTTP 503 Service Unavailable".
  if (res.status < 200 || res.status > 299)
    throw SiretLookupError(SiretLookupError::Kind::Network,
                           fmt::format("HTTP {} {}", res.status, http::reason_phrase(res.status).value_or("<unknown status code>")));
  return decode_response(res.body);
}

std::vector<SiretEnrichment> parse_all_matches(const ApiResponse& response, std::string_view query) {
  // The mode is fixed once for all units: an exact SIRET must be found in a unit, while free text
  // accepts the unit's first establishment.
  const bool by_siret = is_siret_query(query);
  std::vector<SiretEnrichment> out;
  for (const UniteLegale& u : response.results) {
    // Points into `response`, which outlives the loop, so nothing is copied until the record is
    // filled.
    const Etablissement* chosen = nullptr;
    if (by_siret) {
      for (const auto& e : u.matching_etablissements)
        if (e.siret == query) {
          chosen = &e;
          break;
        }
      // The head office is tried only when the list has no match. If it differs too, the unit is
      // dropped instead of falling back to another establishment.
      if (!chosen && u.siege && u.siege->siret == query) chosen = &*u.siege;
    } else if (!u.matching_etablissements.empty()) {
      chosen = &u.matching_etablissements.front();
    } else if (u.siege) {
      chosen = &*u.siege;
    }
    if (!chosen) continue;
    SiretEnrichment r;
    r.siret = chosen->siret;
    r.siren = u.siren;
    // Presence decides, not content: an empty `nom_raison_sociale` still wins over `nom_complet`.
    r.raison_sociale = u.nom_raison_sociale ? u.nom_raison_sociale : u.nom_complet;
    for (const auto& d : u.dirigeants)
      if (auto n = director_name(d)) r.dirigeant_names.push_back(*n);
    if (!r.dirigeant_names.empty()) r.dirigeant_name = r.dirigeant_names.front();
    // Code and label fall back separately, so they can come from different levels: a unit with
    // only a label and an establishment with code "62.01Z" give that code with the unit's label.
    r.ape = u.activite_principale ? u.activite_principale : chosen->activite_principale;
    r.ape_label = u.libelle_activite_principale ? u.libelle_activite_principale : chosen->libelle_activite_principale;
    r.address = chosen->adresse;
    out.push_back(std::move(r));
  }
  return out;
}

json::Json to_json(const SiretEnrichment& e) {
  Json j = Json::object();
  j["siret"] = e.siret;
  j["siren"] = e.siren;
  if (e.raison_sociale) j["raisonSociale"] = *e.raison_sociale;
  if (e.dirigeant_name) j["dirigeantName"] = *e.dirigeant_name;
  if (!e.dirigeant_names.empty()) j["dirigeantNames"] = e.dirigeant_names;
  if (e.ape) j["ape"] = *e.ape;
  if (e.ape_label) j["apeLabel"] = *e.ape_label;
  if (e.address) j["address"] = *e.address;
  return j;
}

}  // namespace velto::identity::siret
