import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { ALL_NOTES } from './types';
import { buildCatalogue, vaultTypeNames, type CatalogueInputs, type PaletteRunMap, type PaletteRuns } from './paletteCatalogue';
import { formatShortcut, type AppCommandId } from '../shell/commands/registry';
import { searchHits, SearchRequests } from './VaultSearchPanel';

const run = new Proxy({}, { get: () => () => {} }) as CatalogueInputs['run'];
const inputs = (extra: Partial<CatalogueInputs> = {}): CatalogueInputs => ({
  activeEntry: null, entries: [], selection: ALL_NOTES, selectedFolder: null, showInbox: true, gitEnabled: true, isGitVault: true,
  hasRemote: true, modifiedCount: 0, activeNoteModified: false, deletedNoteShown: false, canGoBack: false, canGoForward: false, zoom: 100,
  defaultNoteWidth: 'normal', aiEnabled: false, mcpInstalled: false, vaultCount: 1, gettingStartedHidden: false, chosenLanguage: 'system',
  systemLanguageName: 'English', languageName: (c) => c, subFilter: 'open', selectedViewName: null, listPropertiesScope: null,
  themeIsDark: false, canMoveNote: true, run, ...extra,
});
const enabled = (i: CatalogueInputs) => buildCatalogue(i).filter((c) => c.enabled).map((c) => c.id);

describe('the palette catalogue', () => {
  it('offers only the note entries that need no note while none is open', () => {
    const ids = buildCatalogue(inputs()).filter((c) => c.group === 'Note' && c.enabled && !c.id.startsWith('new-')).map((c) => c.id);
    expect(ids).toEqual(['create-note', 'create-type', 'paste-plain-text']);
    expect(enabled(inputs({ deletedNoteShown: true }))).toContain('restore-deleted-note');
  });

  it('follows the zoom and drops the Git group when git is off', () => {
    expect(enabled(inputs({ zoom: 150 }))).not.toContain('zoom-in');
    expect(enabled(inputs({ zoom: 100 }))).not.toContain('zoom-reset');
    expect(enabled(inputs({ zoom: 80 }))).not.toContain('zoom-out');
    expect(buildCatalogue(inputs({ gitEnabled: false })).some((c) => c.group === 'Git')).toBe(false);
    expect(buildCatalogue(inputs({ isGitVault: false })).filter((c) => c.group === 'Git').map((c) => c.id)).toEqual(['initialize-git']);
  });

  it('lists Note and Type but makes no typed entries for them', () => {
    const entries = [normalizeVaultEntry({ path: '/v/a.md', title: 'A', isA: 'Note' }), normalizeVaultEntry({ path: '/v/t.md', title: 'Type', isA: 'Type' })];
    const ids = buildCatalogue(inputs({ entries })).map((c) => c.id);
    expect(ids).toEqual(expect.arrayContaining(['list-note', 'list-type', 'create-note', 'create-type']));
    expect(ids).not.toContain('new-note');
    expect(ids).not.toContain('new-type');
  });

  it('names types once, in their built-in spelling, without hidden ones', () => {
    const entries = [
      normalizeVaultEntry({ path: '/v/a.md', title: 'A', isA: 'project' }),
      normalizeVaultEntry({ path: '/v/b.md', title: 'B', isA: 'Project' }),
      normalizeVaultEntry({ path: '/v/c.md', title: 'Client', isA: 'Type' }),
      normalizeVaultEntry({ path: '/v/d.md', title: 'Secret', isA: 'Type', visible: false }),
      normalizeVaultEntry({ path: '/v/e.md', title: 'E', isA: 'Secret' }),
    ];
    expect(vaultTypeNames(entries)).toEqual(['Client', 'Project']);
    // Journal only with its type note.
    const journal = normalizeVaultEntry({ path: '/v/j.md', title: 'J', isA: 'Journal' });
    expect(vaultTypeNames([...entries, journal])).toEqual(['Client', 'Project']);
    expect(vaultTypeNames([...entries, journal, normalizeVaultEntry({ path: '/v/t.md', title: 'Journal', isA: 'Type' })])).toEqual(['Client', 'Journal', 'Project']);
  });

  it('follows a patched list: a note typed in keeps the names, a type changed or renamed does not', () => {
    const entries = [
      normalizeVaultEntry({ path: '/v/a.md', title: 'A', isA: 'Project' }),
      normalizeVaultEntry({ path: '/v/c.md', title: 'Client', isA: 'Type' }),
    ];
    const names = vaultTypeNames(entries);
    const patched = (i: number, change: Partial<VaultEntry>) => entries.map((e, k) => (k === i ? { ...e, ...change } : e));
    expect(vaultTypeNames(patched(0, { snippet: 'typed', wordCount: 9 }))).toBe(names);
    expect(vaultTypeNames(patched(0, { isA: 'Event' }))).toEqual(['Client', 'Event']);
    expect(vaultTypeNames(patched(1, { title: 'Customer' }))).toEqual(['Customer', 'Project']);
    expect(vaultTypeNames(patched(1, { visible: false }))).toEqual(['Project']);
  });
});

// Every action the window hands the palette, each once: a key missing here, or one the
// map does not have, is a compile error.
const RUN_KEYS: Record<keyof PaletteRunMap, true> = {
  quickOpen: true, selectFilter: true, goBack: true, goForward: true, revealFolder: true, copyFolderPath: true, renameFolder: true, deleteFolder: true,
  createNote: true, createType: true, save: true, pastePlainText: true, findInNote: true, replaceInNote: true, deleteNote: true, archiveNote: true,
  unarchiveNote: true, toggleFavorite: true, toggleOrganized: true, restoreDeletedNote: true, revealFile: true, copyFilePath: true, openExternalFile: true,
  setNoteIcon: true, changeNoteType: true, moveNoteToFolder: true, removeNoteIcon: true, openInNewWindow: true, commitPush: true, addRemote: true, pull: true,
  resolveConflicts: true, initializeGit: true, setViewMode: true, toggleInspector: true, toggleDiff: true, toggleRawEditor: true, setNoteWidth: true,
  setDefaultNoteWidth: true, toggleAiPanel: true, newAiChat: true, toggleTableOfContents: true, moveView: true, customizeColumns: true, zoomIn: true,
  zoomOut: true, zoomReset: true, reloadWindow: true, openSettings: true, openH1Setting: true, checkUpdates: true, setTheme: true, openLanguageSettings: true,
  setLanguage: true, createEmptyVault: true, openVault: true, removeVault: true, restoreGettingStarted: true, installMcp: true, toggleGitignored: true,
  reloadVault: true, repairVault: true, restartOnboarding: true, openAiAgents: true, restoreGuidance: true, setDefaultAgent: true, cycleAgent: true,
  selectType: true, setSubFilter: true,
};

describe('the palette rows and the window', () => {
  it('reaches every action the window hands over from some row', () => {
    const called = new Set<string>();
    const recording = new Proxy({}, { get: (_t, key: string) => () => void called.add(key) }) as PaletteRuns;
    const agent = { id: 'codex', label: 'Codex', shortLabel: 'Codex' };
    const note = normalizeVaultEntry({ path: '/v/a.md', title: 'A', isA: 'Project', icon: 'star' });
    const states = [
      inputs({ activeEntry: note, entries: [note], selectedFolder: 'projects', aiEnabled: true, guidanceRestorable: true, run: recording,
        agents: { known: true, defaultId: 'claude', defaultLabel: 'Claude Code', installed: [agent], all: [agent] } }),
      inputs({ activeEntry: { ...note, archived: true }, isGitVault: false, aiEnabled: true, run: recording }),
    ];
    for (const state of states) for (const entry of buildCatalogue(state)) entry.execute();
    expect(Object.keys(RUN_KEYS).filter((key) => !called.has(key))).toEqual([]);
  });

  it('shows the shortcut of the registry command each row names', () => {
    const named: Array<[string, AppCommandId]> = [
      ['search-notes', 'file-quick-open'], ['go-back', 'view-go-back'], ['go-forward', 'view-go-forward'], ['create-note', 'file-new-note'],
      ['save-note', 'file-save'], ['paste-plain-text', 'edit-paste-plain-text'], ['find-in-note', 'edit-find-in-note'], ['delete-note', 'note-delete'],
      ['toggle-favorite', 'note-toggle-favorite'], ['toggle-organized', 'note-toggle-organized'], ['open-in-new-window', 'note-open-in-new-window'],
      ['view-editor', 'view-editor-only'], ['view-editor-list', 'view-editor-list'], ['view-all', 'view-all'], ['toggle-inspector', 'view-toggle-properties'],
      ['toggle-ai-panel', 'view-toggle-ai-chat'], ['toggle-table-of-contents', 'view-toggle-table-of-contents'], ['zoom-in', 'view-zoom-in'],
      ['zoom-out', 'view-zoom-out'], ['zoom-reset', 'view-zoom-reset'], ['reload-window', 'view-reload-window'], ['open-settings', 'app-settings'],
    ];
    const shown = new Map(buildCatalogue(inputs({ aiEnabled: true })).map((c) => [c.id, c.shortcut]));
    expect(named.filter(([id, command]) => shown.get(id) !== formatShortcut(command)).map(([id]) => id)).toEqual([]);
    expect([...shown].filter(([id, shortcut]) => shortcut && !named.some(([n]) => n === id))).toEqual([]);
  });
});

describe('vault search replies', () => {
  it('keeps the first hit of a path and no Config note', () => {
    const hits = searchHits({ results: [
      { path: '/v/a.md', title: 'A', score: 2 }, { path: '/v/a.md', title: 'A again', score: 1 }, { path: '/v/c.md', title: 'C', note_type: 'Config' },
    ] });
    expect(hits.map((h) => h.title)).toEqual(['A']);
  });

  it('drops a slow reply that arrives after a newer request', () => {
    const requests = new SearchRequests();
    const ab = requests.next();
    const abc = requests.next();
    expect(requests.isLatest(abc)).toBe(true);
    expect(requests.isLatest(ab)).toBe(false);
    requests.invalidate();
    expect(requests.isLatest(abc)).toBe(false);
  });
});
