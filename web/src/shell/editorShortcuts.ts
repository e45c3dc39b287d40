// The editor's keyboard shortcuts and menu items in a window, until the command registry
// takes them: the raw-editor toggle (Ctrl+\), find and replace in the note (Ctrl+F inside
// the editor), and paste without formatting (Ctrl+Shift+V). When the menu's accelerator
// takes a key, its "menu-event" comes back too: either way one run per press.
import { useEffect, useRef, type MutableRefObject } from 'react';
import { subscribe } from './backend';
import type { EditorPaneControls } from '../editor/NoteEditorPane';
import { pastePlainText } from '../editor/paste/plainTextPaste';

/** A menu event this soon after the page saw the same key press is that press again. */
export const PRESS_ECHO_MS = 500;

export interface EditorShortcutActions {
  toggleRaw: () => void;
  find: (replace: boolean) => void;
  pastePlainText: () => void;
}

type Action = 'raw' | 'find' | 'paste';

const MENU_ACTIONS: Record<string, { action: Action; run: (a: EditorShortcutActions) => void }> = {
  'edit-toggle-raw-editor': { action: 'raw', run: (a) => a.toggleRaw() },
  'edit-find-in-note': { action: 'find', run: (a) => a.find(false) },
  'edit-replace-in-note': { action: 'find', run: (a) => a.find(true) },
  'edit-paste-plain-text': { action: 'paste', run: (a) => a.pastePlainText() },
};

function keyAction(event: KeyboardEvent): Action | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (!event.shiftKey && (key === '\\' || event.code === 'Backslash')) return 'raw';
  if (event.shiftKey && key === 'v') return 'paste';
  if (!event.shiftKey && key === 'f') {
    const target = event.target instanceof Element ? event.target : null;
    return target?.closest('[data-editor-find-scope="true"]') ? 'find' : null;
  }
  return null;
}

export function useEditorShortcuts(actionsRef: MutableRefObject<EditorShortcutActions>) {
  const lastPress = useRef<Record<Action, number>>({ raw: 0, find: 0, paste: 0 });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = keyAction(event);
      if (!action) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.repeat) return;
      lastPress.current[action] = Date.now();
      const actions = actionsRef.current;
      if (action === 'raw') actions.toggleRaw();
      else if (action === 'find') actions.find(false);
      else actions.pastePlainText();
    };
    window.addEventListener('keydown', onKey, true);
    const unlisten = subscribe<string>('menu-event', (id) => {
      const item = MENU_ACTIONS[id];
      if (!item || Date.now() - lastPress.current[item.action] < PRESS_ECHO_MS) return;
      item.run(actionsRef.current);
    });
    return () => {
      window.removeEventListener('keydown', onKey, true);
      unlisten();
    };
  }, [actionsRef]);
}

/** The shortcuts of a window whose editor pane fills `controlsRef`. */
export function useEditorPaneShortcuts(controlsRef: MutableRefObject<EditorPaneControls | null>) {
  const actions = useRef<EditorShortcutActions>({
    toggleRaw: () => void controlsRef.current?.toggleRaw(),
    find: (replace) => void controlsRef.current?.openFind(replace),
    pastePlainText: () => void pastePlainText().catch((error) => console.warn('[paste] Failed to paste plain text:', error)),
  });
  useEditorShortcuts(actions);
}
