// Code blocks coloured from the highlighter's workers: what is asked of them, how the
// answers reach the editor, and what a failing worker leaves.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createHeadlessNoteEditor } from '../schema';
import { cachedTokens, requestTokens, setHighlightWorkerFactory } from './codeHighlighter';
import { tokensFor } from './codeHighlightHost';
import type { CodeTokens } from './codeTokens';
import type { WorkerLike } from '../workerLike';

interface Asked {
  id: number;
  language: string;
  code: string;
}

class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  asked: Asked[] = [];
  terminated = false;
  postMessage(message: unknown) {
    this.asked.push(message as Asked);
  }
  terminate() {
    this.terminated = true;
  }
  /** Answers every request not answered yet, as a worker's tokens of the whole code in one colour. */
  answerAll(reply: (a: Asked) => { tokens?: CodeTokens; error?: string } = (a) => ({ tokens: tokensOf(a.code) })) {
    for (const a of this.asked.splice(0)) this.onmessage?.({ data: { id: a.id, ...reply(a) } } as MessageEvent);
  }
  fail() {
    this.onerror?.({ message: 'worker failed', preventDefault() {} } as unknown as ErrorEvent);
  }
}

const tokensOf = (code: string): CodeTokens => ({ root: 'color: blue', spans: code ? [[0, code.length, 'color: red']] : [] });

function fakeWorkers(poolSize: number) {
  const made: FakeWorker[] = [];
  setHighlightWorkerFactory(() => {
    const w = new FakeWorker();
    made.push(w);
    return w;
  }, poolSize);
  return made;
}

function mountedEditor() {
  const editor = createHeadlessNoteEditor();
  const host = document.createElement('div');
  document.body.append(host);
  editor.mount(host);
  return {
    editor,
    /** Per code block: its text as the coloured spans hold it, and whether the block has its style. */
    coloured: () => [...host.querySelectorAll('[data-content-type="codeBlock"]')].map((block) => ({
      spans: [...block.querySelectorAll('code span.shiki')].map((s) => s.textContent),
      styled: (block.getAttribute('style') ?? '').includes('blue'),
    })),
    close() {
      editor.unmount();
      host.remove();
    },
  };
}

afterEach(() => {
  setHighlightWorkerFactory(null);
  vi.restoreAllMocks();
});

describe('code highlighting', () => {
  it('asks once per language and code, colours the blocks from the answers and leaves plain text alone', async () => {
    const workers = fakeWorkers(1);
    const { editor, coloured, close } = mountedEditor();
    editor.replaceBlocks(editor.document, [
      { type: 'codeBlock', props: { language: 'c' }, content: 'int a;' },
      { type: 'codeBlock', props: { language: 'c' }, content: 'int a;' },
      { type: 'codeBlock', props: { language: 'py' }, content: 'x = 1' },
      { type: 'codeBlock', props: { language: 'txt' }, content: 'plain' },
      { type: 'codeBlock', props: { language: 'cobol' }, content: 'MOVE A' },
      { type: 'codeBlock', props: { language: '' }, content: 'none' },
    ]);
    // The component's own plugin is not there beside ours.
    expect(editor.prosemirrorState.plugins.some((p) => (p as unknown as { key: string }).key.startsWith('prosemirror-highlight'))).toBe(false);
    const [worker] = workers;
    // Aliases are asked for as the table's language.
    expect(worker.asked.map((a) => [a.language, a.code])).toEqual([['c', 'int a;'], ['python', 'x = 1']]);
    worker.answerAll();
    await vi.waitFor(() => expect(coloured()).toEqual([
      { spans: ['int a;'], styled: true },
      { spans: ['int a;'], styled: true },
      { spans: ['x = 1'], styled: true },
      { spans: [], styled: false },
      { spans: [], styled: false },
      { spans: [], styled: false },
    ]));
    close();
  });

  it('keeps an edited block coloured until its new tokens come, asks again for a new language and drops the colours for plain text', async () => {
    const workers = fakeWorkers(1);
    const { editor, coloured, close } = mountedEditor();
    editor.replaceBlocks(editor.document, [{ type: 'paragraph', content: 'before' }, { type: 'codeBlock', props: { language: 'c' }, content: 'int a;' }]);
    const [worker] = workers;
    worker.answerAll();
    await vi.waitFor(() => expect(coloured()).toEqual([{ spans: ['int a;'], styled: true }]));
    const block = editor.document[1];

    const codeAt = () => {
      let at = 0;
      editor.prosemirrorState.doc.descendants((node, pos) => {
        if (node.type.name === 'codeBlock') at = pos;
      });
      return at;
    };
    // Typed text: the old span moves with it, and the new code is asked for.
    const typedAt = codeAt() + 'int a'.length + 1;
    editor.transact((tr) => tr.insertText('b', typedAt));
    expect(coloured()).toEqual([{ spans: ['int ab;'], styled: true }]);
    expect(worker.asked.map((a) => a.code)).toEqual(['int ab;']);
    // Text typed in another block changes no code block: nothing is asked.
    editor.transact((tr) => tr.insertText('!', 2));
    expect(worker.asked).toHaveLength(1);
    worker.answerAll((a) => ({ tokens: { root: 'color: blue', spans: [[0, 3, 'color: red'], [4, a.code.length, 'color: green']] } }));
    await vi.waitFor(() => expect(coloured()).toEqual([{ spans: ['int', 'ab;'], styled: true }]));

    editor.updateBlock(block.id, { props: { language: 'javascript' } });
    // An attribute set by itself maps no range of the document.
    const blockAt = codeAt();
    editor.transact((tr) => tr.setNodeAttribute(blockAt, 'language', 'go'));
    expect(worker.asked.map((a) => [a.language, a.code])).toEqual([['javascript', 'int ab;'], ['go', 'int ab;']]);
    worker.answerAll();
    await vi.waitFor(() => expect(coloured()).toEqual([{ spans: ['int ab;'], styled: true }]));

    editor.updateBlock(block.id, { props: { language: 'text' } });
    expect(coloured()).toEqual([{ spans: [], styled: false }]);
    close();
  });

  it('gives each language a worker of its own while the pool has room, then the one with the fewest', () => {
    const workers = fakeWorkers(2);
    for (const [language, code] of [['c', 'a'], ['python', 'b'], ['go', 'c'], ['c', 'd'], ['rust', 'e'], ['c', 'a']]) requestTokens(language, code);
    expect(workers.map((w) => w.asked.map((a) => `${a.language}:${a.code}`))).toEqual([['c:a', 'go:c', 'c:d'], ['python:b', 'rust:e']]);
  });

  it.each([
    ['an error reply', (w: FakeWorker) => w.answerAll(() => ({ error: 'no grammar' }))],
    ['a worker that fails', (w: FakeWorker) => w.fail()],
  ])('after %s the code stays plain and is not asked for again', (_name, fault) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const workers = fakeWorkers(1);
    requestTokens('c', 'int a;');
    fault(workers[0]);
    expect(cachedTokens('c', 'int a;')).toBeNull();
    const posted = () => workers.reduce((n, w) => n + w.asked.length, 0);
    const before = posted();
    requestTokens('c', 'int a;');
    expect(posted()).toBe(before);
  });

  it('makes a new worker after one that answered fails, but none after one that never did', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const workers = fakeWorkers(1);
    requestTokens('c', 'one');
    workers[0].answerAll();
    requestTokens('c', 'two');
    workers[0].fail();
    expect(workers[0].terminated).toBe(true);
    expect(cachedTokens('c', 'two')).toBeNull();
    requestTokens('c', 'three');
    expect(workers).toHaveLength(2);
    expect(workers[1].asked.map((a) => a.code)).toEqual(['three']);

    const refused = fakeWorkers(1);
    requestTokens('c', 'one');
    refused[0].fail();
    requestTokens('python', 'two');
    requestTokens('c', 'three');
    expect(refused).toHaveLength(1);
    expect(cachedTokens('python', 'two')).toBeUndefined();
  });

  it("gives every run of a worker's tokens both themes' colours", async () => {
    const code = '{"a": [1, true]}\n"b"';
    const { root, spans } = await tokensFor('json', code);
    expect(root).toMatch(/--shiki-light:.*--shiki-dark:.*--shiki-light-bg:.*--shiki-dark-bg:/);
    expect(spans.length).toBeGreaterThan(3);
    let last = 0;
    for (const [from, to, style] of spans) {
      expect(style).toMatch(/--shiki-light:#\w+;--shiki-dark:#\w+/);
      expect(from).toBeGreaterThanOrEqual(last);
      expect(code.slice(from, to)).not.toContain('\n');
      last = to;
    }
    // Offsets run on across the line break.
    expect(last).toBe(code.length);
  });
});
