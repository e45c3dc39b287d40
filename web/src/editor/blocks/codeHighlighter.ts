// Where code blocks get their colours: module workers of the page (codeHighlight.worker.ts),
// started ahead of any code (warmHighlighter), replies matched to requests by id. A language
// is given to one worker for good with its first block (its grammar is made once, there): to
// a worker with none while there is one, else to the one with the fewest. Making a grammar
// on first sight is the costly part, so a note's grammars are made side by side. Tokens are
// kept by language and code (the last used, within CACHE_LIMIT and CACHE_CHARS), so a note
// shown again is coloured at once. Code a worker could not colour is kept as such (null) and
// not asked for again. A worker that fails answers null for what it had pending and is
// forgotten; if none ever answered (a page that refuses workers), none is made again and
// code stays plain, as on a page without the regular-expression flags the highlighter needs.
import { whenIdle } from '../../shell/afterNextPaint';
import type { CodeTokens } from './codeTokens';
import type { WorkerLike } from '../workerLike';

const CACHE_LIMIT = 1000;
/** Code kept at most, in characters: typing in a long block keeps a version per key. */
const CACHE_CHARS = 4_000_000;
const WARM_TIMEOUT_MS = 250;
/** Workers at most, a core left for the page: each holds a highlighter with its own grammars. */
export const POOL_SIZE = Math.max(1, Math.min(4, (globalThis.navigator?.hardwareConcurrency ?? 2) - 1));

const defaultFactory = (): WorkerLike | null =>
  typeof Worker === 'undefined' ? null : new Worker(new URL('./codeHighlight.worker.ts', import.meta.url), { type: 'module' });

interface PoolWorker {
  worker: WorkerLike;
  languages: number;
}

let factory: () => WorkerLike | null = defaultFactory;
let poolLimit = POOL_SIZE;
const pool: PoolWorker[] = [];
const byLanguage = new Map<string, PoolWorker>();
let answered = false;
let unavailable = false;
let warming = false;
/** Bumped when the tests swap the factory, so a warm-up queued before does nothing. */
let generation = 0;
let nextId = 1;
/** Request id → what was asked and of whom, for the requests not answered yet. */
const pending = new Map<number, { key: string; from: PoolWorker }>();
const asked = new Set<string>();
const cache = new Map<string, CodeTokens | null>();
let cachedChars = 0;
const listeners = new Set<() => void>();

const keyOf = (language: string, code: string) => `${language}\u0000${code}`;

/** Tests swap the workers for fakes (null: no worker support) and the pool's size; everything kept is forgotten. */
export function setHighlightWorkerFactory(make: (() => WorkerLike | null) | null, poolSize = POOL_SIZE): void {
  for (const { worker } of pool) worker.terminate();
  pool.length = 0;
  byLanguage.clear();
  answered = false;
  unavailable = false;
  warming = false;
  generation += 1;
  pending.clear();
  asked.clear();
  cache.clear();
  cachedChars = 0;
  factory = make ?? defaultFactory;
  poolLimit = poolSize;
}

function keep(key: string, tokens: CodeTokens | null) {
  asked.delete(key);
  if (cache.delete(key)) cachedChars -= key.length;
  cache.set(key, tokens);
  cachedChars += key.length;
  while (cache.size > CACHE_LIMIT || (cachedChars > CACHE_CHARS && cache.size > 1)) {
    const oldest = cache.keys().next().value!;
    cache.delete(oldest);
    cachedChars -= oldest.length;
  }
}

function tell() {
  for (const listener of [...listeners]) listener();
}

function failWorker(failed: PoolWorker, error: unknown) {
  console.warn('[code] A highlighter worker failed:', error);
  if (!answered) unavailable = true;
  failed.worker.terminate();
  pool.splice(pool.indexOf(failed), 1);
  for (const [language, owner] of byLanguage) if (owner === failed) byLanguage.delete(language);
  for (const [id, { key, from }] of pending) {
    if (from !== failed) continue;
    pending.delete(id);
    keep(key, null);
  }
  tell();
}

function startWorker(): PoolWorker | null {
  let made: WorkerLike | null = null;
  try {
    made = factory();
  } catch (error) {
    console.warn('[code] A highlighter worker could not start:', error);
  }
  if (!made) {
    unavailable = true;
    return null;
  }
  const entry: PoolWorker = { worker: made, languages: 0 };
  made.onmessage = (event: MessageEvent) => {
    const { id, tokens } = (event.data ?? {}) as { id?: number; tokens?: CodeTokens };
    const request = typeof id === 'number' ? pending.get(id) : undefined;
    if (!request) return;
    answered = true;
    pending.delete(id!);
    keep(request.key, tokens ?? null);
    tell();
  };
  made.onerror = (event: ErrorEvent) => {
    event.preventDefault?.();
    failWorker(entry, event.error ?? new Error(event.message || 'highlighter worker failed'));
  };
  pool.push(entry);
  return entry;
}

/** The worker that colours this language: its own, else a new one, else the one with fewest. */
function workerFor(language: string): PoolWorker | null {
  const owner = byLanguage.get(language);
  if (owner) return owner;
  const fewest = () => (pool.length ? pool.reduce((a, b) => (b.languages < a.languages ? b : a)) : null);
  const chosen = pool.length < poolLimit && !unavailable && !pool.some((w) => w.languages === 0) ? startWorker() ?? fewest() : fewest();
  if (!chosen) return null;
  chosen.languages += 1;
  byLanguage.set(language, chosen);
  return chosen;
}

/**
 * Starts the workers once the page is idle (or soon after it loaded the editor, on a page
 * kept busy reading notes ahead), ahead of any code. A worker starts only while
 * the page's thread is free: one made with the first block of a note would wait until that
 * note is shown, and its grammars be made only then. A worker started so holds no
 * highlighter yet: that, its themes and each grammar load with the first code asked of it.
 */
export function warmHighlighter(): void {
  if (warming || typeof Worker === 'undefined') return;
  warming = true;
  const queuedIn = generation;
  whenIdle(() => {
    if (queuedIn !== generation) return;
    while (!unavailable && pool.length < poolLimit) if (!startWorker()) break;
  }, WARM_TIMEOUT_MS);
}

/** The tokens of this code, if made: undefined while not made yet, null when it cannot be coloured. */
export function cachedTokens(language: string, code: string): CodeTokens | null | undefined {
  const key = keyOf(language, code);
  const tokens = cache.get(key);
  if (tokens !== undefined) {
    cache.delete(key);
    cache.set(key, tokens);
  }
  return tokens;
}

/** Asks for the tokens of this code, once until answered; listeners hear when they come. */
export function requestTokens(language: string, code: string): void {
  const key = keyOf(language, code);
  if (asked.has(key) || cache.has(key)) return;
  const from = workerFor(language);
  if (!from) return;
  const id = nextId;
  nextId += 1;
  asked.add(key);
  pending.set(id, { key, from });
  from.worker.postMessage({ id, language, code });
}

/** Calls `listener` after tokens came (or failed to); returns the unsubscription. */
export function onTokens(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
