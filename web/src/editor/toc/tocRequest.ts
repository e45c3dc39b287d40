// Where the table of contents is computed: one module worker for the page, made on first use
// and kept; replies matched to requests by id. A worker that fails rejects what it had
// pending and is forgotten, so the next request makes a new one; the request that met the
// failure is computed on the page instead, so a worker that cannot start (an app scheme
// that refuses workers) still lists the headings. Without worker support everything is
// computed on the page, on the next tick.
import { buildTocFromMarkdown, type TocItem } from './tocTree';
import type { WorkerLike } from '../workerLike';

interface Pending {
  resolve(toc: TocItem): void;
  reject(error: unknown): void;
}

const defaultFactory = (): WorkerLike | null =>
  typeof Worker === 'undefined' ? null : new Worker(new URL('./tableOfContents.worker.ts', import.meta.url), { type: 'module' });

let factory: () => WorkerLike | null = defaultFactory;
let worker: WorkerLike | null = null;
let nextRequestId = 1;
const pending = new Map<number, Pending>();

/** Tests swap the worker for a fake (null: no worker support). */
export function setTocWorkerFactory(make: (() => WorkerLike | null) | null): void {
  worker?.terminate();
  worker = null;
  pending.clear();
  factory = make ?? defaultFactory;
}

function failWorker(error: unknown) {
  const failed = [...pending.values()];
  pending.clear();
  worker?.terminate();
  worker = null;
  for (const p of failed) p.reject(error);
}

function sharedWorker(): WorkerLike | null {
  if (worker) return worker;
  let made: WorkerLike | null;
  try {
    made = factory();
  } catch (error) {
    console.warn('[toc] The table of contents worker could not start:', error);
    return null;
  }
  if (!made) return null;
  made.onmessage = (event: MessageEvent) => {
    const { requestId, toc } = (event.data ?? {}) as { requestId?: number; toc?: TocItem };
    const p = typeof requestId === 'number' ? pending.get(requestId) : undefined;
    if (!p) return;
    pending.delete(requestId!);
    p.resolve(toc!);
  };
  made.onerror = (event: ErrorEvent) => {
    event.preventDefault?.();
    failWorker(event.error ?? new Error(event.message || 'table of contents worker failed'));
  };
  worker = made;
  return made;
}

const onPage = (entryTitle: string, markdown: string) =>
  new Promise<TocItem>((resolve) => setTimeout(() => resolve(buildTocFromMarkdown(entryTitle, markdown)), 0));

/** The tree of a note's Markdown, from the worker when the page has one. */
export function requestToc(entryTitle: string, markdown: string): Promise<TocItem> {
  const w = sharedWorker();
  if (!w) return onPage(entryTitle, markdown);
  const requestId = nextRequestId;
  nextRequestId += 1;
  const fromWorker = new Promise<TocItem>((resolve, reject) => {
    pending.set(requestId, { resolve, reject });
  });
  try {
    w.postMessage({ requestId, entryTitle, markdown });
  } catch (error) {
    failWorker(error);
  }
  return fromWorker.catch((error: unknown) => {
    console.warn('[toc] The table of contents worker failed; computing on the page:', error);
    return onPage(entryTitle, markdown);
  });
}
