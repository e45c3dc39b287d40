import { afterEach, describe, expect, it, vi } from 'vitest';
import { requestToc, setTocWorkerFactory } from './tocRequest';
import { buildTocFromMarkdown } from './tocTree';
import type { WorkerLike } from '../workerLike';

/** A worker that answers on demand, or fails. */
class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  sent: Array<{ requestId: number; entryTitle: string; markdown: string }> = [];
  terminated = false;
  postMessage(message: unknown) {
    this.sent.push(message as FakeWorker['sent'][number]);
  }
  terminate() {
    this.terminated = true;
  }
  answer(index: number) {
    const { requestId, entryTitle, markdown } = this.sent[index];
    this.onmessage?.({ data: { requestId, toc: buildTocFromMarkdown(entryTitle, markdown) } } as MessageEvent);
  }
  fail() {
    this.onerror?.({ message: 'boom', preventDefault() {} } as ErrorEvent);
  }
}

afterEach(() => setTocWorkerFactory(null));

describe('requestToc', () => {
  it('matches replies to requests by id, in any order, with one worker', async () => {
    const made: FakeWorker[] = [];
    setTocWorkerFactory(() => {
      made.push(new FakeWorker());
      return made.at(-1)!;
    });
    const first = requestToc('A', '## one\n');
    const second = requestToc('B', '## two\n');
    expect(made).toHaveLength(1);
    expect(made[0].sent[1].requestId).toBe(made[0].sent[0].requestId + 1);
    made[0].answer(1);
    made[0].answer(0);
    expect((await first).children[0].title).toBe('one');
    expect((await second).children[0].title).toBe('two');
  });

  it('a failing worker still lists the headings (computed on the page) and is made again next time', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const made: FakeWorker[] = [];
    setTocWorkerFactory(() => {
      made.push(new FakeWorker());
      return made.at(-1)!;
    });
    const pending = requestToc('A', '## kept\n');
    made[0].fail();
    expect((await pending).children.map((c) => c.title)).toEqual(['kept']);
    expect(made[0].terminated).toBe(true);
    void requestToc('A', '## again\n');
    expect(made).toHaveLength(2);
  });

  it('a worker that cannot be made, or no worker support, computes on the page', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    setTocWorkerFactory(() => {
      throw new Error('refused by the scheme');
    });
    expect((await requestToc('A', '## x\n')).children).toHaveLength(1);
    setTocWorkerFactory(() => null);
    expect((await requestToc('A', '## y\n')).children[0].title).toBe('y');
  });
});
