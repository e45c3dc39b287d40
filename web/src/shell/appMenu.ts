// The in-window application menu drawn by the Linux window chrome. Command items carry
// the same ids as the native menu; choosing one makes the backend emit "menu-event".

export type WindowAction = 'minimize' | 'maximize' | 'close';

export type MenuItem =
  | { kind: 'command'; label: string; id: string; shortcut?: string }
  | { kind: 'window'; label: string; action: WindowAction }
  | { kind: 'separator' };

export interface Menu {
  label: string;
  items: MenuItem[];
}

const c = (label: string, id: string, shortcut?: string): MenuItem => ({ kind: 'command', label, id, shortcut });
const sep: MenuItem = { kind: 'separator' };

export const APP_MENUS: Menu[] = [
  { label: 'Velto', items: [c('Check for Updates...', 'app-check-for-updates'), sep, c('Settings...', 'app-settings', 'Ctrl+,'), c('Restart Onboarding…', 'app-restart-onboarding')] },
  { label: 'File', items: [c('New Note', 'file-new-note', 'Ctrl+N'), c('New Type', 'file-new-type'), c('Quick Open', 'file-quick-open', 'Ctrl+P'), sep, c('Save', 'file-save', 'Ctrl+S')] },
  { label: 'Edit', items: [
    c('Find in Note', 'edit-find-in-note', 'Ctrl+F'), c('Replace in Note', 'edit-replace-in-note'),
    c('Find in Vault', 'edit-find-in-vault', 'Ctrl+Shift+F'), c('Paste without Formatting', 'edit-paste-plain-text', 'Ctrl+Shift+V'),
    c('Toggle Note List Search', 'edit-toggle-note-list-search', 'Ctrl+F'), c('Toggle Diff Mode', 'edit-toggle-diff'),
  ] },
  { label: 'View', items: [
    c('Editor Only', 'view-editor-only', 'Ctrl+1'), c('Editor + Notes', 'view-editor-list', 'Ctrl+2'), c('All Panels', 'view-all', 'Ctrl+3'), sep,
    c('Toggle Properties Panel', 'view-toggle-properties', 'Ctrl+Shift+I'), sep,
    c('Zoom In', 'view-zoom-in', 'Ctrl+='), c('Zoom Out', 'view-zoom-out', 'Ctrl+-'), c('Actual Size', 'view-zoom-reset', 'Ctrl+0'), sep,
    c('Command Palette', 'view-command-palette', 'Ctrl+K'), sep,
    c('Reload Window', 'view-reload-window', 'Ctrl+R'),
  ] },
  { label: 'Go', items: [
    c('All Notes', 'go-all-notes'), c('Archived', 'go-archived'), c('Changes', 'go-changes'), c('Inbox', 'go-inbox'), sep,
    c('Go Back', 'view-go-back', 'Ctrl+←'), c('Go Forward', 'view-go-forward', 'Ctrl+→'),
  ] },
  { label: 'Note', items: [
    c('Toggle Organized', 'note-toggle-organized', 'Ctrl+E'), c('Archive Note', 'note-archive'), c('Delete Note', 'note-delete', 'Ctrl+Backspace'),
    c('Restore Deleted Note', 'note-restore-deleted'), sep, c('Open in New Window', 'note-open-in-new-window', 'Ctrl+Shift+O'), sep,
    c('Toggle Raw Editor', 'edit-toggle-raw-editor', 'Ctrl+\\'), c('Toggle AI Panel', 'view-toggle-ai-chat', 'Ctrl+Shift+L'),
    c('Toggle Backlinks', 'view-toggle-backlinks'),
  ] },
  { label: 'Vault', items: [
    c('Open Vault…', 'vault-open'), c('Remove Vault from List', 'vault-remove'), c('Restore Getting Started', 'vault-restore-getting-started'), sep,
    c('Add Remote…', 'vault-add-remote'), c('Commit & Push', 'vault-commit-push'), c('Pull from Remote', 'vault-pull'),
    c('Resolve Conflicts', 'vault-resolve-conflicts'), c('View Pending Changes', 'vault-view-changes'), sep,
    c('Reload Vault', 'vault-reload', 'Ctrl+Shift+R'), c('Repair Vault', 'vault-repair'), c('Set Up External AI Tools…', 'vault-install-mcp'),
  ] },
  { label: 'Window', items: [
    { kind: 'window', label: 'Minimize', action: 'minimize' },
    { kind: 'window', label: 'Maximize', action: 'maximize' },
    sep,
    { kind: 'window', label: 'Close', action: 'close' },
  ] },
];
