// The page side of the bridge that the desktop shell injects at document start.
// See docs/architecture.md ("Page <-> host bridge") for the contract.

export interface VeltoBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  channel(onMessage: (msg: unknown) => void): string;
  window: { label: string; kind: string };
  platform: string;
}

declare global {
  interface Window {
    __VELTO__?: VeltoBridge;
    /** Optional boolean host flag; when present it decides native mode on its own. */
    __VELTO_NATIVE_HOST__?: unknown;
    __veltoFrontendReady?: boolean;
    /** Set by the start page's watchdog as it reloads the page. */
    __veltoStartupReload?: boolean;
  }
}

export function nativeBridge(): VeltoBridge | null {
  if (typeof window === 'undefined') return null;
  const bridge = window.__VELTO__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : null;
}

/** True inside the desktop app; false in a plain browser. */
export function isNativeHost(): boolean {
  if (typeof window === 'undefined') return false;
  const flag = window.__VELTO_NATIVE_HOST__;
  if (typeof flag === 'boolean') return flag;
  return typeof window.__VELTO__ !== 'undefined' && window.__VELTO__ !== null;
}

/** True when running in the native host on Linux, where the page draws its own chrome. */
export function isLinuxNativeHost(): boolean {
  if (!isNativeHost()) return false;
  const ua = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  return ua.includes('Linux') && !ua.includes('Android');
}
