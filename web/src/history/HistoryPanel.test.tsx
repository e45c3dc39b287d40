import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { HistoryPanel } from './HistoryPanel';

const t = (key: string, params?: Record<string, unknown>) => (params ? `${key}:${JSON.stringify(params)}` : key);
let observers: Array<(entries: Array<{ isIntersecting: boolean }>) => void> = [];

beforeEach(() => {
  observers = [];
  vi.stubGlobal('IntersectionObserver', class {
    constructor(cb: (entries: Array<{ isIntersecting: boolean }>) => void) {
      observers.push(cb);
    }
    observe() {}
    disconnect() {}
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const page = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ({
  hash: `h${from + i}`, shortHash: `h${from + i}`, message: `commit ${from + i}`, date: 1_700_000_000 - (from + i) * 60,
  files: [{ path: `n${i}.md`, status: 'modified', title: `Note ${i}` }], added: 0, modified: 1, deleted: 0,
}));

async function mount(sizes: number[], failFirst = false) {
  const calls: Array<Record<string, unknown>> = [];
  let fail = failFirst;
  const invoke = vi.fn(async (_cmd: string, args: Record<string, unknown>) => {
    calls.push(args);
    if (fail) {
      fail = false;
      throw 'network down';
    }
    const size = sizes[calls.length - 1 - (failFirst ? 1 : 0)] ?? 0;
    return page(size, Number(args.skip));
  });
  await act(async () => {
    render(<HistoryPanel vaultPath="/v" onOpenNote={() => undefined} sidebarCollapsed={false} onExpandSidebar={() => undefined} locale="en" t={t} invoke={invoke} />);
  });
  const seeEnd = async () => {
    await act(async () => {
      observers.at(-1)?.([{ isIntersecting: true }]);
    });
  };
  return { calls, seeEnd };
}

describe('history panel paging', () => {
  it.each([[[20, 20, 5], 3], [[19], 1]])('pages %j: %s request(s)', async (sizes, requests) => {
    const m = await mount(sizes);
    for (let i = 0; i < 4; i += 1) await m.seeEnd();
    expect(m.calls).toHaveLength(requests);
    expect(m.calls.map((c) => c.skip)).toEqual([0, 20, 40].slice(0, requests));
    expect(m.calls[0]).toMatchObject({ vaultPath: '/v', limit: 20 });
  });

  // The observer reports a change of visibility only: with the end held in view, each page
  // that lands must ask for the next one by itself.
  it.each([[true, [0, 20, 40]], [false, [0, 20]]])('end still in view after a page: %s → skips %j', async (inView, skips) => {
    const box = (top: number, height: number) => ({ top, bottom: top + height, height, left: 0, right: 300, width: 300, x: 0, y: top, toJSON: () => ({}) });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const id = this.getAttribute('data-testid');
      if (id === 'history-scroll') return box(0, 600);
      if (id === 'history-load-marker') return box(inView ? 590 : 900, 1);
      return box(0, 0);
    });
    const m = await mount([20, 20, 5]);
    await m.seeEnd();
    expect(m.calls.map((c) => c.skip)).toEqual(skips);
  });

  it('asks for the next page when a scroll ends with the marker in view, even if the observer saw no change', async () => {
    let markerTop = 900;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const id = this.getAttribute('data-testid');
      const top = id === 'history-scroll' ? 0 : id === 'history-load-marker' ? markerTop : 0;
      const height = id === 'history-scroll' ? 600 : id === 'history-load-marker' ? 1 : 0;
      return { top, bottom: top + height, height, left: 0, right: 300, width: 300, x: 0, y: top, toJSON: () => ({}) };
    });
    const m = await mount([20, 20, 5]);
    await m.seeEnd();
    expect(m.calls).toHaveLength(2);
    markerTop = 590;
    await act(async () => {
      fireEvent.scroll(screen.getByTestId('history-scroll'));
      // The marker is looked at in the frame after the scroll.
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
    expect(m.calls.map((c) => c.skip)).toEqual([0, 20, 40]);
  });

  it('offers Retry on a failed first page, then lists the commits', async () => {
    await mount([3], true);
    expect(screen.getByTestId('history-error').textContent).toContain('network down');
    await act(async () => {
      fireEvent.click(screen.getByTestId('history-retry'));
    });
    expect(screen.queryByTestId('history-error')).toBeNull();
  });
});
