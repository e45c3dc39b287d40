// The right-click menu of a note-list row: the note's everyday actions. An item shows only
// when its action exists; a row without any keeps the browser's own menu.
import { AppWindowIcon, ArchiveIcon, CheckCircleIcon, CopyIcon, FolderOpenIcon, GraphIcon, StarIcon, TrashIcon } from '@phosphor-icons/react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { formatShortcut } from '../shell/commands/registry';
import { captureEvent } from '../shell/telemetry';
import { MenuAt, type MenuItem } from './MenuAt';

export interface NoteItemMenuActions {
  onOpenInNewWindow?(entry: VaultEntry): void;
  onToggleFavorite?(path: string): void;
  onToggleOrganized?(path: string): void;
  onToggleNeighborhood?(entry: VaultEntry): void;
  onRevealFile?(path: string): void;
  onCopyFilePath?(path: string): void;
  onArchivePaths?(paths: string[]): void;
  onDeletePaths?(paths: string[]): void;
}

type MenuAction = 'open_new_window' | 'toggle_favorite' | 'toggle_organized' | 'open_neighborhood' | 'reveal_file' | 'copy_file_path' | 'archive' | 'delete';

/** The menu's items for a row, in their fixed order. */
export function noteItemMenuItems(entry: VaultEntry, actions: NoteItemMenuActions, t: Translator): MenuItem[] {
  const items: MenuItem[] = [];
  const add = (action: MenuAction, label: string, run: (() => void) | undefined, extra: Partial<MenuItem> = {}) => {
    if (!run) return;
    items.push({ label, ...extra, run: () => {
      captureEvent('note_item_context_menu_action', { action });
      run();
    } });
  };
  const { path } = entry;
  const a = actions;
  add('open_new_window', t('command.note.openNewWindow'), a.onOpenInNewWindow && (() => a.onOpenInNewWindow!(entry)),
    { icon: <AppWindowIcon size={16} />, shortcut: formatShortcut('note-open-in-new-window') });
  add('toggle_favorite', t(entry.favorite ? 'command.note.removeFavorite' : 'command.note.addFavorite'), a.onToggleFavorite && (() => a.onToggleFavorite!(path)),
    { icon: <StarIcon size={16} weight={entry.favorite ? 'fill' : 'regular'} />, shortcut: formatShortcut('note-toggle-favorite') });
  add('toggle_organized', t(entry.organized ? 'command.note.markUnorganized' : 'command.note.markOrganized'), a.onToggleOrganized && (() => a.onToggleOrganized!(path)),
    { icon: <CheckCircleIcon size={16} weight={entry.organized ? 'fill' : 'regular'} />, shortcut: formatShortcut('note-toggle-organized') });
  if (entry.fileKind !== 'binary') add('open_neighborhood', t('editor.toolbar.openNeighborhood'), a.onToggleNeighborhood && (() => a.onToggleNeighborhood!(entry)), { icon: <GraphIcon size={16} /> });
  add('reveal_file', t('editor.toolbar.revealFile'), a.onRevealFile && (() => a.onRevealFile!(path)), { icon: <FolderOpenIcon size={16} /> });
  add('copy_file_path', t('editor.toolbar.copyFilePath'), a.onCopyFilePath && (() => a.onCopyFilePath!(path)), { icon: <CopyIcon size={16} /> });
  if (!entry.archived) add('archive', t('editor.toolbar.archive'), a.onArchivePaths && (() => a.onArchivePaths!([path])), { icon: <ArchiveIcon size={16} /> });
  add('delete', t('editor.toolbar.delete'), a.onDeletePaths && (() => a.onDeletePaths!([path])),
    { icon: <TrashIcon size={16} />, destructive: true, shortcut: formatShortcut('note-delete') });
  return items;
}

export function NoteItemContextMenu({ entry, x, y, actions, onClose, t }: { entry: VaultEntry; x: number; y: number; actions: NoteItemMenuActions; onClose(): void; t: Translator }) {
  return <MenuAt x={x} y={y} items={noteItemMenuItems(entry, actions, t)} onClose={onClose} minWidth={240} testId="note-item-context-menu" />;
}
