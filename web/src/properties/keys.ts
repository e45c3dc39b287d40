// The front-end's copy of the frontmatter key table: which spellings name the same key,
// which keys belong to the system, and which spelling a write uses.

export const systemKeyAliases: Readonly<Record<string, readonly string[]>> = {
  _archived: ['_archived', 'archived'],
  _favorite: ['_favorite'],
  _favorite_index: ['_favorite_index'],
  _icon: ['_icon', 'icon'],
  _list_properties_display: ['_list_properties_display'],
  _organized: ['_organized'],
  _order: ['_order', 'order'],
  _sidebar_label: ['_sidebar_label', 'sidebar_label', 'sidebar label'],
  _sort: ['_sort', 'sort'],
  _width: ['_width', 'width'],
};

export const knownKeyAliases: Readonly<Record<string, readonly string[]>> = {
  title: ['title'],
  type: ['type', 'is_a', 'is a'],
  aliases: ['aliases'],
  status: ['status'],
  color: ['color'],
  template: ['template'],
  view: ['view'],
  visible: ['visible'],
  belongs_to: ['belongs_to', 'belongs to'],
  related_to: ['related_to', 'related to'],
  ...systemKeyAliases,
};

/** Trimmed, lower-cased, each run of white space as "_" ("Is A" gives "is_a"). */
export function normalizeKeyText(key: string): string {
  return key.trim().toLowerCase().replace(/\s+/g, '_');
}

// Spellings are compared in their normalised form ("sidebar label" is "sidebar_label").
function spellingTable(table: Readonly<Record<string, readonly string[]>>): Map<string, string> {
  const map = new Map<string, string>();
  for (const [canonical, spellings] of Object.entries(table)) {
    for (const spelling of spellings) map.set(normalizeKeyText(spelling), canonical);
  }
  return map;
}

const KNOWN_SPELLINGS = spellingTable(knownKeyAliases);
const SYSTEM_SPELLINGS = spellingTable(systemKeyAliases);

export function canonicalKey(key: string): string {
  const normalized = normalizeKeyText(key);
  return KNOWN_SPELLINGS.get(normalized) ?? normalized;
}

export function sameKey(a: string, b: string): boolean {
  return canonicalKey(a) === canonicalKey(b);
}

/** The spelling a write uses: the canonical one for the type and the system keys. */
export function keyToWrite(key: string): string {
  const canonical = canonicalKey(key);
  return canonical === 'type' || canonical.startsWith('_') ? canonical : key;
}

export function isSystemKey(key: string): boolean {
  return canonicalKey(key).startsWith('_') || SYSTEM_SPELLINGS.has(normalizeKeyText(key));
}

export function anyKeyIs(keys: Iterable<string>, canonical: string): boolean {
  for (const key of keys) if (canonicalKey(key) === canonical) return true;
  return false;
}
