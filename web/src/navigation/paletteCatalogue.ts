// The command palette's catalogue: every entry with its label, group, shortcut, keywords,
// when it is enabled and what it runs, built afresh from the main window's state, then
// translated. An entry whose handler the window does not offer is disabled.
import type { VaultEntry } from '../editor/normalize';
import { formatShortcut, type AppCommandId } from '../shell/commands/registry';
import { emit, type ListPropertiesScope } from '../shell/events';
import { LOCALE_INFO, type LocaleCode } from '../i18n/locales';
import type { TranslationParams } from '../i18n/translate';
import { BUILT_IN_TYPES, canonicalTypeName, pluralTypeLabel } from './builtInTypes';
import { diff } from './derived';
import type { SidebarSelection } from './types';

export type CommandGroup = 'Navigation' | 'Note' | 'Git' | 'View' | 'Settings';
export const COMMAND_GROUPS: readonly CommandGroup[] = ['Navigation', 'Note', 'Git', 'View', 'Settings'];
export const GROUP_KEYS: Readonly<Record<CommandGroup, string>> = {
  Navigation: 'command.group.navigation', Note: 'command.group.note', Git: 'command.group.git', View: 'command.group.view', Settings: 'command.group.settings',
};

export interface CommandAction {
  id: string;
  label: string;
  group: CommandGroup;
  shortcut?: string;
  keywords: string[];
  enabled: boolean;
  execute: () => void;
}

type Run = (() => void) | null | undefined;
type PathRun = ((path: string) => void) | null | undefined;
type NoteWidth = 'normal' | 'wide';

/** What the catalogue reads of the main window; every handler is optional. */
export interface CatalogueInputs {
  activeEntry: VaultEntry | null;
  entries: readonly VaultEntry[];
  selection: SidebarSelection;
  /** The folder selected in the sidebar ("" for the root), or null. */
  selectedFolder: string | null;
  showInbox: boolean;
  gitEnabled: boolean;
  isGitVault: boolean;
  hasRemote: boolean;
  modifiedCount: number;
  activeNoteModified: boolean;
  deletedNoteShown: boolean;
  canGoBack: boolean;
  canGoForward: boolean;
  zoom: number;
  defaultNoteWidth: NoteWidth;
  aiEnabled: boolean;
  mcpInstalled: boolean;
  vaultCount: number;
  gettingStartedHidden: boolean;
  chosenLanguage: LocaleCode | 'system';
  systemLanguageName: string;
  languageName(code: LocaleCode): string;
  subFilter: 'open' | 'archived';
  selectedViewName: string | null;
  canMoveView?: { up: boolean; down: boolean };
  listPropertiesScope: ListPropertiesScope | null;
  themeIsDark: boolean;
  canMoveNote: boolean;
  agents?: { known: boolean; defaultId: string | null; defaultLabel: string | null; installed: Array<{ id: string; label: string; shortLabel: string }>; all: Array<{ id: string; label: string; shortLabel: string }> };
  guidanceRestorable?: boolean;
  /** The window's action behind each entry; null where it offers none (the entry is then disabled). */
  run: PaletteRuns;
}

type Action = () => void;
type PathAction = (path: string) => void;

/** Every action the catalogue can call, each named once: a missing key is a compile error. */
export interface PaletteRunMap {
    quickOpen: Action; selectFilter: (filter: 'all' | 'archived' | 'changes' | 'pulse' | 'inbox') => void; goBack: Action; goForward: Action;
    revealFolder: Action; copyFolderPath: Action; renameFolder: Action; deleteFolder: Action;
    createNote: (type?: string) => void; createType: Action; save: Action; pastePlainText: Action; findInNote: Action; replaceInNote: Action;
    deleteNote: PathAction; archiveNote: PathAction; unarchiveNote: PathAction; toggleFavorite: PathAction; toggleOrganized: PathAction; restoreDeletedNote: Action;
    revealFile: PathAction; copyFilePath: PathAction; openExternalFile: PathAction; setNoteIcon: Action; changeNoteType: Action; moveNoteToFolder: Action; removeNoteIcon: Action;
    openInNewWindow: Action; commitPush: Action; addRemote: Action; pull: Action; resolveConflicts: Action; initializeGit: Action;
    setViewMode: (mode: 'all' | 'editor-list' | 'editor-only') => void; toggleInspector: Action; toggleDiff: Action; toggleRawEditor: Action;
    setNoteWidth: (mode: NoteWidth) => void; setDefaultNoteWidth: (mode: NoteWidth) => void; toggleAiPanel: Action; newAiChat: Action;
    toggleTableOfContents: Action; moveView: (direction: 'up' | 'down') => void; customizeColumns: Action; zoomIn: Action; zoomOut: Action; zoomReset: Action;
    reloadWindow: Action; openSettings: Action; openH1Setting: Action; checkUpdates: Action; setTheme: (mode: 'light' | 'dark') => void;
    openLanguageSettings: Action; setLanguage: (code: LocaleCode | 'system') => void; createEmptyVault: Action; openVault: Action; removeVault: Action;
    restoreGettingStarted: Action; installMcp: Action; toggleGitignored: Action; reloadVault: Action; repairVault: Action; restartOnboarding: Action;
    openAiAgents: Action; restoreGuidance: Action; setDefaultAgent: (id: string) => void; cycleAgent: Action; selectType: (type: string) => void;
    setSubFilter: (filter: 'open' | 'archived') => void;
}

export type PaletteRuns = { [K in keyof PaletteRunMap]: PaletteRunMap[K] | null };


const words = (text: string) => text.split(/\s+/).filter(Boolean);

// One answer per entries list: the palette builds its catalogue each time it opens.
const typeNamesOf = new WeakMap<readonly VaultEntry[], string[]>();
let lastTypeNames: { entries: readonly VaultEntry[]; names: string[] } | null = null;

/** Whether the type names read the same of both entries (what `computeTypeNames` reads). */
const sameForTypeNames = (a: VaultEntry, b: VaultEntry) => a.isA === b.isA
  && (a.isA !== 'Type' || (a.title === b.title && a.visible === b.visible && a.archived === b.archived));

/** The vault's type names: type notes and types in use, built-in spellings, sorted. */
export function vaultTypeNames(entries: readonly VaultEntry[]): string[] {
  let names = typeNamesOf.get(entries);
  if (!names) {
    // A patch that leaves every type as it was (a note's text typed in) keeps the names.
    const last = lastTypeNames;
    const changed = last ? diff(last.entries, entries) : null;
    names = last && changed && changed.every((i) => sameForTypeNames(last.entries[i], entries[i])) ? last.names : computeTypeNames(entries);
    typeNamesOf.set(entries, names);
    lastTypeNames = { entries, names };
  }
  return names;
}

function computeTypeNames(entries: readonly VaultEntry[]): string[] {
  // One pass over the vault gathers the few distinct names as written; only those are
  // made canonical (a vault of thousands of notes has a handful of types).
  const hidden = new Set<string>();
  let journalNote = false;
  const written = new Set<string>();
  for (const e of entries) {
    if (e.isA === 'Type') {
      const lower = e.title.toLowerCase();
      if (e.visible === false) hidden.add(lower);
      if (!e.archived && lower === 'journal') journalNote = true;
      if (e.title) written.add(e.title);
    } else if (e.isA) written.add(e.isA);
  }
  const names = new Map<string, string>();
  const add = (raw: string | null | undefined) => {
    const name = canonicalTypeName(raw);
    if (!name) return;
    const lower = name.toLowerCase();
    if (hidden.has(lower) || names.has(lower)) return;
    if (lower === 'journal' && !journalNote) return;
    names.set(lower, name);
  };
  for (const name of written) add(name);
  if (names.size === 0) return BUILT_IN_TYPES.map((t) => t.name);
  return [...names.values()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

function noteWidthOf(entry: VaultEntry | null, fallback: NoteWidth): NoteWidth {
  const w = typeof entry?.noteWidth === 'string' ? entry.noteWidth.trim().toLowerCase() : '';
  return w === 'normal' || w === 'wide' ? w : fallback;
}

/** What the rows read when the catalogue is built: the window's inputs and a few derived facts. */
interface RowState extends CatalogueInputs {
  note: VaultEntry | null;
  path: string | null;
  width: NoteWidth;
  agentWords: string[];
}

/**
 * One palette row: its id, English label, group and keywords, the registry command whose
 * shortcut it shows, when it is listed at all (the conditional entries) and when it is
 * enabled, and the window action it runs (bound to the state; null or missing when the
 * window offers none, which disables the row).
 */
interface PaletteRow {
  id: string;
  label: string | ((s: RowState) => string);
  group: CommandGroup;
  keywords: readonly string[] | ((s: RowState) => readonly string[]);
  command?: AppCommandId;
  when?: (s: RowState) => boolean;
  enabled?: (s: RowState) => boolean;
  run: (r: PaletteRuns, s: RowState) => Run;
}

/** A place in the table filled with rows made from the state (languages, agents, types). */
type RowFamily = (s: RowState) => PaletteRow[];

// The ways a row reaches its action.
const call = (k: { [K in keyof PaletteRunMap]: PaletteRunMap[K] extends () => void ? K : never }[keyof PaletteRunMap]) => (r: PaletteRuns): Run => r[k] as Run;
const onNote = (k: { [K in keyof PaletteRunMap]: PaletteRunMap[K] extends (path: string) => void ? K : never }[keyof PaletteRunMap]) =>
  (r: PaletteRuns, s: RowState): Run => {
    const fn = r[k] as PathRun;
    return fn && s.path ? () => fn(s.path!) : null;
  };
function withArg<K extends keyof PaletteRunMap>(k: K, arg: Parameters<PaletteRunMap[K]>[0]) {
  return (r: PaletteRuns): Run => {
    const fn = r[k] as ((a: typeof arg) => void) | null;
    return fn ? () => fn(arg) : null;
  };
}

const hasNote = (s: RowState) => !!s.note;
const folderSelected = (s: RowState) => s.selectedFolder !== null;
const subFolderSelected = (s: RowState) => !!s.selectedFolder;
const textNote = (s: RowState) => !!s.note && s.note.fileKind !== 'binary';
const gitVault = (s: RowState) => s.gitEnabled && s.isGitVault;
const sectionShown = (s: RowState) => s.selection.kind === 'sectionGroup' || s.selection.kind === 'folder';
const widthWords = (m: NoteWidth) => ['layout', 'note', 'column', 'width', m, 'reading'];
const moveWords = (d: string) => ['saved view', 'view', 'views', 'order', 'sidebar', 'move', d];
const withAgents = (list: readonly string[]) => (s: RowState) => [...list, ...s.agentWords];

const languageRows: RowFamily = () => LOCALE_INFO.map((info) => ({
  id: `switch-language-${info.code.toLowerCase()}`,
  label: (s: RowState) => `Switch Language to ${s.languageName(info.code)}`,
  group: 'Settings' as const,
  keywords: ['language', 'locale', ...info.searchKeywords],
  enabled: (s: RowState) => s.chosenLanguage !== info.code,
  run: withArg('setLanguage', info.code),
}));

// With every agent's status and the default known, one switch per other installed agent;
// until then the cycle entry stands in.
const agentRows: RowFamily = (s) => {
  if (!s.aiEnabled || !s.agents?.known || !s.agents.defaultId) return [];
  return s.agents.installed.filter((agent) => agent.id !== s.agents!.defaultId).map((agent) => ({
    id: `switch-ai-agent-${agent.id}`,
    label: `Switch AI Agent to ${agent.label}`,
    group: 'Settings' as const,
    keywords: withAgents(['ai', 'agent', 'default', 'switch']),
    run: withArg('setDefaultAgent', agent.id),
  }));
};

const typeRows: RowFamily = (s) => vaultTypeNames(s.entries).flatMap((type): PaletteRow[] => {
  const slug = type.toLowerCase().replace(/\s+/g, '-');
  const lower = type.toLowerCase();
  const plural = pluralTypeLabel(type);
  const list: PaletteRow = {
    id: `list-${slug}`, label: `List ${plural}`, group: 'Navigation', keywords: ['list', 'show', 'filter', lower, plural.toLowerCase()], run: withArg('selectType', type),
  };
  if (type === 'Note' || type === 'Type') return [list];
  return [{ id: `new-${slug}`, label: `New ${type}`, group: 'Note', keywords: ['new', 'create', lower], run: withArg('createNote', type) }, list];
});

/**
 * The palette's rows in the order it lists them: Navigation, Note, Git, View, Settings, AI,
 * then the types and the pills. Rows that act on a registry command name it, and show its
 * shortcut.
 */
const PALETTE_TABLE: readonly (PaletteRow | RowFamily)[] = [
  // Navigation
  { id: 'search-notes', label: 'Search Notes', group: 'Navigation', keywords: ['find', 'open', 'quick'], command: 'file-quick-open', run: call('quickOpen') },
  { id: 'go-all', label: 'Go to All Notes', group: 'Navigation', keywords: ['filter'], run: withArg('selectFilter', 'all') },
  { id: 'go-archived', label: 'Go to Archived', group: 'Navigation', keywords: [], run: withArg('selectFilter', 'archived') },
  { id: 'go-changes', label: 'Go to Changes', group: 'Navigation', keywords: ['git', 'modified', 'pending'], run: withArg('selectFilter', 'changes') },
  { id: 'go-pulse', label: 'Go to History', group: 'Navigation', keywords: ['activity', 'history', 'commits', 'git', 'feed'], run: withArg('selectFilter', 'pulse') },
  { id: 'go-inbox', label: 'Go to Inbox', group: 'Navigation', keywords: ['inbox', 'unlinked', 'orphan', 'unorganized', 'triage'], when: (s) => s.showInbox, run: withArg('selectFilter', 'inbox') },
  { id: 'go-back', label: 'Go Back', group: 'Navigation', keywords: ['previous', 'history', 'back'], command: 'view-go-back', enabled: (s) => s.canGoBack, run: call('goBack') },
  { id: 'go-forward', label: 'Go Forward', group: 'Navigation', keywords: ['next', 'history', 'forward'], command: 'view-go-forward', enabled: (s) => s.canGoForward, run: call('goForward') },
  { id: 'reveal-selected-folder', label: 'Reveal Folder in File Manager', group: 'Navigation', keywords: ['folder', 'directory', 'finder', 'reveal', 'show', 'filesystem'], enabled: folderSelected, run: call('revealFolder') },
  { id: 'copy-selected-folder-path', label: 'Copy Folder Path', group: 'Navigation', keywords: ['folder', 'directory', 'path', 'copy', 'clipboard'], enabled: folderSelected, run: call('copyFolderPath') },
  { id: 'rename-folder', label: 'Rename Folder', group: 'Navigation', keywords: ['folder', 'directory', 'sidebar', 'rename'], enabled: subFolderSelected, run: call('renameFolder') },
  { id: 'delete-folder', label: 'Delete Folder', group: 'Navigation', keywords: ['folder', 'directory', 'sidebar', 'delete', 'remove'], enabled: subFolderSelected, run: call('deleteFolder') },

  // Note
  { id: 'create-note', label: 'New Note', group: 'Note', keywords: ['new', 'create', 'add'], command: 'file-new-note', run: withArg('createNote', undefined) },
  { id: 'create-type', label: 'New Type', group: 'Note', keywords: ['new', 'create', 'type', 'template'], run: call('createType') },
  { id: 'save-note', label: 'Save Note', group: 'Note', keywords: ['write'], command: 'file-save', enabled: hasNote, run: call('save') },
  { id: 'paste-plain-text', label: 'Paste without formatting', group: 'Note', keywords: ['paste', 'plain', 'formatting', 'clipboard', 'match style'], command: 'edit-paste-plain-text', run: call('pastePlainText') },
  { id: 'find-in-note', label: 'Find in Note', group: 'Note', keywords: ['find', 'search', 'current', 'editor'], command: 'edit-find-in-note', enabled: textNote, run: call('findInNote') },
  { id: 'replace-in-note', label: 'Replace in Note', group: 'Note', keywords: ['find', 'replace', 'regex', 'current', 'editor'], enabled: textNote, run: call('replaceInNote') },
  { id: 'delete-note', label: 'Delete Note', group: 'Note', keywords: ['delete', 'remove'], command: 'note-delete', enabled: hasNote, run: onNote('deleteNote') },
  { id: 'archive-note', label: (s) => (s.note?.archived ? 'Unarchive Note' : 'Archive Note'), group: 'Note', keywords: ['archive'], enabled: hasNote,
    run: (r, s) => onNote(s.note?.archived ? 'unarchiveNote' : 'archiveNote')(r, s) },
  { id: 'toggle-favorite', label: (s) => (s.note?.favorite ? 'Remove from Favorites' : 'Add to Favorites'), group: 'Note', keywords: ['favorite', 'star', 'bookmark', 'pin'], command: 'note-toggle-favorite', enabled: hasNote, run: onNote('toggleFavorite') },
  { id: 'toggle-organized', label: (s) => (s.note?.organized ? 'Mark as Unorganized' : 'Mark as Organized'), group: 'Note', keywords: ['organized', 'inbox', 'triage', 'done'], command: 'note-toggle-organized', enabled: hasNote, run: onNote('toggleOrganized') },
  { id: 'restore-deleted-note', label: 'Restore Deleted Note', group: 'Note', keywords: ['restore', 'deleted', 'undelete', 'git', 'checkout'], enabled: (s) => s.deletedNoteShown, run: call('restoreDeletedNote') },
  { id: 'reveal-active-file', label: 'Reveal in File Manager', group: 'Note', keywords: ['file', 'folder', 'finder', 'reveal', 'show', 'filesystem'], enabled: hasNote, run: onNote('revealFile') },
  { id: 'copy-active-file-path', label: 'Copy File Path', group: 'Note', keywords: ['file', 'path', 'copy', 'clipboard', 'filesystem'], enabled: hasNote, run: onNote('copyFilePath') },
  { id: 'open-active-file-external', label: 'Open in Default App', group: 'Note', keywords: ['file', 'open', 'external', 'default', 'attachment'], enabled: (s) => !!s.note && (s.note.fileKind ?? 'markdown') !== 'markdown', run: onNote('openExternalFile') },
  { id: 'set-note-icon', label: 'Set Note Icon', group: 'Note', keywords: ['icon', 'emoji', 'set', 'add', 'change', 'picker'], enabled: hasNote, run: call('setNoteIcon') },
  { id: 'change-note-type', label: 'Change Note Type…', group: 'Note', keywords: ['type', 'change', 'retarget', 'section', 'move'], enabled: hasNote, run: call('changeNoteType') },
  { id: 'move-note-to-folder', label: 'Move Note to Folder…', group: 'Note', keywords: ['folder', 'move', 'retarget', 'organize'], enabled: (s) => !!s.note && s.canMoveNote, run: call('moveNoteToFolder') },
  { id: 'remove-note-icon', label: 'Remove Note Icon', group: 'Note', keywords: ['icon', 'emoji', 'remove', 'delete', 'clear'], enabled: (s) => !!s.note?.icon, run: call('removeNoteIcon') },
  { id: 'open-in-new-window', label: 'Open in New Window', group: 'Note', keywords: ['window', 'new', 'detach', 'pop', 'external', 'separate'], command: 'note-open-in-new-window', enabled: hasNote, run: call('openInNewWindow') },

  // Git (none at all while git features are off)
  { id: 'commit-push', label: 'Commit & Push', group: 'Git', keywords: ['git', 'save', 'sync'], when: gitVault, enabled: (s) => s.modifiedCount > 0, run: call('commitPush') },
  { id: 'add-remote', label: 'Add Remote to Current Vault', group: 'Git', keywords: ['git', 'remote', 'connect', 'origin', 'no remote'], when: gitVault, enabled: (s) => !s.hasRemote, run: call('addRemote') },
  { id: 'git-pull', label: 'Pull from Remote', group: 'Git', keywords: ['git', 'pull', 'fetch', 'download', 'sync', 'remote'], when: gitVault, run: call('pull') },
  { id: 'resolve-conflicts', label: 'Resolve Conflicts', group: 'Git', keywords: ['conflict', 'merge', 'git', 'sync'], when: gitVault, run: call('resolveConflicts') },
  { id: 'view-changes', label: 'View Pending Changes', group: 'Git', keywords: ['modified', 'diff'], when: gitVault, run: withArg('selectFilter', 'changes') },
  { id: 'initialize-git', label: 'Initialize Git for Current Vault', group: 'Git', keywords: ['git', 'initialize', 'enable', 'history', 'sync'], when: (s) => s.gitEnabled && !s.isGitVault, run: call('initializeGit') },

  // View
  { id: 'view-editor', label: 'Editor Only', group: 'View', keywords: ['layout', 'focus'], command: 'view-editor-only', run: withArg('setViewMode', 'editor-only') },
  { id: 'view-editor-list', label: 'Editor + Note List', group: 'View', keywords: ['layout'], command: 'view-editor-list', run: withArg('setViewMode', 'editor-list') },
  { id: 'view-all', label: 'Full Layout', group: 'View', keywords: ['layout', 'sidebar'], command: 'view-all', run: withArg('setViewMode', 'all') },
  { id: 'toggle-inspector', label: 'Toggle Properties Panel', group: 'View', keywords: ['properties', 'inspector', 'panel', 'right', 'sidebar'], command: 'view-toggle-properties', run: call('toggleInspector') },
  { id: 'toggle-diff', label: 'Toggle Diff Mode', group: 'View', keywords: ['diff', 'changes', 'git', 'compare', 'version'], enabled: (s) => !!s.note && s.activeNoteModified, run: call('toggleDiff') },
  { id: 'toggle-raw-editor', label: 'Toggle Raw Editor', group: 'View', keywords: ['raw', 'source', 'markdown', 'frontmatter', 'code', 'textarea'], enabled: hasNote, run: call('toggleRawEditor') },
  { id: 'set-note-width-normal', label: 'Use Normal Note Width', group: 'View', keywords: widthWords('normal'), enabled: (s) => !!s.note && s.width !== 'normal', run: withArg('setNoteWidth', 'normal') },
  { id: 'set-note-width-wide', label: 'Use Wide Note Width', group: 'View', keywords: widthWords('wide'), enabled: (s) => !!s.note && s.width !== 'wide', run: withArg('setNoteWidth', 'wide') },
  { id: 'set-default-note-width-normal', label: 'Use Normal Note Width by Default', group: 'View', keywords: [...widthWords('normal'), 'default'], enabled: (s) => s.defaultNoteWidth !== 'normal', run: withArg('setDefaultNoteWidth', 'normal') },
  { id: 'set-default-note-width-wide', label: 'Use Wide Note Width by Default', group: 'View', keywords: [...widthWords('wide'), 'default'], enabled: (s) => s.defaultNoteWidth !== 'wide', run: withArg('setDefaultNoteWidth', 'wide') },
  { id: 'toggle-ai-panel', label: 'Toggle AI Panel', group: 'View', keywords: ['ai', 'agent', 'chat', 'assistant', 'contextual'], command: 'view-toggle-ai-chat', when: (s) => s.aiEnabled, run: call('toggleAiPanel') },
  // Without a window action the AI panel answers the two page events itself.
  { id: 'new-ai-chat', label: 'New AI chat', group: 'View', keywords: ['ai', 'agent', 'chat', 'assistant', 'new', 'fresh', 'conversation', 'reset'], when: (s) => s.aiEnabled,
    run: (r) => r.newAiChat ?? (() => {
      emit('velto:new-ai-chat');
      emit('velto:open-ai-chat');
    }) },
  { id: 'toggle-table-of-contents', label: 'Toggle Table of Contents', group: 'View', keywords: ['toc', 'outline', 'headings', 'contents', 'panel'], command: 'view-toggle-table-of-contents', enabled: hasNote, run: call('toggleTableOfContents') },
  { id: 'toggle-backlinks', label: 'Toggle Backlinks', group: 'View', keywords: ['backlinks', 'references', 'links', 'mentions', 'incoming'], enabled: hasNote, run: call('toggleInspector') },
  { id: 'move-view-up', label: (s) => (s.selectedViewName ? `Move ${s.selectedViewName} Up` : 'Move View Up'), group: 'View', keywords: moveWords('up'), enabled: (s) => !!s.selectedViewName && !!s.canMoveView?.up, run: withArg('moveView', 'up') },
  { id: 'move-view-down', label: (s) => (s.selectedViewName ? `Move ${s.selectedViewName} Down` : 'Move View Down'), group: 'View', keywords: moveWords('down'), enabled: (s) => !!s.selectedViewName && !!s.canMoveView?.down, run: withArg('moveView', 'down') },
  { id: 'customize-note-list-columns', group: 'View', keywords: ['all notes', 'inbox', 'columns', 'chips', 'properties', 'note list'],
    label: (s) => (s.listPropertiesScope === 'all' ? 'Customize All Notes columns'
      : s.listPropertiesScope === 'view' ? (s.selectedViewName ? `Customize ${s.selectedViewName} columns` : 'Customize View columns') : 'Customize Inbox columns'),
    enabled: (s) => s.listPropertiesScope !== null, run: call('customizeColumns') },
  { id: 'zoom-in', label: (s) => `Zoom In (${s.zoom}%)`, group: 'View', keywords: ['zoom', 'bigger', 'larger', 'scale'], command: 'view-zoom-in', enabled: (s) => s.zoom < 150, run: call('zoomIn') },
  { id: 'zoom-out', label: (s) => `Zoom Out (${s.zoom}%)`, group: 'View', keywords: ['zoom', 'smaller', 'scale'], command: 'view-zoom-out', enabled: (s) => s.zoom > 80, run: call('zoomOut') },
  { id: 'zoom-reset', label: 'Reset Zoom', group: 'View', keywords: ['zoom', 'actual', 'default', '100'], command: 'view-zoom-reset', enabled: (s) => s.zoom !== 100, run: call('zoomReset') },
  { id: 'reload-window', label: 'Reload Window', group: 'View', keywords: ['reload', 'refresh', 'window', 'webview', 'restart'], command: 'view-reload-window', run: call('reloadWindow') },

  // Settings (the keywords of the two translated entries are filled in by `translateCatalogue`)
  { id: 'open-settings', label: 'Open Settings', group: 'Settings', keywords: [], command: 'app-settings', run: call('openSettings') },
  { id: 'open-h1-auto-rename-setting', label: 'Open H1 Auto-Rename Setting', group: 'Settings', keywords: ['h1', 'title', 'filename', 'rename', 'auto', 'untitled', 'sync', 'preference'], run: (r) => r.openH1Setting ?? r.openSettings },
  { id: 'check-updates', label: 'Check for Updates', group: 'Settings', keywords: ['update', 'version', 'upgrade', 'release'], run: call('checkUpdates') },
  { id: 'use-light-mode', label: 'Use Light Mode', group: 'Settings', keywords: ['theme', 'appearance', 'light', 'light mode', 'day'], enabled: (s) => s.themeIsDark, run: withArg('setTheme', 'light') },
  { id: 'use-dark-mode', label: 'Use Dark Mode', group: 'Settings', keywords: ['theme', 'appearance', 'dark', 'dark mode', 'night'], enabled: (s) => !s.themeIsDark, run: withArg('setTheme', 'dark') },
  { id: 'open-language-settings', label: 'Open Language Settings', group: 'Settings', keywords: [], run: (r) => r.openLanguageSettings ?? r.openSettings },
  { id: 'use-system-language', label: (s) => `Use System Language (${s.systemLanguageName})`, group: 'Settings', keywords: ['language', 'locale', 'system', 'auto'], enabled: (s) => s.chosenLanguage !== 'system', run: withArg('setLanguage', 'system') },
  languageRows,
  { id: 'create-empty-vault', label: 'Create Empty Vault…', group: 'Settings', keywords: ['vault', 'create', 'new', 'empty', 'folder'], run: call('createEmptyVault') },
  { id: 'open-vault', label: 'Open Vault…', group: 'Settings', keywords: ['vault', 'folder', 'switch', 'open', 'workspace'], run: call('openVault') },
  { id: 'remove-vault', label: 'Remove Vault from List', group: 'Settings', keywords: ['vault', 'remove', 'disconnect', 'hide'], enabled: (s) => s.vaultCount > 1, run: call('removeVault') },
  { id: 'restore-getting-started', label: 'Restore Getting Started Vault', group: 'Settings', keywords: ['vault', 'restore', 'demo', 'getting started', 'reset'], enabled: (s) => s.gettingStartedHidden, run: call('restoreGettingStarted') },
  { id: 'install-mcp', label: (s) => (s.mcpInstalled ? 'Manage External AI Tools…' : 'Set Up External AI Tools…'), group: 'Settings',
    keywords: ['mcp', 'ai', 'tools', 'external', 'setup', 'details', 'copy', 'export', 'manual', 'config', 'connect', 'disconnect', 'claude', 'gemini', 'codex', 'cursor', 'consent'], run: call('installMcp') },
  // Without a window action the settings store answers the page event and flips the setting.
  { id: 'toggle-gitignored-files-visibility', label: 'Toggle Gitignored Files Visibility', group: 'Settings', keywords: ['gitignore', 'ignored', 'files', 'folders', 'visibility', 'hide', 'show', 'generated', 'local'],
    run: (r) => r.toggleGitignored ?? (() => emit('velto:toggle-gitignored-visibility', {})) },
  { id: 'reload-vault', label: 'Reload Vault', group: 'Settings', keywords: ['reload', 'refresh', 'rescan', 'sync', 'filesystem', 'cache'], run: call('reloadVault') },
  { id: 'repair-vault', label: 'Repair Vault', group: 'Settings', keywords: ['repair', 'fix', 'restore', 'config', 'agents', 'themes', 'missing', 'reset', 'flatten', 'structure'], run: call('repairVault') },
  { id: 'restart-onboarding', label: 'Restart Onboarding…', group: 'Settings', keywords: ['onboarding', 'restart', 'reset', 'profile', 'identity', 'welcome', 'redo', 'erase'], run: call('restartOnboarding') },

  // AI (in the Settings group; none while AI features are off)
  { id: 'open-ai-agents', label: 'Open AI Agents', group: 'Settings', keywords: withAgents(['ai', 'agent', 'agents', 'assistant', 'settings']), when: (s) => s.aiEnabled, run: call('openAiAgents') },
  { id: 'restore-vault-ai-guidance', label: 'Restore Velto AI Guidance', group: 'Settings', keywords: withAgents(['ai', 'agent', 'guidance', 'restore', 'repair', 'agents', 'gemini']),
    when: (s) => s.aiEnabled && !!s.guidanceRestorable, run: call('restoreGuidance') },
  agentRows,
  { id: 'switch-default-ai-agent', label: (s) => (s.agents?.defaultLabel ? `Switch Default AI Agent (${s.agents.defaultLabel})` : 'Switch Default AI Agent'), group: 'Settings',
    keywords: withAgents(['ai', 'agent', 'default', 'switch']), when: (s) => s.aiEnabled && !(s.agents?.known && s.agents.defaultId), run: call('cycleAgent') },

  typeRows,

  // Pills
  { id: 'filter-open', label: 'Show Open Notes', group: 'Navigation', keywords: ['filter', 'open', 'active', 'pill'], enabled: (s) => sectionShown(s) && s.subFilter !== 'open', run: withArg('setSubFilter', 'open') },
  { id: 'filter-archived', label: 'Show Archived Notes', group: 'Navigation', keywords: ['filter', 'archived', 'pill'], enabled: (s) => sectionShown(s) && s.subFilter !== 'archived', run: withArg('setSubFilter', 'archived') },
];

/** The catalogue in palette order, labels still English. */
export function buildCatalogue(i: CatalogueInputs): CommandAction[] {
  const s: RowState = {
    ...i,
    note: i.activeEntry,
    path: i.activeEntry?.path ?? null,
    width: noteWidthOf(i.activeEntry, i.defaultNoteWidth),
    agentWords: [...new Set((i.agents?.all ?? []).flatMap((a) => [a.id, a.shortLabel, a.label].map((w) => w.toLowerCase())))],
  };
  const rows = PALETTE_TABLE.flatMap((row) => (typeof row === 'function' ? row(s) : [row]));
  return rows.filter((row) => !row.when || row.when(s)).map((row) => {
    const execute = row.run(i.run, s);
    return {
      id: row.id,
      label: typeof row.label === 'function' ? row.label(s) : row.label,
      group: row.group,
      keywords: [...(typeof row.keywords === 'function' ? row.keywords(s) : row.keywords)],
      enabled: (row.enabled ? row.enabled(s) : true) && !!execute,
      execute: execute ?? (() => {}),
      shortcut: row.command ? formatShortcut(row.command) ?? undefined : undefined,
    };
  });
}

const FIXED_KEYS: Readonly<Record<string, string>> = {
  'search-notes': 'command.navigation.searchNotes', 'go-all': 'command.navigation.goAllNotes', 'go-archived': 'command.navigation.goArchived',
  'go-changes': 'command.navigation.goChanges', 'go-pulse': 'command.navigation.goHistory', 'go-back': 'command.navigation.goBack',
  'go-forward': 'command.navigation.goForward', 'go-inbox': 'command.navigation.goInbox', 'rename-folder': 'command.navigation.renameFolder',
  'delete-folder': 'command.navigation.deleteFolder', 'filter-open': 'command.navigation.showOpenNotes', 'filter-archived': 'command.navigation.showArchivedNotes',
  'create-note': 'command.note.newNote', 'create-type': 'command.note.newType', 'save-note': 'command.note.saveNote', 'paste-plain-text': 'command.note.pastePlainText',
  'find-in-note': 'command.note.findInNote', 'replace-in-note': 'command.note.replaceInNote', 'delete-note': 'command.note.deleteNote',
  'restore-deleted-note': 'command.note.restoreDeleted', 'set-note-icon': 'command.note.setIcon', 'change-note-type': 'command.note.changeType',
  'move-note-to-folder': 'command.note.moveToFolder', 'remove-note-icon': 'command.note.removeIcon', 'open-in-new-window': 'command.note.openNewWindow',
  'initialize-git': 'command.git.initialize', 'commit-push': 'command.git.commitPush', 'add-remote': 'command.git.addRemote', 'git-pull': 'command.git.pull',
  'resolve-conflicts': 'command.git.resolveConflicts', 'view-changes': 'command.git.viewChanges',
  'view-editor': 'command.view.editorOnly', 'view-editor-list': 'command.view.editorNoteList', 'view-all': 'command.view.fullLayout',
  'toggle-inspector': 'command.view.toggleProperties', 'toggle-diff': 'command.view.toggleDiff', 'toggle-raw-editor': 'command.view.toggleRaw',
  'set-note-width-normal': 'command.view.noteWidthNormal', 'set-note-width-wide': 'command.view.noteWidthWide',
  'set-default-note-width-normal': 'command.view.defaultNoteWidthNormal', 'set-default-note-width-wide': 'command.view.defaultNoteWidthWide',
  'toggle-ai-panel': 'command.view.toggleAiPanel', 'new-ai-chat': 'command.view.newAiChat', 'toggle-backlinks': 'command.view.toggleBacklinks',
  'zoom-reset': 'command.view.resetZoom', 'create-empty-vault': 'command.settings.createEmptyVault', 'open-vault': 'command.settings.openVault',
  'remove-vault': 'command.settings.removeVault', 'restore-getting-started': 'command.settings.restoreGettingStarted', 'reload-vault': 'command.settings.reloadVault',
  'repair-vault': 'command.settings.repairVault', 'use-light-mode': 'command.settings.useLightMode', 'use-dark-mode': 'command.settings.useDarkMode',
  'toggle-gitignored-files-visibility': 'command.settings.toggleGitignoredFilesVisibility', 'open-ai-agents': 'command.ai.openAgents',
  'restore-vault-ai-guidance': 'command.ai.restoreGuidance', 'open-settings': 'command.openSettings', 'open-h1-auto-rename-setting': 'command.openH1Setting',
  'check-updates': 'command.checkUpdates', 'open-language-settings': 'command.openLanguageSettings',
};

const TWO_LABELS: Readonly<Record<string, string>> = {
  'Archive Note': 'command.note.archiveNote', 'Unarchive Note': 'command.note.unarchiveNote', 'Add to Favorites': 'command.note.addFavorite',
  'Remove from Favorites': 'command.note.removeFavorite', 'Mark as Organized': 'command.note.markOrganized', 'Mark as Unorganized': 'command.note.markUnorganized',
  'Manage External AI Tools…': 'command.settings.manageExternalAi', 'Set Up External AI Tools…': 'command.settings.setupExternalAi',
};

type T = (key: string, params?: TranslationParams) => string;

/** The labels in the display language; the entries without a key stay English. */
export function translateCatalogue(list: readonly CommandAction[], t: T, inputs: Pick<CatalogueInputs, 'selectedViewName' | 'listPropertiesScope' | 'agents' | 'systemLanguageName' | 'languageName'>): CommandAction[] {
  const label = (a: CommandAction): string => {
    if (FIXED_KEYS[a.id]) return t(FIXED_KEYS[a.id]);
    if (TWO_LABELS[a.label]) return t(TWO_LABELS[a.label]);
    const zoom = /\((\d+)%\)/.exec(a.label)?.[1];
    if (a.id === 'zoom-in' || a.id === 'zoom-out') return t(a.id === 'zoom-in' ? 'command.view.zoomIn' : 'command.view.zoomOut', { zoom });
    const name = inputs.selectedViewName;
    if (a.id === 'customize-note-list-columns') {
      if (inputs.listPropertiesScope === 'all') return t('noteList.properties.customizeAllColumns');
      if (inputs.listPropertiesScope === 'inbox') return t('noteList.properties.customizeInboxColumns');
      return name ? t('noteList.properties.customizeViewColumns', { name }) : t('noteList.properties.customizeColumns');
    }
    if (a.id === 'move-view-up') return name ? t('command.view.moveNamedViewUp', { name }) : t('command.view.moveViewUp');
    if (a.id === 'move-view-down') return name ? t('command.view.moveNamedViewDown', { name }) : t('command.view.moveViewDown');
    if (a.id === 'switch-default-ai-agent') return inputs.agents?.defaultLabel ? t('command.ai.switchDefaultWithAgent', { agent: inputs.agents.defaultLabel }) : t('command.ai.switchDefault');
    if (a.id.startsWith('switch-ai-agent-')) return t('command.ai.switchToAgent', { agent: a.label.slice('Switch AI Agent to '.length) });
    if (a.id === 'use-system-language') return `${t('command.useSystemLanguage')} (${inputs.systemLanguageName})`;
    if (a.id.startsWith('switch-language-')) return t('command.switchLanguage', { language: a.label.slice('Switch Language to '.length) });
    if (a.group === 'Note' && a.id.startsWith('new-')) return t('command.note.newTypedNote', { type: a.label.slice(4) });
    if (a.group === 'Navigation' && a.id.startsWith('list-')) return t('command.navigation.listType', { type: a.label.slice(5) });
    return a.label;
  };
  return list.map((a) => {
    const keywords = a.id === 'open-settings' ? words(t('command.openSettings.keywords'))
      : a.id === 'open-language-settings' ? words(t('command.openLanguageSettings.keywords')) : a.keywords;
    return { ...a, label: label(a), keywords };
  });
}
