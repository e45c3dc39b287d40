// Vault-level git and maintenance rules that belong to no one panel: whether the
// initialisation prompt shows, which outside renames are offered, the deleted-note
// preview read from a diff, and which modified file the open tab is.
import type { ModifiedFile } from '../vault/types';

export type GitPresence = 'checking' | 'ready' | 'missing';

export interface InitPromptInputs {
  gitEnabled: boolean;
  presence: GitPresence;
  vaultPath: string | null;
  dismissedVault: string | null;
  preference: 'prompt' | 'never';
}

export function shouldShowInitPrompt(i: InitPromptInputs): boolean {
  return i.gitEnabled && i.presence === 'missing' && !!i.vaultPath && i.dismissedVault !== i.vaultPath && i.preference !== 'never';
}

export interface RenamePair {
  old_path: string;
  new_path: string;
}

export function toRenamePairs(value: unknown): RenamePair[] {
  if (!Array.isArray(value)) return [];
  return value.filter((r) => r && typeof r === 'object' && typeof r.old_path === 'string' && typeof r.new_path === 'string')
    .map((r) => ({ old_path: r.old_path as string, new_path: r.new_path as string }));
}

const pairKey = (r: RenamePair) => `${r.old_path}\n${r.new_path}`;

/**
 * The renames the user already answered for a vault during this run of the window. The
 * renames stay uncommitted after "Update wikilinks" or "Ignore", so git reports them on
 * every focus; each pair is offered once.
 */
export class HandledRenames {
  private readonly byVault = new Map<string, Set<string>>();

  remember(vaultPath: string, pairs: readonly RenamePair[]): void {
    let set = this.byVault.get(vaultPath);
    if (!set) {
      set = new Set();
      this.byVault.set(vaultPath, set);
    }
    for (const pair of pairs) set.add(pairKey(pair));
  }

  unhandled(vaultPath: string, pairs: readonly RenamePair[]): RenamePair[] {
    const set = this.byVault.get(vaultPath);
    return set ? pairs.filter((p) => !set.has(pairKey(p))) : [...pairs];
  }
}

export const renameBannerCount = (n: number) => `${n} file${n === 1 ? '' : 's'}`;

/** The old side of a diff: the deleted note's text, or null without one. */
export function deletedNotePreview(diff: string | null | undefined): string | null {
  if (!diff) return null;
  const lines = diff.split('\n');
  const start = lines.findIndex((l) => l.startsWith('@@'));
  if (start < 0) return null;
  const out: string[] = [];
  for (const line of lines.slice(start + 1)) {
    if (line.startsWith('@@') || line.startsWith('\\')) continue;
    if (line.startsWith('-') || line.startsWith(' ')) out.push(line.slice(1));
  }
  return out.join('\n');
}

/**
 * Whether a modified file is the note at `path` (absolute, or ending in its relative path).
 * Given the vault, the relative path is read from the vault's root: a note of the same
 * name in a sub-folder ("projects/alpha.md" for a deleted "alpha.md") is another file.
 */
export function isModifiedFileAt(file: Pick<ModifiedFile, 'path' | 'relativePath'>, path: string, vaultPath?: string | null): boolean {
  if (file.path === path) return true;
  if (!vaultPath) return path.endsWith(`/${file.relativePath}`);
  return path === `${vaultPath.replace(/\/+$/, '')}/${file.relativePath.replace(/^\/+/, '')}`;
}

export function relativeOfActive(files: readonly ModifiedFile[], path: string | null, status?: string): ModifiedFile | null {
  if (!path) return null;
  return files.find((f) => (!status || f.status === status) && isModifiedFileAt(f, path)) ?? null;
}

/** Whether the active note is one of the conflicted files. */
export function isConflictedPath(conflictFiles: readonly string[], path: string | null): boolean {
  return !!path && conflictFiles.some((f) => path === f || path.endsWith(`/${f}`));
}
