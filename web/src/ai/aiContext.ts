// The context every AI prompt carries: a JSON snapshot of what the user is looking at, the
// notes named in the prompt, and the system prompt that says how the vault works and what
// the permission mode allows. The budgets keep a prompt inside agent and provider limits.
import { invokeCommand } from '../shell/backend';
import type { VaultEntry } from '../editor/normalize';
import { splitFrontmatter } from '../editor/markdown/frontmatter';
import { resolveWikilinkTarget, wikilinkTargetText } from '../vault/wikilinks';
import type { SidebarSelection } from '../navigation/types';
import type { AiAgentId } from './agentCatalog';

export type AiAgentPermissionMode = 'safe' | 'power_user';

export const normalizePermissionMode = (mode: unknown): AiAgentPermissionMode => (mode === 'power_user' ? 'power_user' : 'safe');

export interface AiNoteReference {
  title: string;
  path: string;
  type: string | null;
  content?: string;
}

export interface NoteListItem {
  path: string;
  title: string;
  type: string | null;
}

// One item per entry object, kept while the entry is: the window's context reuses them.
const listItems = new WeakMap<VaultEntry, NoteListItem>();

/** Whether two note lists read the same to the chats (a patched entry gives a new item). */
export function sameNoteList(a: readonly NoteListItem[], b: readonly NoteListItem[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i] || (x.path === b[i].path && x.title === b[i].title && x.type === b[i].type));
}

/** The note list as the chats see it. */
export function noteListItemsOf(entries: readonly VaultEntry[]): NoteListItem[] {
  return entries.map((entry) => {
    let item = listItems.get(entry);
    if (!item) {
      item = { path: entry.path, title: entry.title, type: entry.isA ?? 'Note' };
      listItems.set(entry, item);
    }
    return item;
  });
}

export interface NoteListFilter {
  type: string | null;
  query: string;
}

/** What the list selection filters by: a type group by its type, a note's neighbourhood by its title. */
export function noteListFilterOf(selection: SidebarSelection): NoteListFilter | null {
  if (selection.kind === 'sectionGroup') return { type: selection.type, query: '' };
  if (selection.kind === 'entity') return { type: null, query: selection.entry.title };
  return null;
}

const ACTIVE_BODY_LIMIT = 24_000;
const ACTIVE_HEAD = 16_000;
const ACTIVE_TAIL = 4_000;
const REFERENCE_BODY_LIMIT = 12_000;
const REFERENCE_HEAD = 8_000;
const REFERENCE_TAIL = 2_000;
const NOTE_LIST_LIMIT = 100;

/** No-break spaces as spaces, zero-width spaces removed, every line break as LF. */
export function normalizePromptText(text: string): string {
  return text.replace(/\u00a0/g, ' ').replace(/\u200b/g, '').replace(/\r\n?/g, '\n');
}

const WIKILINK = /\[\[([^[\]\n]+)\]\]/g;

/** The notes the prompt names as wikilinks, unique by path, in order of first appearance. */
export function promptReferencesOf(text: string, entries: readonly VaultEntry[]): AiNoteReference[] {
  const seen = new Set<string>();
  const refs: AiNoteReference[] = [];
  for (const match of normalizePromptText(text).matchAll(WIKILINK)) {
    const entry = resolveWikilinkTarget(entries, match[1]);
    if (!entry || seen.has(entry.path)) continue;
    seen.add(entry.path);
    refs.push({ title: entry.title, path: entry.path, type: entry.isA });
  }
  return refs;
}

/** Every note the given one links to, through its body, relationships, belongsTo and relatedTo. */
export function linkedNotesOf(note: VaultEntry, entries: readonly VaultEntry[]): VaultEntry[] {
  const targets = [
    ...note.outgoingLinks,
    ...Object.values(note.relationships).flat(),
    ...note.belongsTo,
    ...note.relatedTo,
  ];
  const seen = new Set<string>([note.path]);
  const found: VaultEntry[] = [];
  for (const target of targets) {
    const entry = resolveWikilinkTarget(entries, wikilinkTargetText(target));
    if (!entry || seen.has(entry.path)) continue;
    seen.add(entry.path);
    found.push(entry);
  }
  return found;
}

function propertyText(entry: VaultEntry, ...names: string[]): string | undefined {
  for (const name of names) {
    const value = entry.properties[name];
    if (value !== null && value !== undefined && value !== '') return String(value);
  }
  return undefined;
}

export function noteFrontmatterSummary(entry: VaultEntry): Record<string, unknown> {
  const summary: Record<string, unknown> = {};
  const set = (key: string, value: unknown) => {
    if (value !== null && value !== undefined && value !== '') summary[key] = value;
  };
  set('type', entry.isA);
  set('status', entry.status);
  set('owner', propertyText(entry, 'Owner', 'owner'));
  set('cadence', propertyText(entry, 'Cadence', 'cadence'));
  if (entry.belongsTo.length > 0) summary.belongsTo = entry.belongsTo;
  if (entry.relatedTo.length > 0) summary.relatedTo = entry.relatedTo;
  if (Object.keys(entry.relationships).length > 0) summary.relationships = entry.relationships;
  return summary;
}

interface CutBody {
  body: string;
  bodyTruncated?: { shownChars: number; totalChars: number; strategy: 'head-tail' };
}

function headTail(body: string, limit: number, head: number, tail: number, opening: string, path: string): CutBody {
  if (body.length <= limit) return { body };
  const omitted = body.length - head - tail;
  const notice = [
    opening,
    `Omitted approximately ${omitted} characters from the middle.`,
    `Use get_note(${JSON.stringify(path)}) to read the full note before making content-sensitive edits or summaries.]`,
  ].join(' ');
  return {
    body: `${body.slice(0, head).trimEnd()}\n\n${notice}\n\n${body.slice(body.length - tail).trimStart()}`,
    bodyTruncated: { shownChars: head + tail, totalChars: body.length, strategy: 'head-tail' },
  };
}

const bodyWithoutFrontmatter = (text: string) => splitFrontmatter(text).body.trim();

export function activeNoteBody(content: string, path: string, wordCount: number): CutBody {
  const body = bodyWithoutFrontmatter(content);
  if (body === '' && wordCount > 0) {
    return { body: `[Content not available in editor context — use get_note(${JSON.stringify(path)}) to read the full note (${wordCount} words)]` };
  }
  return headTail(body, ACTIVE_BODY_LIMIT, ACTIVE_HEAD, ACTIVE_TAIL,
    '[Active note body truncated by Velto to keep CLI agent context within provider limits.', path);
}

export function referencedNoteBody(ref: AiNoteReference): CutBody {
  if (ref.content === undefined) {
    return { body: `[Referenced note content not embedded — use get_note(${JSON.stringify(ref.path)}) to read the full note before answering about it.]` };
  }
  return headTail(bodyWithoutFrontmatter(ref.content), REFERENCE_BODY_LIMIT, REFERENCE_HEAD, REFERENCE_TAIL,
    '[Referenced note body truncated by Velto to keep CLI agent context within provider limits.', ref.path);
}

function referencedNoteObjects(refs: readonly AiNoteReference[]) {
  return refs.map((ref) => ({ path: ref.path, title: ref.title, type: ref.type ?? 'Note', ...referencedNoteBody(ref) }));
}

const noteSummary = (entry: VaultEntry) => ({ path: entry.path, title: entry.title, type: entry.isA ?? 'Note', frontmatter: noteFrontmatterSummary(entry) });

export interface ContextPromptInput {
  activeEntry: VaultEntry | null;
  activeNoteContent: string | null;
  openTabs: readonly VaultEntry[];
  noteList: readonly NoteListItem[];
  noteListFilter: NoteListFilter | null;
  entries: readonly VaultEntry[] | null;
  references: readonly AiNoteReference[];
}

// The vault part of the snapshot depends on the entries only; typing in a large vault
// rebuilds the context on every keystroke, so it is kept per entries array.
const vaultSummaries = new WeakMap<readonly VaultEntry[], { types: string[]; totalNotes: number }>();
function vaultSummary(entries: readonly VaultEntry[]) {
  let summary = vaultSummaries.get(entries);
  if (!summary) {
    const types = [...new Set(entries.map((e) => e.isA).filter((t): t is string => typeof t === 'string' && t !== ''))].sort();
    summary = { types, totalNotes: entries.length };
    vaultSummaries.set(entries, summary);
  }
  return summary;
}

export const CONTEXT_PREAMBLE = [
  'You are an AI assistant integrated into Velto, a personal knowledge management app.',
  'The user is viewing a specific note. Use the structured context below to answer questions accurately.',
  'You can also use MCP tools to search, read, create, or edit notes in the vault.',
  'If the body field is empty or truncated, use get_note to read the full note from disk before content-sensitive edits or summaries.',
  'When you mention or reference a note by name, always use [[Note Title]] wikilink syntax so the user can click to open it.',
].join('\n');

export function buildContextSnapshot(input: ContextPromptInput): Record<string, unknown> | null {
  const { activeEntry, entries } = input;
  if (!activeEntry || !entries) return null;
  const snapshot: Record<string, unknown> = {};
  const cut = activeNoteBody(input.activeNoteContent ?? '', activeEntry.path, activeEntry.wordCount);
  snapshot.activeNote = {
    ...noteSummary(activeEntry),
    body: cut.body,
    wordCount: activeEntry.wordCount,
    ...(cut.bodyTruncated ? { bodyTruncated: cut.bodyTruncated } : {}),
  };
  const tabs = input.openTabs.filter((tab) => tab.path !== activeEntry.path);
  if (tabs.length > 0) snapshot.openTabs = tabs.map(noteSummary);
  if (input.noteList.length > 0) {
    snapshot.noteList = input.noteList.slice(0, NOTE_LIST_LIMIT).map((item) => ({ path: item.path, title: item.title, type: item.type ?? 'Note' }));
    if (input.noteList.length > NOTE_LIST_LIMIT) snapshot.noteListTruncated = { shown: NOTE_LIST_LIMIT, total: input.noteList.length };
  }
  const filter = input.noteListFilter;
  if (filter && (filter.type || filter.query)) snapshot.noteListFilter = { type: filter.type, query: filter.query };
  snapshot.vault = vaultSummary(entries);
  if (input.references.length > 0) snapshot.referencedNotes = referencedNoteObjects(input.references);
  return snapshot;
}

export function buildContextPrompt(input: ContextPromptInput): string | null {
  const snapshot = buildContextSnapshot(input);
  if (!snapshot) return null;
  return `${CONTEXT_PREAMBLE}\n\n## Context Snapshot\n\`\`\`json\n${JSON.stringify(snapshot, null, 2)}\n\`\`\``;
}

/** The prompt followed by the bodies of the notes it names. */
export function referencedNotesSection(text: string, refs: readonly AiNoteReference[]): string {
  if (refs.length === 0) return text;
  return [
    text,
    '',
    '## Referenced Notes',
    'The user explicitly referenced these notes in the prompt. Use their bodies as first-class context.',
    '```json',
    JSON.stringify(referencedNoteObjects(refs), null, 2),
    '```',
  ].join('\n');
}

export const BASE_INSTRUCTIONS = [
  'You are working inside Velto, a local-first Markdown knowledge base.',
  '',
  'Notes are Markdown files with YAML frontmatter. Organization is primarily expressed through H1 titles, types, properties, wikilinks, and relationships, not folder structure.',
  'Prefer file edit tools for note changes.',
  'Use the provided MCP tools for: full-text search (search_notes), vault orientation (get_vault_context), parsed note reading (get_note), and opening notes in the UI (open_note).',
  '',
  'When you create or edit a note, call open_note(path) so the user sees it in Velto.',
  'When you mention or reference a note by name, always use [[Note Title]] wikilink syntax so the user can click to open it.',
  "Be concise and helpful. When you've completed a task, briefly summarize what you did.",
].join('\n');

function vaultRootsParagraph(vaultPaths: readonly string[]): string {
  const roots = vaultPaths.map((p) => p.trim()).filter((p) => p !== '');
  if (roots.length <= 1) {
    return 'You can edit markdown files in the active vault. Keep file operations scoped to that vault unless the user explicitly gives another path.';
  }
  return [
    'Multiple Velto vaults are active. You can read and edit markdown files in these vault roots:',
    ...roots.map((root) => `- ${root}`),
    'When using Velto MCP tools, pass the target vault path when a relative note path could be ambiguous.',
  ].join('\n');
}

const AGENTS_MD_SENTENCE = "Read the vault's AGENTS.md when one exists before making vault-specific assumptions.";

function docsParagraph(docsPath: string | null, mode: AiAgentPermissionMode, agent: AiAgentId): string {
  if (!docsPath) return AGENTS_MD_SENTENCE;
  const start = mode === 'power_user' && agent !== 'pi'
    ? `Start with ${docsPath}/index.md, then use ripgrep over that folder for specific concepts.`
    : `Start with ${docsPath}/index.md, then use the available file and search tools for specific concepts.`;
  return [
    AGENTS_MD_SENTENCE,
    'For Velto product behavior, workflows, and user questions about how Velto works, search the bundled local docs at:',
    docsPath,
    '',
    `${start} Prefer bundled docs over guesses for Velto behavior.`,
    '',
    'When the user asks how to improve their knowledge base, combine the bundled docs with Velto concepts: types, relationships, properties, the Inbox, archive, and custom views. Suggest concrete changes that fit how their vault is already organized rather than generic note-taking advice.',
  ].join('\n');
}

function permissionParagraph(mode: AiAgentPermissionMode, agent: AiAgentId): string {
  if (mode === 'power_user' && agent === 'pi') {
    return 'Power User mode is selected, but Pi currently uses the same conservative Velto MCP configuration in both modes. Do not promise shell execution unless the Pi CLI exposes it directly in this run.';
  }
  if (mode === 'power_user') {
    return 'Power User mode is active. Local shell commands are available for this vault where the selected CLI agent supports them. Keep commands scoped to the active vault, avoid destructive commands unless explicitly requested, and do not expose note content unnecessarily.';
  }
  return 'Vault Safe mode is active. Do not use shell, terminal, Bash, Python/Node script execution, git, or command-line tools. If the user asks whether shell commands are available, say they are not available in Vault Safe. Use file/search/edit tools and Velto MCP tools instead.';
}

export interface SystemPromptInput {
  vaultContext: string | null;
  agentDocsPath: string | null;
  permissionMode: unknown;
  agent: AiAgentId;
  vaultPaths: readonly string[];
}

export function buildAgentSystemPrompt(input: SystemPromptInput): string {
  const mode = normalizePermissionMode(input.permissionMode);
  const paragraphs = [
    BASE_INSTRUCTIONS,
    vaultRootsParagraph(input.vaultPaths),
    docsParagraph(input.agentDocsPath, mode, input.agent),
    permissionParagraph(mode, input.agent),
  ].join('\n\n');
  return input.vaultContext ? `${paragraphs}\n\nVault context:\n${input.vaultContext}` : paragraphs;
}

let docsPathRequest: Promise<string | null> | null = null;

/** The bundled docs folder for agents, asked once per page; none when the call fails. */
export function agentDocsPath(): Promise<string | null> {
  if (!docsPathRequest) {
    docsPathRequest = invokeCommand('get_agent_docs_path').then(
      (value) => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null),
      () => null,
    );
  }
  return docsPathRequest;
}

/** Test hook: forget the remembered docs path. */
export function resetAgentDocsPath(): void {
  docsPathRequest = null;
}
