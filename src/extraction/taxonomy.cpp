/*
 * Embeds the closed list of domains as JSON and builds from it the two structures that lookups
 * use. The first call to taxonomy() sends the text through parse_taxonomy(), which reads one
 * record per domain. alias_index() is derived from that parsed list and maps normalised ids and
 * aliases to the canonical id. Exact ids are found by scanning the list, free text goes through
 * the index, and the prompt rendering walks the list in text order. Both structures are
 * function-local statics left unchanged after construction, so pointers and views into them stay
 * valid.
 */
#include "extraction/taxonomy.h"

#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "core/json.h"
#include "core/text.h"

namespace velto::extraction {
namespace {

// Adding a domain needs a new version and a migration of existing profiles; the model
// is never allowed to invent one.
constexpr std::string_view kTaxonomy = R"json({
  "$schema": "./taxonomy.schema.json",
  "version": 1,
  "updated_at": "2026-05-03",
  "policy": "Closed list. Adding a domain requires a new version + migration of existing profiles. Never invented at runtime by the LLM.",
  "alias_invariant": "Each alias appears in EXACTLY ONE domain. An ambiguous alias is settled here, in this file, never at runtime.",
  "color_palette_source": "src/index.css :: --accent-* tokens. Use only those exact hex values for icon color so the sidebar stays harmonised with the rest of the app.",
  "domains": [
    {
      "id": "legal-compliance",
      "label": { "fr": "Droit, juridique, conformité", "en": "Law, legal, compliance" },
      "short_label": { "fr": "Droit", "en": "Law" },
      "icon": "Scales",
      "color": "#D9730D",
      "order": 10,
      "aliases": ["avocat", "avocate", "juriste", "notaire", "huissier", "magistrat", "compliance", "rgpd", "gdpr", "dpo",
                  "contract", "contrat", "regulatory", "legal", "law", "conformite", "deontologie",
                  "propriete intellectuelle", "intellectual property", "ip"]
    },
    {
      "id": "finance-accounting",
      "label": { "fr": "Finance, comptabilité", "en": "Finance, accounting" },
      "short_label": { "fr": "Finance", "en": "Finance" },
      "icon": "Calculator",
      "color": "#319795",
      "order": 20,
      "aliases": ["comptable", "expert-comptable", "cac", "commissaire aux comptes", "audit", "auditeur", "cfo", "daf",
                  "controleur", "controleur de gestion", "fiscaliste", "tax", "finance", "accounting", "treasury",
                  "tresorerie", "consolidation", "reporting financier", "bookkeeping", "tenue de comptes"]
    },
    {
      "id": "consulting-strategy",
      "label": { "fr": "Conseil, stratégie, organisation", "en": "Consulting, strategy, organisation" },
      "short_label": { "fr": "Conseil", "en": "Consulting" },
      "icon": "Compass",
      "color": "#38A169",
      "order": 30,
      "aliases": ["consultant", "consultante", "consulting", "advisory", "strategie", "strategy", "transformation",
                  "change management", "conduite du changement", "organisation", "operations consulting",
                  "management consulting", "strategic", "pmo"]
    },
    {
      "id": "product-innovation",
      "label": { "fr": "Produit, innovation, recherche", "en": "Product, innovation, research" },
      "short_label": { "fr": "Produit", "en": "Product" },
      "icon": "Lightbulb",
      "color": "#D69E2E",
      "order": 40,
      "aliases": ["produit", "product", "product manager", "product owner", "po", "pm", "responsable produit",
                  "chef de produit", "innovation", "recherche", "research", "discovery", "user research",
                  "ux research", "prototype", "prototypage", "incubation"]
    },
    {
      "id": "technology-development",
      "label": { "fr": "Technologie, développement, données", "en": "Technology, development, data" },
      "short_label": { "fr": "Technologie", "en": "Tech" },
      "icon": "Code",
      "color": "#805AD5",
      "order": 50,
      "aliases": ["developpeur", "developpeuse", "developer", "engineer", "ingenieur", "architecte logiciel",
                  "software architect", "cloud architect", "devops", "sre", "data scientist", "data engineer",
                  "ml engineer", "ia", "ai", "infrastructure", "cloud", "fullstack", "backend", "frontend", "mobile",
                  "ios", "android", "cybersecurite", "cybersecurity", "qa", "testeur"]
    },
    {
      "id": "communication-advertising",
      "label": { "fr": "Communication, publicité", "en": "Communication, advertising" },
      "short_label": { "fr": "Communication", "en": "Communication" },
      "icon": "Megaphone",
      "color": "#D53F8C",
      "order": 60,
      "aliases": ["communication", "publicite", "publicity", "advertising", "ads", "rp", "relations presse",
                  "press relations", "pr", "media planning", "social media", "community management",
                  "community manager", "marque", "brand", "campagne", "campaign", "creation publicitaire",
                  "publicitaire", "communicant", "seo", "sea", "referencement", "influence", "influenceur"]
    },
    {
      "id": "sales-business-development",
      "label": { "fr": "Vente, commercial, développement commercial", "en": "Sales, business development" },
      "short_label": { "fr": "Vente", "en": "Sales" },
      "icon": "Handshake",
      "color": "#E53E3E",
      "order": 70,
      "aliases": ["ventes", "vente", "sales", "commercial", "commerciale", "business development", "bd", "biz dev",
                  "key account", "compte cle", "account manager", "account executive", "partnerships",
                  "partenariats", "direction commerciale", "negociation", "negotiation", "lead generation",
                  "prospection", "crm", "growth", "ae", "sdr"]
    },
    {
      "id": "creation-design",
      "label": { "fr": "Création, design, image", "en": "Creation, design, image" },
      "short_label": { "fr": "Design", "en": "Design" },
      "icon": "PaintBrush",
      "color": "#155DFF",
      "order": 80,
      "aliases": ["designer", "design", "graphiste", "graphic designer", "ui designer", "ux designer", "art director",
                  "directeur artistique", "illustrator", "illustration", "photographe", "photographer", "videaste",
                  "videographer", "motion", "3d", "branding", "scenographe"]
    },
    {
      "id": "people-training",
      "label": { "fr": "Ressources humaines, formation, accompagnement", "en": "People, training, coaching" },
      "short_label": { "fr": "RH", "en": "People" },
      "icon": "UsersThree",
      "color": "#718096",
      "order": 90,
      "aliases": ["rh", "ressources humaines", "hr", "drh", "talent", "recruteur", "recruiter", "recruitment",
                  "recrutement", "formateur", "formatrice", "trainer", "training", "formation", "coach", "coaching",
                  "accompagnement", "facilitateur", "facilitator", "mentor", "mentoring", "developpement personnel"]
    },
    {
      "id": "content-publishing",
      "label": { "fr": "Contenus, édition, traduction", "en": "Content, editing, translation" },
      "short_label": { "fr": "Contenus", "en": "Content" },
      "icon": "BookOpen",
      "color": "#A0AEC0",
      "order": 100,
      "aliases": ["redacteur", "redactrice", "writer", "copywriter", "copywriting", "redaction", "editing", "edition",
                  "editeur", "editor", "traducteur", "traductrice", "translator", "translation", "traduction",
                  "journaliste", "journalist", "podcasteur", "podcaster", "auteur", "author", "ghostwriter",
                  "scenariste", "screenwriter"]
    },
    {
      "id": "health-care",
      "label": { "fr": "Santé, soin", "en": "Health, care" },
      "short_label": { "fr": "Santé", "en": "Health" },
      "icon": "Heart",
      "color": "#FC8181",
      "order": 110,
      "aliases": ["medecin", "doctor", "physician", "infirmier", "infirmiere", "nurse", "psychologue", "psychologist",
                  "therapeute", "therapist", "kine", "kinesitherapeute", "osteopathe", "sage-femme", "healthtech",
                  "telemedecine", "soignant", "naturopathe", "nutritionniste", "dieteticien"]
    },
    {
      "id": "construction-real-estate",
      "label": { "fr": "Construction, bâtiment, immobilier", "en": "Construction, building, real estate" },
      "short_label": { "fr": "Bâtiment", "en": "Building" },
      "icon": "Buildings",
      "color": "#B45309",
      "order": 120,
      "aliases": ["architecte", "architecture", "batiment", "btp", "construction", "genie civil", "civil engineering",
                  "urbaniste", "urbanisme", "immobilier", "real estate", "agent immobilier", "broker",
                  "promoteur immobilier", "real estate developer", "maitre d'oeuvre", "maitre d'ouvrage",
                  "paysagiste", "decorateur d'interieur", "interior designer", "diagnostiqueur", "geometre"]
    },
    {
      "id": "hospitality-tourism",
      "label": { "fr": "Hôtellerie, restauration, tourisme", "en": "Hospitality, food service, tourism" },
      "short_label": { "fr": "Tourisme", "en": "Hospitality" },
      "icon": "Suitcase",
      "color": "#F6AD55",
      "order": 130,
      "aliases": ["hotelier", "hoteliere", "hotel", "restaurateur", "restauratrice", "restaurant", "chef de cuisine",
                  "traiteur", "sommelier", "barman", "barmaid", "bartender", "tourisme", "tourism", "agent de voyage",
                  "travel agent", "guide touristique", "hospitality", "accueil", "evenementiel", "wedding planner",
                  "vigneron", "brasseur"]
    }
  ]
}
)json";

using json::Json;
using json::RecordReader;

// A null pointer stands for an absent label and gives two empty strings. Users of a label
// therefore test for empty text, as render_taxonomy_for_prompt() does, and need no separate check
// for a missing one.
DomainLabel read_label(const Json* v) {
  if (!v) return {};
  RecordReader r(*v, "DomainLabel", {"fr", "en"});
  return {r.string_or_empty("fr"), r.string_or_empty("en")};
}

// Only the id is mandatory. A domain that gives nothing else still parses, with empty labels,
// icon, color and aliases. Keys outside the list given to the reader are tolerated, as the "extra"
// member in the test shows. Aliases are stored as written; they are normalised later, in
// alias_index().
Domain read_domain(const Json& v) {
  RecordReader r(v, "Domain", {"id", "label", "short_label", "icon", "color", "order", "aliases"});
  Domain d;
  d.id = r.req_string("id");
  d.label = read_label(r.if_present("label"));
  d.short_label = read_label(r.if_present("short_label"));
  d.icon = r.string_or_empty("icon");
  d.color = r.string_or_empty("color");
  // The default of 0 in Domain survives when the member is absent. Numbers that are not 64-bit
  // integers are refused: 1.5 fails, and so does 9223372036854775808, one more than the largest
  // value that fits.
  if (const Json* o = r.if_present("order")) d.order = json::as_i64(*o);
  d.aliases = r.strings_or_empty("aliases");
  return d;
}

// Both sides of a lookup must pass through this one function: alias_index() uses it for the stored
// keys and resolve_domain_id() for the query. If they differed, entries would silently stop
// matching. Example: " LAW " is trimmed to "LAW" and lowered to "law", an alias of
// legal-compliance. Accents and inner blanks are left alone, so "propriété intellectuelle" does
// not reach the unaccented alias.
std::string index_key(std::string_view s) { return text::unicode_lower(text::trim(s)); }

// Maps a normalised id or alias to the canonical domain id. resolve_domain_id() hands out views of
// the mapped strings, so nothing may replace or erase an entry once the index is in use.
struct AliasIndex {
  std::unordered_map<std::string, std::string> ids;
};

const AliasIndex& alias_index() {
  // Built once, after the taxonomy; a later domain's key replaces an earlier one (the
  // built-in text has no such collision).
  static const AliasIndex index = [] {
    AliasIndex idx;
    // Calling taxonomy() here makes the parsed list exist before the index, whichever function is
    // called first. If it throws, the index stays unbuilt, the exception reaches the caller, and
    // the next call starts again.
    for (const auto& d : taxonomy().domains) {
      // The id is a key too, so text that already uses the canonical form resolves in any letter
      // case: "Legal-Compliance" becomes "legal-compliance" and yields that id.
      idx.ids[index_key(d.id)] = d.id;
      for (const auto& a : d.aliases) idx.ids[index_key(a)] = d.id;
    }
    return idx;
  }();
  return index;
}

}  // namespace

std::string_view taxonomy_text() { return kTaxonomy; }

// Only "domains" is read from the root; version, policy and the other members of the built-in text
// have no effect here. Repeated keys are refused at any depth the test tries, such as two "fr"
// texts in one label.
TaxonomyFile parse_taxonomy(std::string_view text) {
  Json root = json::parse(text, {.reject_duplicate_keys = true});
  RecordReader r(root, "TaxonomyFile", {"domains"});
  const Json& list = r.require("domains");
  // The loop below needs an array. An empty one is accepted and gives a file without domains,
  // whereas a missing member is already refused above.
  if (!list.is_array()) json::type_mismatch(list, "a sequence");
  TaxonomyFile file;
  // Text order is kept and matters: find_domain() returns the first match and the prompt lists the
  // domains in this sequence. The order member is not used for sorting.
  for (const Json& d : list) file.domains.push_back(read_domain(d));
  return file;
}

const TaxonomyFile& taxonomy() {
  // Function-local statics are initialised once; threads arriving meanwhile wait.
  static const TaxonomyFile file = [] {
    // A parse failure is rethrown as std::logic_error with the original message inside. A static
    // whose initialiser throws remains uninitialised, so a later call parses again instead of
    // returning a half-built list.
    try {
      return parse_taxonomy(kTaxonomy);
    } catch (const std::exception& e) {
      // Only a broken build can get here: no input reaches the built-in text.
      throw std::logic_error(fmt::format("taxonomy.json must be valid JSON matching the expected shape: {}", e.what()));
    }
  }();
  return file;
}

// Takes the canonical spelling only: "Legal-compliance" gives nullptr. Free text has to go through
// resolve_domain_id() first. The pointer refers to an element of the static list, so the caller
// does not own it.
const Domain* find_domain(std::string_view id) {
  for (const auto& d : taxonomy().domains)
    if (d.id == id) return &d;
  return nullptr;
}

// Ids and aliases share one hash lookup on the normalised text. Blank input becomes an empty key,
// which the built-in list does not contain, and there is no partial matching, so "astrology" gives
// nothing.
std::optional<std::string_view> resolve_domain_id(std::string_view text) {
  const auto& ids = alias_index().ids;
  auto it = ids.find(index_key(text));
  if (it == ids.end()) return std::nullopt;
  // Viewing the stored value, not the temporary key, lets the result outlive this call. The caller
  // also gets the canonical id whatever spelling was passed in.
  return std::string_view(it->second);
}

std::string render_taxonomy_for_prompt(const TaxonomyFile& file) {
  std::string out;
  for (const auto& d : file.domains) {
    // French is preferred and English fills in when it is empty. With neither, the line still
    // appears, with an empty pair of quotes.
    const std::string& label = d.label.fr.empty() ? d.label.en : d.label.fr;
    // 30 is a minimum width, not a limit. "legal-compliance" has 16 characters and gets 14 blanks
    // of padding plus the fixed one before the parenthesis; an id of 31 characters is written in
    // full and pushes its label one column to the right.
    out += fmt::format("- {:<30} (\"{}\")\n", d.id, label);
  }
  return out;
}

std::string render_taxonomy_for_prompt() { return render_taxonomy_for_prompt(taxonomy()); }

}  // namespace velto::extraction
