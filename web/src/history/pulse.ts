// The vault's commit feed as the history panel shows it: pages of 20, grouped by the
// local calendar day, newest first.
import type { Invoke } from '../shell/backend';

export const PULSE_PAGE_SIZE = 20;

export interface PulseFile {
  path: string;
  status: string;
  title: string;
}

export interface PulseCommit {
  hash: string;
  shortHash: string;
  message: string;
  date: number;
  githubUrl?: string | null;
  files: PulseFile[];
  added: number;
  modified: number;
  deleted: number;
}

export interface DayGroup {
  key: string;
  label: string;
  commits: PulseCommit[];
}

function dayKey(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

const formatters = new Map<string, Intl.DateTimeFormat>();
function dayFormatter(locale: string): Intl.DateTimeFormat {
  let f = formatters.get(locale);
  if (!f) {
    try {
      f = new Intl.DateTimeFormat(locale, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });
    } catch {
      f = new Intl.DateTimeFormat('en', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });
    }
    formatters.set(locale, f);
  }
  return f;
}

/** Groups commits by local day in the order received; labels "Today", "Yesterday" or the date. */
export function groupByDay(commits: readonly PulseCommit[], nowMs: number, locale: string, labels: { today: string; yesterday: string }): DayGroup[] {
  const today = dayKey(new Date(nowMs));
  const yesterday = dayKey(new Date(nowMs - 86_400_000));
  const groups: DayGroup[] = [];
  let current: DayGroup | null = null;
  for (const commit of commits) {
    const date = new Date(commit.date * 1000);
    const key = dayKey(date);
    if (!current || current.key !== key) {
      const label: string = key === today ? labels.today : key === yesterday ? labels.yesterday : dayFormatter(locale).format(date);
      current = { key, label, commits: [] };
      groups.push(current);
    }
    current.commits.push(commit);
  }
  return groups;
}

export function normalizePulse(value: unknown): PulseCommit[] {
  if (!Array.isArray(value)) return [];
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const str = (v: unknown) => (typeof v === 'string' ? v : '');
  return value.filter((c) => c && typeof c === 'object').map((raw) => {
    const c = raw as Record<string, unknown>;
    const files = Array.isArray(c.files) ? c.files.filter((f) => f && typeof f === 'object').map((f) => {
      const file = f as Record<string, unknown>;
      return { path: str(file.path), status: str(file.status), title: str(file.title) || str(file.path) };
    }) : [];
    return {
      hash: str(c.hash), shortHash: str(c.shortHash) || str(c.hash).slice(0, 7), message: str(c.message), date: num(c.date),
      githubUrl: typeof c.githubUrl === 'string' && c.githubUrl !== '' ? c.githubUrl : null,
      files, added: num(c.added), modified: num(c.modified), deleted: num(c.deleted),
    };
  });
}

export interface PulsePage {
  commits: PulseCommit[];
  hasMore: boolean;
}

/** One page of the feed: a full page means there may be more. */
export async function loadPulsePage(invoke: Invoke, vaultPath: string, skip: number): Promise<PulsePage> {
  const commits = normalizePulse(await invoke('get_vault_pulse', { vaultPath, limit: PULSE_PAGE_SIZE, skip }));
  return { commits, hasMore: commits.length >= PULSE_PAGE_SIZE };
}
