import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { agentTargets, buildAiTargets } from './agentCatalog';
import {
  AiConversationRuntime,
  clearAiConversation,
  detectAgentFileChange,
  fixStreamedSpacing,
  memoryBacking,
  messageWithHistory,
  regenerateAiMessage,
  sendAiPrompt,
  type AiChatMessage,
  type AiRunContext,
} from './conversation';
import { agentDraftTiming } from './aiStream';

// A fake host: `stream_ai_agent` replays the script on the requested event name, then
// resolves or rejects the call.
interface Script {
  events: unknown[];
  reject?: string;
  hold?: Promise<void>;
}
let script: Script = { events: [] };
const requests: Array<Record<string, unknown>> = [];
const listeners = new Map<string, (payload: unknown) => void>();

beforeEach(() => {
  requests.length = 0;
  listeners.clear();
  window.__VELTO__ = {
    invoke: async (cmd, args) => {
      if (cmd === 'get_note_content') return `text of ${String(args?.path)}`;
      const request = (args as { request: Record<string, unknown> }).request;
      requests.push({ cmd, ...request });
      const deliver = listeners.get(request.event_name as string);
      for (const event of script.events) deliver?.(event);
      if (script.hold) await script.hold;
      if (script.reject) throw new Error(script.reject);
      return 'ok';
    },
    listen: (event, handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
    channel: () => 'c',
    window: { label: 'main', kind: 'main' },
    platform: 'linux',
  };
});
afterEach(() => {
  delete window.__VELTO__;
});

function setup(overrides: Partial<AiRunContext> = {}) {
  const files = { onFileCreated: vi.fn(), onFileModified: vi.fn(), onVaultChanged: vi.fn() };
  const runtime = new AiConversationRuntime(memoryBacking(), files);
  const context: AiRunContext = {
    agent: 'claude_code', agentDocsPath: null, target: agentTargets()[0], ready: true,
    vaultPath: '/vault', vaultPaths: ['/vault'], permissionMode: 'safe', systemPromptOverride: null, ...overrides,
  };
  return { runtime, context, files, last: () => runtime.state.messages.at(-1)! };
}

describe('folding a stream into the message', () => {
  it.each([
    {
      name: 'Done and the return end the run once',
      events: [{ kind: 'ThinkingDelta', text: 'hmm' }, { kind: 'TextDelta', text: 'Hi.There' }, { kind: 'Done' }],
      status: 'done', response: 'Hi. There', refreshes: 1,
    },
    {
      name: 'an error wins over the Done after it',
      events: [{ kind: 'TextDelta', text: 'partial' }, { kind: 'Error', message: 'boom' }, { kind: 'Done' }],
      status: 'error', response: 'partial\n\nError: boom', refreshes: 0,
    },
    {
      name: 'a rejected call is shown as the error',
      events: [], reject: 'Claude CLI not found. Install it: x',
      status: 'error', response: 'Error: Claude CLI not found. Install it: x', refreshes: 0,
    },
    {
      name: 'thinking alone ends with the no-reply sentence',
      events: [{ kind: 'ThinkingDelta', text: 'only thoughts' }, { kind: 'Done' }],
      status: 'done', response: 'Claude Code finished without returning a reply.', refreshes: 1,
    },
  ])('$name', async ({ events, reject, status, response, refreshes }) => {
    script = { events, reject };
    const { runtime, context, files, last } = setup();
    await sendAiPrompt(runtime, context, { text: '  hello  ' });
    expect(runtime.state.status).toBe(status);
    expect(last()).toMatchObject({ userMessage: 'hello', response, isStreaming: false, reasoningDone: true });
    expect(files.onVaultChanged).toHaveBeenCalledTimes(refreshes);
  });

  it('keeps one card per tool id, cuts long output and reports the file it wrote', async () => {
    const write = JSON.stringify({ file_path: '/vault/notes/new.md' });
    script = {
      events: [
        { kind: 'ToolStart', tool_name: 'Write', tool_id: 't1', input: write },
        { kind: 'ToolStart', tool_name: 'Write', tool_id: 't1' },
        { kind: 'ToolStart', tool_name: 'Read', tool_id: 't2', input: '{}' },
        { kind: 'ToolDone', tool_id: 't1', output: 'x'.repeat(20_001) },
        { kind: 'Completion', model: 'claude-x', duration_ms: 1234 },
        { kind: 'Done' },
      ],
    };
    const { runtime, context, files, last } = setup();
    await sendAiPrompt(runtime, context, { text: 'write' });
    const [first, second] = last().actions;
    expect(last().actions).toHaveLength(2);
    expect(first).toMatchObject({ tool: 'Write', label: 'Wrote file', status: 'done', input: write });
    expect(first.output).toBe(`${'x'.repeat(20_000)}\n[Tool output truncated: 1 chars omitted]`);
    expect(second.status).toBe('done');
    expect(files.onFileCreated).toHaveBeenCalledWith('notes/new.md');
    expect(agentDraftTiming()).toMatchObject({ model: 'claude-x', durationMs: 1234 });
  });

  it('sends the request the backend reads, with the references embedded', async () => {
    script = { events: [{ kind: 'Done' }] };
    const { runtime, context } = setup({ permissionMode: 'power_user' });
    await sendAiPrompt(runtime, context, { text: 'about [[A]]', references: [{ title: 'A', path: '/vault/a.md', type: null }] });
    const [request] = requests;
    expect(request).toMatchObject({ cmd: 'stream_ai_agent', agent: 'claude_code', vault_path: '/vault', permission_mode: 'power_user' });
    expect(String(request.event_name)).toMatch(/^ai-agent-stream-[0-9a-f-]+$/);
    expect(String(request.message)).toContain('"body": "text of /vault/a.md"');
    expect(String(request.system_prompt)).toContain('Power User mode is active.');
  });

  it('sends API-model targets to the model command', async () => {
    script = { events: [{ kind: 'TextDelta', text: 'ok' }, { kind: 'Done' }] };
    const [model] = buildAiTargets([{ id: 'Local', name: 'Ollama', kind: 'ollama', models: [{ id: 'llama3.2' }] }]).filter((t) => t.kind === 'api_model');
    const { runtime, context } = setup({ target: model });
    await sendAiPrompt(runtime, context, { text: 'hi' });
    expect(requests[0]).toMatchObject({ cmd: 'stream_ai_model', model_id: 'llama3.2', api_key_override: null, provider: { id: 'local' } });
  });

  it('answers without a vault or without the agent in the chat itself', async () => {
    const noVault = setup({ vaultPath: null });
    await sendAiPrompt(noVault.runtime, noVault.context, { text: 'x' });
    expect(noVault.last().response).toBe('No vault loaded. Open a vault first.');
    const missing = setup({ ready: false, agent: 'codex', target: agentTargets()[1] });
    await sendAiPrompt(missing.runtime, missing.context, { text: 'x' });
    expect(missing.last().response).toBe('Codex is not available on this machine. Install it or switch the default AI agent in Settings.');
    expect(requests).toHaveLength(0);
  });

  it('regenerates from a message, dropping it and what follows', async () => {
    script = { events: [{ kind: 'TextDelta', text: 'answer' }, { kind: 'Done' }] };
    const { runtime, context } = setup();
    await sendAiPrompt(runtime, context, { text: 'one' });
    await sendAiPrompt(runtime, context, { text: 'two' });
    await regenerateAiMessage(runtime, context, runtime.state.messages[0].id);
    expect(runtime.state.messages.map((m) => m.userMessage)).toEqual(['one']);
    expect(requests.at(-1)?.message).toBe('one');
  });
});

describe('clearing while the agent still runs', () => {
  it('ignores the rest of the run, counts it as finishing, then refreshes once', async () => {
    let release!: () => void;
    script = { events: [{ kind: 'ThinkingDelta', text: 'working' }], hold: new Promise<void>((r) => { release = r; }) };
    const { runtime, context, files } = setup();
    const sending = sendAiPrompt(runtime, context, { text: 'edit everything' });
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    clearAiConversation(runtime);
    expect(runtime.state).toEqual({ messages: [], status: 'idle' });
    expect(runtime.finishingRuns).toBe(1);
    expect(files.onVaultChanged).not.toHaveBeenCalled();
    listeners.get(String(requests[0].event_name))?.({ kind: 'TextDelta', text: 'late' });
    release();
    await sending;
    await vi.waitFor(() => expect(runtime.finishingRuns).toBe(0));
    expect(runtime.state.messages).toEqual([]);
    expect(files.onVaultChanged).toHaveBeenCalledTimes(1);
  });
});

describe('history', () => {
  const exchange = (userMessage: string, response?: string): AiChatMessage => ({ id: userMessage, userMessage, response, actions: [] });

  it('wraps earlier turns and skips markers', () => {
    const messages = [exchange('q1', 'a1'), { id: 'm', userMessage: '', localMarker: 'note', actions: [] }, exchange('q2')];
    expect(messageWithHistory(messages, 'q3')).toBe('<conversation_history>\n[user]: q1\n\n[assistant]: a1\n\n[user]: q2\n\n[user]: q3\n</conversation_history>\n\nContinue the conversation. Respond only to the latest [user] message.');
    expect(messageWithHistory([], 'q')).toBe('q');
  });

  it('stops at the first turn over the 100,000-token budget', () => {
    const messages = [exchange('old'), exchange('x'.repeat(400_001)), exchange('recent')];
    const sent = messageWithHistory(messages, 'now');
    expect(sent).toContain('[user]: recent');
    expect(sent).not.toContain('old');
    expect(sent).not.toContain('xxxx');
  });
});

describe('spacing of streamed text', () => {
  it.each([
    ['Done.Next step', 'Done. Next step'],
    ['Really?Yes!Good', 'Really? Yes! Good'],
    ['J.K. Rowling wrote it', 'J.K. Rowling wrote it'],
    ['See.[[Alpha]]Then', 'See. [[Alpha]] Then'],
    ['Élan.Été', 'Élan. Été'],
    ['Use `a.B` here.Ok', 'Use `a.B` here. Ok'],
    ['```\nx.Y\n```', '```\nx.Y\n```'],
    ['Open https://example.com/A.B?C.D now', 'Open https://example.com/A.B?C.D now'],
    ['[docs](https://x.io/Page.Html).Next', '[docs](https://x.io/Page.Html). Next'],
    ['Mail john.Doe@example.com today', 'Mail john.Doe@example.com today'],
    ['3.14 stays', '3.14 stays'],
  ])('%j → %j', (input, output) => {
    expect(fixStreamedSpacing(input)).toBe(output);
  });
});

describe('which note an agent tool changed', () => {
  it.each([
    ['Write', { file_path: '/vault/a.md' }, 'created', 'a.md'],
    ['Edit', { path: '/vault/dir/b.md' }, 'modified', 'dir/b.md'],
    ['Bash', { command: 'echo hi >> "/vault/log.md"' }, 'created', 'log.md'],
    ['Bash', { cmd: 'echo hi | tee -a /vault/t.md' }, 'created', 't.md'],
    ['Write', { file_path: '/elsewhere/a.md' }, 'vault', null],
    ['Write', { file_path: '/vault/image.png' }, 'vault', null],
    ['Bash', { command: 'echo hi >> notes/rel.md' }, 'vault', null],
    ['Read', { file_path: '/vault/a.md' }, 'none', null],
  ])('%s %j → %s', (tool, input, kind, path) => {
    const files = { onFileCreated: vi.fn(), onFileModified: vi.fn(), onVaultChanged: vi.fn() };
    detectAgentFileChange(tool, JSON.stringify(input), '/vault/', files);
    expect(files.onFileCreated.mock.calls).toEqual(kind === 'created' ? [[path]] : []);
    expect(files.onFileModified.mock.calls).toEqual(kind === 'modified' ? [[path]] : []);
    expect(files.onVaultChanged).toHaveBeenCalledTimes(kind === 'vault' ? 1 : 0);
  });
});
