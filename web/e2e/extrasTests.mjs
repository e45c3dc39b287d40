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
  // The window opens on the Inbox; these scenarios start from All Notes.
  await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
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
  {
    name: 'raw mode: a rich edit carries over, a raw edit saves exactly, the mode is stored per vault, the YAML strip',
    async run({ context, base, errors, out }) {
      const { page } = await openMain(context, base, errors, { [NOTE]: '---\ntitle: Web\n---\n# Web\n\nFirst line.\n' });
      await openNote(page, NOTE, 'First line.');
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'First line.' }).first().click();
      await page.keyboard.press('End');
      await page.keyboard.type(' Rich');
      // Within the rich editor's debounce: the raw editor still shows the new text.
      await page.keyboard.press('Control+Backslash');
      await page.waitForSelector('[data-testid="raw-editor"] .cm-content');
      const shown = await page.textContent('[data-testid="raw-editor"] .cm-content');
      assert(shown.includes('First line. Rich'), `raw shows: ${shown}`);
      assert(shown.includes('title: Web'), 'raw mode hides the frontmatter');
      assert(await page.locator('.cm-frontmatter-key').count() === 1, 'frontmatter key not marked');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('\nRaw -> line\n```\na -> b');
      await page.screenshot({ path: join(out, 'extras-raw-editor.png') });
      // Back to rich mode before the raw debounce: the text is saved exactly and shown.
      await page.keyboard.press('Control+Backslash');
      await page.waitForFunction((p) => (window.__mockContent[p] ?? '').includes('a -> b'), NOTE);
      const saved = await page.evaluate((p) => window.__mockContent[p], NOTE);
      assert(saved === '---\ntitle: Web\n---\n# Web\n\nFirst line. Rich\n\nRaw \u2192 line\n```\na -> b', `saved: ${JSON.stringify(saved)}`);
      await page.waitForFunction(() => document.querySelector('.bn-editor')?.textContent.includes('Raw \u2192 line'));
      // The mode is a per-vault preference: it survives a reload.
      await page.keyboard.press('Control+Backslash');
      await page.waitForSelector('[data-testid="raw-editor"]');
      const stored = await page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('velto:vault-config:'))?.[1] ?? '');
      assert(stored.includes('"editor_mode":"raw"'), `stored: ${stored}`);
      // A tab-indented frontmatter line shows the YAML strip; fixing it removes the strip.
      await page.click('[data-testid="raw-editor"] .cm-line >> nth=1');
      await page.keyboard.press('Home');
      await page.keyboard.press('Tab');
      await page.keyboard.type('\t');
      await page.waitForSelector('[data-testid="raw-editor-yaml-error"]');
      await page.keyboard.press('Backspace');
      await page.waitForSelector('[data-testid="raw-editor-yaml-error"]', { state: 'detached' });
      await page.keyboard.press('Control+Backslash');
      await page.waitForSelector('[data-testid="raw-editor"]', { state: 'detached' });
    },
  },
  {
    name: 'find and replace in the raw editor: regex rules, group replace, replace all',
    async run({ context, base, errors, out }) {
      const { page } = await openMain(context, base, errors, { [NOTE]: '# Find\n\nname: Ada\nname: Bob\nNAME: Cy\n' });
      await openNote(page, NOTE, 'name: Ada');
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'name: Ada' }).first().click();
      await page.keyboard.press('Control+f');
      await page.waitForSelector('[data-testid="raw-editor-find-input"]:focus');
      await page.keyboard.type('name');
      await page.waitForFunction(() => document.querySelector('[data-testid="raw-editor-find-count"]')?.textContent === '1 of 3');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('[data-testid="raw-editor-find-count"]')?.textContent === '2 of 3');
      await page.click('[data-testid="raw-editor-find-case"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="raw-editor-find-count"]')?.textContent.endsWith('of 2'));
      await page.click('[data-testid="raw-editor-find-regex"]');
      await page.fill('[data-testid="raw-editor-find-input"]', 'a*');
      await page.waitForFunction(() => document.querySelector('[data-testid="raw-editor-find-count"]')?.textContent === 'Regex must match text');
      await page.fill('[data-testid="raw-editor-find-input"]', '(a');
      await page.waitForFunction(() => document.querySelector('[data-testid="raw-editor-find-count"]')?.textContent === 'Invalid regex');
      await page.fill('[data-testid="raw-editor-find-input"]', 'name: (\\w+)');
      await page.click('[aria-label="Show replace"], [title="Show replace"]').catch(async () => page.click('.raw-find__toggle'));
      await page.fill('[data-testid="raw-editor-replace-input"]', '$1 is here');
      await page.screenshot({ path: join(out, 'extras-find-replace.png') });
      await page.click('[data-testid="raw-editor-replace-all"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="raw-editor-find-count"]')?.textContent === 'No matches');
      await page.keyboard.press('Control+s');
      await page.waitForFunction((p) => window.__mockContent[p] === '# Find\n\nAda is here\nBob is here\nNAME: Cy\n', NOTE);
      await page.focus('[data-testid="raw-editor-find-input"]');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="raw-editor-find-bar"]', { state: 'detached' });
    },
  },
  {
    name: 'paste without formatting reaches the raw editor from the page and a property field directly',
    async run({ context, base, errors }) {
      const { page } = await openMain(context, base, errors, { [NOTE]: '# Paste\n\nBody\n' });
      await page.evaluate(() => {
        window.__mockHandlers.read_text_from_clipboard = () => 'pasted **plain**';
        Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      });
      await openNote(page, NOTE, 'Body');
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'Body' }).first().click();
      await page.keyboard.press('Control+Backslash');
      await page.waitForSelector('[data-testid="raw-editor"] .cm-content');
      await page.click('[data-testid="raw-editor"] .cm-line >> nth=2');
      await page.keyboard.press('End');
      await page.evaluate(() => document.activeElement.blur());
      await page.keyboard.press('Control+Shift+V');
      await page.waitForFunction(() => document.querySelector('[data-testid="raw-editor"] .cm-content')?.textContent.includes('Bodypasted **plain**'));
      await page.keyboard.press('Control+s');
      await page.waitForFunction((p) => window.__mockContent[p] === '# Paste\n\nBodypasted **plain**\n', NOTE);
      await page.keyboard.press('Control+Backslash');
    },
  },
];
