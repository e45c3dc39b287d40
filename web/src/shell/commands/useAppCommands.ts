// The main window's command sources: its keyboard listener (capture phase, so the editor
// sees no key the window takes), the note-list walk, the native menu's "menu-event" and the
// in-page "velto:dispatch-command". Every source ends in `executeAppCommand`.
import { useEffect, useRef, useState } from 'react';
import { invokeNativeOnly, isNativeHost, subscribe } from '../backend';
import { captureEvent } from '../telemetry';
import { appCommand, executeAppCommand, matchShortcut, recordKeyboardOwnership, type AppCommandHandlers } from './registry';
import { testBridge } from './testBridge';
import { registerKeyScope } from './keyScopes';
import { emit, on } from '../events';

const NOTE_LIST_SEARCH_MENU_ID = 'edit-toggle-note-list-search';

/** A text input, a text area or editable content: keys there belong to the field first. */
export function isTextField(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'radio', 'submit', 'reset', 'range', 'color', 'file', 'image'].includes(element.type);
  }
  return element instanceof HTMLElement && element.isContentEditable;
}

function focusedElement(event: KeyboardEvent): Element | null {
  const active = document.activeElement;
  if (active && active !== document.body) return active;
  return event.target instanceof Element ? event.target : null;
}

/** The keyboard listener's decision for one key press (kept apart from the DOM for tests). */
export function handleCommandKey(event: KeyboardEvent, handlers: AppCommandHandlers): void {
  const id = matchShortcut(event);
  if (!id) return;
  const focused = focusedElement(event);
  if (id === 'edit-find-in-note' && !focused?.closest('[data-editor-find-scope="true"]')) return;
  if (isTextField(focused)) {
    // Ctrl+Backspace deletes a word and Ctrl+Left/Right move by word inside a field.
    if (id === 'note-delete') return;
    if (id === 'view-go-back' || id === 'view-go-forward') {
      recordKeyboardOwnership(id);
      return;
    }
  }
  event.preventDefault();
  if (id === 'edit-find-in-vault') captureEvent('search_used');
  executeAppCommand(id, handlers, 'renderer-keyboard');
}

/** The native menu's item ids, and the test bridge's stand-in for it in a browser. */
export function runMenuCommand(id: string, handlers: AppCommandHandlers): void {
  if (id === NOTE_LIST_SEARCH_MENU_ID) {
    emit('velto:toggle-note-list-search');
    return;
  }
  if (appCommand(id)) executeAppCommand(id, handlers, 'native-menu');
}

export interface NoteListWalk {
  visiblePaths(): readonly string[];
  activeTabPath(): string | null;
  /** Opens the path: in place of the active tab when there is one. */
  open(path: string): void;
}

/** Ctrl+Alt+Down/Up: the next or previous note of the visible list after the active one. */
export function noteListStep(paths: readonly string[], active: string | null, down: boolean): string | null {
  if (paths.length === 0) return null;
  const index = active ? paths.indexOf(active) : -1;
  if (index < 0) return down ? paths[0] : paths[paths.length - 1];
  const next = index + (down ? 1 : -1);
  return next >= 0 && next < paths.length ? paths[next] : null;
}

export function useAppCommands(handlers: AppCommandHandlers, walk: NoteListWalk): void {
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;
  const walkRef = useRef(walk);
  walkRef.current = walk;

  useEffect(() => {
    const current = () => handlersRef.current;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      handleCommandKey(event, current());
    };
    const onWalk = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || !event.altKey || event.shiftKey) return;
      if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
      const w = walkRef.current;
      const next = noteListStep(w.visiblePaths(), w.activeTabPath(), event.key === 'ArrowDown');
      event.preventDefault();
      if (next) w.open(next);
    };
    const dropKeys = registerKeyScope(onKey, { phase: 'capture' });
    const dropWalk = registerKeyScope(onWalk);
    const unlistenDispatch = on('velto:dispatch-command', (id) => {
      if (typeof id === 'string' && appCommand(id)) executeAppCommand(id, current(), 'app-event');
    });
    const unlistenMenu = subscribe<string>('menu-event', (id) => {
      if (typeof id === 'string') runMenuCommand(id, current());
    });
    const bridge = testBridge();
    bridge.dispatchBrowserMenuCommand = (id: string) => runMenuCommand(id, current());
    bridge.activeTabPath = () => current().activeTabPath();
    return () => {
      dropKeys();
      dropWalk();
      unlistenDispatch();
      unlistenMenu();
      delete bridge.dispatchBrowserMenuCommand;
      delete bridge.activeTabPath;
    };
  }, []);
}

export interface MenuStateInputs {
  hasActiveNote: boolean;
  hasModifiedFiles: boolean;
  hasRestorableDeletedNote: boolean;
  hasConflicts?: boolean;
  hasNoRemote?: boolean;
}


/** Keeps the native menu's enabled items in step with the window (native host only). */
export function useMenuStateSync({ hasActiveNote, hasModifiedFiles, hasRestorableDeletedNote, hasConflicts = false, hasNoRemote = true }: MenuStateInputs): void {
  // Both start false and follow their events' {enabled}.
  const [noteListSearchEnabled, setNoteListSearchEnabled] = useState(false);
  const [editorFindEnabled, setEditorFindEnabled] = useState(false);
  useEffect(() => {
    const stops = [
      on('velto:note-list-search-availability', (detail) => typeof detail?.enabled === 'boolean' && setNoteListSearchEnabled(detail.enabled)),
      on('velto:editor-find-availability', (detail) => typeof detail?.enabled === 'boolean' && setEditorFindEnabled(detail.enabled)),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);
  useEffect(() => {
    if (!isNativeHost()) return;
    const state = { hasActiveNote, hasModifiedFiles, hasConflicts, hasRestorableDeletedNote, hasNoRemote, noteListSearchEnabled, editorFindEnabled };
    invokeNativeOnly('update_menu_state', { state }).catch((error) => console.warn('[menu] Failed to sync native menu state:', error));
  }, [hasActiveNote, hasModifiedFiles, hasConflicts, hasRestorableDeletedNote, hasNoRemote, noteListSearchEnabled, editorFindEnabled]);
}


/**
 * `useMenuStateSync` in a component of its own that draws nothing: the focus entering or
 * leaving the editor or the list search changes its state, and only it renders again (held
 * by the window's root, every focus change re-rendered the whole window inside the click).
 */
export function MenuStateSync(inputs: MenuStateInputs): null {
  useMenuStateSync(inputs);
  return null;
}
