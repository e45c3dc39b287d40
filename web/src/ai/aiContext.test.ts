import { describe, expect, it } from 'vitest';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import {
  activeNoteBody,
  buildAgentSystemPrompt,
  buildContextPrompt,
  buildContextSnapshot,
  promptReferencesOf,
  referencedNoteBody,
  referencedNotesSection,
} from './aiContext';

const entry = (path: string, extra: Record<string, unknown> = {}): VaultEntry => normalizeVaultEntry({ path, ...extra });
const ALPHA = entry('/v/alpha.md', { title: 'Alpha', isA: 'Project', wordCount: 3 });
const BETA = entry('/v/beta.md', { title: 'Beta', aliases: ['B'] });
const ENTRIES = [ALPHA, BETA];

function context(overrides: Partial<Parameters<typeof buildContextSnapshot>[0]> = {}) {
  return { activeEntry: ALPHA, activeNoteContent: 'Hello there', openTabs: [], noteList: [], noteListFilter: null, entries: ENTRIES, references: [], ...overrides };
}

describe('note bodies and their budgets', () => {
  it.each([
    [24_000, false],
    [24_001, true],
  ])('an active body of %i characters is cut: %s', (size, cut) => {
    const body = 'a'.repeat(size);
    const result = activeNoteBody(body, '/v/alpha.md', 5);
    if (!cut) {
      expect(result).toEqual({ body });
      return;
    }
    expect(result.bodyTruncated).toEqual({ shownChars: 20_000, totalChars: 24_001, strategy: 'head-tail' });
    const notice = '[Active note body truncated by Velto to keep CLI agent context within provider limits. Omitted approximately 4001 characters from the middle. Use get_note("/v/alpha.md") to read the full note before making content-sensitive edits or summaries.]';
    expect(result.body).toBe(`${'a'.repeat(16_000)}\n\n${notice}\n\n${'a'.repeat(4_000)}`);
  });

  it.each([
    [12_000, false],
    [12_001, true],
  ])('a referenced body of %i characters is cut: %s', (size, cut) => {
    const result = referencedNoteBody({ title: 'Alpha', path: '/v/alpha.md', type: null, content: `---\ntype: X\n---\n${'b'.repeat(size)}` });
    expect(result.body.length > size).toBe(false);
    if (cut) {
      expect(result.bodyTruncated).toEqual({ shownChars: 10_000, totalChars: 12_001, strategy: 'head-tail' });
      expect(result.body).toContain('[Referenced note body truncated by Velto to keep CLI agent context within provider limits. Omitted approximately 2001 characters from the middle.');
      expect(result.body.startsWith(`${'b'.repeat(8_000)}\n\n[`)).toBe(true);
    } else {
      expect(result).toEqual({ body: 'b'.repeat(size) });
    }
  });

  it('tells the agent to read a note the editor has not got, but not an empty one', () => {
    expect(activeNoteBody('---\na: 1\n---\n', '/v/a.md', 12).body).toBe('[Content not available in editor context — use get_note("/v/a.md") to read the full note (12 words)]');
    expect(activeNoteBody('', '/v/a.md', 0).body).toBe('');
    expect(referencedNoteBody({ title: 'A', path: '/v/a.md', type: null }).body).toBe('[Referenced note content not embedded — use get_note("/v/a.md") to read the full note before answering about it.]');
  });
});

describe('the context snapshot', () => {
  it('sends 100 of 250 list items and says how many there were', () => {
    const noteList = Array.from({ length: 250 }, (_, i) => ({ path: `/v/n${i}.md`, title: `N${i}`, type: null }));
    const snapshot = buildContextSnapshot(context({ noteList }))!;
    expect((snapshot.noteList as unknown[]).length).toBe(100);
    expect(snapshot.noteListTruncated).toEqual({ shown: 100, total: 250 });
  });

  it('builds no context without an open note', () => {
    expect(buildContextPrompt(context({ activeEntry: null }))).toBeNull();
    expect(buildAgentSystemPrompt({ vaultContext: null, agentDocsPath: null, permissionMode: 'safe', agent: 'claude_code', vaultPaths: ['/v'] })).not.toContain('Vault context:');
  });

  it('lays the prompt out as the agent expects', () => {
    const prompt = buildContextPrompt(context({ openTabs: [ALPHA, BETA], noteListFilter: { type: 'Project', query: '' } }))!;
    expect(prompt.startsWith('You are an AI assistant integrated into Velto, a personal knowledge management app.\nThe user is viewing a specific note.')).toBe(true);
    expect(prompt).toContain('click to open it.\n\n## Context Snapshot\n```json\n{\n  "activeNote": {\n    "path": "/v/alpha.md",\n    "title": "Alpha",\n    "type": "Project",\n    "frontmatter": {\n      "type": "Project"\n    },\n    "body": "Hello there",\n    "wordCount": 3\n  },\n  "openTabs": [\n    {\n      "path": "/v/beta.md",\n      "title": "Beta",\n      "type": "Note",');
    expect(prompt).toContain('"noteListFilter": {\n    "type": "Project",\n    "query": ""\n  },\n  "vault": {\n    "types": [\n      "Project"\n    ],\n    "totalNotes": 2\n  }\n}\n```');
    expect(prompt.endsWith('```')).toBe(true);
  });
});

describe('references in the prompt', () => {
  it('resolves each named note once and ignores links to nothing', () => {
    const refs = promptReferencesOf('see [[Alpha]] and [[B]], again [[alpha]], and [[Nowhere]]', ENTRIES);
    expect(refs).toEqual([{ title: 'Alpha', path: '/v/alpha.md', type: 'Project' }, { title: 'Beta', path: '/v/beta.md', type: null }]);
  });

  it('appends the referenced bodies as a JSON section', () => {
    expect(referencedNotesSection('hi', [])).toBe('hi');
    expect(referencedNotesSection('hi', [{ title: 'Beta', path: '/v/beta.md', type: null, content: 'Body' }])).toBe(
      'hi\n\n## Referenced Notes\nThe user explicitly referenced these notes in the prompt. Use their bodies as first-class context.\n```json\n[\n  {\n    "path": "/v/beta.md",\n    "title": "Beta",\n    "type": "Note",\n    "body": "Body"\n  }\n]\n```',
    );
  });
});

describe('the system prompt', () => {
  const BASE = "You are working inside Velto, a local-first Markdown knowledge base.\n\nNotes are Markdown files with YAML frontmatter. Organization is primarily expressed through H1 titles, types, properties, wikilinks, and relationships, not folder structure.\nPrefer file edit tools for note changes.\nUse the provided MCP tools for: full-text search (search_notes), vault orientation (get_vault_context), parsed note reading (get_note), and opening notes in the UI (open_note).\n\nWhen you create or edit a note, call open_note(path) so the user sees it in Velto.\nWhen you mention or reference a note by name, always use [[Note Title]] wikilink syntax so the user can click to open it.\nBe concise and helpful. When you've completed a task, briefly summarize what you did.";

  it('is the four paragraphs and the context, byte for byte', () => {
    const prompt = buildAgentSystemPrompt({ vaultContext: 'CTX', agentDocsPath: null, permissionMode: 'safe', agent: 'codex', vaultPaths: ['/v', ' '] });
    expect(prompt).toBe(`${BASE}\n\nYou can edit markdown files in the active vault. Keep file operations scoped to that vault unless the user explicitly gives another path.\n\nRead the vault's AGENTS.md when one exists before making vault-specific assumptions.\n\nVault Safe mode is active. Do not use shell, terminal, Bash, Python/Node script execution, git, or command-line tools. If the user asks whether shell commands are available, say they are not available in Vault Safe. Use file/search/edit tools and Velto MCP tools instead.\n\nVault context:\nCTX`);
  });

  it('names several roots, and treats Pi in power-user mode conservatively', () => {
    const prompt = buildAgentSystemPrompt({ vaultContext: null, agentDocsPath: '/docs', permissionMode: 'power_user', agent: 'pi', vaultPaths: ['/a', '/b'] });
    expect(prompt).toContain('Multiple Velto vaults are active. You can read and edit markdown files in these vault roots:\n- /a\n- /b\nWhen using Velto MCP tools, pass the target vault path when a relative note path could be ambiguous.');
    expect(prompt).toContain('Start with /docs/index.md, then use the available file and search tools for specific concepts. Prefer bundled docs over guesses for Velto behavior.');
    expect(prompt.endsWith('Power User mode is selected, but Pi currently uses the same conservative Velto MCP configuration in both modes. Do not promise shell execution unless the Pi CLI exposes it directly in this run.')).toBe(true);
    const claude = buildAgentSystemPrompt({ vaultContext: null, agentDocsPath: '/docs', permissionMode: 'power_user', agent: 'claude_code', vaultPaths: [] });
    expect(claude).toContain('Start with /docs/index.md, then use ripgrep over that folder for specific concepts.');
    expect(claude).toContain('Power User mode is active. Local shell commands are available');
  });

  it('reads any mode other than power_user as safe', () => {
    expect(buildAgentSystemPrompt({ vaultContext: null, agentDocsPath: null, permissionMode: 'root', agent: 'codex', vaultPaths: [] })).toContain('Vault Safe mode is active.');
  });
});
