// What the status, tag and icon pickers list and which value a key press picks, apart from
// the DOM. The views only draw these answers.
import { SUGGESTED_STATUSES } from '../properties/colors';
import { ICON_NAMES, iconValueKind } from './noteIcons';

export const PICKER_WIDTH = 208;
export const ICON_RESULT_LIMIT = 24;

export interface StatusOptions {
  fromVault: string[];
  suggested: string[];
  /** The trimmed query, offered as a new status when it matches no option. */
  create: string | null;
}

const lower = (text: string) => text.toLowerCase();

function createOption(query: string, listed: readonly string[]): string | null {
  const trimmed = query.trim();
  if (trimmed === '') return null;
  const key = lower(trimmed);
  return listed.some((option) => lower(option) === key) ? null : trimmed;
}

/** `vaultStatuses` come distinct and already sorted; suggestions the vault uses are left out. */
export function statusOptions(vaultStatuses: readonly string[], query: string): StatusOptions {
  const q = lower(query);
  const fromVault = vaultStatuses.filter((status) => lower(status).includes(q));
  const inVault = new Set(vaultStatuses.map(lower));
  const suggested = SUGGESTED_STATUSES.map((s) => s.status).filter((status) => lower(status).includes(q) && !inVault.has(lower(status)));
  return { fromVault, suggested, create: createOption(query, [...fromVault, ...suggested]) };
}

export interface TagOptions {
  options: string[];
  create: string | null;
}

export function tagOptions(vaultTags: readonly string[], query: string): TagOptions {
  const q = lower(query);
  const options = vaultTags.filter((tag) => lower(tag).includes(q));
  return { options, create: createOption(query, options) };
}

/**
 * The highlight after an arrow key over `count` options. None is null. From none, Down goes
 * to the first and Up to the last; both wrap at the ends. With no options Down gives the
 * first position, which is where the create row sits.
 */
export function moveHighlight(highlight: number | null, count: number, key: 'ArrowDown' | 'ArrowUp'): number | null {
  if (key === 'ArrowDown') return highlight === null || highlight >= count - 1 ? 0 : highlight + 1;
  if (count === 0) return null;
  return highlight === null || highlight <= 0 ? count - 1 : highlight - 1;
}

/** The status Enter saves: the highlighted option, else the typed text; nothing when blank. */
export function statusOnEnter(options: readonly string[], highlight: number | null, query: string): string | null {
  if (highlight !== null && highlight < options.length) return options[highlight];
  const trimmed = query.trim();
  return trimmed === '' ? null : trimmed;
}

/** The tag Enter toggles: the highlighted tag, else a typed tag not yet selected. */
export function tagOnEnter(options: readonly string[], create: string | null, highlight: number | null, query: string, selected: readonly string[]): string | null {
  if (highlight !== null && highlight < options.length) return options[highlight];
  const trimmed = query.trim();
  if (highlight === options.length && create !== null) return trimmed;
  return trimmed !== '' && !selected.includes(trimmed) ? trimmed : null;
}

/** Catalogue names for the icon field, in catalogue order, at most 24. */
export function iconResults(query: string): string[] {
  const q = lower(query.trim());
  if (q === '') return ICON_NAMES.slice(0, ICON_RESULT_LIMIT);
  const dashed = q.replace(/\s+/g, '-');
  const results: string[] = [];
  for (const name of ICON_NAMES) {
    if (name.includes(dashed) || name.replace(/-/g, ' ').includes(q)) results.push(name);
    if (results.length === ICON_RESULT_LIMIT) break;
  }
  return results;
}

/** What Enter in the icon field saves: a name for a search, the text itself otherwise. */
export function iconOnEnter(text: string, results: readonly string[], highlight: number): string {
  const trimmed = text.trim();
  if (trimmed === '' || results.length === 0) return text;
  const kind = iconValueKind(trimmed).kind;
  if (kind === 'emoji' || kind === 'image') return text;
  return results[Math.min(Math.max(highlight, 0), results.length - 1)];
}

/** Left edge of a picker opened under `anchor`: right-aligned to it, kept 8 px inside the window. */
export function pickerLeft(anchorRight: number, windowWidth: number, width = PICKER_WIDTH): number {
  return Math.max(8, Math.min(anchorRight - width, windowWidth - width - 8));
}
