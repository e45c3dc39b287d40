// The conversation view of one AI chat: the note it looks at, the messages (prompts,
// reasoning, tool calls, answers) in a virtualised list, and the composer.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { ArrowUp, Bot, ChevronDown, ChevronRight, Copy, FileText, GitFork, RefreshCw } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { typeAccentColor, typeAccentLightColor } from '../properties/colors';
import type { AgentReadiness } from './agentCatalog';
import { buildContextPrompt, linkedNotesOf, promptReferencesOf, type AiNoteReference, type NoteListFilter, type NoteListItem } from './aiContext';
import { ChatMarkdown } from './ChatMarkdown';
import { copyTextWithFallback } from './clipboard';
import { isRunActive, type AiChatMessage, type AiToolAction } from './conversation';
import { ToolActionCard } from './ToolActionCard';
import type { AiAgentController } from './useAiAgentController';
import { WikilinkComposer } from './WikilinkComposer';

export interface AiPanelContext {
  activeEntry: VaultEntry | null;
  activeNoteContent: string | null;
  entries: readonly VaultEntry[];
  openTabs: readonly VaultEntry[];
  noteList: readonly NoteListItem[];
  noteListFilter: NoteListFilter | null;
}

/**
 * The context prompt of a composer text: what the user looks at and the notes the text names.
 * Built when a prompt is sent, not on every keystroke (it holds the active note's body).
 */
export function contextPromptOf(context: AiPanelContext, composerText: string): string | null {
  const { activeEntry, activeNoteContent, entries, openTabs, noteList, noteListFilter } = context;
  const references = promptReferencesOf(composerText, entries as VaultEntry[]);
  return buildContextPrompt({ activeEntry, activeNoteContent, openTabs, noteList, noteListFilter, entries, references });
}

interface MessageRowProps {
  message: AiChatMessage;
  t: Translator;
  onOpenNote(target: string): void;
  onRegenerate?: (id: string) => void;
  onFork?: (id: string) => void;
}

function Toggle({ open, onClick, children, testId }: { open: boolean; onClick(): void; children: ReactNode; testId: string }) {
  return (
    <button type="button" className="ai-message__toggle" aria-expanded={open} onClick={onClick} data-testid={testId}>
      {open ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />}
      {children}
    </button>
  );
}

function Reasoning({ text, streaming, t }: { text: string; streaming: boolean; t: Translator }) {
  // Open while thinking, closed once the answer starts; a click inverts that rule.
  const [inverted, setInverted] = useState(false);
  const open = streaming !== inverted;
  // The open box shows the newest reasoning, scrolled in the next frame before it paints: a
  // stream of thinking events then costs one layout a frame, not one forced per event.
  const box = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!open) return undefined;
    const frame = requestAnimationFrame(() => {
      if (box.current) box.current.scrollTop = box.current.scrollHeight;
    });
    return () => cancelAnimationFrame(frame);
  }, [open, text]);
  return (
    <div className="ai-message__reasoning">
      <Toggle open={open} onClick={() => setInverted((v) => !v)} testId="ai-reasoning-toggle">{t('aiChat.reasoning')}</Toggle>
      {open ? <div ref={box} className="ai-message__reasoning-text" data-testid="ai-reasoning">{text}</div> : null}
    </div>
  );
}

function ToolUse({ actions, t }: { actions: AiToolAction[]; t: Translator }) {
  const [open, setOpen] = useState(false);
  const pending = actions.some((a) => a.status === 'pending');
  return (
    <div className="ai-message__tools">
      <Toggle open={open} onClick={() => setOpen((v) => !v)} testId="ai-tools-toggle">
        {t('aiChat.toolUse')}
        <span className={pending ? 'ai-message__badge is-pulsing' : 'ai-message__badge'}>{actions.length}</span>
      </Toggle>
      {open ? actions.map((action) => <ToolActionCard key={action.toolId} action={action} t={t} />) : null}
    </div>
  );
}

const MessageRow = memo(function MessageRow({ message, t, onOpenNote, onRegenerate, onFork }: MessageRowProps) {
  if (message.localMarker !== undefined) {
    return <div className="ai-local-marker" data-testid="ai-local-marker">{message.localMarker}</div>;
  }
  const copy = () => {
    copyTextWithFallback(message.response ?? '').catch((error) => console.warn('[ai] Copy failed:', error));
  };
  return (
    <div className="ai-message" data-testid="ai-message">
      <div className="ai-message__prompt">
        {message.references?.length ? (
          <div className="ai-message__refs">
            {message.references.map((ref) => (
              <button
                type="button"
                key={ref.path}
                className="ai-message__ref"
                style={{ background: typeAccentLightColor(ref.type), color: typeAccentColor(ref.type) }}
                onClick={() => onOpenNote(ref.path)}
              >
                {ref.title}
              </button>
            ))}
          </div>
        ) : null}
        <div className="ai-message__prompt-text">{message.userMessage}</div>
      </div>
      {message.reasoning ? <Reasoning text={message.reasoning} streaming={!message.reasoningDone} t={t} /> : null}
      {message.actions.length > 0 ? <ToolUse actions={message.actions} t={t} /> : null}
      {message.response !== undefined ? (
        <div className="ai-message__answer" data-testid="ai-answer">
          <ChatMarkdown content={message.response} onWikilinkClick={onOpenNote} />
          <div className="ai-message__actions">
            <button type="button" aria-label={t('ai.message.regenerate')} title={t('ai.message.regenerate')} disabled={!onRegenerate} onClick={() => onRegenerate?.(message.id)}><RefreshCw size={13} aria-hidden /></button>
            <button type="button" aria-label={t('ai.message.copy')} title={t('ai.message.copy')} onClick={copy}><Copy size={13} aria-hidden /></button>
            <button type="button" aria-label={t('ai.message.fork')} title={t('ai.message.fork')} disabled={!onFork} onClick={() => onFork?.(message.id)}><GitFork size={13} aria-hidden /></button>
          </div>
        </div>
      ) : message.isStreaming ? (
        <div className="ai-typing" aria-hidden><span /><span /><span /></div>
      ) : null}
    </div>
  );
});

export interface AiPanelProps {
  controller: AiAgentController;
  t: Translator;
  context: AiPanelContext;
  composerText: string;
  onComposerTextChange(text: string): void;
  targetLabel: string;
  readiness: AgentReadiness;
  visible: boolean;
  composerControls?: ReactNode;
  onClose?: () => void;
  onOpenNote(target: string): void;
  onUnsupportedAiPaste(message: string): void;
  onForkMessage?: (messageId: string) => void;
  onSendPrompt?: (text: string) => void;
  onScrollStateChange?: (scrolled: boolean) => void;
}

function EmptyState({ readiness, hasNote, label, t }: { readiness: AgentReadiness; hasNote: boolean; label: string; t: Translator }) {
  const [title, description] = readiness === 'checking'
    ? [t('ai.panel.empty.checkingTitle'), t('ai.panel.empty.checkingDescription')]
    : readiness === 'missing'
      ? [t('ai.panel.empty.missingTitle', { agent: label }), t('ai.panel.empty.missingDescription')]
      : hasNote
        ? [t('ai.panel.empty.withContextTitle', { agent: label }), t('ai.panel.empty.withContextDescription')]
        : [t('ai.panel.empty.noContextTitle', { agent: label }), t('ai.panel.empty.noContextDescription')];
  return (
    <div className="ai-panel__empty" data-testid="ai-panel-empty">
      <Bot size={22} aria-hidden />
      <div className="ai-panel__empty-title">{title}</div>
      <div className="ai-panel__empty-description">{description}</div>
    </div>
  );
}

const ESTIMATED_ROW_HEIGHT = 120;

interface MessageListProps {
  messages: AiChatMessage[];
  active: boolean;
  visible: boolean;
  t: Translator;
  readiness: AgentReadiness;
  hasNote: boolean;
  targetLabel: string;
  onOpenNote(target: string): void;
  onRegenerate(id: string): void;
  onForkMessage?: (messageId: string) => void;
  onScrollStateChange?: (scrolled: boolean) => void;
}

// The conversation on its own: typing in the composer re-renders the panel, not the list.
const MessageList = memo(function MessageList(props: MessageListProps) {
  const { messages, active, visible, t, readiness, targetLabel } = props;
  const listRef = useRef<HTMLDivElement | null>(null);
  const virtualizer = useVirtualizer({
    count: messages.length,
    getScrollElement: () => listRef.current,
    estimateSize: () => ESTIMATED_ROW_HEIGHT,
    overscan: 6,
    getItemKey: (index) => messages[index]?.id ?? index,
    // A chat opens at its newest message: the first rows drawn are the last ones, not rows
    // from the top that the scroll to the end would throw away at once.
    initialOffset: () => messages.length * ESTIMATED_ROW_HEIGHT,
  });

  // The newest message stays in view while the conversation grows: a new message or run
  // scrolls to it, and a streaming answer growing in place is followed. Both happen in the
  // next frame, before it paints: the layout a scroll reads is then the frame's own, not one
  // forced into the task that changed the conversation (once per streamed event, or on top
  // of drawing the answer at the end of a run).
  const lastMessage = messages.at(-1);
  useEffect(() => {
    if (!visible || messages.length === 0) return undefined;
    const last = messages.length - 1;
    const frame = requestAnimationFrame(() => {
      virtualizer.scrollToIndex(last, { align: 'end' });
      const list = listRef.current;
      props.onScrollStateChange?.(Boolean(list && list.scrollTop > 1));
    });
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [messages.length, active, visible]);
  const follow = useRef<number | null>(null);
  useEffect(() => {
    if (!visible || follow.current !== null) return;
    follow.current = requestAnimationFrame(() => {
      follow.current = null;
      const list = listRef.current;
      if (list) list.scrollTop = list.scrollHeight;
    });
  }, [lastMessage, visible]);
  useEffect(() => () => {
    if (follow.current !== null) cancelAnimationFrame(follow.current);
  }, []);

  return (
    <div className="ai-panel__messages" ref={listRef} data-testid="ai-messages">
      {messages.length === 0 && !active ? (
        <EmptyState readiness={readiness} hasNote={props.hasNote} label={targetLabel} t={t} />
      ) : (
        <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
          {virtualizer.getVirtualItems().map((item) => (
            <div
              key={item.key}
              data-index={item.index}
              ref={virtualizer.measureElement}
              style={{ position: 'absolute', top: 0, left: 0, right: 0, transform: `translateY(${item.start}px)` }}
            >
              <MessageRow
                message={messages[item.index]}
                t={t}
                onOpenNote={props.onOpenNote}
                onRegenerate={active ? undefined : props.onRegenerate}
                onFork={props.onForkMessage}
              />
            </div>
          ))}
        </div>
      )}
    </div>
  );
});

function AiPanelView(props: AiPanelProps) {
  const { controller, t, context, composerText, onComposerTextChange, targetLabel, readiness, visible } = props;
  const { messages, status } = controller;
  const active = isRunActive(status);
  const ready = readiness === 'ready';
  const canSend = !active && ready && composerText.trim() !== '';
  const rootRef = useRef<HTMLElement | null>(null);
  const composerRef = useRef<HTMLDivElement | null>(null);
  const linkedCount = useMemo(
    () => (context.activeEntry ? linkedNotesOf(context.activeEntry, context.entries as VaultEntry[]).length : 0),
    [context.activeEntry, context.entries],
  );
  const { regenerateMessage } = controller;
  const regenerate = useCallback((id: string) => void regenerateMessage(id), [regenerateMessage]);

  // Focus follows the conversation unless the user is already working inside the panel.
  useEffect(() => {
    if (!visible) return undefined;
    const root = rootRef.current;
    if (!root || root.contains(document.activeElement)) return undefined;
    const target = messages.length > 0 || active ? root : composerRef.current;
    target?.focus();
    const timer = setTimeout(() => {
      if (!root.contains(document.activeElement)) target?.focus();
    }, 0);
    return () => clearTimeout(timer);
  }, [messages.length, active, visible]);

  const send = useCallback((text: string, references: AiNoteReference[]) => {
    if (text.trim() === '' || active) return;
    props.onSendPrompt?.(text);
    void controller.sendMessage(text, references);
    onComposerTextChange('');
  }, [active, controller, onComposerTextChange, props]);

  const placeholder = readiness === 'checking' ? t('ai.panel.placeholder.checking')
    : readiness === 'missing' ? t('ai.panel.placeholder.missing', { agent: targetLabel })
      : t('ai.panel.placeholder.ready', { agent: targetLabel });

  return (
    <aside
      ref={rootRef}
      className="ai-panel"
      id="ai-panel"
      data-testid="ai-panel"
      data-ai-active={active || undefined}
      tabIndex={-1}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && props.onClose) {
          event.preventDefault();
          props.onClose();
        }
      }}
    >
      {context.activeEntry ? (
        <div className="ai-panel__context" id="context-bar" data-testid="context-bar">
          <FileText size={12} aria-hidden />
          <span className="ai-panel__context-title">{context.activeEntry.title}</span>
          {linkedCount > 0 ? <span className="ai-panel__context-linked">{t('ai.panel.linkedCount', { count: linkedCount })}</span> : null}
        </div>
      ) : null}
      {controller.finishingRuns > 0 ? (
        <div className="ai-panel__notice" role="status" data-testid="ai-previous-run-finishing">{t('aiChat.previousRunFinishing')}</div>
      ) : null}
      <MessageList
        messages={messages}
        active={active}
        visible={visible}
        t={t}
        readiness={readiness}
        hasNote={Boolean(context.activeEntry)}
        targetLabel={targetLabel}
        onOpenNote={props.onOpenNote}
        onRegenerate={regenerate}
        onForkMessage={props.onForkMessage}
        onScrollStateChange={props.onScrollStateChange}
      />
      <div className="ai-panel__composer">
        <div className="ai-panel__composer-box">
          <WikilinkComposer
            entries={context.entries}
            value={composerText}
            onChange={onComposerTextChange}
            onSubmit={send}
            onUnsupportedPaste={props.onUnsupportedAiPaste}
            disabled={active || !ready}
            placeholder={placeholder}
            inputRef={composerRef}
          />
          <div className="ai-panel__composer-row">
            <div className="ai-panel__controls">{props.composerControls}</div>
            <button
              type="button"
              id="agent-send"
              data-testid="agent-send"
              className={canSend ? 'ai-panel__send is-ready' : 'ai-panel__send'}
              aria-label={t('ai.panel.send')}
              title={t('ai.panel.send')}
              aria-disabled={!canSend}
              onClick={() => canSend && send(composerText, promptReferencesOf(composerText, context.entries as VaultEntry[]))}
            >
              <ArrowUp size={15} aria-hidden />
            </button>
          </div>
        </div>
      </div>
    </aside>
  );
}

export const AiPanel = memo(AiPanelView);
