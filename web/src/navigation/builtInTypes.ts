// The built-in note types: their icons and section labels, and how a typed name maps onto
// them. The one table every navigation view reads.

export interface BuiltInType {
  name: string;
  icon: string;
  sectionLabel: string;
}

export const BUILT_IN_TYPES: readonly BuiltInType[] = [
  { name: 'Mission', icon: 'rocket', sectionLabel: 'Missions' },
  { name: 'Recommendation', icon: 'tag', sectionLabel: 'Recommendations' },
  { name: 'Project', icon: 'wrench', sectionLabel: 'Projects' },
  { name: 'Experiment', icon: 'flask', sectionLabel: 'Experiments' },
  { name: 'Responsibility', icon: 'target', sectionLabel: 'Responsibilities' },
  { name: 'Procedure', icon: 'arrows-clockwise', sectionLabel: 'Procedures' },
  { name: 'Person', icon: 'users', sectionLabel: 'People' },
  { name: 'Event', icon: 'calendar-blank', sectionLabel: 'Events' },
  { name: 'Topic', icon: 'tag', sectionLabel: 'Topics' },
  { name: 'Type', icon: 'stack-simple', sectionLabel: 'Types' },
  { name: 'Note', icon: 'file-text', sectionLabel: 'Notes' },
];

const BY_LOWER = new Map(BUILT_IN_TYPES.map((t) => [t.name.toLowerCase(), t]));

/** The built-in type of a name in any letter case. */
export function builtInType(name: string | null | undefined): BuiltInType | undefined {
  return name ? BY_LOWER.get(name.trim().toLowerCase()) : undefined;
}

/** The trimmed name, spelled as the built-in type it names in any case; null when blank. */
export function canonicalTypeName(name: string | null | undefined): string | null {
  const trimmed = (name ?? '').trim();
  if (trimmed === '') return null;
  return builtInType(trimmed)?.name ?? trimmed;
}

const PLURAL_EXCEPTIONS: Readonly<Record<string, string>> = { Person: 'People', Responsibility: 'Responsibilities' };

export function pluralTypeLabel(name: string): string {
  const exception = PLURAL_EXCEPTIONS[name];
  if (exception) return exception;
  if (/(s|x|ch|sh)$/i.test(name)) return `${name}es`;
  if (/[^aeiou]y$/i.test(name)) return `${name.slice(0, -1)}ies`;
  return `${name}s`;
}
