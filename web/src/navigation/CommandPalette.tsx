// The command palette: every enabled command of the catalogue, by fuzzy score, run with
// Enter; with AI features on, a leading blank turns it into a prompt for the default agent.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { queueAiPrompt, OPEN_AI_CHAT_EVENT } from '../ai/promptQueue';
import { promptReferencesOf } from '../ai/aiContext';
import { COMMAND_GROUPS, GROUP_KEYS, type CommandAction } from './paletteCatalogue';
import { rankCommands } from './paletteScoring';
import { whenIdle } from '../shell/afterNextPaint';
import { NO_TEXT_AIDS, PaletteFrame, scrollRowIntoView, usePaletteKeys, usePrepareWhileClosed } from './Palette';
import { closeCommandPalette, useCommandPaletteOpen } from './paletteOpenState';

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

/**
 * More rows than the box shows at its full height: 480 px leave the list about 410 px, 13
 * rows of 31 px without a group heading. Each row drawn beyond those is layout the opening
 * waits for and nobody sees.
 */
const FIRST_ROWS = 14;
/** The latest the rows below the first screen wait for an idle moment. */
const REST_OF_ROWS_MS = 300;

export function CommandPalette({ buildCommands, entries, aiAllowed, agentReady, agentLabel = 'Claude Code', t }: CommandPaletteProps) {
  const open = useCommandPaletteOpen();
  const onClose = closeCommandPalette;
  const [text, setText] = useState('');
  const [index, setIndex] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const promptRef = useRef<HTMLTextAreaElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const aiMode = aiAllowed && text.startsWith(' ');

  useEffect(() => {
    if (open) {
      setText('');
      setIndex(0);
    }
  }, [open]);

  // Built once per opening (and again only when its inputs change), never per keystroke;
  // made ahead in an idle moment while the palette is closed, so that an opening whose
  // inputs did not change since takes it as it is (the builder is a new function whenever
  // they change).
  const built = useRef<{ build: () => readonly CommandAction[]; commands: readonly CommandAction[] } | null>(null);
  const catalogue = useCallback(() => {
    if (built.current?.build !== buildCommands) built.current = { build: buildCommands, commands: buildCommands() };
    return built.current.commands;
  }, [buildCommands]);
  const prepare = useCallback(() => void catalogue(), [catalogue]);
  usePrepareWhileClosed(open, prepare);
  const commands = useMemo(() => (open ? catalogue() : []), [open, catalogue]);
  const groups = useMemo(() => (open && !aiMode ? rankCommands(commands, text, COMMAND_GROUPS) : []), [open, aiMode, commands, text]);
  const flat = useMemo(() => groups.flatMap((g) => g.items), [groups]);
  // The list's first screen is drawn at once and the rest, out of sight below it, once the
  // page is idle: what the box shows is all the opening lays out before its first paint, and
  // the rows below do not hold back the frames after it.
  const [allRows, setAllRows] = useState(false);
  useEffect(() => {
    if (!open) {
      setAllRows(false);
      return undefined;
    }
    return whenIdle(() => setAllRows(true), REST_OF_ROWS_MS);
  }, [open]);
  const shownRows = allRows ? flat.length : FIRST_ROWS;

  // A new text puts the highlight back on the best match in the same update: a reset left
  // to an effect lands a task later, and Enter pressed right after typing would run the row a
  // pointer highlighted in the list before, or nothing when the shorter list has no such row.
  const changeText = (next: string) => {
    setText(next);
    setIndex(0);
  };
  // The catalogue can shrink under the highlight while the palette is open (a note closes).
  const active = Math.min(index, Math.max(0, flat.length - 1));
  useEffect(() => scrollRowIntoView(listRef.current, active), [active]);

  // Switching mode moves the focus to the other input, caret at its end.
  useLayoutEffect(() => {
    if (!open) return;
    const target = aiMode ? promptRef.current : inputRef.current;
    if (!target || document.activeElement === target) return;
    target.focus();
    target.setSelectionRange(target.value.length, target.value.length);
  }, [open, aiMode]);

  const run = (command: CommandAction | undefined) => {
    if (!command) return;
    onClose();
    command.execute();
  };

  const submitRef = useRef<() => void>(() => {});
  const submitPrompt = () => {
    const prompt = text.slice(1);
    if (prompt.trim() === '') {
      onClose();
      return;
    }
    if (!agentReady) return;
    queueAiPrompt(prompt, promptReferencesOf(prompt, entries));
    window.dispatchEvent(new CustomEvent(OPEN_AI_CHAT_EVENT));
    onClose();
  };
  submitRef.current = submitPrompt;

  // In AI mode Enter sends the prompt (Shift+Enter is a new line) and the arrows stay the editor's.
  usePaletteKeys(open && !aiMode, { count: flat.length, setIndex, onClose, onEnter: () => run(flat[active]) });
  useEffect(() => {
    if (!open || !aiMode) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onClose();
      } else if (event.key === 'Enter' && !event.shiftKey) {
        event.preventDefault();
        submitRef.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, aiMode, onClose]);

  if (!open) return null;

  const insertDropped = (target: HTMLInputElement | HTMLTextAreaElement, paths: string[]) => {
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
  const onDrop = (event: React.DragEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    const list = event.dataTransfer.getData('text/uri-list');
    if (!list) return;
    event.preventDefault();
    insertDropped(event.currentTarget, pathsFromUriList(list));
  };

  let row = -1;
  return (
    <PaletteFrame onClose={onClose} className={aiMode ? 'palette--ai' : ''} testId="command-palette">
      {aiMode ? (
        <>
          <div className="palette__input-row"><strong>{`Ask ${agentLabel}`}</strong></div>
          <textarea
            ref={promptRef}
            className="palette__input"
            style={{ padding: '10px 14px', minHeight: 120, resize: 'none' }}
            value={text.slice(1)}
            placeholder={`Ask ${agentLabel}...`}
            data-testid="command-palette-prompt"
            {...NO_TEXT_AIDS}
            onDrop={onDrop}
            onChange={(event) => changeText(` ${event.target.value}`)}
            onKeyDown={(event) => {
              // Deleting the leading blank goes back to commands.
              const el = event.currentTarget;
              if (event.key === 'Backspace' && el.selectionStart === 0 && el.selectionEnd === 0) {
                event.preventDefault();
                changeText(text.slice(1));
              }
            }}
          />
          <div className="palette__ai-hint">
            {!agentReady ? `${agentLabel} is not available on this machine.` : text.length <= 1 ? 'Type your prompt after the leading space.' : 'Type [[ to insert a note reference inline.'}
          </div>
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
          <div className="palette__list" ref={listRef}>
            {flat.length === 0 ? <div className="palette__empty">{t('command.noMatches')}</div> : groups.map((group) => row + 1 >= shownRows ? null : (
              <div key={group.group}>
                <div className="palette__group">{t(GROUP_KEYS[group.group as keyof typeof GROUP_KEYS])}</div>
                {group.items.map((command) => {
                  row += 1;
                  const at = row;
                  if (at >= shownRows) return null;
                  return (
                    <div
                      key={command.id}
                      className={`palette__row${at === active ? ' is-active' : ''}`}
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
            ))}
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
