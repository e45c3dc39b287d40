// The in-memory backend that answers commands when the front-end runs in a plain browser.
// It lets the whole interface start over a fixture vault without the desktop app.
import { MOCK_VAULT_PATH, buildFixture, emptyEntry, type Fixture } from './fixture/vault';
import type { VaultEntry } from '../editor/normalize';
import type { InvokableArgMap, InvokableName, ResultOf } from './backend';
import type { ModifiedFile } from '../vault/types';

type Args = Record<string, unknown>;
/**
 * What answers one command in a browser: called with the command's arguments, it gives
 * what the backend gives (or throws the backend's error text). Typed by the command's
 * arguments and result, so an answer that drifts from the backend's shape fails the type check.
 */
export type MockHandler<Name extends InvokableName> = (args: InvokableArgMap[Name]) => ResultOf<Name> | Promise<ResultOf<Name>>;
/**
 * Answers by command name: the built-in ones and a test's overrides. A test may also stand
 * in for the native host's restart, which the page calls only there.
 */
export type MockHandlers = { [Name in InvokableName]?: MockHandler<Name> } & { 'plugin:process|restart'?: () => unknown };

declare global {
  interface Window {
    __mockHandlers?: MockHandlers;
    __mockContent?: Record<string, string>;
    /**
     * Benchmarks and tests: told of each command the moment the page calls it, before the
     * simulated latency (a handler runs later).
     */
    __mockOnCall?: (cmd: string, args: Args) => void;
  }
}

const HANDLER_DELAY_MS = 100;
const SETTINGS_STORAGE_KEY = 'velto:browser-backend-settings';
const MOCK_REMOTE = 'https://git.example.com/mock/demo-vault-v2';

// ---- state ----------------------------------------------------------------------------

let fixture: Fixture = buildFixture();
const savedChanges = new Set<string>();
let sampleChangesPresent = true;
const vaultHasRemote = new Map<string, boolean>([[MOCK_VAULT_PATH, true]]);
let aiGuidance = managedGuidance();
type VaultList = { vaults: { label: string; path: string }[]; active_vault: string | null; hidden_defaults: string[] };
const defaultVaultList = (): VaultList => ({ vaults: [{ label: 'demo-vault-v2', path: MOCK_VAULT_PATH }], active_vault: MOCK_VAULT_PATH, hidden_defaults: [] });

// The stored vault list survives a reload, as the desktop's vault list file does: a vault
// made and opened before a reload is still the active one after it.
const VAULT_LIST_KEY = 'velto:browser-backend-vault-list';

function storedVaultList(): VaultList {
  try {
    const raw = typeof window !== 'undefined' ? window.localStorage.getItem(VAULT_LIST_KEY) : null;
    const parsed: unknown = raw ? JSON.parse(raw) : null;
    if (parsed && typeof parsed === 'object' && Array.isArray((parsed as VaultList).vaults)) return parsed as VaultList;
  } catch {
    /* unreadable: the default list */
  }
  return defaultVaultList();
}

function storeVaultList(list: VaultList | null): void {
  try {
    if (list) window.localStorage.setItem(VAULT_LIST_KEY, JSON.stringify(list));
    else window.localStorage.removeItem(VAULT_LIST_KEY);
  } catch {
    /* storage unavailable: the list lives in memory only */
  }
}

let vaultList = storedVaultList();

function managedGuidance() {
  return { agents_state: 'managed', claude_state: 'managed', gemini_state: 'managed', can_restore: false };
}

const INITIAL_SETTINGS: Record<string, unknown> = {
  auto_pull_interval_minutes: 5,
  autogit_enabled: false,
  autogit_idle_threshold_seconds: 90,
  autogit_inactive_threshold_seconds: 30,
  auto_advance_inbox_after_organize: false,
  telemetry_consent: false,
  crash_reporting_enabled: null,
  analytics_enabled: null,
  anonymous_id: null,
  release_channel: null,
  theme_mode: null,
  ui_language: null,
  default_ai_agent: 'claude_code',
};

// The settings record is kept across reloads of the page (in local storage) so that a
// choice made in a browser session behaves as it does in the app; everything else is
// rebuilt from the fixture on every load.
function loadSettings(): Record<string, unknown> {
  try {
    const stored = window.localStorage.getItem(SETTINGS_STORAGE_KEY);
    if (stored) {
      const parsed: unknown = JSON.parse(stored);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
        return { ...INITIAL_SETTINGS, ...(parsed as Record<string, unknown>) };
      }
    }
  } catch {
    /* unavailable or unreadable storage: start from the initial record */
  }
  return { ...INITIAL_SETTINGS };
}

let settings = loadSettings();

// Vaults made in this browser session exist as they would on disk: a reload still finds them.
const CREATED_VAULTS_KEY = 'velto:browser-backend-created-vaults';

function createdVaults(): string[] {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(CREATED_VAULTS_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((p): p is string => typeof p === 'string') : [];
  } catch {
    return [];
  }
}

function recordCreatedVault(path: string): void {
  try {
    window.localStorage.setItem(CREATED_VAULTS_KEY, JSON.stringify([...new Set([...createdVaults(), path])]));
  } catch {
    /* storage unavailable: the vault is known for this load only */
  }
}

function storeSettings(): void {
  try {
    window.localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(settings));
  } catch {
    /* storage unavailable: the record lives in memory only */
  }
}

function publishContent(): void {
  if (typeof window !== 'undefined') window.__mockContent = Object.fromEntries(fixture.texts);
}
publishContent();

/** Resets every piece of in-memory state (tests). */
export function resetBrowserBackend(now?: number): void {
  fixture = buildFixture(now);
  savedChanges.clear();
  sampleChangesPresent = true;
  vaultHasRemote.clear();
  vaultHasRemote.set(MOCK_VAULT_PATH, true);
  aiGuidance = managedGuidance();
  vaultList = defaultVaultList();
  storeVaultList(null);
  settings = loadSettings();
  localVaultAvailable = false;
  rememberedVault = null;
  publishContent();
}

// ---- helpers --------------------------------------------------------------------------

function str(args: object, ...keys: string[]): string | undefined {
  for (const key of keys) {
    const value = (args as Args)[key];
    if (typeof value === 'string') return value;
  }
  return undefined;
}

function fileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

function stemOf(path: string): string {
  return fileName(path).replace(/\.md$/, '');
}

function relativeToFixture(path: string): string {
  const prefix = `${MOCK_VAULT_PATH}/`;
  return path.startsWith(prefix) ? path.slice(prefix.length) : path;
}

function slugify(title: string): string {
  return title.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
}

function daysAgo(days: number): number {
  return Math.floor(Date.now() / 1000) - days * 86400;
}

/** Stores a note text directly (automation scenarios) and republishes the text map. */
export function storeNoteText(path: string, content: string): void {
  fixture.texts.set(path, content);
  publishContent();
}

/** Stores a note text for an entry. */
export function storeNoteTextForEntry(entry: Pick<VaultEntry, 'path'>, content: string): void {
  storeNoteText(entry.path, content);
}

/** Adds a path to the saved-change set. */
export function markSavedChange(path: string): void {
  savedChanges.add(path);
}

const SAMPLE_CHANGES = [
  { rel: 'projects/website-redesign.md', status: 'modified', addedLines: 4, deletedLines: 1 },
  { rel: 'people/alice-martin.md', status: 'modified', addedLines: 2, deletedLines: 2 },
  { rel: 'topics/new-ideas.md', status: 'added', addedLines: 12, deletedLines: 0 },
  { rel: 'essays/old-draft.md', status: 'deleted', addedLines: 0, deletedLines: 23 },
];

function modifiedFiles(): ModifiedFile[] {
  const files: ModifiedFile[] = [];
  const listed = new Set<string>();
  if (sampleChangesPresent) {
    for (const sample of SAMPLE_CHANGES) {
      const path = `${MOCK_VAULT_PATH}/${sample.rel}`;
      listed.add(path);
      files.push({ path, relativePath: sample.rel, status: sample.status, addedLines: sample.addedLines, deletedLines: sample.deletedLines, binary: false });
    }
  }
  for (const path of savedChanges) {
    if (listed.has(path)) continue;
    files.push({ path, relativePath: relativeToFixture(path), status: 'modified', addedLines: 1, deletedLines: 1, binary: false });
  }
  return files;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function vaultRelativeStem(path: string, vault: string): string {
  const prefix = `${vault.replace(/\/+$/, '')}/`;
  const rel = path.startsWith(prefix) ? path.slice(prefix.length) : fileName(path);
  return rel.replace(/\.md$/, '');
}

/** Rewrites wikilinks to the old targets in every other text; returns the count changed. */
function rewriteWikilinks(oldTargets: string[], newStem: string, exceptPath: string): number {
  const targets = [...new Set(oldTargets.filter((t) => t !== ''))];
  if (targets.length === 0) return 0;
  const pattern = new RegExp(`\\[\\[(${targets.map(escapeRegExp).join('|')})(\\|[^\\]]*)?\\]\\]`, 'g');
  let updated = 0;
  for (const [path, text] of fixture.texts) {
    if (path === exceptPath) continue;
    const next = text.replace(pattern, (_m, _target: string, alias: string | undefined) => `[[${newStem}${alias ?? ''}]]`);
    if (next !== text) {
      fixture.texts.set(path, next);
      updated += 1;
    }
  }
  return updated;
}

function moveNote(oldPath: string, newPath: string, vault: string, oldTitle: string | null, retitle?: string) {
  let text = fixture.texts.get(oldPath) ?? '';
  if (retitle !== undefined) text = text.replace(/^title:.*$/m, `title: ${retitle}`);
  fixture.texts.delete(oldPath);
  fixture.texts.set(newPath, text);
  const entry = fixture.entries.find((e) => e.path === oldPath);
  if (entry) {
    entry.path = newPath;
    entry.filename = fileName(newPath);
    if (retitle !== undefined) entry.title = retitle;
  }
  const relOld = vaultRelativeStem(oldPath, vault);
  const targets = [oldTitle ?? '', relOld, relOld.slice(relOld.lastIndexOf('/') + 1)];
  const updated = rewriteWikilinks(targets, vaultRelativeStem(newPath, vault), newPath);
  publishContent();
  return { new_path: newPath, updated_files: updated, failed_updates: 0 };
}

function folderOf(path: string): string {
  return path.slice(0, path.lastIndexOf('/'));
}

// ---- built-in handlers ----------------------------------------------------------------

const fail = (message: string): never => {
  throw message;
};

function fileHistory(path: string) {
  const name = stemOf(path);
  const messages = [`Update ${name} with latest changes`, `Add new section to ${name}`, `Fix formatting in ${name}`, `Create ${name}`];
  const days = [2, 5, 12, 30];
  return messages.map((message, i) => {
    const hash = `${'abcdef0123456789'.slice(i, i + 8)}${'0'.repeat(32)}`.slice(0, 40);
    return { hash, shortHash: hash.slice(0, 7), message, author: 'Mock Author', date: daysAgo(days[i]) };
  });
}

const MODIFICATION_DIFF = (rel: string) =>
  `diff --git a/${rel} b/${rel}\n--- a/${rel}\n+++ b/${rel}\n@@ -1,4 +1,5 @@\n # Title\n-Old line\n+New line\n+Another new line\n unchanged\n`;

function pulseCommits(limit: number) {
  const commits = [
    { hash: '1111111aaaaaaa', message: 'Update website redesign plan', hoursAgo: 1, files: [{ path: 'projects/website-redesign.md', status: 'modified', title: 'Website Redesign' }] },
    { hash: '2222222bbbbbbb', message: 'Add pricing notes', hoursAgo: 24, files: [{ path: 'topics/pricing.md', status: 'added', title: 'Pricing' }, { path: 'experiments/pricing-test.md', status: 'modified', title: 'Pricing Test' }] },
    { hash: '3333333ccccccc', message: 'Remove old draft', hoursAgo: 48, files: [{ path: 'essays/old-draft.md', status: 'deleted', title: 'Old Draft' }] },
  ];
  const now = Math.floor(Date.now() / 1000);
  return commits.slice(0, Math.max(0, limit)).map((c) => ({
    hash: c.hash,
    shortHash: c.hash.slice(0, 7),
    message: c.message,
    date: now - c.hoursAgo * 3600,
    githubUrl: `${MOCK_REMOTE}/commit/${c.hash}`,
    files: c.files,
    added: c.files.filter((f) => f.status === 'added').length,
    modified: c.files.filter((f) => f.status === 'modified').length,
    deleted: c.files.filter((f) => f.status === 'deleted').length,
  }));
}

function searchVault(query: string, mode: string) {
  const q = query.toLowerCase();
  if (q.trim() === '') return { results: [], elapsed_ms: 0, query, mode };
  const results: Array<Record<string, unknown>> = [];
  for (const entry of fixture.entries) {
    if (results.length >= 20) break;
    const text = fixture.texts.get(entry.path) ?? '';
    if (entry.title.toLowerCase().includes(q) || text.toLowerCase().includes(q)) {
      results.push({ title: entry.title, path: entry.path, snippet: entry.snippet, score: 1 - 0.05 * results.length, note_type: entry.isA });
    }
  }
  return { results, elapsed_ms: 42, query, mode };
}

const nothing = () => null;

export const BUILT_IN_HANDLERS: MockHandlers = {
  list_vault: () => fixture.entries,
  reload_vault: () => fixture.entries,
  list_vault_folders: () => [],
  list_views: () => [],
  save_view_cmd: nothing,
  delete_view_cmd: nothing,
  git_discard_file: nothing,
  init_git_repo: nothing,
  copy_text_to_clipboard: nothing,
  reinit_telemetry: nothing,
  mission_cycle_record_email_invite: nothing,
  mission_update_payment_status: nothing,
  mission_update_status: nothing,
  reload_vault_entry: (args) => {
    const path = str(args, 'path') ?? '';
    return fixture.entries.find((e) => e.path === path) ?? emptyEntry(path, 'unknown.md', 'Unknown');
  },
  sync_note_title: () => false,
  get_note_content: (args) => fixture.texts.get(str(args, 'path') ?? '') ?? '',
  validate_note_content: (args) => (fixture.texts.get(str(args, 'path') ?? '') ?? '') === str(args, 'content'),
  save_note_content: (args) => {
    const path = str(args, 'path') ?? '';
    storeNoteText(path, str(args, 'content') ?? '');
    savedChanges.add(path);
    return null;
  },
  get_file_history: (args) => fileHistory(str(args, 'path') ?? ''),
  get_modified_files: () => modifiedFiles(),
  get_file_diff: (args) => {
    const rel = relativeToFixture(str(args, 'path') ?? '');
    if (rel === 'essays/old-draft.md') {
      return `diff --git a/${rel} b/${rel}\ndeleted file mode 100644\n--- a/${rel}\n+++ /dev/null\n@@ -1,3 +0,0 @@\n-# Old Draft\n-\n-Text that is gone.\n`;
    }
    return MODIFICATION_DIFF(rel);
  },
  get_file_diff_at_commit: (args) => {
    const rel = relativeToFixture(str(args, 'path') ?? '');
    const short = (str(args, 'commitHash', 'commit_hash') ?? '').slice(0, 7);
    return `commit ${short}\n${MODIFICATION_DIFF(rel)}`;
  },
  git_commit: (args) => {
    const count = modifiedFiles().length;
    sampleChangesPresent = false;
    savedChanges.clear();
    return `[main abc1234] ${str(args, 'message') ?? ''}\n ${count} files changed`;
  },
  get_build_number: () => 'bDEV',
  get_last_commit_info: () => ({ shortHash: 'a1b2c3d', commitUrl: `${MOCK_REMOTE}/commit/a1b2c3d` }),
  is_git_repo: () => true,
  git_pull: () => ({ status: 'up_to_date', message: 'Already up to date', updatedFiles: [], conflictFiles: [] }),
  git_push: () => ({ status: 'ok', message: 'Pushed to remote' }),
  git_remote_status: (args) => ({
    branch: 'main', ahead: 0, behind: 0,
    hasRemote: vaultHasRemote.get(str(args, 'vaultPath', 'vault_path') ?? '') ?? true,
  }),
  git_add_remote: (args) => {
    const request = (args.request ?? args) as Args;
    vaultHasRemote.set(str(request, 'vaultPath', 'vault_path') ?? MOCK_VAULT_PATH, true);
    return { status: 'connected', message: 'Remote connected. This vault now tracks origin/main.' };
  },
  get_vault_pulse: (args) => pulseCommits(typeof args.limit === 'number' ? args.limit : 30),
  get_conflict_files: () => [],
  get_conflict_mode: () => 'none',
  check_claude_cli: () => ({ installed: false, version: null }),
  get_ai_agents_status: () => ({
    claude_code: { installed: false, version: null },
    codex: { installed: false, version: null },
    opencode: { installed: false, version: null },
    pi: { installed: false, version: null },
    gemini: { installed: false, version: null },
  }),
  extract_onboarding_scan_from_sessions: () => ({
    initialDraft: { bio: '', strengths: [], watchouts: [], specialty: '', skills: [], domains: [] },
    fieldSources: {},
    diagnosticItems: [],
  }),
  get_vault_ai_guidance_status: () => ({ ...aiGuidance }),
  restore_vault_ai_guidance: () => {
    aiGuidance = managedGuidance();
    return { ...aiGuidance };
  },
  repair_vault: () => {
    aiGuidance = managedGuidance();
    return 'Vault repaired';
  },
  stream_claude_chat: () => 'mock-session',
  stream_ai_agent: nothing,
  save_image: (args) => {
    const vault = str(args, 'vault_path', 'vaultPath') ?? MOCK_VAULT_PATH;
    return `${vault}/attachments/${Date.now()}-${str(args, 'filename') ?? 'image.png'}`;
  },
  copy_image_to_vault: (args) => {
    const vault = str(args, 'vault_path', 'vaultPath') ?? MOCK_VAULT_PATH;
    return `${vault}/attachments/${Date.now()}-${fileName(str(args, 'source_path', 'sourcePath') ?? 'image.png')}`;
  },
  get_settings: () => ({ ...settings }),
  save_settings: (args) => {
    const next = (args.settings ?? {}) as Args;
    const record: Record<string, unknown> = { ...next };
    for (const key of ['auto_pull_interval_minutes', 'autogit_enabled', 'autogit_idle_threshold_seconds', 'autogit_inactive_threshold_seconds', 'auto_advance_inbox_after_organize']) {
      record[key] = next[key] ?? INITIAL_SETTINGS[key];
    }
    settings = record;
    storeSettings();
    return null;
  },
  load_vault_list: () => JSON.parse(JSON.stringify(vaultList)),
  save_vault_list: (args) => {
    const list = args.list as VaultList | undefined;
    if (list) {
      vaultList = JSON.parse(JSON.stringify(list));
      storeVaultList(vaultList);
    }
    return null;
  },
  rename_note: (args) => {
    const vault = str(args, 'vault_path', 'vaultPath') ?? MOCK_VAULT_PATH;
    const oldPath = str(args, 'old_path', 'oldPath') ?? '';
    const newTitle = str(args, 'new_title', 'newTitle') ?? '';
    const oldTitle = str(args, 'old_title', 'oldTitle') ?? null;
    const newPath = `${folderOf(oldPath)}/${slugify(newTitle)}.md`;
    if (newPath === oldPath && newTitle === oldTitle) return { new_path: oldPath, updated_files: 0, failed_updates: 0 };
    return moveNote(oldPath, newPath, vault, oldTitle, newTitle);
  },
  rename_note_filename: (args) => {
    const vault = str(args, 'vault_path', 'vaultPath') ?? MOCK_VAULT_PATH;
    const oldPath = str(args, 'old_path', 'oldPath') ?? '';
    const stem = (str(args, 'new_filename_stem', 'newFilenameStem') ?? '').trim().replace(/\.md$/, '');
    if (stem === '') fail('Invalid filename');
    const newPath = `${folderOf(oldPath)}/${stem}.md`;
    if (newPath === oldPath) return { new_path: oldPath, updated_files: 0, failed_updates: 0 };
    if (fixture.texts.has(newPath)) fail('A note with that name already exists');
    const entry = fixture.entries.find((e) => e.path === oldPath);
    return moveNote(oldPath, newPath, vault, entry?.title ?? null);
  },
  move_note_to_folder: (args) => {
    const vault = (str(args, 'vault_path', 'vaultPath') ?? MOCK_VAULT_PATH).replace(/\/+$/, '');
    const oldPath = str(args, 'old_path', 'oldPath') ?? '';
    const folder = (str(args, 'folder_path', 'folderPath') ?? '').trim().replace(/^\/+|\/+$/g, '');
    if (folder === '') fail('Folder path cannot be empty');
    const newPath = `${vault}/${folder}/${fileName(oldPath)}`;
    if (newPath === oldPath) return { new_path: oldPath, updated_files: 0, failed_updates: 0 };
    if (fixture.texts.has(newPath)) fail('A note with that name already exists');
    const entry = fixture.entries.find((e) => e.path === oldPath);
    return moveNote(oldPath, newPath, vault, entry?.title ?? null);
  },
  clone_git_repo: (args) => {
    const localPath = str(args, 'localPath', 'local_path') ?? '';
    vaultHasRemote.set(localPath, true);
    // A clone is a folder on disk from then on, as the window's later checks find it.
    recordCreatedVault(localPath);
    return `Cloned to ${localPath}`;
  },
  delete_note: (args) => str(args, 'path') ?? '',
  batch_delete_notes: (args) => (Array.isArray(args.paths) ? args.paths : []),
  batch_archive_notes: (args) => (Array.isArray(args.paths) ? args.paths.length : 0),
  migrate_is_a_to_type: () => 0,
  read_velto_identity_summary: () => ({ address: null, displayName: null, publicKeyHex: null }),
  a2a_send_outbound_message: (args) => {
    const request = (args.request ?? {}) as Args;
    return {
      method: `service/${str(request, 'method') ?? ''}`,
      recipientAddress: str(request, 'recipientAddress') ?? '',
      relayResponse: { queued: true, messageId: 'mock-a2a-message' },
    };
  },
  invite_mint_for_mission: () => ({
    token: 'mock-invite-token',
    inviteUrl: 'https://velto.example.com/invite/mock-invite-token#key=mock-invite-key',
  }),
  invite_resolve_token: (args) => ({
    token: str(args, 'token') ?? 'mock-invite-token',
    missionId: 'msn_mock_invite',
    missionTitle: 'Mock invited mission',
    path: `${MOCK_VAULT_PATH}/Inbox/mock-invited-mission.md`,
    alreadyExisted: false,
  }),
  search_vault: (args) => searchVault(str(args, 'query') ?? '', str(args, 'mode') ?? 'keyword'),
  get_default_vault_path: () => '/Users/mock/Documents/Getting Started',
  check_vault_exists: (args) => {
    const path = str(args, 'path') ?? '';
    return path.includes('demo-vault-v2') || createdVaults().includes(path);
  },
  create_empty_vault: (args) => {
    const target = str(args, 'targetPath', 'target_path') ?? '/Users/mock/Documents/My Vault';
    vaultHasRemote.set(target, false);
    recordCreatedVault(target);
    return target;
  },
  create_getting_started_vault: (args) => {
    const target = str(args, 'targetPath', 'target_path') ?? '/Users/mock/Documents/Getting Started';
    vaultHasRemote.set(target, false);
    recordCreatedVault(target);
    return target;
  },
  register_mcp_tools: () => 'registered',
  check_mcp_status: () => 'installed',
  get_mcp_config_snippet: (args) => JSON.stringify({
    mcpServers: {
      velto: {
        type: 'stdio',
        command: 'node',
        args: ['/Users/mock/Applications/Velto/mcp-server/index.js'],
        env: { VAULT_PATH: str(args, 'vaultPath') ?? '/Users/mock/Documents/Getting Started', WS_UI_PORT: '9711' },
      },
    },
  }, null, 2),
  read_text_from_clipboard: () => '',
  // The onboarding in a browser: no system accounts, no company directory, no registry;
  // the seed is accepted so the flow can be walked through.
  detect_system_locale: () => (typeof navigator !== 'undefined' && navigator.language.toLowerCase().startsWith('fr') ? 'fr-FR' : 'en'),
  detect_user_email_native: () => ({ primary: null, all: [] }),
  search_companies_command: () => [],
  check_identity_duplicate: () => null,
  seed_onboarding_identity: () => ({ address: 'velto1mockaddress' }),
  sync_mcp_bridge_vault: (args) => (str(args, 'vaultPath') ? 'started' : 'stopped'),
};

if (typeof window !== 'undefined' && !window.__mockHandlers) {
  window.__mockHandlers = { ...BUILT_IN_HANDLERS };
}

// ---- the optional local vault service --------------------------------------------------

let localVaultAvailable = false;
let rememberedVault: string | null = null;

async function localVaultApiAvailable(): Promise<boolean> {
  if (localVaultAvailable) return true;
  let ok = false;
  try {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), 500);
    try {
      const response = await fetch('/api/vault/ping', { signal: controller.signal });
      // A dev server answers unknown paths with its index page (200): only the service's
      // own marker counts.
      ok = response.ok && isServiceMarker(await readJson(response));
    } finally {
      clearTimeout(timer);
    }
  } catch {
    ok = false;
  }
  console.info('[browser-backend] local vault service available:', ok);
  localVaultAvailable = ok;
  return ok;
}

export const LOCAL_VAULT_SERVICE_MARKER = 'velto-vault';

const NOT_JSON = Symbol('not json');

async function readJson(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text());
  } catch {
    return NOT_JSON;
  }
}

function isServiceMarker(body: unknown): boolean {
  return !!body && typeof body === 'object' && (body as { service?: unknown }).service === LOCAL_VAULT_SERVICE_MARKER;
}

interface Route {
  request: (args: Args) => { url: string; init?: RequestInit } | null;
  answer?: (body: unknown, args: Args) => unknown;
}

const q = (params: Record<string, string>) => new URLSearchParams(params).toString();
const post = (url: string, body: unknown) => ({
  url,
  init: { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) },
});

const ROUTES: Record<string, Route> = {
  list_vault: {
    request: (a) => {
      const path = str(a, 'path');
      if (!path) return null;
      rememberedVault = path;
      return { url: `/api/vault/list?${q({ path })}` };
    },
  },
  reload_vault: {
    request: (a) => {
      const path = str(a, 'path');
      if (!path) return null;
      rememberedVault = path;
      return { url: `/api/vault/list?${q({ path, reload: '1' })}` };
    },
  },
  reload_vault_entry: { request: (a) => (str(a, 'path') ? { url: `/api/vault/entry?${q({ path: str(a, 'path')! })}` } : null) },
  get_note_content: {
    request: (a) => (str(a, 'path') ? { url: `/api/vault/content?${q({ path: str(a, 'path')! })}` } : null),
    answer: (body) => (body as { content?: unknown }).content,
  },
  validate_note_content: {
    request: (a) => (str(a, 'path') && typeof a.content === 'string' ? { url: `/api/vault/content?${q({ path: str(a, 'path')! })}` } : null),
    answer: (body, a) => (body as { content?: unknown }).content === a.content,
  },
  save_note_content: {
    request: (a) => (str(a, 'path') && typeof a.content === 'string' ? post('/api/vault/save', { path: a.path, content: a.content }) : null),
    answer: () => null,
  },
  rename_note: {
    request: (a) => {
      const vault = str(a, 'vault_path', 'vaultPath');
      const old = str(a, 'old_path', 'oldPath');
      const title = str(a, 'new_title', 'newTitle');
      return vault && old && title !== undefined ? post('/api/vault/rename', { vault_path: vault, old_path: old, new_title: title }) : null;
    },
  },
  rename_note_filename: {
    request: (a) => {
      const vault = str(a, 'vault_path', 'vaultPath');
      const old = str(a, 'old_path', 'oldPath');
      const stem = str(a, 'new_filename_stem', 'newFilenameStem');
      return vault && old && stem !== undefined ? post('/api/vault/rename-filename', { vault_path: vault, old_path: old, new_filename_stem: stem }) : null;
    },
  },
  move_note_to_folder: {
    request: (a) => {
      const vault = str(a, 'vault_path', 'vaultPath');
      const old = str(a, 'old_path', 'oldPath');
      const folder = str(a, 'folder_path', 'folderPath');
      return vault && old && folder !== undefined ? post('/api/vault/move-to-folder', { vault_path: vault, old_path: old, folder_path: folder }) : null;
    },
  },
  delete_note: { request: (a) => (str(a, 'path') ? post('/api/vault/delete', { path: a.path }) : null) },
  search_vault: {
    request: (a) => {
      const query = str(a, 'query');
      if (!query || !rememberedVault) return null;
      return { url: `/api/vault/search?${q({ vault_path: rememberedVault, query, mode: str(a, 'mode') ?? 'all' })}` };
    },
  },
};

async function tryLocalVaultApi(cmd: string, args: Args | undefined): Promise<{ handled: boolean; value?: unknown }> {
  const route = ROUTES[cmd];
  if (!route || !args) return { handled: false };
  const request = route.request(args);
  if (!request) return { handled: false };
  if (!(await localVaultApiAvailable())) return { handled: false };
  try {
    const response = await fetch(request.url, request.init);
    if (!response.ok) return { handled: false };
    const body = await readJson(response);
    if (body === NOT_JSON) {
      console.warn(`[browser-backend] local vault service answered ${cmd} with something other than JSON; using the in-memory answer`);
      return { handled: false };
    }
    return { handled: true, value: route.answer ? route.answer(body, args) : body };
  } catch (error) {
    console.warn(`[browser-backend] local vault service failed for ${cmd}; using the in-memory answer`, error);
    return { handled: false };
  }
}

// ---- entry point ----------------------------------------------------------------------

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Answers one command the way the desktop backend would, over the fixture vault. */
export async function invokeBrowserBackend(cmd: string, args?: Args): Promise<unknown> {
  if (typeof window !== 'undefined') window.__mockOnCall?.(cmd, args ?? {});
  const local = await tryLocalVaultApi(cmd, args);
  if (local.handled) return local.value;
  const overrides = typeof window !== 'undefined' ? window.__mockHandlers : undefined;
  const name = cmd as keyof MockHandlers;
  // Called by name, so with the arguments as sent: each handler is typed by its own command.
  const handler = (overrides?.[name] ?? BUILT_IN_HANDLERS[name]) as ((args: Args) => unknown) | undefined;
  if (!handler) throw `No mock handler for command: ${cmd}`;
  await delay(HANDLER_DELAY_MS);
  return handler(args ?? {});
}
