// The main window's dialogs: one table of every dialog it draws, in drawing order, and the
// one host that draws them. The host takes a view for every id of the table (a record, not
// a partial one), so a dialog the window forgets to hand over does not compile, and one
// that is not in the table does not either. Each dialog has its own open flag: opening one
// never closes another.
import { Fragment, useCallback, useState, type ReactNode } from 'react';
import type { VaultEntry } from '../editor/normalize';
import type { SettingsSectionId } from '../settings/SettingsPanel';
import type { RetargetKind } from './RetargetDialog';

export const MAIN_DIALOGS = [
  'gitInit',
  'quickOpen', 'commandPalette', 'vaultSearch',
  'noteMenu',
  'createType',
  'retarget',
  'view',
  'commit', 'conflictResolver', 'addRemote',
  'settings',
  'mcpSetup',
  'cloneVault',
  'deleteNote', 'deleteFolder',
] as const;

export type MainDialogId = (typeof MAIN_DIALOGS)[number];

/** What the window draws for each dialog (closed dialogs draw themselves closed, or nothing). */
export type MainDialogViews = Readonly<Record<MainDialogId, ReactNode>>;

/** Draws every dialog of the table, in its order. */
export function MainDialogHost({ views }: { views: MainDialogViews }): ReactNode {
  return MAIN_DIALOGS.map((id) => <Fragment key={id}>{views[id]}</Fragment>);
}

/**
 * The dialogs whose open state the window itself keeps, with what each holds while open.
 * The palettes keep theirs outside the window (`paletteOpenState.ts`), the git, AI and
 * delete flows in their own hooks.
 */
export interface WindowDialogState {
  createType: true;
  settings: { section?: SettingsSectionId };
  cloneVault: true;
  /** The saved view being edited, or null for a new one. */
  view: { editing: string | null };
  retarget: { kind: RetargetKind; notePath: string };
  noteMenu: { entry: VaultEntry; x: number; y: number };
}

// Every dialog whose flag the window keeps is a dialog of the table.
const flagsAreDialogs: keyof WindowDialogState extends MainDialogId ? true : never = true;
void flagsAreDialogs;

export interface DialogFlags<S> {
  /** What the dialog holds while open, or null while it is closed. */
  of<K extends keyof S>(id: K): S[K] | null;
  show<K extends keyof S>(id: K, value: S[K]): void;
  hide(id: keyof S): void;
  /** Whether any of them is open. */
  readonly anyOpen: boolean;
}

/** Independent open flags, one per dialog of `S`. */
export function useDialogFlags<S extends object>(): DialogFlags<S> {
  const [open, setOpen] = useState<{ [K in keyof S]?: S[K] }>({});
  const show = useCallback(<K extends keyof S>(id: K, value: S[K]) => setOpen((o) => ({ ...o, [id]: value })), []);
  const hide = useCallback((id: keyof S) => setOpen((o) => {
    if (!(id in o)) return o;
    const next = { ...o };
    delete next[id];
    return next;
  }), []);
  return {
    of: <K extends keyof S>(id: K) => (open[id] ?? null) as S[K] | null,
    show,
    hide,
    anyOpen: Object.keys(open).length > 0,
  };
}
