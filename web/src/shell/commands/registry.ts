// The main window's application commands: one table keyed by the native menu's item ids,
// the shortcut matcher, the display text of a shortcut, and the one executor that routes
// an id to its handler. The keyboard and the native menu both report an accelerator that
// GTK and the page each see; the executor runs such a press once.

export type CommandSource = 'renderer-keyboard' | 'native-menu' | 'app-event';
export type ViewMode = 'all' | 'editor-list' | 'editor-only';
export type CommandFilter = 'all' | 'archived' | 'changes' | 'inbox';
type Combo = 'command-or-ctrl' | 'command-or-ctrl-shift' | 'command-shift';

export type HandlerName =
  | 'onOpenSettings' | 'onCheckForUpdates' | 'onRestartOnboarding' | 'onCreateNote' | 'onCreateType' | 'onQuickOpen'
  | 'onSave' | 'onFindInNote' | 'onReplaceInNote' | 'onSearch' | 'onPastePlainText' | 'onToggleRawEditor' | 'onToggleDiff'
  | 'onToggleInspector' | 'onToggleAIChat' | 'onToggleTableOfContents' | 'onCommandPalette' | 'onZoomIn' | 'onZoomOut'
  | 'onZoomReset' | 'onGoBack' | 'onGoForward' | 'onReloadWindow' | 'onOpenInNewWindow' | 'onRestoreDeletedNote'
  | 'onOpenVault' | 'onRemoveActiveVault' | 'onRestoreGettingStarted' | 'onAddRemote' | 'onCommitPush' | 'onPull'
  | 'onResolveConflicts' | 'onViewChanges' | 'onInstallMcp' | 'onReloadVault' | 'onRepairVault';

export type TabHandlerName = 'onToggleOrganized' | 'onToggleFavorite' | 'onArchiveNote' | 'onDeleteNote';

export type CommandRoute =
  | { kind: 'handler'; handler: HandlerName }
  | { kind: 'view-mode'; mode: ViewMode }
  | { kind: 'filter'; filter: CommandFilter }
  | { kind: 'active-tab-handler'; handler: TabHandlerName };

export interface CommandShortcut {
  combo: Combo;
  key: string;
  code?: string;
  aliases?: string[];
  /** The macOS display text; `formatShortcut` gives the other platforms' form. */
  display: string;
}

export interface AppCommand<Id extends string = string> {
  id: Id;
  route: CommandRoute;
  /** The native menu has an item for it (the test bridge's menu trigger checks this). */
  menuOwned: boolean;
  shortcut?: CommandShortcut;
}

export interface MultiSelection {
  paths: readonly string[];
  deleteSelected(): void;
  organizeSelected(): void;
}

/**
 * Every handler the table names has a key: a window that offers no such action says so
 * with `null` (the command then does nothing but still takes its key), so a handler left
 * out is a compile error rather than a silent no-op.
 */
export type CommandHandlerSlots = { [K in HandlerName]: (() => void) | null };
export type TabHandlerSlots = { [K in TabHandlerName]: ((path: string) => void) | null };

export type AppCommandHandlers = CommandHandlerSlots & TabHandlerSlots & {
  onSetViewMode(mode: ViewMode): void;
  onSelectFilter(filter: CommandFilter): void;
  activeTabPath(): string | null;
  /** The list's selected rows, or null while none is selected. */
  multiSelection(): MultiSelection | null;
};

const h = (handler: HandlerName): CommandRoute => ({ kind: 'handler', handler });
const tab = (handler: TabHandlerName): CommandRoute => ({ kind: 'active-tab-handler', handler });
const ctrl = (key: string, display: string, extra: Partial<CommandShortcut> = {}): CommandShortcut => ({ combo: 'command-or-ctrl', key, display, ...extra });
const ctrlShift = (key: string, display: string, extra: Partial<CommandShortcut> = {}): CommandShortcut => ({ combo: 'command-or-ctrl-shift', key, display, ...extra });
const row = <Id extends string>(id: Id, route: CommandRoute, shortcut?: CommandShortcut, menuOwned = true): AppCommand<Id> => ({ id, route, menuOwned, shortcut });

export const APP_COMMANDS = [
  row('app-settings', h('onOpenSettings'), ctrl(',', '⌘,')),
  row('app-check-for-updates', h('onCheckForUpdates')),
  row('app-restart-onboarding', h('onRestartOnboarding')),
  row('file-new-note', h('onCreateNote'), ctrl('n', '⌘N', { code: 'KeyN' })),
  row('file-new-type', h('onCreateType')),
  row('file-quick-open', h('onQuickOpen'), ctrl('p', '⌘P', { code: 'KeyP', aliases: ['o'] })),
  row('file-save', h('onSave'), ctrl('s', '⌘S', { code: 'KeyS' })),
  row('edit-find-in-note', h('onFindInNote'), ctrl('f', '⌘F', { code: 'KeyF' })),
  row('edit-replace-in-note', h('onReplaceInNote')),
  row('edit-find-in-vault', h('onSearch'), ctrlShift('f', '⌘⇧F', { code: 'KeyF' })),
  row('edit-paste-plain-text', h('onPastePlainText'), ctrlShift('v', '⌘⇧V', { code: 'KeyV' })),
  row('edit-toggle-raw-editor', h('onToggleRawEditor'), ctrl('\\', '⌘\\')),
  row('edit-toggle-diff', h('onToggleDiff')),
  row('view-editor-only', { kind: 'view-mode', mode: 'editor-only' }, ctrl('1', '⌘1')),
  row('view-editor-list', { kind: 'view-mode', mode: 'editor-list' }, ctrl('2', '⌘2')),
  row('view-all', { kind: 'view-mode', mode: 'all' }, ctrl('3', '⌘3')),
  row('view-toggle-properties', h('onToggleInspector'), ctrlShift('i', '⌘⇧I', { code: 'KeyI' })),
  row('view-toggle-ai-chat', h('onToggleAIChat'), ctrlShift('l', '⌘⇧L', { code: 'KeyL' })),
  row('view-toggle-table-of-contents', h('onToggleTableOfContents'), ctrlShift('t', '⌘⇧T', { code: 'KeyT' })),
  row('view-toggle-backlinks', h('onToggleInspector')),
  row('view-command-palette', h('onCommandPalette'), ctrl('k', '⌘K', { code: 'KeyK' })),
  row('view-zoom-in', h('onZoomIn'), ctrl('=', '⌘=', { aliases: ['+'] })),
  row('view-zoom-out', h('onZoomOut'), ctrl('-', '⌘-')),
  row('view-zoom-reset', h('onZoomReset'), ctrl('0', '⌘0')),
  row('view-go-back', h('onGoBack'), ctrl('ArrowLeft', '⌘←', { code: 'ArrowLeft' })),
  row('view-go-forward', h('onGoForward'), ctrl('ArrowRight', '⌘→', { code: 'ArrowRight' })),
  row('view-reload-window', h('onReloadWindow'), ctrl('r', '⌘R', { code: 'KeyR' })),
  row('go-all-notes', { kind: 'filter', filter: 'all' }),
  row('go-archived', { kind: 'filter', filter: 'archived' }),
  row('go-changes', { kind: 'filter', filter: 'changes' }),
  row('go-inbox', { kind: 'filter', filter: 'inbox' }),
  row('note-toggle-organized', tab('onToggleOrganized'), ctrl('e', '⌘E', { code: 'KeyE' })),
  row('note-toggle-favorite', tab('onToggleFavorite'), ctrl('d', '⌘D', { code: 'KeyD' }), false),
  row('note-archive', tab('onArchiveNote')),
  row('note-delete', tab('onDeleteNote'), ctrl('Backspace', '⌘⌫', { aliases: ['Delete'] })),
  row('note-open-in-new-window', h('onOpenInNewWindow'), ctrlShift('o', '⌘⇧O', { code: 'KeyO' })),
  row('note-restore-deleted', h('onRestoreDeletedNote')),
  row('vault-open', h('onOpenVault')),
  row('vault-remove', h('onRemoveActiveVault')),
  row('vault-restore-getting-started', h('onRestoreGettingStarted')),
  row('vault-add-remote', h('onAddRemote')),
  row('vault-commit-push', h('onCommitPush')),
  row('vault-pull', h('onPull')),
  row('vault-resolve-conflicts', h('onResolveConflicts')),
  row('vault-view-changes', h('onViewChanges')),
  row('vault-install-mcp', h('onInstallMcp')),
  row('vault-reload', h('onReloadVault'), ctrlShift('r', '⌘⇧R', { code: 'KeyR' })),
  row('vault-repair', h('onRepairVault')),
] as const;

/** The id of a registry row (the native menu's item ids, less its list-search item). */
export type AppCommandId = (typeof APP_COMMANDS)[number]['id'];

const BY_ID = new Map<string, AppCommand<AppCommandId>>(APP_COMMANDS.map((c) => [c.id, c]));

export function appCommand(id: string): AppCommand<AppCommandId> | undefined {
  return BY_ID.get(id);
}

export function isAppCommandId(id: unknown): id is AppCommandId {
  return typeof id === 'string' && BY_ID.has(id);
}

export function isMacPlatform(userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): boolean {
  return userAgent.includes('Mac OS X') || userAgent.includes('Macintosh');
}

export interface ShortcutEventLike {
  key: string;
  code?: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

// Every key typed comes here: one without Ctrl or Cmd is no shortcut, told before the
// platform is read (the user agent's getter is the dearest step of a plain key).
function candidateCombos(event: ShortcutEventLike, mac: boolean | undefined): Combo[] {
  if (event.altKey) return [];
  if (!event.metaKey && !event.ctrlKey) return [];
  // macOS keeps Control for the text system; only Command makes an application shortcut.
  if (event.ctrlKey && (mac ?? isMacPlatform())) return [];
  if (event.shiftKey) return event.metaKey && !event.ctrlKey ? ['command-shift', 'command-or-ctrl-shift'] : ['command-or-ctrl-shift'];
  return ['command-or-ctrl'];
}

/** The command a key press stands for, or null. Physical key codes win over characters. */
export function matchShortcut(event: ShortcutEventLike, mac?: boolean): AppCommandId | null {
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  for (const combo of candidateCombos(event, mac)) {
    const rows = APP_COMMANDS.filter((c: AppCommand<AppCommandId>) => c.shortcut?.combo === combo);
    const byCode = event.code ? rows.find((c) => c.shortcut?.code === event.code) : undefined;
    if (byCode) return byCode.id;
    const byKey = rows.find((c) => c.shortcut!.key === key || c.shortcut!.aliases?.includes(key));
    if (byKey) return byKey.id;
  }
  return null;
}

const DISPLAY_REPLACEMENTS: Array<[string, string]> = [
  ['⌘⇧', 'Ctrl+Shift+'], ['⌘', 'Ctrl+'], ['⌫', 'Backspace'], ['⌦', 'Delete'], ['←', 'Left'], ['→', 'Right'], ['↵', 'Enter'],
];

/** Turns a macOS display text into this platform's ("⌘⇧F" → "Ctrl+Shift+F" off macOS). */
export function platformShortcutText(display: string, mac: boolean = isMacPlatform()): string {
  if (mac) return display;
  return DISPLAY_REPLACEMENTS.reduce((text, [from, to]) => text.split(from).join(to), display);
}

/** The shortcut's display text for menus, tooltips and the palette, or null without one. */
export function formatShortcut(id: AppCommandId, mac: boolean = isMacPlatform()): string | null {
  const display = BY_ID.get(id)?.shortcut?.display;
  return display ? platformShortcutText(display, mac) : null;
}

// ---- the executor ----------------------------------------------------------------------

/** A keyboard press and its menu echo arrive within this many milliseconds of each other. */
export const ECHO_WINDOW_MS = 150;

interface Stamp {
  id: string;
  source: CommandSource;
  time: number;
}

let lastExecuted: Stamp | null = null;
let lastOwned: Stamp | null = null;

const clock = () => performance.now();

/** Remembers that the page handled a shortcut itself, so the menu's echo of it is dropped. */
export function recordKeyboardOwnership(id: string, source: CommandSource = 'renderer-keyboard'): void {
  lastOwned = { id, source, time: clock() };
}

/** Test hook: forgets the last run and the last owned shortcut. */
export function resetCommandEcho(): void {
  lastExecuted = null;
  lastOwned = null;
}

const isPair = (a: CommandSource, b: CommandSource) =>
  a !== b && (a === 'renderer-keyboard' || a === 'native-menu') && (b === 'renderer-keyboard' || b === 'native-menu');

function route(command: AppCommand, handlers: AppCommandHandlers): boolean {
  const r = command.route;
  switch (r.kind) {
    case 'view-mode':
      handlers.onSetViewMode(r.mode);
      return true;
    case 'filter':
      handlers.onSelectFilter(r.filter);
      return true;
    case 'handler':
      // A handler the window does not offer still counts as run: the press is taken.
      handlers[r.handler]?.();
      return true;
    case 'active-tab-handler': {
      // Rows selected in the list are what the user points at, one row as much as many:
      // acting on the open note instead would delete or organise a note nobody selected.
      const selection = handlers.multiSelection();
      if (selection && selection.paths.length > 0) {
        if (command.id === 'note-delete') selection.deleteSelected();
        else if (command.id === 'note-toggle-organized') selection.organizeSelected();
        else return false;
        return true;
      }
      const path = handlers.activeTabPath();
      const run = handlers[r.handler];
      if (!path || !run) return false;
      run(path);
      return true;
    }
  }
}

/** Runs a command by id; false when it was an echo, unknown or had nothing to act on. */
export function executeAppCommand(id: string, handlers: AppCommandHandlers, source: CommandSource): boolean {
  const command = BY_ID.get(id);
  if (!command) return false;
  const now = clock();
  if (source === 'native-menu' && lastOwned && lastOwned.id === id && now - lastOwned.time < ECHO_WINDOW_MS) return false;
  if (lastExecuted && lastExecuted.id === id && isPair(lastExecuted.source, source) && now - lastExecuted.time < ECHO_WINDOW_MS) return false;
  if (!route(command, handlers)) return false;
  lastExecuted = { id, source, time: now };
  return true;
}
