import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BUILT_IN_HANDLERS, invokeBrowserBackend, resetBrowserBackend } from './browserBackend';
import { MOCK_VAULT_PATH } from './fixture/vault';
import type { VaultEntry } from '../editor/normalize';

const V = MOCK_VAULT_PATH;

beforeEach(() => {
  localStorage.clear();
  resetBrowserBackend();
  window.__mockHandlers = { ...BUILT_IN_HANDLERS };
  vi.stubGlobal('fetch', vi.fn(async () => new Response('not found', { status: 404 })));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('browser-mode backend', () => {
  it('fails an unknown command at once with the fixed text', async () => {
    vi.useFakeTimers();
    const failed = vi.fn();
    void invokeBrowserBackend('no_such_command', {}).catch(failed);
    // Pending promise work only: no timer may run before the answer.
    await vi.advanceTimersByTimeAsync(0);
    expect(failed).toHaveBeenCalledWith('No mock handler for command: no_such_command');
  });

  it('answers handled commands no sooner than 100 ms after the call', async () => {
    vi.useFakeTimers();
    const answered = vi.fn();
    void invokeBrowserBackend('get_build_number').then(answered);
    await vi.advanceTimersByTimeAsync(99);
    expect(answered).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(answered).toHaveBeenCalledWith('bDEV');
  });

  it('serves the fixture vault: 33 texts, 39 entries and 9,000 generated ones', async () => {
    const entries = (await invokeBrowserBackend('list_vault', { path: V })) as VaultEntry[];
    expect(Object.keys(window.__mockContent ?? {})).toHaveLength(33);
    expect(entries).toHaveLength(39 + 9000);
    const hand = entries.slice(0, 39);
    expect(hand.filter((e) => e.isA === 'Type')).toHaveLength(12);
    expect(hand.filter((e) => e.isA === 'Config')).toHaveLength(1);
    expect(hand.filter((e) => e.isA === 'Area')).toHaveLength(1);
    const g = entries[39 + 16];
    expect(g.title).toBe('Final Strategy 17');
    expect(g.isA).toBe('Essay');
    expect(g.status).toBe('Active');
    expect(entries[39 + 3].status).toBeNull();
    expect(g.fileSize).toBe(516);
    expect(g.outgoingLinks).toEqual([]);
    expect(entries[39 + 7].outgoingLinks).toEqual(['link-target-7', 'link-target-8', 'link-target-9', 'link-target-10', 'link-target-11', 'link-target-12', 'link-target-13']);
    expect(entries[39].filename).toBe('quick-meeting-1.md');
  });

  it('knows a cloned or created vault exists afterwards, not an unknown folder', async () => {
    expect(await invokeBrowserBackend('check_vault_exists', { path: '/Users/mock/Vaults/notes' })).toBe(false);
    await invokeBrowserBackend('clone_git_repo', { url: 'https://example.com/notes.git', localPath: '/Users/mock/Vaults/notes' });
    await invokeBrowserBackend('create_empty_vault', { targetPath: '/Users/mock/Documents/Fresh' });
    for (const path of ['/Users/mock/Vaults/notes', '/Users/mock/Documents/Fresh']) expect(await invokeBrowserBackend('check_vault_exists', { path })).toBe(true);
    expect(await invokeBrowserBackend('check_vault_exists', { path: '/Users/mock/Vaults/other' })).toBe(false);
  });

  it('lets __mockHandlers override an answer', async () => {
    window.__mockHandlers = { get_build_number: () => 'b42' };
    await expect(invokeBrowserBackend('get_build_number')).resolves.toBe('b42');
    await expect(invokeBrowserBackend('is_git_repo')).resolves.toBe(true);
  });

  it('falls back to the fixture text when the local vault service is unreachable', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => {
      throw new TypeError('connection refused');
    }));
    const text = await invokeBrowserBackend('get_note_content', { path: `${V}/projects/website-redesign.md` });
    expect(text).toContain('Rebuild the marketing site');
    await expect(invokeBrowserBackend('get_note_content', { path: `${V}/nope.md` })).resolves.toBe('');
  });

  it('uses the local vault service when it answers', async () => {
    const fetchMock = vi.fn(async (url: string) => {
      if (url === '/api/vault/ping') return new Response('{"service":"velto-vault"}', { status: 200 });
      return new Response(JSON.stringify({ content: 'from disk' }), { status: 200 });
    });
    vi.stubGlobal('fetch', fetchMock);
    await expect(invokeBrowserBackend('get_note_content', { path: '/real/a.md' })).resolves.toBe('from disk');
    await expect(invokeBrowserBackend('validate_note_content', { path: '/real/a.md', content: 'from disk' })).resolves.toBe(true);
    expect(fetchMock.mock.calls.map((c) => c[0])).toEqual(['/api/vault/ping', '/api/vault/content?path=%2Freal%2Fa.md', '/api/vault/content?path=%2Freal%2Fa.md']);
  });

  it('keeps the fixture vault when a dev server answers every path with its index page', async () => {
    const page = () => new Response('<!doctype html><html></html>', { status: 200, headers: { 'Content-Type': 'text/html' } });
    const fetchMock = vi.fn(async () => page());
    vi.stubGlobal('fetch', fetchMock);
    const entries = (await invokeBrowserBackend('list_vault', { path: V })) as VaultEntry[];
    expect(entries).toHaveLength(39 + 9000);
    // A failed probe is repeated at the next routed call; an unmarked JSON answer fails too.
    fetchMock.mockImplementation(async () => new Response('{"ok":true}', { status: 200 }));
    await expect(invokeBrowserBackend('get_note_content', { path: `${V}/projects/website-redesign.md` })).resolves.toContain('Rebuild');
    expect(fetchMock.mock.calls.map((c) => (c as unknown[])[0])).toEqual(['/api/vault/ping', '/api/vault/ping']);
  });

  it('falls back when a route of a marked service answers something other than JSON', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('fetch', vi.fn(async (url: string) =>
      url === '/api/vault/ping' ? new Response('{"service":"velto-vault"}', { status: 200 }) : new Response('<html>', { status: 200 })));
    await expect(invokeBrowserBackend('get_note_content', { path: `${V}/projects/website-redesign.md` })).resolves.toContain('Rebuild');
    expect(warn.mock.calls[0][0]).toContain('get_note_content');
    warn.mockRestore();
  });

  it('reports saved notes as modified until a commit clears them', async () => {
    const path = `${V}/topics/pricing.md`;
    await invokeBrowserBackend('save_note_content', { path, content: 'new text' });
    let files = (await invokeBrowserBackend('get_modified_files', { vaultPath: V })) as Array<{ relativePath: string; status: string }>;
    expect(files.map((f) => f.status)).toEqual(['modified', 'modified', 'added', 'deleted', 'modified']);
    expect(files[4].relativePath).toBe('topics/pricing.md');
    const message = await invokeBrowserBackend('git_commit', { vaultPath: V, message: 'Save work' });
    expect(message).toBe('[main abc1234] Save work\n 5 files changed');
    files = (await invokeBrowserBackend('get_modified_files', { vaultPath: V })) as never[];
    expect(files).toEqual([]);
    expect(window.__mockContent?.[path]).toBe('new text');
  });

  it('renames a note, rewriting wikilinks with their aliases; its own title changes nothing', async () => {
    const oldPath = `${V}/people/alice-martin.md`;
    const same = await invokeBrowserBackend('rename_note', { vault_path: V, old_path: oldPath, new_title: 'alice-martin', old_title: 'alice-martin' });
    expect(same).toEqual({ new_path: oldPath, updated_files: 0, failed_updates: 0 });
    const before = { ...window.__mockContent };
    const result = (await invokeBrowserBackend('rename_note', { vault_path: V, old_path: oldPath, new_title: 'Alice Dupont', old_title: 'Alice Martin' })) as { new_path: string; updated_files: number };
    expect(result.new_path).toBe(`${V}/people/alice-dupont.md`);
    expect(result.updated_files).toBe(1);
    const text = window.__mockContent![`${V}/projects/website-redesign.md`];
    expect(text).toContain('[[people/alice-dupont]]');
    expect(text).not.toContain('[[alice-martin]]');
    expect(window.__mockContent![result.new_path]).toContain('title: Alice Dupont');
    expect(window.__mockContent![oldPath]).toBeUndefined();
    expect(Object.keys(before)).toHaveLength(33);
  });

  it('refuses bad renames and moves with the fixed texts', async () => {
    const path = `${V}/topics/pricing.md`;
    await expect(invokeBrowserBackend('rename_note_filename', { vault_path: V, old_path: path, new_filename_stem: ' .md' })).rejects.toBe('Invalid filename');
    await expect(invokeBrowserBackend('rename_note_filename', { vault_path: V, old_path: path, new_filename_stem: 'design-systems' })).rejects.toBe('A note with that name already exists');
    await expect(invokeBrowserBackend('move_note_to_folder', { vault_path: V, old_path: path, folder_path: ' / ' })).rejects.toBe('Folder path cannot be empty');
    const moved = await invokeBrowserBackend('move_note_to_folder', { vault_path: `${V}/`, old_path: path, folder_path: '/archive/' });
    expect(moved).toMatchObject({ new_path: `${V}/archive/pricing.md`, failed_updates: 0 });
  });

  it('keeps the first five settings defaulted on save and other keys as given', async () => {
    await invokeBrowserBackend('save_settings', { settings: { ui_language: 'fr-FR', autogit_enabled: true } });
    const settings = (await invokeBrowserBackend('get_settings')) as Record<string, unknown>;
    expect(settings).toMatchObject({ ui_language: 'fr-FR', autogit_enabled: true, auto_pull_interval_minutes: 5, autogit_idle_threshold_seconds: 90 });
    expect(settings.default_ai_agent).toBeUndefined();
  });

  it('searches titles and texts and answers an empty query with nothing', async () => {
    const found = (await invokeBrowserBackend('search_vault', { vaultPath: V, query: 'PRICING', mode: 'keyword', limit: 20 })) as { results: Array<{ score: number }>; elapsed_ms: number };
    expect(found.results.length).toBeGreaterThan(1);
    expect(found.results[1].score).toBeCloseTo(0.95);
    expect(found.elapsed_ms).toBe(42);
    await expect(invokeBrowserBackend('search_vault', { query: ' ', mode: 'keyword' })).resolves.toMatchObject({ results: [], elapsed_ms: 0 });
  });
});
