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

/** Normalises a list; entries without a non-blank string path are dropped first. */
export function normalizeVaultEntries(list: unknown, vaultPath = ''): VaultEntry[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((item) => typeof asRecord(item).path === 'string' && (asRecord(item).path as string).trim() !== '')
    .map((item, index) => normalizeVaultEntry(item, vaultPath, index));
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
