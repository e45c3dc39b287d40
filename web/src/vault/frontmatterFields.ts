// Which entry field each frontmatter key feeds, so that an edit of the frontmatter (typed
// in the editor or set through a property) updates the in-memory entry without a rescan.
import type { VaultEntry } from '../editor/normalize';
import { canonicalKey, isSystemKey } from '../properties/keys';
import type { LightValue } from '../properties/frontmatterLight';

export type FrontmatterValue = LightValue | null;

interface FieldRule {
  field: keyof VaultEntry;
  /** The field's value for a property value; undefined when the value says nothing. */
  from(value: FrontmatterValue): unknown;
  /** The field's value once the property is gone. */
  deleted: unknown;
}

const text = (value: FrontmatterValue): string | null | undefined => {
  if (value === null) return null;
  return Array.isArray(value) ? undefined : String(value);
};

// The scan reads a single text as a one-item list, so the live update does too: otherwise
// a one-item list (which the light reader gives back as its item) would empty the field.
const texts = (value: FrontmatterValue): string[] | undefined => {
  if (Array.isArray(value)) return value.map(String);
  return typeof value === 'string' ? [value] : undefined;
};

const truthy = (value: FrontmatterValue): boolean => (Array.isArray(value) ? value.length > 0 : Boolean(value));
const numberOrNull = (value: FrontmatterValue): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

const textRule = (field: keyof VaultEntry): FieldRule => ({ field, from: text, deleted: null });
const listRule = (field: keyof VaultEntry): FieldRule => ({ field, from: texts, deleted: [] });

/** Canonical key → entry field. */
export const FRONTMATTER_ENTRY_FIELDS: Readonly<Record<string, FieldRule>> = {
  title: { field: 'title', from: (value) => text(value) ?? '', deleted: '' },
  type: textRule('isA'),
  status: textRule('status'),
  color: textRule('color'),
  _icon: textRule('icon'),
  _sidebar_label: textRule('sidebarLabel'),
  aliases: listRule('aliases'),
  belongs_to: listRule('belongsTo'),
  related_to: listRule('relatedTo'),
  _archived: { field: 'archived', from: truthy, deleted: false },
  _order: { field: 'order', from: numberOrNull, deleted: null },
  template: textRule('template'),
  _sort: textRule('sort'),
  view: textRule('view'),
  _width: {
    field: 'noteWidth',
    from: (value) => {
      const mode = typeof value === 'string' ? value.trim().toLowerCase() : '';
      return mode === 'normal' || mode === 'wide' ? mode : null;
    },
    deleted: null,
  },
  visible: { field: 'visible', from: (value) => (value === false ? false : null), deleted: null },
  _organized: { field: 'organized', from: truthy, deleted: false },
  _favorite: { field: 'favorite', from: truthy, deleted: false },
  _favorite_index: { field: 'favoriteIndex', from: numberOrNull, deleted: null },
  _list_properties_display: listRule('listPropertiesDisplay'),
};

const isWikilink = (value: unknown): boolean => typeof value === 'string' && value.includes('[[') && value.includes(']]');

/** The wikilinks of a value that names related notes, or null when it does not. */
export function relationshipTargets(value: FrontmatterValue): string[] | null {
  if (Array.isArray(value)) return value.length > 0 && value.every(isWikilink) ? value : null;
  return isWikilink(value) ? [value as string] : null;
}

/** The entry patch for one property set to value. */
export function entryFieldPatch(key: string, value: FrontmatterValue): Partial<VaultEntry> {
  const rule = FRONTMATTER_ENTRY_FIELDS[canonicalKey(key)];
  if (!rule) return {};
  const next = rule.from(value);
  return next === undefined ? {} : { [rule.field]: next };
}

/** The entry patch for one property removed. */
export function deletedFieldPatch(key: string): Partial<VaultEntry> {
  const rule = FRONTMATTER_ENTRY_FIELDS[canonicalKey(key)];
  return rule ? { [rule.field]: rule.deleted } : {};
}

/**
 * The entry fields a whole frontmatter record gives: every field of the table starts from
 * its value for a missing key, so removing a line clears its field.
 */
export function entryPatchFromFrontmatter(record: Readonly<Record<string, FrontmatterValue>>): Partial<VaultEntry> {
  const patch: Record<string, unknown> = {};
  for (const rule of Object.values(FRONTMATTER_ENTRY_FIELDS)) patch[rule.field] = rule.deleted;
  const relationships: Record<string, string[]> = {};
  const properties: Record<string, VaultEntry['properties'][string]> = {};
  for (const [key, value] of Object.entries(record)) {
    Object.assign(patch, entryFieldPatch(key, value));
    if (isSystemKey(key)) continue;
    const links = relationshipTargets(value);
    if (links) relationships[key] = links;
    else if (!FRONTMATTER_ENTRY_FIELDS[canonicalKey(key)] && value !== null) properties[key] = value;
  }
  patch.relationships = relationships;
  patch.properties = properties;
  return patch as Partial<VaultEntry>;
}
