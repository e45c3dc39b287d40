// The links the app was started with. A link handed to a running window arrives as a
// route event; one on the command line of a cold start is routed before any page listens,
// so the main window reads it from the host (`plugin:deep-link|get_current`) once per page
// session and routes it the way the host does.
import { invokeNativeOnly, isNativeHost } from '../../shell/backend';

export type LaunchRoute =
  | { kind: 'mission'; missionId: string }
  | { kind: 'findExpert'; query: string | null }
  | { kind: 'invite'; invite: { token: string | null; missionId: string | null; key: string | null } };

const urlSafe = (s: string) => s.length > 0 && s.length <= 256 && /^[A-Za-z0-9_-]+$/.test(s);
const missionIdOk = (s: string) => s.length >= 7 && s.length <= 68 && /^msn_[A-Za-z0-9_-]+$/.test(s);
const keep = (value: string | null, ok: (s: string) => boolean) => (value !== null && ok(value) ? value : null);

/** A query value as the host reads it: "+" and "%20" are spaces, nothing else is decoded; empty ones skipped. */
export function queryParam(query: string, name: string): string | null {
  for (const segment of query.split('&')) {
    if (!segment.startsWith(`${name}=`)) continue;
    const value = segment.slice(name.length + 1).replaceAll('+', ' ').replaceAll('%20', ' ');
    if (value !== '') return value;
  }
  return null;
}

function cleanQueryText(q: string): string | null {
  // Control characters go; past 512 UTF-8 bytes the text is cut there, and the character
  // the cut ends in (whole or not) goes too, as the host cuts it.
  const kept = [...q].filter((c) => c.charCodeAt(0) >= 0x20 && c !== '\u007f').join('');
  let bytes = new TextEncoder().encode(kept);
  if (bytes.length > 512) {
    let end = 512;
    while (end > 0 && (bytes[end - 1] & 0xc0) === 0x80) end -= 1;
    if (end > 0 && bytes[end - 1] & 0x80) end -= 1;
    bytes = bytes.slice(0, end);
  }
  const out = new TextDecoder().decode(bytes);
  return out === '' ? null : out;
}

/** The route of one launch URL, or null; values not well formed are dropped as the host drops them. */
export function launchRoute(url: string): LaunchRoute | null {
  let rest: string;
  if (url.startsWith('velto://')) rest = url.slice(8);
  else if (url.startsWith('velto:')) rest = url.slice(6);
  else return null;
  rest = rest.replace(/^\/+/, '');
  const q = rest.indexOf('?');
  const query = q >= 0 ? rest.slice(q + 1) : null;
  const path = (q >= 0 ? rest.slice(0, q) : rest).replace(/\/+$/, '');
  if (path === '') return null;
  if (path.startsWith('mission/')) {
    const id = path.slice(8).trim();
    return missionIdOk(id) ? { kind: 'mission', missionId: id } : null;
  }
  if (path === 'find' || path === 'find-expert') {
    const raw = query === null ? null : queryParam(query, 'q');
    return { kind: 'findExpert', query: raw === null ? null : cleanQueryText(raw) };
  }
  let token: string | null = null;
  if (path.startsWith('invite/')) token = path.slice(7).trim() || null;
  else if (path !== 'invite') return null;
  const param = (name: string) => (query === null ? null : queryParam(query, name));
  return {
    kind: 'invite',
    invite: {
      token: keep(token ?? param('token'), urlSafe),
      missionId: keep(param('missionId') ?? param('mission_id'), missionIdOk),
      key: keep(param('key'), urlSafe),
    },
  };
}

const READ_KEY = 'velto:launch-links-read';

async function readLaunchRoutes(): Promise<LaunchRoute[]> {
  if (!isNativeHost()) return [];
  try {
    if (window.sessionStorage.getItem(READ_KEY) === '1') return [];
    window.sessionStorage.setItem(READ_KEY, '1');
  } catch {
    return [];
  }
  let urls: unknown;
  try {
    urls = await invokeNativeOnly('plugin:deep-link|get_current');
  } catch (error) {
    console.warn('[missions] could not read the launch links:', error);
    return [];
  }
  if (!Array.isArray(urls)) return [];
  return urls.flatMap((url) => {
    const route = typeof url === 'string' ? launchRoute(url) : null;
    return route ? [route] : [];
  });
}

let launchRoutes: Promise<LaunchRoute[]> | null = null;

/**
 * The routes of the links this app instance was started with, read once per page session
 * (a reload does not route them again): one shared list, which the window that routes them
 * empties (`splice(0)`), so a remount finds it empty. Nothing outside the native host.
 */
export function launchRoutesOnce(): Promise<LaunchRoute[]> {
  launchRoutes ??= readLaunchRoutes();
  return launchRoutes;
}
