// Editor extras benchmark in Chromium (playwright-core) over a Vite server of web/ with
// production library builds: the table of contents of a 2,000-heading note through the
// module worker (limit 100 ms; the same computation on the page is printed beside it), and
// find (10,000 matches, limit 100 ms) and Replace All of them (limit 200 ms) in a 1 MiB
// raw text. Fastest of --rounds runs each.
// Usage: node bench/web/editor-extras.mjs [--rounds N]   (VELTO_CHROMIUM overrides /usr/bin/chromium)
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { arg, launchChromium, productionLibraries, reporter, startVite, webDir } from '../../web/bench/benchPage.mjs';

const rounds = Number(arg('rounds', '5'));
const LIMITS = { tocWorker: 100, find: 100, replaceAll: 200 };
const require = createRequire(join(webDir, 'package.json'));
const LANGUAGES = ['c', 'css', 'go', 'java', 'javascript', 'json', 'python', 'rust', 'sql', 'yaml'];

const server = await startVite({ ...productionLibraries, optimizeDeps: { entries: ['bench/editorExtras.ts'] } });
const { base } = server;
const browser = await launchChromium(['--no-first-run']);
const { report, failed } = reporter();
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('[page]', e.message));
  await page.goto(`${base}/bench/editorExtras.ts`);
  const f = await page.evaluate(async (n) => (await import('/bench/editorExtras.ts')).runExtrasBench(n), rounds);
  console.log(`editor extras benchmark, fastest of ${rounds}, load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  console.log(`table of contents: ${f.headings} headings listed`);
  report('table of contents, first request (worker start)', f.tocCold);
  report('table of contents in the worker', f.tocWorker, LIMITS.tocWorker);
  report('table of contents on the page (reference)', f.tocOnPage);
  console.log(`raw text: ${f.textBytes} bytes, ${f.found} matches`);
  report('find', f.find, LIMITS.find);
  report('replace all', f.replaceAll, LIMITS.replaceAll);
} finally {
  await browser.close();
  await server.close();
}



function codeNote() {
  const parts = ['# Code'];
  for (let i = 0; i < 100; i += 1) parts.push(`\`\`\`${LANGUAGES[i % 10]}\nvalue_${i} = "text ${i}" // ${i}\nother(${i}, [1, 2])\n\`\`\``);
  return `${parts.join('\n\n')}\n`;
}

/** 500 inline and 50 display formulas; `plain` gives the same text without the dollar signs. */
function mathNote(plain) {
  const parts = ['# Formulas'];
  for (let i = 0; i < 50; i += 1) {
    const inline = Array.from({ length: 10 }, (_, k) => `$x_{${i}}^{${k}} + \\alpha$`).join(' and ');
    parts.push(`Line ${i}: ${inline}.`, `$$\n\\sum_{k=0}^{${i}} \\frac{k}{${i + 1}}\n$$`);
  }
  parts.push('End of formulas.');
  const text = `${parts.join('\n\n')}\n`;
  return plain ? text.replaceAll('$', '') : text;
}

const diagram = (i) => `\`\`\`mermaid\ngraph TD\n  A${i}[Start ${i}] --> B${i}{Check}\n  B${i} --> C${i}[Done]\n  B${i} --> D${i}[Again]\n\`\`\``;

function rawNote() {
  const parts = ['# Raw'];
  for (let i = 0; parts.join('\n\n').length < 1024 * 1024; i += 1) parts.push(i % 10 === 0 ? `## Part ${i}` : `Paragraph ${i}: ${'lorem ipsum dolor sit amet '.repeat(8)}`);
  return `${parts.join('\n\n')}\n`;
}

/** 2,000 headings of three levels, each with a paragraph under it. */
function headingsNote() {
  const parts = ['# Long note'];
  for (let i = 0; i < 2000; i += 1) parts.push(`${'#'.repeat((i % 3) + 1)} Heading ${i}`, `Paragraph ${i}: ${'words and more words '.repeat(4)}`);
  return `${parts.join('\n\n')}\n`;
}

async function appBench() {
  const { keyFrames, openApp, plainFieldKeys, reporter, showNote, waitForCount, SHOW_LIMIT_MS } = await import('./editorPage.mjs');
  const shiki = await import(pathToFileURL(require.resolve('shiki')).href);
  const grammars = new Set(shiki.bundledLanguagesInfo.map((l) => l.id));
  let roles;
  const app = await openApp('editor extras', {
    rows: 18,
    height: 2400,
    texts: (paths) => {
      const [code, math, plain, many, raw, other, headings, ...singles] = paths;
      roles = { code, math, plain, many, raw, other, headings, singles };
      return {
        [code]: codeNote(),
        [math]: mathNote(false),
        [plain]: mathNote(true),
        [many]: `# Diagrams\n\n${Array.from({ length: 10 }, (_, i) => diagram(100 + i)).join('\n\n')}\n`,
        [raw]: rawNote(),
        [headings]: headingsNote(),
        ...Object.fromEntries(singles.slice(0, 11).map((p, i) => [p, `# One diagram\n\n${diagram(i)}\n`])),
      };
    },
  });
  const { page } = app;
  const { code, math, plain, many, raw, other, headings, singles } = roles;
  const r = reporter();
  try {
    console.log(`editor extras in the app, load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);

    // Highlighting: the grammars fetched are the note's, each block coloured after the show.
    const before = app.requests.length;
    const codeShown = await showNote(page, code, { text: 'value_99' });
    const highlighted = Number.isNaN(codeShown) ? Number.NaN : await waitForCount(page, '[data-content-type="codeBlock"]:has(span[style*="--shiki"])', 100);
    const fetched = [...new Set(app.requests.slice(before).map((u) => /\/assets\/([\w.+-]+?)-[\w-]{8}\.js$/.exec(new URL(u).pathname)?.[1]).filter((n) => n && grammars.has(n)))].sort();
    const exact = JSON.stringify(fetched) === JSON.stringify([...LANGUAGES].sort());
    console.log(`${exact ? 'ok  ' : 'FAIL'} grammars fetched: ${fetched.join(' ')} (expected ${LANGUAGES.length}: ${LANGUAGES.join(' ')})`);
    r.report('100 code blocks highlighted after the show', highlighted, 1000);

    // Math: the note shown with its 550 formulas, every one in view drawn, against the same
    // note as plain text. Formulas out of view are drawn as they near it or while the page is
    // idle: the time until the last is drawn is printed beside.
    await showNote(page, other);
    const plainMs = await showNote(page, plain, { text: 'End of formulas.' });
    const mathStart = Date.now();
    const mathMs = await showNote(page, math, { text: 'End of formulas.', selector: '.math', count: 550, drawn: '.katex' });
    const inView = await page.evaluate(() => [...document.querySelectorAll('.bn-editor .math')].filter((el) => el.querySelector('.katex')).length);
    r.report(`500 inline and 50 display formulas shown, those in view drawn (${inView} drawn at the time; ${mathMs.toFixed(0)} ms against ${plainMs.toFixed(0)} ms as plain text), ratio`, mathMs / plainMs, 1.5, '×');
    const allDrawn = await waitForCount(page, '.bn-editor .math .katex', 550);
    r.report('all 550 formulas drawn, from the click (reference)', Number.isNaN(allDrawn) ? allDrawn : Date.now() - mathStart);

    // Diagrams: ten in one note against ten notes of one (the renderer loaded by a first one).
    const diagramSvg = '[data-testid="mermaid-diagram"] svg';
    await showNote(page, singles[10], { selector: diagramSvg });
    let single = 0;
    for (const p of singles.slice(0, 10)) single += await showNote(page, p, { selector: diagramSvg });
    const ten = await showNote(page, many, { selector: diagramSvg, count: 10 });
    r.report(`10 diagrams drawn (${ten.toFixed(0)} ms against ${single.toFixed(0)} ms for ten single renders), ratio`, ten / single, 1.2, '×');

    // Table of contents of 2,000 headings open while typing: the longest main-thread task.
    await showNote(page, headings, { text: 'Heading 1999' });
    await page.evaluate(() => window.__veltoTest.dispatchAppCommand('view-toggle-table-of-contents'));
    const listed = await waitForCount(page, '[data-testid="toc-item"]', 1);
    if (Number.isNaN(listed)) console.log('FAIL table of contents panel: no entries');
    // Tasks are watched from the first key: finding the paragraph to click reads the text of
    // every block on the page's own thread (the test driver's query, some 100 ms here), and
    // that is not the app's work. The click's own tasks are printed beside.
    const watchLongTasks = (name) => page.evaluate((key) => {
      window[key] = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window[key] = Math.max(window[key], e.duration);
      }).observe({ type: 'longtask' });
    }, name);
    await watchLongTasks('__longestFromClick');
    await keyFrames(page, '.bn-editor .bn-inline-content', 'Paragraph 1:', { beforeKeys: () => watchLongTasks('__longest') });
    await page.waitForTimeout(1000);
    r.report('longest main-thread task while typing with the 2,000-heading contents open', await page.evaluate(() => window.__longest), 50);
    r.report('  the same from the click placing the caret, the test driver\'s query included (reference)', await page.evaluate(() => window.__longestFromClick));
    await page.evaluate(() => window.__veltoTest.dispatchAppCommand('view-toggle-table-of-contents'));

    // Raw mode on a 1 MiB note: opened, then typed in.
    await showNote(page, raw, { text: 'Paragraph 1:' });
    const opened = await page.evaluate(async (limit) => {
      const start = performance.now();
      document.querySelector('[data-testid="breadcrumb-raw"]').click();
      const ready = () => document.querySelector('[data-testid="raw-editor"] .cm-content')?.textContent.includes('Paragraph 1:');
      await new Promise((resolve) => {
        const check = () => (performance.now() - start > limit || ready() ? resolve() : requestAnimationFrame(check));
        check();
      });
      return ready() ? performance.now() - start : Number.NaN;
    }, SHOW_LIMIT_MS);
    r.report('raw mode opened on a 1 MiB note', opened, 300);
    if (!Number.isNaN(opened)) {
      // Typing starts once the opening's own work is over (the highlighter parses the rest of
      // the text in the background), as the editor benchmark's typing does after a switch.
      await page.waitForTimeout(1500);
      const rawKeys = await keyFrames(page, '[data-testid="raw-editor"] .cm-line', 'Paragraph 1:');
      r.report('raw mode key to next frame p95', rawKeys.p95, 16);
      r.report('  the same in a plain text field on the page (reference: the wait for the next frame)', await plainFieldKeys(page));
    } else r.report('raw mode key to next frame p95', Number.NaN, 16);
    return r.failed() || !exact;
  } finally {
    await app.close();
  }
}
// The app half runs after every declaration above is made.
const dist = resolve(arg('dist', join(webDir, '..', 'build', 'web-dist')));
let appFailed = false;
if (existsSync(join(dist, 'index.html'))) appFailed = await appBench();
else console.log(`app: no built front-end at ${dist}; skipped`);
process.exit(failed() || appFailed ? 1 : 0);
