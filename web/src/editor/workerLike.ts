// What the editor's worker hosts (formulas, code highlighting, the table of contents) need
// of a worker: a real module worker, or a fake in their tests.
export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}
