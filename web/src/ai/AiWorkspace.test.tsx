import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, render, waitFor } from '@testing-library/react';
import { createTranslator } from '../i18n/translate';
import { resetVaultUiConfig, updateVaultUiConfig } from '../inspector/vaultUiConfig';
import { CHECKING_GUIDANCE, agentTargets, initialAgentStatuses } from './agentCatalog';
import type { AiPanelContext } from './AiPanel';
import { AiWorkspace } from './AiWorkspace';
import { queueAiPrompt } from './promptQueue';
import { emptyEntry } from '../shell/fixture/vault';
import { aiSessionStore } from './sessionStore';

const requests: Array<Record<string, unknown>> = [];

beforeEach(() => {
  requests.length = 0;
  const listeners = new Map<string, (payload: unknown) => void>();
  window.__VELTO__ = {
    invoke: async (cmd, args) => {
      if (cmd === 'stream_ai_agent' || cmd === 'stream_ai_model') {
        const request = (args as { request: Record<string, unknown> }).request;
        requests.push({ cmd, ...request });
        listeners.get(String(request.event_name))?.({ kind: 'TextDelta', text: 'Sure.' });
        return 'ok';
      }
      if (cmd === 'get_ai_agents_status') return { claude_code: { installed: true, version: '1' } };
      return cmd === 'get_ai_workspace_sessions' ? {} : null;
    },
    listen: (event, handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
    channel: () => '',
    window: { label: 'main', kind: 'main' },
    platform: 'linux',
  };
});
afterEach(() => {
  delete window.__VELTO__;
  resetVaultUiConfig();
});

const NO_CONTEXT: AiPanelContext = { activeEntry: null, activeNoteContent: null, entries: [], openTabs: [], noteList: [], noteListFilter: null };

function workspace(stored: unknown, context: AiPanelContext = NO_CONTEXT) {
  const statuses = { ...initialAgentStatuses(), claude_code: { status: 'installed' as const, version: '1' } };
  return (
    <AiWorkspace
      mode="side"
      t={createTranslator('en')}
      agentStatuses={statuses}
      targets={agentTargets()}
      storedConversations={stored}
      settingsLoaded
      defaultTarget={agentTargets()[0]}
      context={context}
      vaultPath="/vault"
      vaultPaths={['/vault']}
      guidance={CHECKING_GUIDANCE}
      fileCallbacks={{ onFileCreated() {}, onFileModified() {}, onVaultChanged() {} }}
      onClose={() => {}}
      onConversationSettingsChange={() => {}}
      onOpenNote={() => {}}
      onUnsupportedAiPaste={() => {}}
    />
  );
}

const renderWorkspace = (stored: unknown) => render(workspace(stored));

describe('a queued prompt', () => {
  it('runs in its own safe mode in a new chat when the active chat has a conversation', async () => {
    updateVaultUiConfig('ai_agent_permission_mode', 'power_user');
    aiSessionStore().set('busy', { messages: [{ id: 'm1', userMessage: 'earlier', response: 'answer', actions: [] }], status: 'done' });
    queueAiPrompt('Draft the reply', [], 'safe');
    const view = renderWorkspace([{ id: 'busy', title: 'Earlier work', archived: false, target_id: null }]);
    await waitFor(() => expect(requests.filter((r) => r.message === 'Draft the reply')).toHaveLength(1));
    const sent = requests.find((r) => r.message === 'Draft the reply')!;
    expect(sent.permission_mode).toBe('safe');
    expect(String(sent.system_prompt)).toContain('Vault Safe mode is active.');
    // The earlier chat keeps its conversation; the prompt went to a chat of its own.
    expect(aiSessionStore().get('busy').messages).toHaveLength(1);
    await waitFor(() => expect(view.container.querySelectorAll('[data-testid="ai-chat-tab"]')).toHaveLength(2));
    const newId = view.container.querySelectorAll('[data-testid="ai-chat-tab"]')[1].getAttribute('data-chat-id')!;
    expect(aiSessionStore().get(newId).permissionMode).toBe('safe');
    // Its first exchange is titled by a run the user never asked for: in safe mode too.
    await waitFor(() => expect(requests.some((r) => String(r.message).startsWith('Create a short title for this chat.'))).toBe(true));
    expect(requests.filter((r) => String(r.message).startsWith('Create a short title')).every((r) => r.permission_mode === 'safe')).toBe(true);
    await act(async () => view.unmount());
  });

  it('goes to the empty active chat in its mode, while the title run stays safe', async () => {
    updateVaultUiConfig('ai_agent_permission_mode', 'power_user');
    queueAiPrompt('Tidy my notes');
    const view = renderWorkspace([]);
    await waitFor(() => expect(requests.some((r) => String(r.message).startsWith('Create a short title for this chat.'))).toBe(true));
    expect(requests.find((r) => r.message === 'Tidy my notes')!.permission_mode).toBe('power_user');
    expect(requests.filter((r) => String(r.message).startsWith('Create a short title')).map((r) => r.permission_mode)).toEqual(['safe']);
    expect(view.container.querySelectorAll('[data-testid="ai-chat-tab"]')).toHaveLength(1);
    await act(async () => view.unmount());
  });
});

describe('the context a run is sent with', () => {
  it('is what the chat shows when the run starts, not what it showed first', async () => {
    const note = (name: string) => emptyEntry(`/vault/${name}.md`, `${name}.md`, name);
    const [plan, budget] = [note('Plan'), note('Budget')];
    const showing = (entry: typeof plan, body: string): AiPanelContext => ({ ...NO_CONTEXT, activeEntry: entry, activeNoteContent: body, entries: [plan, budget] });
    const view = render(workspace([], showing(plan, '# Plan\n\nThe plan body.')));
    await waitFor(() => expect(view.container.querySelector('[data-testid="agent-input"]')).not.toBeNull());
    view.rerender(workspace([], showing(budget, '# Budget\n\nThe budget body.')));
    queueAiPrompt('Summarise this');
    await waitFor(() => expect(requests.some((r) => r.message === 'Summarise this')).toBe(true));
    const prompt = String(requests.find((r) => r.message === 'Summarise this')!.system_prompt);
    expect(prompt).toContain('"title": "Budget"');
    expect(prompt).toContain('The budget body.');
    expect(prompt).not.toContain('The plan body.');
    await act(async () => view.unmount());
  });
});
