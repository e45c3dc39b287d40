// The command palette: every enabled command of the catalogue, by fuzzy score, run with
// Enter; with AI features on, a leading blank turns it into a prompt for the default agent.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { queueAiPrompt } from '../ai/promptQueue';
import { emit } from '../shell/events';
import type { AiNoteReference } from '../ai/aiContext';
import { WikilinkComposer } from '../ai/WikilinkComposer';
import { COMMAND_GROUPS, GROUP_KEYS, type CommandAction } from './paletteCatalogue';
import { rankCommands } from './paletteScoring';
import { afterNextPaint } from '../shell/afterNextPaint';
import { GROUP_PX, NO_TEXT_AIDS, PaletteFrame, ROW_PX, focusField, preparePaletteText, rowPlacement, usePaletteKeys, usePaletteRows, usePrepareWhileClosed } from './Palette';
import { closeCommandPalette, useCommandPaletteOpen } from './paletteOpenState';
import { registerKeyScope } from '../shell/commands/keyScopes';

export interface CommandPaletteProps {
  /** The catalogue, built when the palette opens (a new function when its inputs change). */
  buildCommands(): readonly CommandAction[];
  entries: readonly VaultEntry[];
  aiAllowed: boolean;
  agentReady: boolean;
  agentLabel?: string;
  t: Translator;
}

/** Dropped files as text: paths separated by blanks, a path with blanks in JSON quotes. */
export function droppedPathsText(paths: readonly string[]): string {
  return paths.map((p) => (/\s/.test(p) ? JSON.stringify(p) : p)).join(' ');
}

export function pathsFromUriList(list: string): string[] {
  return list.split(/\r?\n/).map((line) => line.trim()).filter((line) => line !== '' && !line.startsWith('#')).flatMap((uri) => {
    try {
      const url = new URL(uri);
      return url.protocol === 'file:' ? [decodeURIComponent(url.pathname)] : [];
    } catch {
      return [];
    }
  });
}

/** The list's size with the box at its full height: 480 px less the input row and the footer. */
const LIST_SIZE = { width: 558, height: 410 };

type ListItem = { kind: 'group'; group: string } | { kind: 'row'; command: CommandAction; at: number };

export function CommandPalette({ buildCommands, entries, aiAllowed, agentReady, agentLabel = 'Claude Code', t }: CommandPaletteProps) {
  const open = useCommandPaletteOpen();

  // Built once per opening (and again only when its inputs change), never per keystroke;
  // made ahead in an idle moment while the palette is closed, so that an opening whose
  // inputs did not change since takes it as it is (the builder is a new function whenever
  // they change). The palette's text is laid out once off screen in the first idle moment.
  const built = useRef<{ build: () => readonly CommandAction[]; commands: readonly CommandAction[] } | null>(null);
  const catalogue = useCallback(() => {
    if (built.current?.build !== buildCommands) built.current = { build: buildCommands, commands: buildCommands() };
    return built.current.commands;
  }, [buildCommands]);
  const prepare = useCallback(() => void catalogue(), [catalogue]);
  usePrepareWhileClosed(open, prepare);
  // Once per page, when the window's fonts have loaded after its first paint, the palette's
  // text is laid out off screen: the first opening otherwise looks up the fonts of its text
  // sizes and of the footer's ↵, which the interface font lacks (the engine then tries every
  // family of the font list before the system's fallback); that made the first opening's
  // layout take 6 to 13 ms instead of 2. Idle time does not do: the window is busy until its
  // list is drawn, and a Ctrl+K pressed then is the first opening.
  const textRef = useRef(t);
  textRef.current = t;
  useEffect(() => {
    let live = true;
    const lay = () => {
      if (!live) return;
      const tr = textRef.current;
      preparePaletteText(tr('command.palettePlaceholder'), [tr('command.group.navigation'), tr('command.openSettings')], [tr('command.footerNavigate'), tr('command.footerSelect'), tr('command.footerClose')]);
    };
    const cancel = afterNextPaint(() => void (document.fonts?.ready ?? Promise.resolve()).then(lay));
    return () => {
      live = false;
      cancel();
    };
  }, []);

  if (!open) return null;
  // Mounted per opening: the text and the highlight start afresh with each one.
  return <OpenCommandPalette commands={catalogue()} entries={entries} aiAllowed={aiAllowed} agentReady={agentReady} agentLabel={agentLabel} t={t} />;
}

interface OpenPaletteProps extends Omit<CommandPaletteProps, 'buildCommands'> {
  commands: readonly CommandAction[];
  agentLabel: string;
}

function OpenCommandPalette({ commands, entries, aiAllowed, agentReady, agentLabel, t }: OpenPaletteProps) {
  const onClose = closeCommandPalette;
  const [text, setText] = useState('');
  const [index, setIndex] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const promptRef = useRef<HTMLDivElement>(null);
  const aiMode = aiAllowed && text.startsWith(' ');
  const [suggesting, setSuggesting] = useState(false);
  const [pasteNotice, setPasteNotice] = useState<string | null>(null);
  const showPasteNotice = useCallback(() => setPasteNotice(t('command.aiPasteTextOnly')), [t]);

  const groups = useMemo(() => (aiMode ? [] : rankCommands(commands, text, COMMAND_GROUPS)), [aiMode, commands, text]);
  const flat = useMemo(() => groups.flatMap((g) => g.items), [groups]);
  // Headings and rows in one list for the virtualiser, and where each row's item is.
  const { items, itemOf } = useMemo(() => {
    const list: ListItem[] = [];
    const places: number[] = [];
    for (const group of groups) {
      list.push({ kind: 'group', group: group.group });
      for (const command of group.items) {
        places.push(list.length);
        list.push({ kind: 'row', command, at: places.length - 1 });
      }
    }
    return { items: list, itemOf: places };
  }, [groups]);

  // A new text puts the highlight back on the best match in the same update: a reset left
  // to an effect lands a task later, and Enter pressed right after typing would run the row a
  // pointer highlighted in the list before, or nothing when the shorter list has no such row.
  const changeText = useCallback((next: string) => {
    setText(next);
    setIndex(0);
  }, []);
  // The catalogue can shrink under the highlight while the palette is open (a note closes).
  const active = Math.min(index, Math.max(0, flat.length - 1));
  // Per list, not per render: the virtualiser measures its items again when these change.
  const sizeOf = useCallback((i: number) => (items[i]?.kind === 'group' ? GROUP_PX : ROW_PX), [items]);
  const keyOf = useCallback((i: number) => {
    const item = items[i];
    return !item ? i : item.kind === 'group' ? `group:${item.group}` : item.command.id;
  }, [items]);
  const { virtualizer, listRef } = usePaletteRows({ count: items.length, sizeOf, keyOf, initialSize: LIST_SIZE, active: itemOf[active] ?? 0 });

  // Switching mode moves the focus to the other input, caret at its end.
  useLayoutEffect(() => {
    if (aiMode) {
      const prompt = promptRef.current;
      if (!prompt || document.activeElement === prompt) return;
      prompt.focus({ preventScroll: true });
      const range = document.createRange();
      range.selectNodeContents(prompt);
      range.collapse(false);
      window.getSelection()?.removeAllRanges();
      window.getSelection()?.addRange(range);
      return;
    }
    const target = inputRef.current;
    if (!target || document.activeElement === target) return;
    focusField(target);
    // The opening's field is empty: placing its caret would only lay the page out early.
    if (target.value !== '') target.setSelectionRange(target.value.length, target.value.length);
  }, [aiMode]);

  const promptChanged = useCallback((prompt: string) => {
    setPasteNotice(null);
    changeText(` ${prompt}`);
  }, [changeText]);
  // Deleting the leading blank goes back to commands with the rest as the query.
  const leavePrompt = useCallback(() => changeText(text.slice(1)), [changeText, text]);

  const run = (command: CommandAction | undefined) => {
    if (!command) return;
    onClose();
    command.execute();
  };

  // The composer hands over the text without the leading blank, and its note references.
  const submitPrompt = (prompt: string, references: AiNoteReference[]) => {
    if (prompt.trim() === '') {
      onClose();
      return;
    }
    if (!agentReady) return;
    queueAiPrompt(prompt, references);
    emit('velto:open-ai-chat');
    onClose();
  };

  // In AI mode the composer takes Enter (send, or choose a suggestion), Shift+Enter and the
  // arrows; the window keeps Escape alone.
  usePaletteKeys(!aiMode, { count: flat.length, setIndex, onClose, onEnter: () => run(flat[active]) });
  useEffect(() => {
    if (!aiMode) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      onClose();
    };
    return registerKeyScope(onKey);
  }, [aiMode, onClose]);

  const insertDropped = (target: HTMLInputElement, paths: string[]) => {
    if (paths.length === 0) return;
    const inserted = droppedPathsText(paths);
    const start = target.selectionStart ?? text.length;
    const end = target.selectionEnd ?? start;
    changeText(text.slice(0, start) + inserted + text.slice(end));
    requestAnimationFrame(() => {
      target.focus();
      target.setSelectionRange(start + inserted.length, start + inserted.length);
    });
  };
  const onDrop = (event: React.DragEvent<HTMLInputElement>) => {
    const list = event.dataTransfer.getData('text/uri-list');
    if (!list) return;
    event.preventDefault();
    insertDropped(event.currentTarget, pathsFromUriList(list));
  };

  return (
    <PaletteFrame onClose={onClose} title={t('command.paletteTitle')} className={aiMode ? 'palette--ai' : ''} testId="command-palette" boxAttributes={{ 'data-command-palette': 'true' }}>
      {aiMode ? (
        <>
          <div className="palette__input-row"><strong>{t('command.aiAsk', { agent: agentLabel })}</strong></div>
          <WikilinkComposer
            entries={entries}
            value={text.slice(1)}
            onChange={promptChanged}
            onSubmit={submitPrompt}
            onUnsupportedPaste={showPasteNotice}
            placeholder={t('command.aiPromptPlaceholder', { agent: agentLabel })}
            inputRef={promptRef}
            testId="command-palette-prompt"
            submitEmpty
            onBackspaceAtStart={leavePrompt}
            onSuggestionsOpenChange={setSuggesting}
          />
          {suggesting ? null : (
            <div className="palette__ai-hint">
              {pasteNotice ?? (!agentReady ? t('command.aiUnavailable', { agent: agentLabel }) : text.length <= 1 ? t('command.aiHintEmpty') : t('command.aiHintReference'))}
            </div>
          )}
          <div className="palette__footer">
            <span>{t('command.aiMode', { agent: agentLabel })}</span>
            <span>{t('command.footerSend')}</span>
            <span>{t('command.footerClose')}</span>
          </div>
        </>
      ) : (
        <>
          <div className="palette__input-row">
            <input
              ref={inputRef}
              className="palette__input"
              value={text}
              placeholder={t('command.palettePlaceholder')}
              data-testid="command-palette-input"
              {...NO_TEXT_AIDS}
              onDrop={onDrop}
              onChange={(event) => changeText(event.target.value)}
            />
          </div>
          <div className="palette__list palette__list--virtual" ref={listRef}>
            {flat.length === 0 ? <div className="palette__empty">{t('command.noMatches')}</div> : (
              <div className="palette__rows" style={{ height: virtualizer.getTotalSize() }}>
                {virtualizer.getVirtualItems().map((virtual) => {
                  const item = items[virtual.index];
                  if (!item) return null;
                  const place = rowPlacement(virtual.start, virtual.size);
                  if (item.kind === 'group') {
                    return <div key={virtual.key} className="palette__group" style={place}>{t(GROUP_KEYS[item.group as keyof typeof GROUP_KEYS])}</div>;
                  }
                  const { command, at } = item;
                  return (
                    <div
                      key={virtual.key}
                      className={`palette__row${at === active ? ' is-active' : ''}`}
                      style={place}
                      data-row-index={at}
                      data-command-id={command.id}
                      data-testid="command-palette-row"
                      // Highlighted by a pointer that moves: a list redrawn under a resting
                      // pointer sends it only mouseover, and the best match keeps the highlight.
                      onMouseMove={() => setIndex(at)}
                      onClick={() => run(command)}
                    >
                      <span className="palette__row-label">{command.label}</span>
                      {command.shortcut ? <span className="palette__shortcut">{command.shortcut}</span> : null}
                    </div>
                  );
                })}
              </div>
            )}
          </div>
          <div className="palette__footer">
            <span>{t('command.footerNavigate')}</span>
            <span>{t('command.footerSelect')}</span>
            <span>{t('command.footerClose')}</span>
          </div>
        </>
      )}
    </PaletteFrame>
  );
}
