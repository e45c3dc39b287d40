import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToolbarVisibility } from './toolbarVisibility';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function setup() {
  const seen: boolean[] = [];
  const toolbar = new ToolbarVisibility((visible) => seen.push(visible));
  toolbar.update({ hasContent: true });
  return { toolbar, seen };
}

describe('formatting toolbar visibility', () => {
  it('stays 160 ms after the editor stops asking, and while focused or hovered', () => {
    const { toolbar } = setup();
    toolbar.update({ requested: true });
    toolbar.update({ requested: false });
    vi.advanceTimersByTime(159);
    expect(toolbar.visible).toBe(true);
    toolbar.update({ hovered: true });
    vi.advanceTimersByTime(1000);
    expect(toolbar.visible).toBe(true);
    toolbar.update({ hovered: false });
    vi.advanceTimersByTime(160);
    expect(toolbar.visible).toBe(false);
  });

  it('hides during composition and for 250 ms after it', () => {
    const { toolbar } = setup();
    toolbar.update({ requested: true });
    toolbar.compositionStart();
    expect(toolbar.visible).toBe(false);
    toolbar.compositionEnd();
    vi.advanceTimersByTime(249);
    expect(toolbar.visible).toBe(false);
    vi.advanceTimersByTime(1);
    expect(toolbar.visible).toBe(true);
  });

  it('needs rendered content, and Escape hides it at once', () => {
    const { toolbar, seen } = setup();
    toolbar.update({ hasContent: false, requested: true });
    expect(toolbar.visible).toBe(false);
    toolbar.update({ hasContent: true });
    toolbar.close();
    expect(seen).toEqual([true, false]);
  });
});

describe('formatting toolbar placement', () => {
  it.each([['left', 'top-start'], ['center', 'top'], ['right', 'top-end'], ['justify', 'top-start'], [undefined, 'top-start']])('%s-aligned text: %s', async (alignment, placement) => {
    const { toolbarPlacement } = await import('./NoteFormattingToolbarController');
    expect(toolbarPlacement(alignment)).toBe(placement);
  });
});
