import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SavePipeline, isInScope, saveErrorText, type SavePipelineDeps } from './savePipeline';
import { SaveConflictError } from '../editor/saveQueue';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import type { NoteTab } from '../editor/noteTabs';
import { OwnWrites } from '../vault/ownWrites';
import { createTranslator } from '../i18n/translate';

const VAULT = '/vault';

interface Host {
  pipeline: SavePipeline;
  deps: SavePipelineDeps;
  disk: Map<string, string>;
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  toasts: string[];
  entries: Map<string, VaultEntry>;
  unsaved: Set<string>;
  pendingSave: Set<string>;
  tabs: NoteTab[];
  active: string | null;
  fail: Map<string, Error>;
  ownWrites: OwnWrites;
  open(path: string, text: string, extra?: Partial<NoteTab>): void;
  writes(): Array<[string, string]>;
  switchVault(path: string | null): void;
}

function host(options: { native?: boolean; vaultPath?: string | null } = {}): Host {
  const disk = new Map<string, string>();
  const calls: Host['calls'] = [];
  const fail = new Map<string, Error>();
  const entries = new Map<string, VaultEntry>();
  const toasts: string[] = [];
  const unsaved = new Set<string>();
  const pendingSave = new Set<string>();
  const ownWrites = new OwnWrites({ invoke: async (_cmd: string, args: Record<string, unknown>) => disk.get(String(args.path)) === args.content });
  ownWrites.setVaultRoot(VAULT);
  const h = { disk, calls, toasts, entries, unsaved, pendingSave, tabs: [] as NoteTab[], active: null as string | null, fail, ownWrites } as Host;

  const invoke = async (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    calls.push({ cmd, args });
    const failure = fail.get(cmd);
    if (failure) throw failure;
    const path = String(args.path ?? '');
    switch (cmd) {
      case 'save_note_content':
        disk.set(path, String(args.content));
        return null;
      case 'validate_note_content':
        return disk.get(path) === args.content;
      case 'get_note_content':
        return disk.get(path) ?? '';
      case 'auto_rename_untitled': {
        const old = String(args.notePath);
        const heading = /^# (.+)$/m.exec(disk.get(old) ?? '');
        if (!heading) return null;
        const next = `${VAULT}/${heading[1].toLowerCase()}.md`;
        disk.set(next, disk.get(old) ?? '');
        disk.delete(old);
        return { new_path: next, updated_files: 0 };
      }
      case 'reload_vault_entry':
        return { path, filename: path.split('/').pop(), title: 'from disk' };
      default:
        throw new Error(`unexpected command ${cmd}`);
    }
  };

  const deps: SavePipelineDeps = {
    invoke,
    vaultPath: options.vaultPath === undefined ? VAULT : options.vaultPath,
    isNativeHost: options.native ?? true,
    autoRenameEnabled: true,
    translate: createTranslator('en'),
    toast: (text) => toasts.push(text),
    tabs: () => h.tabs,
    setTabs: (update) => {
      h.tabs = update(h.tabs);
    },
    activeTabPath: () => h.active,
    switchTab: (path) => {
      h.active = path;
    },
    updateEntry: (path, patch) => {
      const entry = entries.get(path);
      if (entry) entries.set(path, { ...entry, ...patch });
    },
    replaceEntry: (oldPath, entry) => {
      entries.delete(oldPath);
      entries.set(entry.path, entry);
    },
    loadModifiedFiles: () => undefined,
    reloadViews: () => {
      calls.push({ cmd: 'reloadViews', args: {} });
    },
    isUnsaved: (path) => unsaved.has(path),
    trackUnsaved: (path) => unsaved.add(path),
    clearUnsaved: (path) => unsaved.delete(path),
    trackPendingSave: (path) => pendingSave.add(path),
    clearPendingSave: (path) => pendingSave.delete(path),
    putNoteContent: () => undefined,
    renameNote: async () => undefined,
    renameFilename: async (path, stem, _vault, onRenamed) => {
      const next = `${VAULT}/${stem}.md`;
      disk.set(next, disk.get(path) ?? '');
      disk.delete(path);
      onRenamed(path, normalizeVaultEntry({ path: next }), disk.get(next) ?? '');
    },
    ownWrites,
  };
  h.deps = deps;
  h.pipeline = new SavePipeline(deps);
  h.open = (path, text, extra = {}) => {
    disk.set(path, text);
    const entry = normalizeVaultEntry({ path });
    entries.set(path, entry);
    h.tabs = [{ entry, content: text, ...extra }];
    h.active = path;
  };
  h.writes = () => calls.filter((c) => c.cmd === 'save_note_content').map((c) => [String(c.args.path), String(c.args.content)]);
  h.switchVault = (path) => {
    h.pipeline.setDeps({ ...h.deps, vaultPath: path });
  };
  return h;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('SavePipeline auto-save', () => {
  it('writes once, 1,500 ms after the last change, walking the note through unsaved, pendingSave and clean', async () => {
    const h = host();
    h.open(`${VAULT}/a.md`, 'one');
    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'one two');
    expect(h.unsaved.has(`${VAULT}/a.md`)).toBe(true);
    expect(h.tabs[0].content).toBe('one two');
    await vi.advanceTimersByTimeAsync(1_499);
    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'one two three');
    await vi.advanceTimersByTimeAsync(1_499);
    expect(h.writes()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.writes()).toEqual([[`${VAULT}/a.md`, 'one two three']]);
    expect(h.unsaved.size + h.pendingSave.size).toBe(0);
    expect(h.entries.get(`${VAULT}/a.md`)).toMatchObject({ wordCount: 3, modifiedAt: 2, fileSize: 13 });
  });

  it('leaves notes outside the vault and notes that failed to load alone', async () => {
    const h = host();
    h.open(`${VAULT}/broken.md`, '', { loadFailed: true });
    h.pipeline.handleContentChange(`${VAULT}/broken.md`, 'typed over an unread file');
    h.pipeline.handleContentChange('/elsewhere/a.md', 'x');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await h.pipeline.handleSave()).toBe(true);
    await h.pipeline.flushBeforeAction(`${VAULT}/broken.md`);
    expect(h.writes()).toEqual([]);
    expect(h.toasts).toEqual(['Nothing to save']);
  });

  it('keeps the entry in step while typing, only when a reader result changes', () => {
    const h = host();
    const path = `${VAULT}/a.md`;
    h.open(path, '');
    const updates: Array<Partial<VaultEntry>> = [];
    h.pipeline.setDeps({ ...h.deps, updateEntry: (_p, patch) => updates.push(patch) });
    h.pipeline.handleContentChange(path, '---\nstatus: Active\nbelongs_to:\n  - "[[Q1]]"\n---\n# Plan\nSee [[Ops]]');
    h.pipeline.handleContentChange(path, '---\nstatus: Active\nbelongs_to:\n  - "[[Q1]]"\n---\n# Plan\nSee [[Ops]] today');
    h.pipeline.handleContentChange(path, '---\nbelongs_to:\n  - "[[Q1]]"\n---\n# Plan\nSee [[Ops]] today');
    expect(updates).toEqual([
      { outgoingLinks: ['Ops', 'Q1'] },
      expect.objectContaining({ status: 'Active', belongsTo: ['[[Q1]]'], relationships: { belongs_to: ['[[Q1]]'] }, archived: false }),
      { title: 'Plan', hasH1: true },
      expect.objectContaining({ status: null, belongsTo: ['[[Q1]]'] }),
    ]);
  });

  it('brings a shown note\'s entry in step with its text, so that typing patches only what it changed', () => {
    const h = host();
    const path = `${VAULT}/a.md`;
    const text = '---\ntype: Note\n---\n# Plan\nSee [[Ops]]';
    h.open(path, text);
    const updates: Array<Partial<VaultEntry>> = [];
    h.pipeline.setDeps({ ...h.deps, updateEntry: (_p, patch) => updates.push(patch) });
    h.pipeline.noteShown(path);
    expect(updates).toEqual([{ outgoingLinks: ['Ops'] }, expect.objectContaining({ isA: 'Note' }), { title: 'Plan', hasH1: true }]);
    // Nothing was typed: nothing is unsaved, nothing is written.
    expect(h.unsaved.has(path)).toBe(false);
    updates.length = 0;
    h.pipeline.handleContentChange(path, `${text} today`);
    expect(updates).toEqual([]);
    h.pipeline.handleContentChange(path, `${text} and [[Budget]]`);
    expect(updates).toEqual([{ outgoingLinks: ['Budget', 'Ops'] }]);
    // A note that could not be read is left alone.
    updates.length = 0;
    h.open(`${VAULT}/broken.md`, '# Broken', { loadFailed: true });
    h.pipeline.noteShown(`${VAULT}/broken.md`);
    expect(updates).toEqual([]);
  });
});

describe('SavePipeline explicit save', () => {
  it.each([
    ['nothing pending, no unsaved tab', { vault: VAULT, edit: false, error: null }, 'Nothing to save', true],
    ['no vault and an unsaved tab', { vault: null, edit: true, error: null }, 'Select or restore a vault before saving.', false],
    ['pending text', { vault: VAULT, edit: true, error: null }, 'Saved', true],
    ['a path the platform refuses', { vault: VAULT, edit: true, error: 'Failed: path is invalid on this platform' },
      'Save failed: The note path is invalid on this platform. Rename the note or move it to a valid folder, then try again.', false],
    ['any other failure', { vault: VAULT, edit: true, error: 'disk full' }, 'Save failed: disk full', false],
  ])('%s', async (_name, { vault, edit, error }, toast, result) => {
    const h = host({ vaultPath: vault });
    h.open(`${VAULT}/a.md`, 'text');
    if (edit) h.pipeline.handleContentChange(`${VAULT}/a.md`, 'text, edited');
    if (error) h.fail.set('save_note_content', new Error(error));
    expect(await h.pipeline.handleSave()).toBe(result);
    expect(h.toasts).toEqual([toast]);
    expect(h.writes().length).toBe(toast === 'Saved' || error ? 1 : 0);
  });

  it('writes an unsaved tab whose text is no longer pending', async () => {
    const h = host();
    h.open(`${VAULT}/a.md`, 'typed before a failed write');
    h.unsaved.add(`${VAULT}/a.md`);
    expect(await h.pipeline.handleSave()).toBe(true);
    expect(h.writes()).toEqual([[`${VAULT}/a.md`, 'typed before a failed write']]);
    expect(h.toasts).toEqual(['Saved']);
  });

  it('reloads the saved views after a .yml file is written', async () => {
    const h = host();
    h.open(`${VAULT}/views/open.yml`, 'filters: []');
    h.pipeline.handleContentChange(`${VAULT}/views/open.yml`, 'filters: [status]');
    await h.pipeline.handleSave();
    expect(h.calls.map((c) => c.cmd)).toContain('reloadViews');
  });
});

describe('SavePipeline before actions and vault switches', () => {
  it('writes the note before an action and stops the action when the write fails', async () => {
    const h = host();
    h.open(`${VAULT}/a.md`, 'text');
    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'text, edited');
    await h.pipeline.flushBeforeAction(`${VAULT}/a.md`);
    expect(h.disk.get(`${VAULT}/a.md`)).toBe('text, edited');
    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'text, edited again');
    h.fail.set('save_note_content', new Error('read-only'));
    await expect(h.pipeline.flushBeforeAction(`${VAULT}/a.md`)).rejects.toThrow('read-only');
    expect(h.toasts).toEqual(['Auto-save failed: read-only']);
  });

  it('saves pending text before a vault switch and never writes it into the next vault', async () => {
    const h = host();
    h.open(`${VAULT}/a.md`, 'text');
    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'written before the switch');
    expect(await h.pipeline.saveBeforeVaultSwitch()).toBe(true);
    expect(h.disk.get(`${VAULT}/a.md`)).toBe('written before the switch');

    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'unsaved at the switch');
    h.fail.set('save_note_content', new Error('offline'));
    expect(await h.pipeline.saveBeforeVaultSwitch()).toBe(false);
    expect(h.toasts).toEqual(['Save failed: offline']);
    h.fail.clear();
    h.switchVault('/other');
    await vi.advanceTimersByTimeAsync(20_000);
    expect(h.writes().map(([, text]) => text)).toEqual(['written before the switch', 'unsaved at the switch']);
  });

  it('isInScope', () => {
    expect([
      isInScope('/v', '/v/a.md'),
      isInScope('/v/', '/v'),
      isInScope('/v', '/vault/a.md'),
      isInScope('C:\\Vault', 'c:/vault/a.md'),
      isInScope('', '/anything'),
    ]).toEqual([true, true, false, true, true]);
  });

  it('saveErrorText: the text a failed save or close shows', () => {
    const translate = createTranslator('en');
    expect([
      saveErrorText(new SaveConflictError(`${VAULT}/a.md`), translate),
      saveErrorText(new Error('os error 123'), translate),
      saveErrorText('disk full', translate),
    ]).toEqual([
      'This note was changed outside Velto. Keep your version or reload it.',
      'Save failed: The note path is invalid on this platform. Rename the note or move it to a valid folder, then try again.',
      'Save failed: disk full',
    ]);
  });
});

describe('SavePipeline renames', () => {
  it('renames an untitled note 2,500 ms after the write that gave it a heading', async () => {
    const h = host();
    const old = `${VAULT}/untitled-3.md`;
    h.open(old, '');
    h.pipeline.handleContentChange(old, '# Plan');
    await vi.advanceTimersByTimeAsync(1_500);
    await vi.advanceTimersByTimeAsync(2_499);
    expect(h.calls.some((c) => c.cmd === 'auto_rename_untitled')).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.active).toBe(`${VAULT}/plan.md`);
    expect(h.tabs[0]).toMatchObject({ entry: { path: `${VAULT}/plan.md` }, content: '# Plan' });
    expect([...h.entries.keys()]).toEqual([`${VAULT}/plan.md`]);
    expect(h.pipeline.resolvePath(old)).toBe(`${VAULT}/plan.md`);
  });

  it('does not rename when the user moved to another note first, or outside the desktop app', async () => {
    for (const native of [true, false]) {
      const h = host({ native });
      const old = `${VAULT}/untitled-3.md`;
      h.open(old, '');
      h.pipeline.handleContentChange(old, '# Plan');
      await vi.advanceTimersByTimeAsync(1_500);
      if (native) h.pipeline.handleActiveTabChanged(`${VAULT}/other.md`);
      await vi.advanceTimersByTimeAsync(5_000);
      expect(h.calls.some((c) => c.cmd === 'auto_rename_untitled')).toBe(false);
    }
  });

  it('writes text typed during the untitled rename to the new path', async () => {
    const h = host();
    const old = `${VAULT}/untitled-3.md`;
    h.open(old, '');
    let finishRename: (() => void) | null = null;
    const invoke = h.deps.invoke;
    h.pipeline.setDeps({
      ...h.deps,
      invoke: async (cmd, args) => {
        if (cmd === 'auto_rename_untitled') await new Promise<void>((resolve) => (finishRename = resolve));
        return invoke(cmd, args);
      },
    });
    h.pipeline.handleContentChange(old, '# Plan');
    // The explicit save runs the rename at once; it then waits for the backend.
    const save = h.pipeline.handleSave();
    await vi.advanceTimersByTimeAsync(0);
    expect(finishRename).not.toBeNull();
    h.pipeline.handleContentChange(old, '# Plan\nmore');
    const saved = h.pipeline.savePendingForPath(old);
    finishRename!();
    expect(await save).toBe(true);
    await saved;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(h.disk.get(`${VAULT}/plan.md`)).toBe('# Plan\nmore');
    expect(h.disk.has(old)).toBe(false);
    expect(h.tabs[0]).toMatchObject({ entry: { path: `${VAULT}/plan.md` }, content: '# Plan\nmore' });
  });

  it('saves before a file-name rename and writes later text under the new name', async () => {
    const h = host();
    h.open(`${VAULT}/a.md`, 'text');
    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'text before');
    await h.pipeline.handleFilenameRename(`${VAULT}/a.md`, 'b');
    expect(h.disk.get(`${VAULT}/b.md`)).toBe('text before');
    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'text after');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(h.writes().at(-1)).toEqual([`${VAULT}/b.md`, 'text after']);
    expect(h.disk.has(`${VAULT}/a.md`)).toBe(false);
  });

  it("writes a new note created under a renamed note's old name to its own file", async () => {
    const h = host();
    h.open(`${VAULT}/a.md`, 'old note');
    await h.pipeline.handleFilenameRename(`${VAULT}/a.md`, 'b');
    h.open(`${VAULT}/a.md`, '');
    h.pipeline.contentChangeRef.current(`${VAULT}/a.md`, '# A again');
    await vi.advanceTimersByTimeAsync(1_500);
    expect([h.disk.get(`${VAULT}/a.md`), h.disk.get(`${VAULT}/b.md`)]).toEqual(['# A again', 'old note']);
  });

  it("writes a note renamed to another renamed note's old name to its own file", async () => {
    const h = host();
    h.open(`${VAULT}/a.md`, 'first');
    await h.pipeline.handleFilenameRename(`${VAULT}/a.md`, 'b');
    h.open(`${VAULT}/c.md`, 'second');
    await h.pipeline.handleFilenameRename(`${VAULT}/c.md`, 'a');
    h.pipeline.handleContentChange(`${VAULT}/a.md`, 'second, edited');
    await vi.advanceTimersByTimeAsync(1_500);
    expect([h.disk.get(`${VAULT}/a.md`), h.disk.get(`${VAULT}/b.md`)]).toEqual(['second, edited', 'first']);
    // The old name of the second note still leads to it.
    expect(h.pipeline.resolvePath(`${VAULT}/c.md`)).toBe(`${VAULT}/a.md`);
  });

  it("forgets the old vault's renames when the vault changes", async () => {
    const h = host();
    h.open(`${VAULT}/a.md`, 'first');
    await h.pipeline.handleFilenameRename(`${VAULT}/a.md`, 'b');
    h.switchVault('/other');
    expect(h.pipeline.renamedPaths.size).toBe(0);
  });
});

describe('SavePipeline and outside changes', () => {
  it('does not overwrite an outside change to an unsaved note; the user keeps theirs or reloads', async () => {
    const h = host();
    const path = `${VAULT}/a.md`;
    h.open(path, 'loaded');
    h.pipeline.handleContentChange(path, 'mine');
    await vi.advanceTimersByTimeAsync(500);
    h.disk.set(path, 'theirs');
    expect(await h.ownWrites.filterExternalPaths([path])).toEqual([path]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.disk.get(path)).toBe('theirs');
    expect(h.pipeline.conflicts()).toEqual([path]);
    expect(h.toasts).toEqual(['This note was changed outside Velto. Keep your version or reload it.']);
    expect(h.unsaved.has(path)).toBe(true);

    await h.pipeline.reloadFromDisk(path);
    expect(h.tabs[0].content).toBe('theirs');
    expect(h.unsaved.has(path)).toBe(false);
    h.pipeline.handleContentChange(path, 'theirs, then mine');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(h.disk.get(path)).toBe('theirs, then mine');

    h.pipeline.handleContentChange(path, 'mine again');
    h.disk.set(path, 'theirs again');
    await h.ownWrites.filterExternalPaths([path]);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(h.pipeline.conflicts()).toEqual([path]);
    expect(await h.pipeline.keepMine(path)).toBe(true);
    expect(h.disk.get(path)).toBe('mine again');
  });

  it("an event for the app's own save a second later is not an outside change", async () => {
    const h = host();
    const path = `${VAULT}/a.md`;
    h.open(path, 'loaded');
    h.pipeline.handleContentChange(path, 'mine');
    await vi.advanceTimersByTimeAsync(1_500);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await h.ownWrites.filterExternalPaths([path])).toEqual([]);
    h.pipeline.handleContentChange(path, 'mine, more');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(h.pipeline.conflicts()).toEqual([]);
    expect(h.disk.get(path)).toBe('mine, more');
  });
});

describe('SavePipeline and deleted notes', () => {
  it.each([
    { name: 'a deleted note', forget: (h: Host) => h.pipeline.forgetNotes([`${VAULT}/a.md`]) },
    { name: 'a note in a deleted folder', forget: (h: Host) => h.pipeline.forgetFolder(`${VAULT}/projects`), path: `${VAULT}/projects/a.md` },
  ])('writes nothing for $name: not the pending text, not a later hand-over, not a flush', async ({ forget, path = `${VAULT}/a.md` }) => {
    const h = host();
    h.open(path, 'one');
    h.pipeline.handleContentChange(path, 'one two');
    await forget(h);
    expect(h.unsaved.has(path)).toBe(false);
    // The tab closing hands over what the editor still held, and navigation flushes.
    h.pipeline.handleContentChange(path, 'one two three');
    await h.pipeline.flushBeforeAction(path);
    await h.pipeline.savePending();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(h.writes()).toEqual([]);
  });

  it('waits for a write already running, and puts the text back for a note the deletion kept', async () => {
    const h = host();
    const path = `${VAULT}/a.md`;
    h.open(path, 'one');
    let release: () => void = () => undefined;
    const slow = h.deps.invoke;
    let held = false;
    h.pipeline.setDeps({ ...h.deps, invoke: (cmd, args) => {
      if (cmd !== 'save_note_content' || held) return slow(cmd, args);
      held = true;
      return new Promise((r) => { release = () => r(slow(cmd, args)); });
    } });
    h.pipeline.handleContentChange(path, 'one two');
    await vi.advanceTimersByTimeAsync(1_500);
    let settled = false;
    const forgetting = h.pipeline.forgetNotes([path]).then((restore) => {
      settled = true;
      return restore;
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    release();
    const restore = await forgetting;
    h.pipeline.handleContentChange(path, 'one two three');
    restore([path]);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(h.writes().map(([, text]) => text)).toEqual(['one two', 'one two']);
    // Opened again (a restore, a note of the same name): its edits count.
    h.pipeline.handleActiveTabChanged(path);
    h.pipeline.handleContentChange(path, 'again');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(h.writes().map(([, text]) => text)).toEqual(['one two', 'one two', 'again']);
  });

  it('a failed deletion gets the dropped text back pending', async () => {
    const h = host();
    const path = `${VAULT}/a.md`;
    h.open(path, 'one');
    h.pipeline.handleContentChange(path, 'kept');
    const restore = await h.pipeline.forgetNotes([path]);
    restore([path]);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(h.writes()).toEqual([[path, 'kept']]);
  });
});

describe('SavePipeline and files replaced by git', () => {
  it('never writes the pending text of a note discarded or resolved, even from a late hand-over, until the tab re-reads it', async () => {
    const h = host();
    const path = `${VAULT}/a.md`;
    h.open(path, 'committed');
    h.pipeline.handleContentChange(path, 'typed, not saved');
    await h.pipeline.forgetNotes([path]);
    h.disk.set(path, 'from git');
    // The editor's debounce hands its last change over after the discard.
    h.pipeline.handleContentChange(path, 'typed, not saved!');
    await h.pipeline.flushBeforeAction(path);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.writes()).toEqual([]);
    expect(h.unsaved.has(path)).toBe(false);

    await h.pipeline.reloadFromDisk(path);
    expect(h.tabs[0].content).toBe('from git');
    h.pipeline.handleContentChange(path, 'from git, edited');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(h.disk.get(path)).toBe('from git, edited');
  });
});
