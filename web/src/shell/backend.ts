// Every backend call of the front-end goes through this module: the native bridge in the
// desktop app, the in-memory browser-mode backend everywhere else.
import { isNativeHost, nativeBridge } from './bridge';
import type { ChannelArg, CommandArgMap } from './commands';
import type { CommandResultMap } from './commandResults';

export { isNativeHost, isLinuxNativeHost } from './bridge';

export type CommandArgs = Record<string, unknown>;

/**
 * Commands the page asks for that the backend's dispatcher does not offer: every call
 * fails and the caller goes on without the answer. Kept apart from the generated map so
 * that nothing mistakes them for a working command.
 */
export interface UnofferedCommandArgMap {
  get_agent_docs_path: Record<string, never>;
}

export type InvokableArgMap = CommandArgMap & UnofferedCommandArgMap;
export type InvokableName = keyof InvokableArgMap;
/** The commands whose argument keys are all optional: they may be called without a record. */
export type NoArgName = { [Name in InvokableName]: Record<string, never> extends InvokableArgMap[Name] ? Name : never }[InvokableName];
/** What a command resolves with: its record where the page reads one, else unknown. */
export type ResultOf<Name extends InvokableName> = Name extends keyof CommandResultMap ? CommandResultMap[Name] : unknown;

/**
 * The shape of a pass-through wrapper of `invokeCommand` (a hook handed its backend for
 * tests): the command name and its arguments stay checked at the wrapper's callers.
 */
export type Invoke = <Name extends InvokableName>(cmd: Name, args: InvokableArgMap[Name]) => Promise<unknown>;

type BrowserInvoke = (cmd: string, args?: CommandArgs) => Promise<unknown>;
let browserBackend: Promise<BrowserInvoke> | null = null;

function loadBrowserBackend(): Promise<BrowserInvoke> {
  if (!browserBackend) {
    browserBackend = import('./browserBackend').then((m) => m.invokeBrowserBackend);
  }
  return browserBackend;
}

async function invokeNative<T>(cmd: string, args?: CommandArgs): Promise<T> {
  const bridge = nativeBridge();
  if (!bridge) throw new Error(`Native host is not available for command: ${cmd}`);
  return (await bridge.invoke(cmd, args ?? {})) as T;
}

/** Calls a backend command by name; rejects with the backend's error text. */
export function invokeCommand<Name extends NoArgName>(cmd: Name, args?: InvokableArgMap[Name]): Promise<ResultOf<Name>>;
export function invokeCommand<Name extends InvokableName>(cmd: Name, args: InvokableArgMap[Name]): Promise<ResultOf<Name>>;
export async function invokeCommand<Name extends InvokableName>(cmd: Name, args?: InvokableArgMap[Name]): Promise<ResultOf<Name>> {
  const sent = args as CommandArgs | undefined;
  if (isNativeHost()) return invokeNative<ResultOf<Name>>(cmd, sent);
  const invoke = await loadBrowserBackend();
  return (await invoke(cmd, sent)) as ResultOf<Name>;
}

/**
 * Calls a command that only means something inside the native host (window, menu and
 * rename-detection commands). In a plain browser it fails.
 */
export function invokeNativeOnly<T = unknown>(cmd: string, args?: CommandArgs): Promise<T> {
  return invokeNative<T>(cmd, args);
}

/** The open vault's path for a command that needs one; without a vault the call fails plainly. */
export function requireVaultPath(vaultPath: string | null | undefined): string {
  if (!vaultPath) throw new Error('No active vault selected');
  return vaultPath;
}

/** Turns a failure into the text shown to the user. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

// ---- events ---------------------------------------------------------------------------

export type Unlisten = () => void;

// In a plain browser nothing emits events; tests deliver them with `window.__mockEmit`.
type BusHandler = (payload: unknown) => void;
const browserBus = new Map<string, Set<BusHandler>>();

declare global {
  interface Window {
    /** Browser mode: delivers an event to the page's listeners as the host would. */
    __mockEmit?: (event: string, payload?: unknown) => void;
  }
}

if (typeof window !== 'undefined' && !isNativeHost()) {
  window.__mockEmit = (event, payload) => {
    for (const handler of [...(browserBus.get(event) ?? [])]) handler(payload ?? null);
  };
}

/**
 * Subscribes to a backend push event or a window-to-window message. Resolves with the
 * unsubscribe operation; in a plain browser only `window.__mockEmit` delivers.
 */
export async function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<Unlisten> {
  const bridge = isNativeHost() ? nativeBridge() : null;
  if (!bridge) {
    const wrapped: BusHandler = (payload) => handler(payload as T);
    const handlers = browserBus.get(event) ?? new Set<BusHandler>();
    handlers.add(wrapped);
    browserBus.set(event, handlers);
    return () => {
      handlers.delete(wrapped);
      if (handlers.size === 0) browserBus.delete(event);
    };
  }
  return bridge.listen(event, (payload) => handler(payload as T));
}

/** Like listen, but unsubscribes after the first delivery. */
export async function once<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  let done = false;
  let unlisten: Unlisten = () => {};
  unlisten = await listen<T>(event, (payload) => {
    if (done) return;
    done = true;
    unlisten();
    handler(payload);
  });
  if (done) unlisten();
  return () => {
    done = true;
    unlisten();
  };
}

/** Sends a message to every window of the application. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  if (!isNativeHost()) return;
  await invokeNative('plugin:event|emit', { event, payload: payload ?? null });
}

/** Sends a message to one window, by label. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  if (!isNativeHost()) return;
  await invokeNative('plugin:event|emit_to', { target, event, payload: payload ?? null });
}

/**
 * Subscription helper for components: subscribes at once and returns a synchronous
 * cleanup. A cleanup that runs before the subscription is established removes the
 * listener as soon as it arrives, so no listener outlives its owner.
 */
export function subscribe<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  let disposed = false;
  let unlisten: Unlisten | null = null;
  listen<T>(event, handler).then(
    (fn) => {
      if (disposed) fn();
      else unlisten = fn;
    },
    () => {
      /* an event subscription that fails to establish is ignored */
    },
  );
  return () => {
    disposed = true;
    if (unlisten) {
      unlisten();
      unlisten = null;
    }
  };
}

/** Creates a per-call channel; pass the returned value as a command argument. */
export function createChannel(onMessage: (msg: unknown) => void): ChannelArg {
  const bridge = isNativeHost() ? nativeBridge() : null;
  return bridge ? bridge.channel(onMessage) : onMessage;
}

// ---- assets ---------------------------------------------------------------------------

/** The address under which the webview shows a vault file (the "asset" scheme). */
export function assetUrl(absolutePath: string): string {
  return `asset://localhost/${encodeURIComponent(absolutePath)}`;
}

// ---- windows --------------------------------------------------------------------------

/** The calling window's label, or null when it has none. */
export function currentWindowLabel(): string | null {
  const bridge = nativeBridge();
  const label = bridge?.window?.label;
  return typeof label === 'string' && label.trim() !== '' ? label : null;
}

export type ResizeDirection =
  | 'North' | 'South' | 'East' | 'West'
  | 'NorthEast' | 'NorthWest' | 'SouthEast' | 'SouthWest';

function windowCommand<T = unknown>(name: string, args: CommandArgs = {}): Promise<T> {
  return invokeNative<T>(`plugin:window|${name}`, { label: currentWindowLabel(), ...args });
}

export const windowOps = {
  setTitle: (title: string) => windowCommand('set_title', { value: title }),
  minimize: () => windowCommand('minimize'),
  toggleMaximize: () => windowCommand('toggle_maximize'),
  /** Asks to close: the shell first lets the page save (see "velto://close-requested"). */
  close: () => windowCommand('close'),
  /** Closes for real, once the page's text is on disk. */
  destroy: () => windowCommand('destroy'),
  isMaximized: () => windowCommand<boolean>('is_maximized'),
  startDragging: () => windowCommand('start_dragging'),
  startResizeDragging: (direction: ResizeDirection) =>
    windowCommand('start_resize_dragging', { value: direction }),
  /** Subscribes to this window's resize notifications. */
  onResized: (handler: () => void): Unlisten => subscribe('velto://window-resized', () => handler()),
};

export interface WebviewWindowOptions {
  label: string;
  url: string;
  title: string;
  width: number;
  height: number;
  resizable: boolean;
  titleBarStyle: 'visible' | 'overlay' | 'transparent';
  hiddenTitle: boolean;
  decorations: boolean;
}

/** Creates a new application window. */
export function createWebviewWindow(options: WebviewWindowOptions): Promise<unknown> {
  return invokeNative('plugin:webview|create_webview_window', { options });
}

// ---- plugins --------------------------------------------------------------------------

export const plugins = {
  /** Folder picker; resolves with the chosen path or null. */
  pickFolder: (title?: string) =>
    invokeNative<string | null>('plugin:dialog|open', { options: { directory: true, multiple: false, title } }),
  message: (message: string, title?: string) =>
    invokeNative('plugin:dialog|message', { message, title }),
  openUrl: (url: string) => invokeNative('plugin:opener|open_url', { url }),
  revealItemInDir: (path: string) => invokeNative('plugin:opener|reveal_item_in_dir', { path }),
  relaunch: () => invokeNative('plugin:process|restart', {}),
  notify: (title: string, body: string) =>
    invokeNative('plugin:notification|notify', { options: { title, body } }),
};
