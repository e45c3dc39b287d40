// The one owner of the main window's keyboard. Components do not listen for keys on the
// window or the document themselves: they register a key scope here, and this module alone
// listens, once per event type and phase, and hands each key to the scopes in the order
// they were registered (the order the window's own listeners would have had). So every
// key rule of the window is found in one place, and a rule can be removed by unregistering
// its scope instead of hunting for a listener.
export type KeyScopeHandler = (event: KeyboardEvent) => void;

export interface KeyScopeOptions {
  /** "capture": before the focused element sees the key; "bubble" (default): after it. */
  phase?: 'capture' | 'bubble';
  /** "keydown" (default) or "keyup". */
  type?: 'keydown' | 'keyup';
}

type Channel = `${'keydown' | 'keyup'}:${'capture' | 'bubble'}`;

interface Owner {
  scopes: Map<Channel, Set<KeyScopeHandler>>;
  listeners: Map<Channel, (event: Event) => void>;
}

const owners = new WeakMap<Window, Owner>();

function ownerOf(win: Window): Owner {
  let owner = owners.get(win);
  if (!owner) {
    owner = { scopes: new Map(), listeners: new Map() };
    owners.set(win, owner);
  }
  return owner;
}

/** Registers HANDLER for the window's keys until the returned function is called. */
export function registerKeyScope(handler: KeyScopeHandler, options: KeyScopeOptions = {}, win: Window = window): () => void {
  const type = options.type ?? 'keydown';
  const phase = options.phase ?? 'bubble';
  const channel: Channel = `${type}:${phase}`;
  const owner = ownerOf(win);
  let scopes = owner.scopes.get(channel);
  if (!scopes) {
    scopes = new Set();
    owner.scopes.set(channel, scopes);
  }
  // A wrapper per registration: the same handler registered twice runs twice, as two
  // listeners would.
  const entry: KeyScopeHandler = (event) => handler(event);
  scopes.add(entry);
  if (!owner.listeners.has(channel)) {
    const listener = (event: Event) => {
      // A copy: a scope may register or drop scopes while the key is handed round.
      for (const scope of [...(owner.scopes.get(channel) ?? [])]) {
        if (!owner.scopes.get(channel)?.has(scope)) continue;
        scope(event as KeyboardEvent);
      }
    };
    owner.listeners.set(channel, listener);
    win.addEventListener(type, listener, phase === 'capture');
  }
  return () => {
    const current = owner.scopes.get(channel);
    if (!current?.delete(entry) || current.size > 0) return;
    const listener = owner.listeners.get(channel);
    owner.listeners.delete(channel);
    owner.scopes.delete(channel);
    if (listener) win.removeEventListener(type, listener, phase === 'capture');
  };
}
