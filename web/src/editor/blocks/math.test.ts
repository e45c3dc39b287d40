import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import katex from 'katex';
import { createTranslator } from '../../i18n/translate';

// The page's view and idle time, played by the test: which elements are watched, and the
// idle slices queued.
const watched = new Set<Element>();
let report: ((entries: Array<{ target: Element; isIntersecting: boolean }>) => void) | null = null;
const idle: Array<(deadline: { timeRemaining(): number }) => void> = [];

class FakeObserver {
  constructor(callback: typeof report) {
    report = callback;
  }
  observe(element: Element) {
    watched.add(element);
  }
  unobserve(element: Element) {
    watched.delete(element);
  }
  disconnect() {
    watched.clear();
  }
}

const t = createTranslator('en');
let math: typeof import('./math');

beforeEach(async () => {
  vi.stubGlobal('IntersectionObserver', FakeObserver);
  vi.stubGlobal('requestIdleCallback', (run: (typeof idle)[number]) => idle.push(run));
  vi.resetModules();
  math = await import('./math');
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  watched.clear();
  idle.length = 0;
});

// A slice also ends after a few milliseconds of the page's clock: held still here, so what a
// slice draws does not hang on how fast the machine renders.
const runIdleSlice = () => {
  const clock = vi.spyOn(performance, 'now').mockReturnValue(0);
  try {
    idle.shift()?.({ timeRemaining: () => 50 });
  } finally {
    clock.mockRestore();
  }
};
const formula = (element: HTMLElement) => (element.matches('.math') ? element : element.querySelector<HTMLElement>('.math')!);

describe('formulas drawn near the view', () => {
  it('shows the TeX until the formula nears the view, then KaTeX markup, errors in place', () => {
    const inline = math.mathElement('x^2', false, t, true);
    const shell = math.mathElement('\\frac{', true, t, true);
    const block = formula(shell);
    expect(shell.className).toBe('math-block-shell');
    for (const [element, tex] of [[inline, 'x^2'], [block, '\\frac{']] as const) {
      expect(element.textContent).toBe(tex);
      expect(element.classList.contains('math--pending')).toBe(true);
      expect(element.dataset.latex).toBe(tex);
      expect(element.getAttribute('role')).toBe('img');
      expect(element.getAttribute('aria-label')).toBe(`Math: ${tex}`);
      expect(watched.has(element)).toBe(true);
    }
    report!([{ target: inline, isIntersecting: false }, { target: block, isIntersecting: true }]);
    expect(block.querySelector('.katex-error')).not.toBeNull();
    expect(block.classList.contains('math--pending')).toBe(false);
    expect(watched.has(block)).toBe(false);
    expect(inline.querySelector('.katex')).toBeNull();
    expect(math.pendingMathCount()).toBe(1);
  });

  it('draws the rest a slice at a time while idle, in order, and not a formula that is gone', () => {
    const elements = Array.from({ length: 30 }, (_, i) => math.mathElement(`x_{${i}}`, false, t, true));
    math.forgetMath(elements[1]);
    expect(idle).toHaveLength(1);
    runIdleSlice();
    const drawn = elements.filter((e) => e.querySelector('.katex'));
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(29);
    expect(drawn).toEqual(elements.filter((_, i) => i !== 1).slice(0, drawn.length));
    // A slice called with no time left (a page never idle) still draws one.
    idle.shift()!({ timeRemaining: () => 0 });
    expect(elements.filter((e) => e.querySelector('.katex'))).toHaveLength(drawn.length + 1);
    while (idle.length > 0) runIdleSlice();
    expect(elements.filter((e) => e.querySelector('.katex'))).toHaveLength(29);
    expect(elements[1].textContent).toBe('x_{1}');
    expect(math.pendingMathCount()).toBe(0);
    expect(watched.size).toBe(0);
  });

  it('draws at once for the editor\'s HTML output, with MathML there only, and a formula seen before without KaTeX again', () => {
    const render = vi.spyOn(katex, 'renderToString');
    const exported = math.mathElement('a+b', true, t);
    expect(formula(exported).querySelector('.katex-display .katex-mathml')).not.toBeNull();
    const shown = math.mathElement('a+b', true, t, true);
    report!([{ target: formula(shown), isIntersecting: true }]);
    expect(formula(shown).querySelector('.katex-display .katex-html')).not.toBeNull();
    expect(formula(shown).querySelector('.katex-mathml')).toBeNull();
    const again = math.mathElement('a+b', true, t, true);
    report!([{ target: formula(again), isIntersecting: true }]);
    expect(formula(again).innerHTML).toBe(formula(shown).innerHTML);
    // The inline form of the same TeX is other markup.
    math.mathElement('a+b', false, t, true);
    report!([{ target: formula(math.mathElement('a+b', false, t, true)), isIntersecting: true }]);
    expect(render).toHaveBeenCalledTimes(3);
  });

  it('renders the formulas of a note read ahead while idle, after those on the page, so its show renders none', () => {
    const render = vi.spyOn(katex, 'renderToString');
    const onPage = math.mathElement('y_1', false, t, true);
    math.prepareBlocksMath([
      { type: 'paragraph', content: [{ type: 'text', text: 'a ' }, { type: 'mathInline', props: { latex: 'x^2' } }], children: [] },
      { type: 'mathBlock', props: { latex: '\\sum_k k' }, children: [{ type: 'paragraph', content: [{ type: 'mathInline', props: { latex: 'z' } }] }] },
      { type: 'table', content: { type: 'tableContent', rows: [{ cells: [{ type: 'tableCell', content: [{ type: 'mathInline', props: { latex: 'c' } }] }] }] } },
      // Repeated and already drawn formulas are rendered once.
      { type: 'paragraph', content: [{ type: 'mathInline', props: { latex: 'x^2' } }, { type: 'mathInline', props: { latex: 'y_1' } }] },
    ]);
    expect(render).not.toHaveBeenCalled();
    runIdleSlice();
    expect(render.mock.calls.map(([tex, options]) => [tex, options?.displayMode])).toEqual([
      ['y_1', false], ['x^2', false], ['\\sum_k k', true], ['z', false], ['c', false],
    ]);
    expect(onPage.querySelector('.katex')).not.toBeNull();
    // The note's show puts the rendered markup in place without KaTeX.
    const shown = [math.mathElement('x^2', false, t, true), formula(math.mathElement('\\sum_k k', true, t, true))];
    report!(shown.map((target) => ({ target, isIntersecting: true })));
    expect(shown.every((element) => element.querySelector('.katex'))).toBe(true);
    expect(render).toHaveBeenCalledTimes(5);
    expect(math.pendingMathCount()).toBe(0);
  });

  it('loads KaTeX\'s fonts while idle once a formula is met, each once, and no other font', () => {
    const face = (family: string, status = 'unloaded') => ({ family, status, load: vi.fn(() => Promise.resolve()) });
    const faces = [face('"KaTeX_Main"'), face('KaTeX_Math'), face('KaTeX_Size1', 'loaded'), face('Inter')];
    vi.stubGlobal('document', Object.assign(Object.create(document), { fonts: { forEach: (run: (f: (typeof faces)[number]) => void) => faces.forEach(run) } }));
    math.prepareTex('x', false);
    math.prepareTex('y', false);
    expect(faces.every((f) => f.load.mock.calls.length === 0)).toBe(true);
    while (idle.length > 0) runIdleSlice();
    expect(faces.map((f) => f.load.mock.calls.length)).toEqual([1, 1, 0, 0]);
  });

  it('draws at once where the page cannot tell what is in view', async () => {
    vi.stubGlobal('IntersectionObserver', undefined);
    vi.resetModules();
    const bare = await import('./math');
    expect(bare.mathElement('y', false, t, true).querySelector('.katex')).not.toBeNull();
  });
});

describe('formulas rendered by the worker', () => {
  class FakeWorker {
    sent: Array<{ items: Array<[string, string, boolean]> }> = [];
    onmessage: ((event: MessageEvent) => void) | null = null;
    onerror: ((event: ErrorEvent) => void) | null = null;
    terminated = false;
    postMessage(message: unknown) {
      this.sent.push(message as FakeWorker['sent'][number]);
    }
    terminate() {
      this.terminated = true;
    }
    /** Answers everything asked so far with markup of its own (`W:` + TeX), as the worker's batches would. */
    answerAll() {
      const items = this.sent.flatMap((m) => m.items);
      this.sent = [];
      this.onmessage?.({ data: { results: items.map(([key, tex]) => [key, `<span class="katex">W:${tex}</span>`]) } } as MessageEvent);
    }
  }
  const drawnBy = (element: HTMLElement) => element.querySelector('.katex')?.textContent ?? null;
  let worker: FakeWorker;
  let made = 0;
  beforeEach(() => {
    made = 0;
    math.setTexWorkerFactory(() => {
      made += 1;
      worker = new FakeWorker();
      return worker;
    });
  });

  it('asks for the formulas met in a task in one message, in order, each once, and draws from its answers', async () => {
    const render = vi.spyOn(katex, 'renderToString');
    const elements = [math.mathElement('x^2', false, t, true), math.mathElement('y', false, t, true), math.mathElement('x^2', false, t, true)];
    const block = formula(math.mathElement('\\sum_k k', true, t, true));
    math.prepareTex('z', false);
    await Promise.resolve();
    expect(worker.sent.map((m) => m.items.map(([, tex, display]) => [tex, display]))).toEqual([[['x^2', false], ['y', false], ['\\sum_k k', true], ['z', false]]]);
    // Left to the worker: no idle slice renders them meanwhile.
    expect(idle).toHaveLength(0);
    worker.answerAll();
    report!([{ target: elements[0], isIntersecting: true }]);
    expect(drawnBy(elements[0])).toBe('W:x^2');
    while (idle.length > 0) runIdleSlice();
    expect([...elements, block].map(drawnBy)).toEqual(['W:x^2', 'W:y', 'W:x^2', 'W:\\sum_k k']);
    // A formula whose answer came before it was made (a note read ahead) is drawn by the slices.
    const readAhead = math.mathElement('z', false, t, true);
    await Promise.resolve();
    expect(worker.sent).toHaveLength(0);
    while (idle.length > 0) runIdleSlice();
    expect(drawnBy(readAhead)).toBe('W:z');
    expect(render).not.toHaveBeenCalled();
    expect(math.pendingMathCount()).toBe(0);
  });

  it('never holds a formula back: one near the view before the answer is rendered on the page, and the late answer changes nothing', async () => {
    const first = math.mathElement('a+b', false, t, true);
    await Promise.resolve();
    report!([{ target: first, isIntersecting: true }]);
    const onPage = first.innerHTML;
    expect(drawnBy(first)).not.toBe('W:a+b');
    worker.answerAll();
    const again = math.mathElement('a+b', false, t, true);
    report!([{ target: again, isIntersecting: true }]);
    expect(again.innerHTML).toBe(onPage);
    expect(first.innerHTML).toBe(onPage);
  });

  it('draws on the page what a failed worker held, and makes none again if it never answered', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const elements = [math.mathElement('p', false, t, true), math.mathElement('q', false, t, true)];
    await Promise.resolve();
    worker.onerror!({ error: new Error('refused'), message: 'refused', preventDefault() {} } as unknown as ErrorEvent);
    expect(worker.terminated).toBe(true);
    while (idle.length > 0) runIdleSlice();
    expect(elements.every((e) => e.querySelector('.katex') && drawnBy(e) !== `W:${e.dataset.latex}`)).toBe(true);
    const later = math.mathElement('r', false, t, true);
    while (idle.length > 0) runIdleSlice();
    expect(later.querySelector('.katex')).not.toBeNull();
    expect(made).toBe(1);
  });
});
