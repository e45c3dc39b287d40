// Neighbourhood mode: the note list shows one note with everything linked to it. The lists
// it replaced are kept on a stack, so leaving it (or Escape) returns to where the user was.
import type { VaultEntry } from '../../editor/normalize';
import { ALL_NOTES, selectionsEqual, type SidebarSelection } from '../../navigation/types';

export type NeighborhoodAction = 'enter' | 'switch' | 'exit';

export interface NeighborhoodState {
  selection: SidebarSelection;
  history: readonly SidebarSelection[];
}

export function toggleNeighborhood(state: NeighborhoodState, entry: VaultEntry): NeighborhoodState & { action: NeighborhoodAction } {
  const { selection, history } = state;
  if (selection.kind === 'entity' && selection.entry.path === entry.path) {
    if (history.length === 0) return { action: 'exit', selection: ALL_NOTES, history };
    return { action: 'exit', selection: history[history.length - 1], history: history.slice(0, -1) };
  }
  const next: SidebarSelection = { kind: 'entity', entry };
  const pushed = selectionsEqual(selection, next) ? history : [...history, selection];
  return { action: selection.kind === 'entity' ? 'switch' : 'enter', selection: next, history: pushed };
}

/** Escape's step back: the previous list, or nothing without one. */
export function leaveNeighborhood(state: NeighborhoodState): NeighborhoodState | null {
  if (state.selection.kind !== 'entity' || state.history.length === 0) return null;
  return { selection: state.history[state.history.length - 1], history: state.history.slice(0, -1) };
}
