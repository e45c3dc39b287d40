import { afterEach, describe, expect, it, vi } from 'vitest';
import { currentWindowLabel, invokeCommand, isNativeHost, subscribe } from './backend';
import type { VeltoBridge } from './bridge';

function fakeBridge(overrides: Partial<VeltoBridge> = {}): VeltoBridge {
  return {
    invoke: vi.fn(async () => 'native answer'),
    listen: vi.fn(() => () => {}),
    channel: vi.fn(() => '__CHANNEL__:1'),
    window: { label: 'main', kind: 'main' },
    platform: 'linux',
    ...overrides,
  };
}

afterEach(() => {
  delete window.__VELTO__;
  delete window.__VELTO_NATIVE_HOST__;
});

describe('backend call layer', () => {
  it('uses the native bridge when it is injected', async () => {
    const bridge = fakeBridge();
    window.__VELTO__ = bridge;
    expect(isNativeHost()).toBe(true);
    await expect(invokeCommand('get_note_content', { path: '/v/a.md' })).resolves.toBe('native answer');
    expect(bridge.invoke).toHaveBeenCalledWith('get_note_content', { path: '/v/a.md' });
  });

  it('rejects with the backend error text unchanged', async () => {
    window.__VELTO__ = fakeBridge({ invoke: vi.fn(async () => Promise.reject('Command x not found')) });
    await expect(invokeCommand('get_build_number')).rejects.toBe('Command x not found');
  });

  it('uses the browser backend when the host flag is false, even with the bridge present', async () => {
    const bridge = fakeBridge();
    window.__VELTO__ = bridge;
    window.__VELTO_NATIVE_HOST__ = false;
    expect(isNativeHost()).toBe(false);
    await expect(invokeCommand('get_build_number')).resolves.toBe('bDEV');
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  it('treats an empty window label as none', () => {
    window.__VELTO__ = fakeBridge({ window: { label: '', kind: 'main' } });
    expect(currentWindowLabel()).toBeNull();
  });

  it('removes a listener whose unsubscribe was requested before listen resolved', async () => {
    const unlisten = vi.fn();
    window.__VELTO__ = fakeBridge({ listen: vi.fn(() => unlisten) });
    const stop = subscribe('vault-changed', () => {});
    stop();
    await Promise.resolve();
    await Promise.resolve();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });
});
