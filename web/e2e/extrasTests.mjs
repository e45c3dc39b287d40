// Browser-mode scenarios of the editor's extras: highlighted code, math, diagrams, the raw
// editor with find and replace, plain-text paste, pasted images and the lightbox, the file
// preview of binary files, and the table of contents.
import { join } from 'node:path';
import { clickRow } from './listRows.mjs';
import { SORT_BY_CREATED, assert, openMain as openMainWindow } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('editor');

const VAULT = '/Users/mock/demo-vault-v2';
const NOTE = `${VAULT}/projects/website-redesign.md`;
const OTHER = `${VAULT}/projects/mobile-app-launch.md`;

/** The main window with the given note texts served instead of the fixture's. */
async function openMain(context, base, errors, notes = {}) {
  const requested = [];
  context.on('request', (request) => requested.push(request.url()));
  const page = await openMainWindow(context, base, errors, { init: [SORT_BY_CREATED] });
  await page.evaluate(MOCKS.serveTexts, notes);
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
      await page.evaluate(MOCKS.clipboardHolds, 'pasted **plain**');
      await page.evaluate(() => {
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

/** A PNG of the given size drawn on the page, as bytes. */
async function pastePng(page, name, size) {
  await page.evaluate(async ({ name, size }) => {
    const canvas = document.createElement('canvas');
    canvas.width = size;
    canvas.height = size;
    const g = canvas.getContext('2d');
    g.fillStyle = '#2383e2';
    g.fillRect(0, 0, size, size);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const data = new DataTransfer();
    data.items.add(new File([blob], name, { type: 'image/png' }));
    const target = document.activeElement?.closest('.bn-editor') ?? document.querySelector('.bn-editor');
    target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, { name, size });
}

const BINARIES = [
  ['media/wire.png', 'wire.png'],
  ['media/brief.pdf', 'brief.pdf'],
  ['media/clip.mov', 'clip.mov'],
  ['media/song.mp3', 'song.mp3'],
  ['media/letter.docx', 'letter.docx'],
];

/** The fixture's listing with the binary files above added (images, PDFs and others shown in All Notes). */
async function withBinaryEntries(context) {
  await context.addInitScript(MOCKS.listBinaryFiles, BINARIES);
}

const TOC_NOTE = [
  '# Website Redesign',
  '',
  '## Setup',
  '',
  '```sh',
  '# install the tools',
  '```',
  '',
  ...Array.from({ length: 60 }, (_, i) => `Filler paragraph ${i}.\n`),
  '### Tools',
  '',
  ...Array.from({ length: 60 }, (_, i) => `More filler ${i}.\n`),
  '## Deploy',
  '',
  'Last words.',
  '',
].join('\n');

EXTRAS_TESTS.push(
  {
    name: 'a pasted image is kept as a data URL, opens the lightbox, a tiny one does not',
    async run({ context, base, errors, out }) {
      const { page } = await openMain(context, base, errors, { [NOTE]: '# Images\n\nAbove the image.\n' });
      await openNote(page, NOTE, 'Above the image.');
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'Above the image.' }).first().click();
      await page.keyboard.press('End');
      await pastePng(page, '', 64);
      await page.waitForSelector('[data-content-type="image"] img[src^="data:image/png;base64,"]');
      await page.waitForFunction((p) => /!\[[^\]]*\]\(data:image\/png;base64,/.test(window.__mockContent[p] ?? ''), NOTE, { timeout: 15000 });
      // Away from the side resize handles, which cover the middle of a small image.
      await page.locator('[data-content-type="image"] img').dblclick({ position: { x: 32, y: 4 } });
      await page.waitForSelector('[data-testid="image-lightbox-image"]');
      await page.screenshot({ path: join(out, 'extras-image-lightbox.png') });
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="image-lightbox-image"]', { state: 'detached' });
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'Above the image.' }).first().click();
      await pastePng(page, 'dot.png', 10);
      await page.waitForFunction(() => document.querySelectorAll('[data-content-type="image"] img').length === 2);
      const tiny = page.locator('[data-content-type="image"] img').nth(0);
      await tiny.evaluate((img) => img.decode());
      const size = await tiny.evaluate((img) => img.naturalWidth);
      assert(size === 10, `the first image is ${size} px wide`);
      await tiny.dispatchEvent('dblclick');
      await page.waitForTimeout(300);
      assert(await page.locator('[data-testid="image-lightbox-image"]').count() === 0, 'a 10 px image opened the lightbox');
    },
  },
  {
    name: 'binary files open in the file preview with their fallbacks',
    async run({ context, base, errors, out }) {
      await withBinaryEntries(context);
      const { page } = await openMain(context, base, errors);
      const open = async (rel) => {
        await clickRow(page, `${VAULT}/${rel}`);
        await page.waitForFunction((r) => document.querySelector('[data-testid="file-preview"]')?.getAttribute('aria-label')?.includes(r.split('/').pop().replace(/\.[^.]+$/, '')), rel);
        return page.evaluate(() => {
          const preview = document.querySelector('[data-testid="file-preview"]');
          return { kind: preview.getAttribute('data-preview-kind'), fallback: preview.querySelector('[data-testid="file-preview-fallback"]')?.getAttribute('data-fallback') ?? null, text: preview.textContent };
        });
      };
      // Browser mode has no asset scheme: images, audio and video fail over to their panels.
      const image = await open('media/wire.png');
      assert(image.kind === 'image', `png kind: ${image.kind}`);
      await page.waitForSelector('[data-testid="file-preview-fallback"][data-fallback="image"]');
      await page.screenshot({ path: join(out, 'extras-file-preview-image.png') });
      const pdf = await open('media/brief.pdf');
      assert(pdf.kind === 'pdf' && pdf.fallback === 'pdf' && pdf.text.includes('PDF preview failed'), `pdf: ${JSON.stringify(pdf)}`);
      let video = await open('media/clip.mov');
      assert(video.kind === 'video', `mov kind: ${video.kind}`);
      await page.waitForSelector('[data-testid="file-preview-fallback"][data-fallback="none"]');
      video = await page.evaluate(() => ({ text: document.querySelector('[data-testid="file-preview"]').textContent }));
      const audio = await open('media/song.mp3');
      assert(audio.kind === 'audio', `mp3 kind: ${audio.kind}`);
      // A video that cannot play shows the panel of files without a preview.
      assert(video.text.includes('Preview unavailable') && video.text.includes('MOV file'), `mov: ${JSON.stringify(video)}`);
      await page.screenshot({ path: join(out, 'extras-file-preview-other.png') });
      // A file without any preview is listed but cannot be opened.
      assert(await page.locator(`[data-note-path="${VAULT}/media/letter.docx"][aria-disabled="true"]`).count() === 1, 'the document row opens');
      await page.focus('[data-testid="file-preview"]');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.activeElement?.id === 'note-list-container');
    },
  },
  {
    name: 'a vault PDF in a file block opens in the reader from the toolbar',
    async run({ context, base, errors, out }) {
      await withBinaryEntries(context);
      const { page } = await openMain(context, base, errors, { [NOTE]: '# Reader\n\nThe brief follows.\n' });
      await openNote(page, NOTE, 'The brief follows.');
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'The brief follows.' }).first().click();
      await page.keyboard.press('End');
      await page.keyboard.press('Enter');
      await page.keyboard.type('/file');
      await page.waitForSelector('.bn-suggestion-menu');
      await page.keyboard.press('Enter');
      await page.click('.bn-panel [role="tab"]:has-text("Embed")');
      await page.fill('.bn-panel input:visible', 'media/brief.pdf');
      await page.click('.bn-panel button:has-text("Embed file")');
      await page.waitForSelector('.bn-editor [data-content-type="file"][data-url="media/brief.pdf"]');
      // A click on the block opens the PDF itself: the block is selected from the keyboard,
      // and the button shows only while it is the selection.
      await page.keyboard.press('ArrowUp');
      await page.waitForSelector('[data-test="openInReader"]');
      await page.screenshot({ path: join(out, 'extras-open-in-reader.png') });
      await page.click('[data-test="openInReader"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="file-preview"]')?.getAttribute('data-preview-kind') === 'pdf');
      // Leaving the note saved it: the file block as its link, no button text of an empty block.
      const saved = await page.evaluate((p) => window.__mockContent[p], NOTE);
      assert(saved === '# Reader\n\nThe brief follows.\n\n[brief.pdf](media/brief.pdf)\n', `saved: ${JSON.stringify(saved)}`);
    },
  },
  {
    name: 'the table of contents lists the headings (not code) and centres the one clicked',
    async run({ context, base, errors, out }) {
      const { page } = await openMain(context, base, errors, { [NOTE]: TOC_NOTE });
      await openNote(page, NOTE, 'Last words.');
      // A block near the top: in a note this long the blocks far from the view are not
      // rendered once the page is idle, so the last line may already be out of reach.
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'Filler paragraph 0.' }).first().click();
      // The main window gives its shortcut no handler: the panel opens from the bar's button.
      await page.click('[data-testid="breadcrumb-toc"]');
      await page.waitForFunction(() => document.querySelectorAll('#table-of-contents-panel [data-testid="toc-item"]').length === 4);
      const titles = await page.$$eval('#table-of-contents-panel [data-testid="toc-item"]', (items) => items.map((i) => i.textContent));
      assert(JSON.stringify(titles) === JSON.stringify(['Website Redesign', 'Setup', 'Tools', 'Deploy']), `items: ${JSON.stringify(titles)}`);
      assert(await page.locator('[id="toc-children:toc-title"] [id^="toc-connector:"]').count() >= 1, 'no connector line');
      // The note information at its foot counts the words of the text shown.
      await page.waitForFunction(() => document.querySelector('[data-testid="toc-note-info"] [data-testid="note-info-words"]')?.textContent.includes('Words'));
      const words = await page.textContent('[data-testid="toc-note-info"] [data-testid="note-info-words"]');
      assert(/Words\s*369$/.test(words.trim()), `words row: ${words}`);
      await page.screenshot({ path: join(out, 'extras-toc.png') });
      await page.click('#table-of-contents-panel [data-testid="toc-item"]:has-text("Tools")');
      await page.waitForFunction(() => {
        const heading = [...document.querySelectorAll('.bn-editor [data-content-type="heading"]')].find((h) => h.textContent === 'Tools');
        if (!heading) return false;
        const box = heading.getBoundingClientRect();
        return Math.abs((box.top + box.bottom) / 2 - window.innerHeight / 2) < window.innerHeight / 4;
      });
      const focused = await page.evaluate(() => window.getSelection()?.anchorNode?.parentElement?.closest('[data-content-type="heading"]')?.textContent ?? '');
      assert(focused === 'Tools', `the cursor is in: ${focused}`);
      await page.click('[data-testid="toc-close"]');
      await page.waitForSelector('#table-of-contents-panel', { state: 'detached' });
    },
  },
);
