// Organising the open Inbox note with "Auto-advance to next Inbox item" on opens the note
// after it in the list as the user sees it, once the organise has succeeded and only while
// the user is still on that note (a note opened meanwhile is not taken away from them).
import { pathsEqual } from '../editor/paths';
import type { SidebarSelection } from '../navigation/types';

export interface InboxAdvanceInputs {
  enabled: boolean;
  selection: SidebarSelection;
  path: string;
  organized: boolean;
  activePath: string | null;
  visiblePaths: readonly string[];
}

/** The note to open after organising PATH, or null when no advance applies. */
export function inboxAdvanceTarget(i: InboxAdvanceInputs): string | null {
  if (!i.enabled || i.organized || !pathsEqual(i.activePath, i.path)) return null;
  if (i.selection.kind !== 'filter' || i.selection.filter !== 'inbox') return null;
  const at = i.visiblePaths.findIndex((p) => pathsEqual(p, i.path));
  return at >= 0 && at + 1 < i.visiblePaths.length ? i.visiblePaths[at + 1] : null;
}

export interface InboxAdvanceRun {
  toggle(path: string): Promise<boolean>;
  /** The open note and the one asked for last, read when the toggle has finished. */
  activePath(): string | null;
  requestedPath(): string | null;
  open(path: string): void;
}

/** Toggles organised; on success opens TARGET while PATH is still the open and requested note. */
export async function toggleOrganizedAndAdvance(path: string, target: string | null, run: InboxAdvanceRun): Promise<void> {
  const ok = await run.toggle(path);
  if (!ok || !target) return;
  if (!pathsEqual(run.activePath(), path) || !pathsEqual(run.requestedPath() ?? run.activePath(), path)) return;
  run.open(target);
}
