import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useOnline } from './useOnline';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('useOnline', () => {
  afterEach(() => vi.restoreAllMocks());
  it('starts from the browser state and follows its offline and online events', () => {
    let state = false;
    vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => state);
    const seen: boolean[] = [];
    function Probe() {
      seen.push(useOnline());
      return null;
    }
    const root = createRoot(document.createElement('div'));
    act(() => root.render(<Probe />));
    expect(seen.at(-1)).toBe(false);
    state = true;
    act(() => void window.dispatchEvent(new Event('online')));
    expect(seen.at(-1)).toBe(true);
    state = false;
    act(() => void window.dispatchEvent(new Event('offline')));
    expect(seen.at(-1)).toBe(false);
    act(() => root.unmount());
  });
});
