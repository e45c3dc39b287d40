// The command palette's catalogue: every entry with its label, group, shortcut, keywords,
// when it is enabled and what it runs, built afresh from the main window's state, then
// translated. An entry whose handler the window does not offer is disabled.
import type { VaultEntry } from '../editor/normalize';
import { formatShortcut, type AppCommandId } from '../shell/commands/registry';
import { emit } from '../shell/events';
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
  listPropertiesScope: 'all' | 'inbox' | 'view' | null;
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

/** The catalogue in palette order, labels still English. */
export function buildCatalogue(i: CatalogueInputs): CommandAction[] {
  const r = i.run;
  const note = i.activeEntry;
  const path = note?.path ?? null;
  const list: CommandAction[] = [];
  const add = (id: string, label: string, group: CommandGroup, keywords: string[], enabled: boolean, execute: Run, shortcutOf?: AppCommandId) => {
    list.push({ id, label, group, keywords, enabled: enabled && !!execute, execute: execute ?? (() => {}), shortcut: shortcutOf ? formatShortcut(shortcutOf) ?? undefined : undefined });
  };
  const onNote = (fn: PathRun): Run => (fn && path ? () => fn(path) : undefined);
  const filter = (f: 'all' | 'archived' | 'changes' | 'pulse' | 'inbox'): Run => (r.selectFilter ? () => r.selectFilter!(f) : undefined);
  const folder = i.selectedFolder;

  // Navigation
  add('search-notes', 'Search Notes', 'Navigation', ['find', 'open', 'quick'], true, r.quickOpen, 'file-quick-open');
  add('go-all', 'Go to All Notes', 'Navigation', ['filter'], true, filter('all'));
  add('go-archived', 'Go to Archived', 'Navigation', [], true, filter('archived'));
  add('go-changes', 'Go to Changes', 'Navigation', ['git', 'modified', 'pending'], true, filter('changes'));
  add('go-pulse', 'Go to History', 'Navigation', ['activity', 'history', 'commits', 'git', 'feed'], true, filter('pulse'));
  if (i.showInbox) add('go-inbox', 'Go to Inbox', 'Navigation', ['inbox', 'unlinked', 'orphan', 'unorganized', 'triage'], true, filter('inbox'));
  add('go-back', 'Go Back', 'Navigation', ['previous', 'history', 'back'], i.canGoBack, r.goBack, 'view-go-back');
  add('go-forward', 'Go Forward', 'Navigation', ['next', 'history', 'forward'], i.canGoForward, r.goForward, 'view-go-forward');
  add('reveal-selected-folder', 'Reveal Folder in File Manager', 'Navigation', ['folder', 'directory', 'finder', 'reveal', 'show', 'filesystem'], folder !== null, r.revealFolder);
  add('copy-selected-folder-path', 'Copy Folder Path', 'Navigation', ['folder', 'directory', 'path', 'copy', 'clipboard'], folder !== null, r.copyFolderPath);
  add('rename-folder', 'Rename Folder', 'Navigation', ['folder', 'directory', 'sidebar', 'rename'], !!folder, r.renameFolder);
  add('delete-folder', 'Delete Folder', 'Navigation', ['folder', 'directory', 'sidebar', 'delete', 'remove'], !!folder, r.deleteFolder);

  // Note
  const binary = note?.fileKind === 'binary';
  add('create-note', 'New Note', 'Note', ['new', 'create', 'add'], true, r.createNote ? () => r.createNote!() : undefined, 'file-new-note');
  add('create-type', 'New Type', 'Note', ['new', 'create', 'type', 'template'], true, r.createType);
  add('save-note', 'Save Note', 'Note', ['write'], !!note, r.save, 'file-save');
  add('paste-plain-text', 'Paste without formatting', 'Note', ['paste', 'plain', 'formatting', 'clipboard', 'match style'], true, r.pastePlainText, 'edit-paste-plain-text');
  add('find-in-note', 'Find in Note', 'Note', ['find', 'search', 'current', 'editor'], !!note && !binary, r.findInNote, 'edit-find-in-note');
  add('replace-in-note', 'Replace in Note', 'Note', ['find', 'replace', 'regex', 'current', 'editor'], !!note && !binary, r.replaceInNote);
  add('delete-note', 'Delete Note', 'Note', ['delete', 'remove'], !!note, onNote(r.deleteNote), 'note-delete');
  add('archive-note', note?.archived ? 'Unarchive Note' : 'Archive Note', 'Note', ['archive'], !!note, onNote(note?.archived ? r.unarchiveNote : r.archiveNote));
  add('toggle-favorite', note?.favorite ? 'Remove from Favorites' : 'Add to Favorites', 'Note', ['favorite', 'star', 'bookmark', 'pin'], !!note, onNote(r.toggleFavorite), 'note-toggle-favorite');
  add('toggle-organized', note?.organized ? 'Mark as Unorganized' : 'Mark as Organized', 'Note', ['organized', 'inbox', 'triage', 'done'], !!note, onNote(r.toggleOrganized), 'note-toggle-organized');
  add('restore-deleted-note', 'Restore Deleted Note', 'Note', ['restore', 'deleted', 'undelete', 'git', 'checkout'], i.deletedNoteShown, r.restoreDeletedNote);
  add('reveal-active-file', 'Reveal in File Manager', 'Note', ['file', 'folder', 'finder', 'reveal', 'show', 'filesystem'], !!note, onNote(r.revealFile));
  add('copy-active-file-path', 'Copy File Path', 'Note', ['file', 'path', 'copy', 'clipboard', 'filesystem'], !!note, onNote(r.copyFilePath));
  add('open-active-file-external', 'Open in Default App', 'Note', ['file', 'open', 'external', 'default', 'attachment'], !!note && (note.fileKind ?? 'markdown') !== 'markdown', onNote(r.openExternalFile));
  add('set-note-icon', 'Set Note Icon', 'Note', ['icon', 'emoji', 'set', 'add', 'change', 'picker'], !!note, r.setNoteIcon);
  add('change-note-type', 'Change Note Type…', 'Note', ['type', 'change', 'retarget', 'section', 'move'], !!note, r.changeNoteType);
  add('move-note-to-folder', 'Move Note to Folder…', 'Note', ['folder', 'move', 'retarget', 'organize'], !!note && i.canMoveNote, r.moveNoteToFolder);
  add('remove-note-icon', 'Remove Note Icon', 'Note', ['icon', 'emoji', 'remove', 'delete', 'clear'], !!note && !!note.icon, r.removeNoteIcon);
  add('open-in-new-window', 'Open in New Window', 'Note', ['window', 'new', 'detach', 'pop', 'external', 'separate'], !!note, r.openInNewWindow, 'note-open-in-new-window');

  // Git
  if (i.gitEnabled) {
    if (i.isGitVault) {
      add('commit-push', 'Commit & Push', 'Git', ['git', 'save', 'sync'], i.modifiedCount > 0, r.commitPush);
      add('add-remote', 'Add Remote to Current Vault', 'Git', ['git', 'remote', 'connect', 'origin', 'no remote'], !i.hasRemote, r.addRemote);
      add('git-pull', 'Pull from Remote', 'Git', ['git', 'pull', 'fetch', 'download', 'sync', 'remote'], true, r.pull);
      add('resolve-conflicts', 'Resolve Conflicts', 'Git', ['conflict', 'merge', 'git', 'sync'], true, r.resolveConflicts);
      add('view-changes', 'View Pending Changes', 'Git', ['modified', 'diff'], true, filter('changes'));
    } else {
      add('initialize-git', 'Initialize Git for Current Vault', 'Git', ['git', 'initialize', 'enable', 'history', 'sync'], true, r.initializeGit);
    }
  }

  // View
  const mode = (m: 'all' | 'editor-list' | 'editor-only'): Run => (r.setViewMode ? () => r.setViewMode!(m) : undefined);
  add('view-editor', 'Editor Only', 'View', ['layout', 'focus'], true, mode('editor-only'), 'view-editor-only');
  add('view-editor-list', 'Editor + Note List', 'View', ['layout'], true, mode('editor-list'), 'view-editor-list');
  add('view-all', 'Full Layout', 'View', ['layout', 'sidebar'], true, mode('all'), 'view-all');
  add('toggle-inspector', 'Toggle Properties Panel', 'View', ['properties', 'inspector', 'panel', 'right', 'sidebar'], true, r.toggleInspector, 'view-toggle-properties');
  add('toggle-diff', 'Toggle Diff Mode', 'View', ['diff', 'changes', 'git', 'compare', 'version'], !!note && i.activeNoteModified, r.toggleDiff);
  add('toggle-raw-editor', 'Toggle Raw Editor', 'View', ['raw', 'source', 'markdown', 'frontmatter', 'code', 'textarea'], !!note, r.toggleRawEditor);
  const width = noteWidthOf(note, i.defaultNoteWidth);
  const widthWords = (m: NoteWidth) => ['layout', 'note', 'column', 'width', m, 'reading'];
  add('set-note-width-normal', 'Use Normal Note Width', 'View', widthWords('normal'), !!note && width !== 'normal', r.setNoteWidth ? () => r.setNoteWidth!('normal') : undefined);
  add('set-note-width-wide', 'Use Wide Note Width', 'View', widthWords('wide'), !!note && width !== 'wide', r.setNoteWidth ? () => r.setNoteWidth!('wide') : undefined);
  add('set-default-note-width-normal', 'Use Normal Note Width by Default', 'View', [...widthWords('normal'), 'default'], i.defaultNoteWidth !== 'normal', r.setDefaultNoteWidth ? () => r.setDefaultNoteWidth!('normal') : undefined);
  add('set-default-note-width-wide', 'Use Wide Note Width by Default', 'View', [...widthWords('wide'), 'default'], i.defaultNoteWidth !== 'wide', r.setDefaultNoteWidth ? () => r.setDefaultNoteWidth!('wide') : undefined);
  if (i.aiEnabled) {
    add('toggle-ai-panel', 'Toggle AI Panel', 'View', ['ai', 'agent', 'chat', 'assistant', 'contextual'], true, r.toggleAiPanel, 'view-toggle-ai-chat');
    add('new-ai-chat', 'New AI chat', 'View', ['ai', 'agent', 'chat', 'assistant', 'new', 'fresh', 'conversation', 'reset'], true, r.newAiChat ?? (() => {
      emit('velto:new-ai-chat');
      emit('velto:open-ai-chat');
    }));
  }
  add('toggle-table-of-contents', 'Toggle Table of Contents', 'View', ['toc', 'outline', 'headings', 'contents', 'panel'], !!note, r.toggleTableOfContents, 'view-toggle-table-of-contents');
  add('toggle-backlinks', 'Toggle Backlinks', 'View', ['backlinks', 'references', 'links', 'mentions', 'incoming'], !!note, r.toggleInspector);
  const viewName = i.selectedViewName;
  const moveWords = (d: string) => ['saved view', 'view', 'views', 'order', 'sidebar', 'move', d];
  add('move-view-up', viewName ? `Move ${viewName} Up` : 'Move View Up', 'View', moveWords('up'), !!viewName && !!i.canMoveView?.up, r.moveView ? () => r.moveView!('up') : undefined);
  add('move-view-down', viewName ? `Move ${viewName} Down` : 'Move View Down', 'View', moveWords('down'), !!viewName && !!i.canMoveView?.down, r.moveView ? () => r.moveView!('down') : undefined);
  const columns = i.listPropertiesScope === 'all' ? 'Customize All Notes columns'
    : i.listPropertiesScope === 'view' ? (viewName ? `Customize ${viewName} columns` : 'Customize View columns') : 'Customize Inbox columns';
  add('customize-note-list-columns', columns, 'View', ['all notes', 'inbox', 'columns', 'chips', 'properties', 'note list'], i.listPropertiesScope !== null, r.customizeColumns);
  add('zoom-in', `Zoom In (${i.zoom}%)`, 'View', ['zoom', 'bigger', 'larger', 'scale'], i.zoom < 150, r.zoomIn, 'view-zoom-in');
  add('zoom-out', `Zoom Out (${i.zoom}%)`, 'View', ['zoom', 'smaller', 'scale'], i.zoom > 80, r.zoomOut, 'view-zoom-out');
  add('zoom-reset', 'Reset Zoom', 'View', ['zoom', 'actual', 'default', '100'], i.zoom !== 100, r.zoomReset, 'view-zoom-reset');
  add('reload-window', 'Reload Window', 'View', ['reload', 'refresh', 'window', 'webview', 'restart'], true, r.reloadWindow, 'view-reload-window');

  // Settings (keywords of the two translated entries are filled in by `translateCatalogue`)
  add('open-settings', 'Open Settings', 'Settings', [], true, r.openSettings, 'app-settings');
  add('open-h1-auto-rename-setting', 'Open H1 Auto-Rename Setting', 'Settings', ['h1', 'title', 'filename', 'rename', 'auto', 'untitled', 'sync', 'preference'], true, r.openH1Setting ?? r.openSettings);
  add('check-updates', 'Check for Updates', 'Settings', ['update', 'version', 'upgrade', 'release'], true, r.checkUpdates);
  add('use-light-mode', 'Use Light Mode', 'Settings', ['theme', 'appearance', 'light', 'light mode', 'day'], i.themeIsDark, r.setTheme ? () => r.setTheme!('light') : undefined);
  add('use-dark-mode', 'Use Dark Mode', 'Settings', ['theme', 'appearance', 'dark', 'dark mode', 'night'], !i.themeIsDark, r.setTheme ? () => r.setTheme!('dark') : undefined);
  add('open-language-settings', 'Open Language Settings', 'Settings', [], true, r.openLanguageSettings ?? r.openSettings);
  add('use-system-language', `Use System Language (${i.systemLanguageName})`, 'Settings', ['language', 'locale', 'system', 'auto'], i.chosenLanguage !== 'system', r.setLanguage ? () => r.setLanguage!('system') : undefined);
  for (const info of LOCALE_INFO) {
    add(`switch-language-${info.code.toLowerCase()}`, `Switch Language to ${i.languageName(info.code)}`, 'Settings', ['language', 'locale', ...info.searchKeywords],
      i.chosenLanguage !== info.code, r.setLanguage ? () => r.setLanguage!(info.code) : undefined);
  }
  add('create-empty-vault', 'Create Empty Vault…', 'Settings', ['vault', 'create', 'new', 'empty', 'folder'], true, r.createEmptyVault);
  add('open-vault', 'Open Vault…', 'Settings', ['vault', 'folder', 'switch', 'open', 'workspace'], true, r.openVault);
  add('remove-vault', 'Remove Vault from List', 'Settings', ['vault', 'remove', 'disconnect', 'hide'], i.vaultCount > 1, r.removeVault);
  add('restore-getting-started', 'Restore Getting Started Vault', 'Settings', ['vault', 'restore', 'demo', 'getting started', 'reset'], i.gettingStartedHidden, r.restoreGettingStarted);
  add('install-mcp', i.mcpInstalled ? 'Manage External AI Tools…' : 'Set Up External AI Tools…', 'Settings',
    ['mcp', 'ai', 'tools', 'external', 'setup', 'details', 'copy', 'export', 'manual', 'config', 'connect', 'disconnect', 'claude', 'gemini', 'codex', 'cursor', 'consent'], true, r.installMcp);
  add('toggle-gitignored-files-visibility', 'Toggle Gitignored Files Visibility', 'Settings', ['gitignore', 'ignored', 'files', 'folders', 'visibility', 'hide', 'show', 'generated', 'local'], true,
    r.toggleGitignored ?? (() => emit('velto:toggle-gitignored-visibility', {})));
  add('reload-vault', 'Reload Vault', 'Settings', ['reload', 'refresh', 'rescan', 'sync', 'filesystem', 'cache'], true, r.reloadVault);
  add('repair-vault', 'Repair Vault', 'Settings', ['repair', 'fix', 'restore', 'config', 'agents', 'themes', 'missing', 'reset', 'flatten', 'structure'], true, r.repairVault);
  add('restart-onboarding', 'Restart Onboarding…', 'Settings', ['onboarding', 'restart', 'reset', 'profile', 'identity', 'welcome', 'redo', 'erase'], true, r.restartOnboarding);

  // AI
  if (i.aiEnabled) {
    const agentWords = [...new Set((i.agents?.all ?? []).flatMap((a) => [a.id, a.shortLabel, a.label].map((w) => w.toLowerCase())))];
    add('open-ai-agents', 'Open AI Agents', 'Settings', ['ai', 'agent', 'agents', 'assistant', 'settings', ...agentWords], true, r.openAiAgents);
    if (i.guidanceRestorable) add('restore-vault-ai-guidance', 'Restore Velto AI Guidance', 'Settings', ['ai', 'agent', 'guidance', 'restore', 'repair', 'agents', 'gemini', ...agentWords], true, r.restoreGuidance);
    if (i.agents?.known && i.agents.defaultId) {
      for (const agent of i.agents.installed) {
        if (agent.id === i.agents.defaultId) continue;
        add(`switch-ai-agent-${agent.id}`, `Switch AI Agent to ${agent.label}`, 'Settings', ['ai', 'agent', 'default', 'switch', ...agentWords], true, r.setDefaultAgent ? () => r.setDefaultAgent!(agent.id) : undefined);
      }
    } else {
      const label = i.agents?.defaultLabel;
      add('switch-default-ai-agent', label ? `Switch Default AI Agent (${label})` : 'Switch Default AI Agent', 'Settings', ['ai', 'agent', 'default', 'switch', ...agentWords], true, r.cycleAgent);
    }
  }

  // Types
  for (const type of vaultTypeNames(i.entries)) {
    const slug = type.toLowerCase().replace(/\s+/g, '-');
    const lower = type.toLowerCase();
    if (type !== 'Note' && type !== 'Type') {
      add(`new-${slug}`, `New ${type}`, 'Note', ['new', 'create', lower], true, r.createNote ? () => r.createNote!(type) : undefined);
    }
    const plural = pluralTypeLabel(type);
    add(`list-${slug}`, `List ${plural}`, 'Navigation', ['list', 'show', 'filter', lower, plural.toLowerCase()], true, r.selectType ? () => r.selectType!(type) : undefined);
  }

  // Pills
  const section = i.selection.kind === 'sectionGroup' || i.selection.kind === 'folder';
  add('filter-open', 'Show Open Notes', 'Navigation', ['filter', 'open', 'active', 'pill'], section && i.subFilter !== 'open', r.setSubFilter ? () => r.setSubFilter!('open') : undefined);
  add('filter-archived', 'Show Archived Notes', 'Navigation', ['filter', 'archived', 'pill'], section && i.subFilter !== 'archived', r.setSubFilter ? () => r.setSubFilter!('archived') : undefined);

  // The palette shows the groups in their fixed order; within a group, catalogue order.
  return list;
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
