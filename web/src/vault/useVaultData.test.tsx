import { act, StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';
import { useVaultData, useVaultDataSelector, VaultDataStore } from './vaultData';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('useVaultData', () => {
  it('loads a vault once under StrictMode and again only when the path changes', async () => {
    const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) =>
      cmd === 'reload_vault' ? [{ path: `${args.path}/a.md` }] : []);
    const store = new VaultDataStore({ invoke, nativeHost: () => true, clearContentCache: () => {} });
    const seen: string[][] = [];
    let titles: string[] = [];
    function Probe({ path }: { path: string }) {
      const vault = useVaultData(path, store);
      titles = useVaultDataSelector((s) => s.entries, store).map((e) => e.title);
      seen.push(vault.entries.map((e) => e.path));
      return null;
    }
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(<StrictMode><Probe path="/v" /></StrictMode>));
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'reload_vault')).toHaveLength(1);
    expect(seen.at(-1)).toEqual(['/v/a.md']);
    expect(titles).toEqual(['a']);
    await act(async () => root.render(<StrictMode><Probe path="/w" /></StrictMode>));
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'reload_vault').map(([, a]) => a)).toEqual([{ path: '/v' }, { path: '/w' }]);
    expect(seen.at(-1)).toEqual(['/w/a.md']);
    act(() => root.unmount());
  });
});
