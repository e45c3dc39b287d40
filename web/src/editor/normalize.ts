// Normalisers that turn raw backend records into complete front-end records.

export type FileKind = 'markdown' | 'text' | 'binary';
export type PropertyValue = string | number | boolean | null;

export interface VaultEntry {
  path: string;
  filename: string;
  title: string;
  isA: string | null;
  aliases: string[];
  belongsTo: string[];
  relatedTo: string[];
  status: string | null;
  archived: boolean;
  modifiedAt: number | null;
  createdAt: number | null;
  fileSize: number;
  snippet: string;
  wordCount: number;
  outgoingLinks: string[];
  relationships: Record<string, string[]>;
  properties: Record<string, PropertyValue | PropertyValue[]>;
  icon: string | null;
  color: string | null;
  order: number | null;
  sidebarLabel: string | null;
  template: string | null;
  sort: string | null;
  view: string | null;
  visible: boolean | null;
  organized: boolean;
  favorite: boolean;
  favoriteIndex: number | null;
  listPropertiesDisplay: string[];
  noteWidth?: unknown;
  hasH1: boolean;
  fileKind?: FileKind;
  [extra: string]: unknown;
}

type Raw = Record<string, unknown>;

function asRecord(value: unknown): Raw {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Raw) : {};
}

function trimmedOrNull(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const t = value.trim();
  return t === '' ? null : t;
}

function stringItems(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function finiteOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function lastSegment(path: string): string {
  const parts = path.replace(/\\/g, '/').split('/').filter((p) => p !== '');
  return parts.length > 0 ? parts[parts.length - 1] : '';
}

function stripExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function isPropertyScalar(value: unknown): value is PropertyValue {
  return value === null || typeof value === 'string' || typeof value === 'boolean' ||
    (typeof value === 'number' && Number.isFinite(value));
}

/** A complete `VaultEntry` from a raw backend record. */
export function normalizeVaultEntry(rawValue: unknown, vaultPath = '', index = 0): VaultEntry {
  const raw = asRecord(rawValue);
  const rawPath = typeof raw.path === 'string' && raw.path.trim() !== '' ? raw.path : '';
  const filename = typeof raw.filename === 'string' && raw.filename !== ''
    ? raw.filename
    : lastSegment(rawPath) || `untitled-${index + 1}.md`;
  const vault = vaultPath.replace(/\/+$/, '');
  const path = rawPath || (vaultPath === '' ? filename : `${vault}/${filename}`);
  const title = trimmedOrNull(raw.title) ?? (stripExtension(filename) || 'Untitled');

  const relationships: Record<string, string[]> = {};
  for (const [key, value] of Object.entries(asRecord(raw.relationships))) {
    const items = stringItems(value);
    if (items.length > 0) relationships[key] = items;
  }
  // The scan sends lists too (tags, keywords, any list-valued key): they are kept with their
  // scalar items, as the inspector's tag choices and the list's chips read them.
  const properties: Record<string, PropertyValue | PropertyValue[]> = {};
  for (const [key, value] of Object.entries(asRecord(raw.properties))) {
    if (isPropertyScalar(value)) properties[key] = value;
    else if (Array.isArray(value)) properties[key] = value.filter(isPropertyScalar);
  }
  const entry: VaultEntry = {
    ...raw,
    filename,
    path,
    title,
    isA: trimmedOrNull(raw.isA),
    status: trimmedOrNull(raw.status),
    icon: trimmedOrNull(raw.icon),
    color: trimmedOrNull(raw.color),
    sidebarLabel: trimmedOrNull(raw.sidebarLabel),
    template: trimmedOrNull(raw.template),
    sort: trimmedOrNull(raw.sort),
    view: trimmedOrNull(raw.view),
    aliases: stringItems(raw.aliases),
    belongsTo: stringItems(raw.belongsTo),
    relatedTo: stringItems(raw.relatedTo),
    listPropertiesDisplay: stringItems(raw.listPropertiesDisplay),
    outgoingLinks: stringItems(raw.outgoingLinks),
    archived: raw.archived === true,
    organized: raw.organized === true,
    favorite: raw.favorite === true,
    hasH1: raw.hasH1 === true,
    visible: typeof raw.visible === 'boolean' ? raw.visible : null,
    modifiedAt: finiteOrNull(raw.modifiedAt),
    createdAt: finiteOrNull(raw.createdAt),
    order: finiteOrNull(raw.order),
    favoriteIndex: finiteOrNull(raw.favoriteIndex),
    fileSize: finiteOrNull(raw.fileSize) ?? 0,
    wordCount: finiteOrNull(raw.wordCount) ?? 0,
    snippet: typeof raw.snippet === 'string' ? raw.snippet : '',
    relationships,
    properties,
  };
  if (raw.fileKind === 'markdown' || raw.fileKind === 'text' || raw.fileKind === 'binary') {
    entry.fileKind = raw.fileKind;
  } else {
    delete entry.fileKind;
  }
  return entry;
}

const isTrimmedOrNull = (v: unknown) => v === null || (typeof v === 'string' && v !== '' && v.trim() === v);
const isFiniteOrNull = (v: unknown) => v === null || (typeof v === 'number' && Number.isFinite(v));
const isPlainRecord = (v: unknown): v is Raw => v !== null && typeof v === 'object' && !Array.isArray(v);

function isStringList(value: unknown): boolean {
  if (!Array.isArray(value)) return false;
  for (const item of value) if (typeof item !== 'string') return false;
  return true;
}

/**
 * Whether a backend record already is what `normalizeVaultEntry` would make of it, field by
 * field: the scan sends that shape, and a vault's listing is then kept as it was parsed
 * instead of copied entry by entry (a second object per note, seconds for a large vault).
 */
export function isNormalVaultEntry(value: unknown): value is VaultEntry {
  if (!isPlainRecord(value)) return false;
  const e = value;
  if (typeof e.path !== 'string' || e.path.trim() === '' || typeof e.filename !== 'string' || e.filename === '') return false;
  if (typeof e.title !== 'string' || e.title === '' || e.title.trim() !== e.title) return false;
  if (!isTrimmedOrNull(e.isA) || !isTrimmedOrNull(e.status) || !isTrimmedOrNull(e.icon) || !isTrimmedOrNull(e.color)
    || !isTrimmedOrNull(e.sidebarLabel) || !isTrimmedOrNull(e.template) || !isTrimmedOrNull(e.sort) || !isTrimmedOrNull(e.view)) return false;
  if (!isStringList(e.aliases) || !isStringList(e.belongsTo) || !isStringList(e.relatedTo)
    || !isStringList(e.listPropertiesDisplay) || !isStringList(e.outgoingLinks)) return false;
  if (typeof e.archived !== 'boolean' || typeof e.organized !== 'boolean' || typeof e.favorite !== 'boolean'
    || typeof e.hasH1 !== 'boolean' || (e.visible !== null && typeof e.visible !== 'boolean')) return false;
  if (!isFiniteOrNull(e.modifiedAt) || !isFiniteOrNull(e.createdAt) || !isFiniteOrNull(e.order) || !isFiniteOrNull(e.favoriteIndex)) return false;
  if (typeof e.fileSize !== 'number' || !Number.isFinite(e.fileSize) || typeof e.wordCount !== 'number' || !Number.isFinite(e.wordCount)) return false;
  if (typeof e.snippet !== 'string') return false;
  if ('fileKind' in e && e.fileKind !== 'markdown' && e.fileKind !== 'text' && e.fileKind !== 'binary') return false;
  if (!isPlainRecord(e.relationships) || !isPlainRecord(e.properties)) return false;
  for (const key in e.relationships) {
    const items = e.relationships[key];
    if (!isStringList(items) || (items as string[]).length === 0) return false;
  }
  for (const key in e.properties) {
    const v = e.properties[key];
    if (isPropertyScalar(v)) continue;
    if (!Array.isArray(v)) return false;
    for (const item of v) if (!isPropertyScalar(item)) return false;
  }
  return true;
}

/** Normalises a list; entries without a non-blank string path are dropped first. */
export function normalizeVaultEntries(list: unknown, vaultPath = ''): VaultEntry[] {
  if (!Array.isArray(list)) return [];
  const out: VaultEntry[] = [];
  for (const item of list) {
    if (isNormalVaultEntry(item)) out.push(item);
    else if (typeof asRecord(item).path === 'string' && (asRecord(item).path as string).trim() !== '') out.push(normalizeVaultEntry(item, vaultPath, out.length));
  }
  return out;
}

export interface SavedView {
  filename: string;
  definition: {
    name: string;
    icon: string | null;
    color: string | null;
    sort: string | null;
    filters: { all: unknown[] } | { any: unknown[] };
    order?: number | null;
    listPropertiesDisplay?: string[];
    [extra: string]: unknown;
  };
}

export function normalizeSavedViews(list: unknown): SavedView[] {
  if (!Array.isArray(list)) return [];
  return list.map((item, index) => {
    const raw = asRecord(item);
    const filename = typeof raw.filename === 'string' ? raw.filename : `view-${index + 1}.yml`;
    const def = asRecord(raw.definition);
    const stem = stripExtension(filename);
    const name = trimmedOrNull(def.name) ?? (stem !== '' && stem !== `view-${index + 1}` ? stem : `View ${index + 1}`);
    const rawFilters = asRecord(def.filters);
    const filters = Array.isArray(rawFilters.all)
      ? { all: rawFilters.all as unknown[] }
      : Array.isArray(rawFilters.any)
        ? { any: rawFilters.any as unknown[] }
        : { all: [] };
    const definition: SavedView['definition'] = {
      ...def,
      name,
      icon: trimmedOrNull(def.icon),
      color: trimmedOrNull(def.color),
      sort: trimmedOrNull(def.sort),
      filters,
    };
    if ('order' in def) definition.order = finiteOrNull(def.order);
    if ('listPropertiesDisplay' in def) definition.listPropertiesDisplay = stringItems(def.listPropertiesDisplay);
    return { filename, definition };
  });
}
