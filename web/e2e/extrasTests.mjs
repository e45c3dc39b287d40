// Browser-mode scenarios of the editor's extras: highlighted code, math, diagrams, the raw
// editor with find and replace, and plain-text paste.
import { join } from 'node:path';
import { ANY_ROW, clickRow } from './listRows.mjs';

const VAULT = '/Users/mock/demo-vault-v2';
const NOTE = `${VAULT}/projects/website-redesign.md`;
const OTHER = `${VAULT}/projects/mobile-app-launch.md`;

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

/** The main window with the given note texts served instead of the fixture's. */
async function openMain(context, base, errors, notes = {}) {
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  const requested = [];
  page.on('request', (request) => requested.push(request.url()));
  // Newest created first: the fixture's own notes come before the generated ones.
  await page.addInitScript(() => localStorage.setItem('velto-sort-preferences', JSON.stringify({ __list__: { option: 'created', direction: 'desc' } })));
  await page.goto(base);
  await page.waitForFunction(() => window.__veltoFrontendReady === true);
  await page.waitForFunction((row) => document.querySelectorAll(row).length > 0, ANY_ROW);
  await page.evaluate((texts) => {
    window.__saves = [];
    const save = window.__mockHandlers.save_note_content;
    window.__mockHandlers.save_note_content = (args) => {
      window.__saves.push(args);
      return save(args);
    };
    for (const [path, text] of Object.entries(texts)) window.__mockContent[path] = text;
    const get = window.__mockHandlers.get_note_content;
    window.__mockHandlers.get_note_content = (args) => window.__mockContent[args.path] ?? get(args);
  }, notes);
  return { page, requested };
}

async function openNote(page, path, needle) {
  await clickRow(page, path);
  await page.waitForFunction((text) => document.querySelector('[data-testid="rich-editor"]')?.textContent.includes(text), needle);
}

const BLOCKS_NOTE = [
  '# Rendered blocks',
  '',
  '```ts',
  'const answer: number = 42;',
  'export default answer;',
  '```',
  '',
  '```python',
  'def greet(name):',
  '    return f"hi {name}"',
  '```',
  '',
  'Inline $e^{i\\pi} + 1 = 0$ here.',
  '',
  '$$',
  '\\int_0^1 x^2 \\, dx',
  '$$',
  '',
  '$$',
  '\\frac{',
  '$$',
  '',
  '```mermaid',
  'graph TD',
  '  A[(broken',
  '```',
  '',
  '```mermaid',
  'graph LR',
  '  A --> B',
  '```',
  '',
].join('\n');

export const EXTRAS_TESTS = [
  {
    name: 'a plain note loads no grammar and no diagram renderer',
    async run({ context, base, errors }) {
      const { page, requested } = await openMain(context, base, errors);
      await openNote(page, OTHER, 'Mobile');
      await page.waitForTimeout(500);
      const loaded = requested.filter((url) => /mermaid|typescript|python|shiki|github-(dark|light)/i.test(url));
      assert(loaded.length === 0, `loaded: ${loaded.join(', ')}`);
    },
  },
  {
    name: 'code is highlighted with line numbers, math is drawn, diagrams render past a broken one',
    async run({ context, base, errors, out }) {
      const { page } = await openMain(context, base, errors, { [NOTE]: BLOCKS_NOTE });
      await openNote(page, NOTE, 'Rendered blocks');
      await page.waitForFunction(() => document.querySelectorAll('[data-content-type="codeBlock"] .shiki').length > 4, null, { timeout: 15000 });
      const numbers = await page.$$eval('[data-content-type="codeBlock"] code', (codes) => codes.map((c) => c.getAttribute('data-line-numbers')));
      assert(numbers[0] === '1\n2' && numbers[1] === '1\n2', `line numbers: ${JSON.stringify(numbers)}`);
      await page.waitForSelector('.math--inline .katex');
      await page.waitForSelector('.math--block .katex-display');
      assert(await page.locator('.math--block .katex-error').count() === 1, 'invalid TeX shows no error in place');
      await page.waitForSelector('[data-testid="mermaid-diagram"] svg', { timeout: 20000 });
      assert(await page.locator('[data-testid="mermaid-diagram-error"]').count() === 1, 'the broken diagram shows no error figure');
      await page.screenshot({ path: join(out, 'extras-blocks.png'), fullPage: true });
      await page.click('.mermaid-diagram__expand-button:not([disabled])');
      await page.waitForSelector('.mermaid-diagram__dialog .mermaid-diagram__dialog-viewport svg');
      await page.screenshot({ path: join(out, 'extras-diagram-dialog.png') });
      await page.keyboard.press('Escape');
      await page.waitForTimeout(2000);
      const written = await page.evaluate(() => window.__saves);
      assert(written.length === 0, `showing the blocks wrote: ${JSON.stringify(written).slice(0, 300)}`);
    },
  },
];
