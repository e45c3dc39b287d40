import { describe, expect, it } from 'vitest';
import { createTranslator } from '../i18n/translate';
import { agentTargets, buildAiTargets, failedAgentStatuses, initialAgentStatuses } from './agentCatalog';
import {
  activeChatOf, archiveChat, closeChat, fallbackTargetId, forkChat, loadChatList, reorderChats, restoreChat, storedChatList,
  type AiConversation, type ChatList,
} from './chatList';
import { fallbackChatTitle, polishChatTitle } from './chatTitles';

const t = createTranslator('en');
const TARGET = 'agent:claude_code';

function chat(id: string, extra: Partial<AiConversation> = {}): AiConversation {
  return { id, title: id, targetId: TARGET, archived: false, hasActivity: true, usesDefaultTitle: false, usesDefaultTarget: true, ...extra };
}

describe('the stored chat list', () => {
  it('reads default titles as such and keeps chosen ones as activity', () => {
    const chats = loadChatList([
      { id: ' a ', title: 'Chat 3', target_id: null, archived: false },
      { id: 'b', title: 'Budget review', target_id: 'model:x/y', archived: true },
      { id: '', title: 'dropped' },
      { id: 'c', title: '  ' },
    ], t, TARGET);
    expect(chats).toEqual([
      { id: 'a', title: 'AI Chat 3', targetId: TARGET, archived: false, hasActivity: false, usesDefaultTitle: true, usesDefaultTarget: true },
      { id: 'b', title: 'Budget review', targetId: 'model:x/y', archived: true, hasActivity: true, usesDefaultTitle: false, usesDefaultTarget: false },
    ]);
    expect(storedChatList(chats)).toEqual([
      { archived: false, id: 'a', target_id: null, title: 'AI Chat 3' },
      { archived: true, id: 'b', target_id: 'model:x/y', title: 'Budget review' },
    ]);
  });

  it('starts with one fresh chat titled "AI Chat"', () => {
    const [only] = loadChatList(undefined, t, TARGET);
    expect(only).toMatchObject({ title: 'AI Chat', usesDefaultTitle: true, hasActivity: false, archived: false });
    expect(only.id).toMatch(/^ai-chat-\d+-[0-9a-z]{8}$/);
  });
});

describe('chat list operations', () => {
  const list = (chats: AiConversation[], activeId: string): ChatList => ({ chats, activeId });

  it('closing the only empty chat replaces it with a fresh default chat', () => {
    const next = closeChat(list([chat('a', { hasActivity: false })], 'a'), 'a', t, TARGET);
    expect(next.chats).toHaveLength(1);
    expect(next.chats[0]).toMatchObject({ title: 'AI Chat', usesDefaultTitle: true });
    expect(next.activeId).toBe(next.chats[0].id);
  });

  it('closing a chat with activity archives it', () => {
    const next = closeChat(list([chat('a'), chat('b')], 'a'), 'a', t, TARGET);
    expect(next.chats.map((c) => [c.id, c.archived])).toEqual([['a', true], ['b', false]]);
    expect(next.activeId).toBe('b');
  });

  it('archives only chats with activity, adding a chat when none is left', () => {
    const idle = list([chat('a', { hasActivity: false })], 'a');
    expect(archiveChat(idle, 'a', t, TARGET)).toBe(idle);
    const next = archiveChat(list([chat('a')], 'a'), 'a', t, TARGET);
    expect(next.chats).toHaveLength(2);
    expect(next.chats[0].archived).toBe(true);
    expect(next.activeId).toBe(next.chats[1].id);
    const restored = restoreChat(next, 'a');
    expect(restored).toMatchObject({ activeId: 'a' });
    expect(restored.chats[0].archived).toBe(false);
  });

  it('forks as a new active chat that keeps the source title unless it was a default', () => {
    const named = forkChat(list([chat('a', { title: 'Plan' })], 'a'), 'a', t)!;
    expect(named.chat).toMatchObject({ title: 'Plan', hasActivity: true, usesDefaultTitle: false });
    expect(named.list.activeId).toBe(named.chat.id);
    const untitled = forkChat(list([chat('a', { usesDefaultTitle: true }), chat('b')], 'a'), 'a', t)!;
    expect(untitled.chat.title).toBe('AI Chat 3');
  });

  it('reorders to the drop position and picks the chat of the current view', () => {
    const chats = [chat('a'), chat('b'), chat('c', { archived: true })];
    expect(reorderChats(chats, 'a', 'c').map((c) => c.id)).toEqual(['b', 'c', 'a']);
    expect(activeChatOf(chats, 'c', false)?.id).toBe('a');
    expect(activeChatOf(chats, 'c', true)?.id).toBe('c');
  });

  it('falls back to an available target when the default is gone', () => {
    const targets = buildAiTargets([{ id: 'p', name: 'P', kind: 'open_ai', models: [{ id: 'm' }] }]).filter((x) => x.kind === 'api_model');
    expect(fallbackTargetId(agentTargets()[0], targets, failedAgentStatuses())).toBe('model:p/m');
    expect(fallbackTargetId(agentTargets()[0], [], initialAgentStatuses())).toBe(TARGET);
  });
});

describe('chat titles', () => {
  it.each([
    ['Title: "Launch plan."', 'Launch plan'],
    ['## Summary - quarterly BUDGET review for the team', 'Quarterly BUDGET review for'],
    ['API design notes for iOS and more', 'API design notes for'],
    ['What is my longest essay?', null],
    ['Here is a title', null],
    ['I found three notes', null],
    ['Notes about mcp tools', null],
    ['Supercalifragilisticexpialidocious-and-then-some-more-letters-here', 'Supercalifragilisticexpialidocious-and-then-some'],
    ['macOS setup\nsecond line', 'macOS setup'],
  ])('%j → %j', (raw, title) => {
    expect(polishChatTitle(raw)).toBe(title);
  });

  it.each([
    ['please summarize my notes', 'Notes'],
    ['Draft a launch plan for https://example.com and [[Website Redesign]]', 'Launch plan website redesign'],
    // Only stop words: all of them are kept, and a question is no title.
    ['what is this', null],
    ['Ship the NEW release', 'Ship NEW release'],
  ])('fallback of %j → %j', (prompt, title) => {
    expect(fallbackChatTitle(prompt)).toBe(title);
  });
});
