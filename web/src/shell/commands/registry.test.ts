import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_COMMANDS, executeAppCommand, formatShortcut, matchShortcut, recordKeyboardOwnership, resetCommandEcho, type AppCommandHandlers } from './registry';
import { handleCommandKey, noteListStep } from './useAppCommands';

// Every slot of the table empty: what a window that offers nothing would pass.
const noHandlers = (): AppCommandHandlers => {
  const slots: Record<string, null> = {};
  for (const c of APP_COMMANDS) if (c.route.kind === 'handler' || c.route.kind === 'active-tab-handler') slots[c.route.handler] = null;
  return { ...slots, onSetViewMode: vi.fn(), onSelectFilter: vi.fn(), activeTabPath: () => null, multiSelection: () => null } as unknown as AppCommandHandlers;
};

const key = (k: string, mods: Partial<{ ctrl: boolean; meta: boolean; shift: boolean; alt: boolean }> = {}, code?: string) => ({
  key: k, code, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, shiftKey: !!mods.shift, altKey: !!mods.alt,
});

describe('the command table', () => {
  it('holds 48 distinct ids, every one but favourite owned by the menu', () => {
    expect(APP_COMMANDS).toHaveLength(48);
    expect(new Set(APP_COMMANDS.map((c) => c.id)).size).toBe(48);
    expect(APP_COMMANDS.filter((c) => !c.menuOwned).map((c) => c.id)).toEqual(['note-toggle-favorite']);
  });
});

describe('matchShortcut', () => {
  it.each([
    ['Ctrl+N', key('n', { ctrl: true }, 'KeyN'), false, 'file-new-note'],
    ['Ctrl+N on macOS', key('n', { ctrl: true }, 'KeyN'), true, null],
    ['Cmd+N on macOS', key('n', { meta: true }, 'KeyN'), true, 'file-new-note'],
    ['Ctrl+O is quick open', key('o', { ctrl: true }, 'KeyO'), false, 'file-quick-open'],
    ['Ctrl+Shift+O opens a window', key('O', { ctrl: true, shift: true }, 'KeyO'), false, 'note-open-in-new-window'],
    ['Ctrl+Shift+F is vault search', key('F', { ctrl: true, shift: true }, 'KeyF'), false, 'edit-find-in-vault'],
    ['Ctrl+Alt+N is nothing', key('n', { ctrl: true, alt: true }, 'KeyN'), false, null],
    ['a plain key is nothing', key('n', {}, 'KeyN'), false, null],
    // A French layout's "a" on the physical Q key: the code decides.
    ['codes win over characters', key('a', { ctrl: true }, 'KeyS'), false, 'file-save'],
    ['Ctrl+= and Ctrl++', key('+', { ctrl: true }), false, 'view-zoom-in'],
    ['Ctrl+Backspace', key('Backspace', { ctrl: true }, 'Backspace'), false, 'note-delete'],
    ['Ctrl+Delete', key('Delete', { ctrl: true }, 'Delete'), false, 'note-delete'],
    ['Ctrl+Left', key('ArrowLeft', { ctrl: true }, 'ArrowLeft'), false, 'view-go-back'],
    ['Ctrl+Shift+T', key('T', { ctrl: true, shift: true }, 'KeyT'), false, 'view-toggle-table-of-contents'],
    ['Ctrl+R reloads the window, Ctrl+Shift+R the vault', key('R', { ctrl: true, shift: true }, 'KeyR'), false, 'vault-reload'],
  ])('%s', (_name, event, mac, expected) => {
    expect(matchShortcut(event, mac)).toBe(expected);
  });
});

describe('formatShortcut', () => {
  it.each([
    ['file-new-note', false, 'Ctrl+N'],
    ['file-new-note', true, '⌘N'],
    ['edit-find-in-vault', false, 'Ctrl+Shift+F'],
    ['note-delete', false, 'Ctrl+Backspace'],
    ['view-go-back', false, 'Ctrl+Left'],
    ['view-go-forward', false, 'Ctrl+Right'],
    ['go-inbox', false, null],
  ] as const)('%s (mac %s) → %s', (id, mac, expected) => {
    expect(formatShortcut(id, mac)).toBe(expected);
  });
});

describe('executeAppCommand', () => {
  let now = 1_000;
  beforeEach(() => {
    resetCommandEcho();
    now = 1_000;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
  });
  afterEach(() => vi.restoreAllMocks());

  const handlers = (extra: Partial<AppCommandHandlers> = {}) => {
    const calls: string[] = [];
    const h: AppCommandHandlers = {
      ...noHandlers(),
      onSetViewMode: (mode) => calls.push(`mode:${mode}`),
      onSelectFilter: (filter) => calls.push(`filter:${filter}`),
      activeTabPath: () => '/v/a.md',
      onSave: () => calls.push('save'),
      onToggleFavorite: (path) => calls.push(`favorite:${path}`),
      onDeleteNote: (path) => calls.push(`delete:${path}`),
      ...extra,
    };
    return { h, calls };
  };

  it('runs a key press once when the menu echoes it, whichever comes first', () => {
    const { h, calls } = handlers();
    expect(executeAppCommand('file-save', h, 'renderer-keyboard')).toBe(true);
    now += 40;
    expect(executeAppCommand('file-save', h, 'native-menu')).toBe(false);
    now += 500;
    expect(executeAppCommand('file-save', h, 'native-menu')).toBe(true);
    now += 40;
    expect(executeAppCommand('file-save', h, 'renderer-keyboard')).toBe(false);
    expect(calls).toEqual(['save', 'save']);
  });

  it('runs the same menu item twice when chosen twice 100 ms apart', () => {
    const { h, calls } = handlers();
    executeAppCommand('file-save', h, 'native-menu');
    now += 100;
    executeAppCommand('file-save', h, 'native-menu');
    expect(calls).toEqual(['save', 'save']);
  });

  it('drops the menu echo of a key the page left to a text field', () => {
    const { h } = handlers({ onGoBack: vi.fn() });
    recordKeyboardOwnership('view-go-back');
    now += 60;
    expect(executeAppCommand('view-go-back', h, 'native-menu')).toBe(false);
    expect(h.onGoBack).not.toHaveBeenCalled();
  });

  it.each([
    ['three rows', ['/a', '/b', '/c']],
    // One selected row that is not the open note: the open note is not what the user chose.
    ['one row other than the open note', ['/v/other.md']],
  ])('acts on a selection of %s: delete and organise take it, favourite runs nothing', (_name, paths) => {
    const deleteSelected = vi.fn();
    const organizeSelected = vi.fn();
    const { h, calls } = handlers({ onToggleOrganized: (path) => calls.push(`organize:${path}`), multiSelection: () => ({ paths, deleteSelected, organizeSelected }) });
    expect(executeAppCommand('note-toggle-favorite', h, 'renderer-keyboard')).toBe(false);
    expect(executeAppCommand('note-delete', h, 'renderer-keyboard')).toBe(true);
    expect(executeAppCommand('note-toggle-organized', h, 'renderer-keyboard')).toBe(true);
    expect(deleteSelected).toHaveBeenCalledOnce();
    expect(organizeSelected).toHaveBeenCalledOnce();
    expect(calls).toEqual([]);
  });

  it('routes views, filters and the active tab; nothing without a tab', () => {
    const { h, calls } = handlers();
    executeAppCommand('view-editor-only', h, 'app-event');
    executeAppCommand('go-archived', h, 'app-event');
    executeAppCommand('note-toggle-favorite', h, 'app-event');
    expect(calls).toEqual(['mode:editor-only', 'filter:archived', 'favorite:/v/a.md']);
    const { h: noTab } = handlers({ activeTabPath: () => null });
    expect(executeAppCommand('note-delete', noTab, 'app-event')).toBe(false);
    // A handler the window does not offer still takes the press.
    expect(executeAppCommand('vault-pull', h, 'app-event')).toBe(true);
  });
});

describe('the keyboard listener', () => {
  beforeEach(() => resetCommandEcho());
  afterEach(() => {
    document.body.replaceChildren();
  });

  const el = (tag: string, attrs: Record<string, string> = {}, ...children: HTMLElement[]) => {
    const node = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
    node.append(...children);
    return node;
  };

  const press = (target: Element, init: KeyboardEventInit) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    Object.defineProperty(event, 'target', { value: target });
    return event;
  };

  // jsdom has no isContentEditable: the editor's node says it as a browser does.
  const editable = () => {
    const node = el('div', { contenteditable: 'true' });
    Object.defineProperty(node, 'isContentEditable', { value: true });
    return node;
  };
  const fields: Array<[string, () => HTMLElement]> = [
    ['a text input', () => el('input')],
    ['a search input', () => el('input', { type: 'search' })],
    ['a text area', () => el('textarea')],
    ['the editor', editable],
  ];
  const wordKeys: Array<[string, KeyboardEventInit]> = [
    ['Ctrl+Backspace', { key: 'Backspace', code: 'Backspace', ctrlKey: true }],
    ['Ctrl+Delete', { key: 'Delete', code: 'Delete', ctrlKey: true }],
    ['Ctrl+Left', { key: 'ArrowLeft', code: 'ArrowLeft', ctrlKey: true }],
    ['Ctrl+Right', { key: 'ArrowRight', code: 'ArrowRight', ctrlKey: true }],
  ];
  const wordHandlers = () => ({
    ...noHandlers(), activeTabPath: () => '/v/a.md',
    onDeleteNote: vi.fn(), onGoBack: vi.fn(), onGoForward: vi.fn(),
  });

  it.each(fields)('leaves the word keys to %s: no note deleted, no history step', (_, make) => {
    const h = wordHandlers();
    const field = make();
    document.body.append(field);
    field.focus();
    for (const [name, init] of wordKeys) {
      const event = press(field, init);
      handleCommandKey(event, h);
      expect(event.defaultPrevented, name).toBe(false);
    }
    expect(h.onDeleteNote).not.toHaveBeenCalled();
    expect(h.onGoBack).not.toHaveBeenCalled();
    expect(h.onGoForward).not.toHaveBeenCalled();
  });

  it('takes the word keys outside a field (a checkbox is no field)', () => {
    const h = wordHandlers();
    const box = el('input', { type: 'checkbox' });
    document.body.append(box);
    box.focus();
    for (const [, init] of wordKeys) {
      const event = press(box, init);
      handleCommandKey(event, h);
      expect(event.defaultPrevented).toBe(true);
    }
    expect(h.onDeleteNote).toHaveBeenCalledWith('/v/a.md');
    expect(h.onGoBack).toHaveBeenCalledOnce();
    expect(h.onGoForward).toHaveBeenCalledOnce();
  });

  it('takes Ctrl+F only inside the editor find scope', () => {
    const onFindInNote = vi.fn();
    const h: AppCommandHandlers = { ...noHandlers(), onFindInNote };
    const inside = el('div', { tabindex: '0' });
    const outside = el('div', { tabindex: '0' });
    document.body.append(el('div', { 'data-editor-find-scope': 'true' }, inside), outside);
    outside.focus();
    const ignored = press(outside, { key: 'f', code: 'KeyF', ctrlKey: true });
    handleCommandKey(ignored, h);
    expect(ignored.defaultPrevented).toBe(false);
    inside.focus();
    handleCommandKey(press(inside, { key: 'f', code: 'KeyF', ctrlKey: true }), h);
    expect(onFindInNote).toHaveBeenCalledOnce();
  });

  it('sends Ctrl+Shift+T to the table of contents toggle', () => {
    const onToggleTableOfContents = vi.fn();
    const h: AppCommandHandlers = { ...noHandlers(), activeTabPath: () => '/v/a.md', onToggleTableOfContents };
    const target = el('div', { tabindex: '0' });
    document.body.append(target);
    target.focus();
    const event = press(target, { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true });
    handleCommandKey(event, h);
    expect(onToggleTableOfContents).toHaveBeenCalledOnce();
    expect(event.defaultPrevented).toBe(true);
  });

  it('walks the visible list and stops at its ends', () => {
    const list = ['/a', '/b', '/c'];
    expect(noteListStep(list, '/a', true)).toBe('/b');
    expect(noteListStep(list, '/c', true)).toBeNull();
    expect(noteListStep(list, '/a', false)).toBeNull();
    expect(noteListStep(list, '/x', true)).toBe('/a');
    expect(noteListStep(list, null, false)).toBe('/c');
  });
});
