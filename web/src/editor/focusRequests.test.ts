import { describe, expect, it, vi } from 'vitest';
import { emit, type WindowEvents } from '../shell/events';
import { listenForFocusRequests, type FocusScheduler, type FocusTarget } from './focusRequests';


// Frames and timers run when the test says, in the order they were asked for.
function fakeScheduler() {
  let next = 1;
  let clock = 0;
  const frames = new Map<number, () => void>();
  const timers = new Map<number, { at: number; run: () => void }>();
  const scheduler: FocusScheduler = {
    frame: (run) => (frames.set(next, run), next++),
    cancelFrame: (id) => void frames.delete(id),
    timeout: (run, ms) => (timers.set(next, { at: clock + ms, run }), next++),
    cancelTimeout: (id) => void timers.delete(id),
    now: () => clock,
  };
  const frame = () => {
    const due = [...frames.values()];
    frames.clear();
    due.forEach((run) => run());
  };
  const advance = (ms: number) => {
    clock += ms;
    for (const [id, t] of [...timers]) if (t.at <= clock) {
      timers.delete(id);
      t.run();
    }
  };
  return { scheduler, frame, advance, pending: () => frames.size + timers.size };
}

function fakeEditor(takesFocusAfter = 0, headingAfter = 0): FocusTarget & { calls: string[]; blur(): void } {
  let focusCalls = 0;
  let selectCalls = 0;
  let focused = false;
  const calls: string[] = [];
  return {
    calls,
    blur: () => void (focused = false),
    focus: () => {
      calls.push('focus');
      focused = ++focusCalls > takesFocusAfter;
    },
    hasEditableFocus: () => focused,
    selectTitle: () => (calls.push('select'), ++selectCalls > headingAfter),
  };
}

const request = (detail: WindowEvents['velto:focus-editor']) => emit('velto:focus-editor', detail);

describe('focus after a note is created', () => {
  vi.spyOn(console, 'debug').mockImplementation(() => {});

  it('waits for the new note to be shown, then focuses on the next frame and selects the title with it', () => {
    const { scheduler, frame } = fakeScheduler();
    const editor = fakeEditor();
    const stop = listenForFocusRequests(() => editor, window, scheduler);
    request({ t0: 0, selectTitle: true, path: '/v/new.md' });
    emit('velto:editor-tab-swapped', { path: '/v/other.md' });
    frame();
    expect(editor.calls).toEqual([]);
    emit('velto:editor-tab-swapped', { path: '/v/new.md' });
    frame();
    expect(editor.calls).toEqual(['focus', 'select']);
    // The focus taken away while the window settles is taken back, the title left selected.
    editor.blur();
    frame();
    expect(editor.calls).toEqual(['focus', 'select', 'focus']);
    stop();
  });

  it('without the swap focuses 80 ms after the 250 ms wait, retrying until the focus takes', () => {
    const { scheduler, frame, advance } = fakeScheduler();
    const editor = fakeEditor(2, 1);
    const stop = listenForFocusRequests(() => editor, window, scheduler);
    request({ selectTitle: true, path: '/v/new.md' });
    advance(250);
    advance(79);
    expect(editor.calls).toEqual([]);
    advance(1);
    frame();
    frame();
    frame();
    frame();
    expect(editor.calls).toEqual(['focus', 'focus', 'focus', 'select', 'select']);
    stop();
  });

  it('gives up after twelve frames and drops every wait when the editor goes away', () => {
    const { scheduler, frame, pending } = fakeScheduler();
    const never = fakeEditor(Infinity);
    const stop = listenForFocusRequests(() => never, window, scheduler);
    request({});
    for (let i = 0; i < 20; i++) frame();
    expect(never.calls.filter((c) => c === 'focus')).toHaveLength(12);
    request({ path: '/v/a.md' });
    expect(pending()).toBe(1);
    stop();
    expect(pending()).toBe(0);
    emit('velto:editor-tab-swapped', { path: '/v/a.md' });
    frame();
    expect(never.calls.filter((c) => c === 'focus')).toHaveLength(12);
  });
});
