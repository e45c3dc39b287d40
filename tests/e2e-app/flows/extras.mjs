// The editor's extras in the real app: files dropped on the window from the desktop land in
// the vault's attachments/ folder with their blocks (the shell's drop path, fed by its test
// hook), the table of contents lists the note's headings and moves the caret to one, and
// formulas, highlighted code and diagrams are drawn by WebKitGTK under the window's content
// security policy (the bundled KaTeX fonts, shiki's grammar chunks, Mermaid's styles).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { CTRL, KEY, SHIFT, caretAtEndOf, chord, clickElement, count, home, invoke, makeVault, openNoteFromList, openVault, paintedScreenshot, run, screenshot, session, test, typeKeys, until } from '../lib.mjs';

// A 2 by 2 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGNk+M/AwMDAxMDAwMDAAAAaAgEBTFqH5wAAAABJRU5ErkJggg==', 'base64');
const PDF = Buffer.from('%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n');

const NOTE = [
  '# Extras',
  '',
  'Drop here.',
  '',
  '## First part',
  '',
  '```sh',
  '# a shell comment',
  '```',
  '',
  '## Second part',
  '',
  'The end.',
  '',
].join('\n');

// Source the editor must keep byte for byte through an edit elsewhere in the note.
const FORMULA = 'Euler: $e^{i\\pi} + 1 = 0$ holds.';
const DISPLAY = '$$\n\\int_0^1 x^2 \\, dx\n$$';
const FENCE = '```typescript\nconst answer: number = 42;\nexport default answer;\n```';
const DIAGRAM = '```mermaid\ngraph LR\n  A[Start] --> B[End]\n```';
const RENDERED = ['# Rendered', '', 'Before the blocks.', '', FORMULA, '', DISPLAY, '', FENCE, '', DIAGRAM, ''].join('\n');

export default async function flows() {
  const vault = makeVault('Extras Vault', { 'extras.md': NOTE, 'rendered.md': RENDERED, 'raw.md': '# Raw\n\nBody line.\n' });
  const outside = path.join(home, 'Desktop Files');
  fs.mkdirSync(outside, { recursive: true });
  const sources = { 'Screen shot.png': PNG, 'photo.png': PNG, 'brief.pdf': PDF };
  for (const [name, bytes] of Object.entries(sources)) fs.writeFileSync(path.join(outside, name), bytes);
  const uri = (name) => `file://${path.join(outside, name).split('/').map(encodeURIComponent).join('/')}`;

  await test('files dropped from the desktop land in attachments/ and are linked relative', async () => {
    await openVault(vault.dir);
    await openNoteFromList('/extras.md', 'Drop here.');
    await caretAtEndOf('Drop here.');
    const answer = await invoke(session(), 'velto-test|drop_files', { uris: Object.keys(sources).map(uri) });
    assert.deepEqual(answer, { ok: true, value: null });
    await until('two image blocks and a file block', async () =>
      (await count('[data-content-type="image"]')) === 2 && (await count('[data-content-type="file"]')) === 1, 20000);
    await until('the links on disk', async () => {
      const text = vault.read('extras.md');
      // The backend makes each name unique (and safe) inside attachments/.
      // A dropped image has no alternative text (none of the component's stand-in words).
      return /!\[\]\(attachments\/[^)]*Screen_shot\.png\)/.test(text) && /!\[\]\(attachments\/[^)]*photo\.png\)/.test(text)
        && /\[[^\]]*brief\.pdf\]\(attachments\/[^)]*brief\.pdf\)/.test(text);
    }, 20000);
    const stored = fs.readdirSync(vault.file('attachments')).sort();
    assert.equal(stored.length, 3, `attachments/: ${stored.join(', ')}`);
    assert.ok(fs.readFileSync(vault.file(`attachments/${stored.find((n) => n.endsWith('photo.png'))}`)).equals(PNG), 'the copy differs from the dropped file');
    const text = vault.read('extras.md');
    assert.ok(text.indexOf('Drop here.') < text.indexOf('attachments/') && text.lastIndexOf('attachments/') < text.indexOf('## First part'),
      `the blocks are not after the caret's block:\n${text}`);
    assert.ok(!text.includes(outside), 'the note links the dropped file outside the vault');
    screenshot('extras-dropped-files');
  });

  await test('the table of contents lists the headings, not code, and moves the caret to one', async () => {
    await caretAtEndOf('The end.');
    // The main window gives its shortcut no handler: the panel opens from the bar's button.
    await clickElement('[data-testid="breadcrumb-toc"]');
    await until('the listed headings', async () =>
      JSON.stringify(await run("return [...document.querySelectorAll('#table-of-contents-panel [data-testid=\"toc-item\"]')].map((b) => b.textContent)"))
        === JSON.stringify(['Extras', 'First part', 'Second part']), 15000);
    screenshot('extras-table-of-contents');
    await clickElement('#table-of-contents-panel [data-toc-id^="toc-heading-"] [data-testid="toc-item"]');
    await until('the caret in the first part heading', async () =>
      (await run("return window.getSelection()?.anchorNode?.parentElement?.closest('[data-content-type=\"heading\"]')?.textContent ?? ''")) === 'First part', 10000);
  });

  await test('formulas, a TypeScript fence and a diagram are drawn in the window, and an edit keeps their source', async () => {
    await openNoteFromList('/rendered.md', 'Before the blocks.');
    await until('the inline and display formulas drawn by KaTeX', async () =>
      (await count('.math--inline .katex')) === 1 && (await count('.math--block .katex-display')) === 1, 20000);
    assert.equal(await count('.katex-error'), 0, 'a formula shows an error');
    await until("KaTeX's bundled fonts in use", async () => run(
      "return document.fonts.check('1em KaTeX_Main') && [...document.fonts].some((f) => f.family.includes('KaTeX') && f.status === 'loaded')"), 20000);
    await until('the TypeScript fence highlighted', async () => run(
      `const code = [...document.querySelectorAll('[data-content-type="codeBlock"] code')].find((c) => c.textContent.includes('const answer'));
       const colours = new Set([...(code?.querySelectorAll('span') ?? [])].filter((s) => s.textContent.trim() !== '').map((s) => getComputedStyle(s).color));
       return colours.size >= 2`), 20000);
    await until('the diagram drawn as SVG', async () => run(
      "return [...document.querySelectorAll('[data-testid=\"mermaid-diagram\"] svg')].some((svg) => svg.textContent.includes('Start') && svg.getBoundingClientRect().width > 0)"), 30000);
    assert.equal(await count('[data-testid="mermaid-diagram-error"]'), 0, 'the diagram shows an error figure');
    await paintedScreenshot('extras-rendered-blocks');
    await caretAtEndOf('Before the blocks.');
    await typeKeys(' Edited.');
    await until('the edit on disk', async () => vault.read('rendered.md').includes('Before the blocks. Edited.'), 20000);
    const text = vault.read('rendered.md');
    for (const source of [FORMULA, DISPLAY, FENCE, DIAGRAM]) assert.ok(text.includes(source), `lost or changed on save: ${source}\n---\n${text}`);
  });

  await test('a raw edit reaches the file exactly, and text from the clipboard pastes into it as plain text', async () => {
    await openNoteFromList('/raw.md', 'Body line.');
    await caretAtEndOf('Body line.');
    await chord([CTRL], '\\');
    await until('the raw editor', async () => (await count('[data-testid="raw-editor"] .cm-content')) === 1);
    await clickElement('[data-testid="raw-editor"] .cm-content');
    await chord([CTRL], KEY.end);
    await typeKeys('Raw *edit* here.');
    await until('the raw edit on disk', async () => vault.read('raw.md') === '# Raw\n\nBody line.\nRaw *edit* here.', 20000);
    // The shell's clipboard, set by its own command, read back by the plain-text paste.
    assert.deepEqual(await invoke(session(), 'copy_text_to_clipboard', { text: ' Pasted **plain**' }), { ok: true, value: null });
    await chord([CTRL, SHIFT], 'V');
    await until('the pasted text on disk', async () => vault.read('raw.md') === '# Raw\n\nBody line.\nRaw *edit* here. Pasted **plain**', 20000);
    await paintedScreenshot('extras-raw-editor');
    await chord([CTRL], '\\');
    await until('the rich editor back with the text', async () => (await run("return document.querySelector('.bn-editor')?.textContent ?? ''")).includes('Raw edit here. Pasted plain'), 15000);
  });

  await test('a vault image and PDF open in the file preview through the asset address', async () => {
    await clickElement('[data-folder-path="attachments"]');
    const openRow = async (suffix, kind) => {
      await clickElement(`[data-testid="note-list-rows"] [data-note-path$="${suffix}"]`);
      await until(`the ${kind} preview`, async () => run(
        `return document.querySelector('[data-testid="file-preview"]')?.getAttribute('data-preview-kind') === ${JSON.stringify(kind)}`), 15000);
    };
    await openRow('photo.png', 'image');
    await until('the image drawn from the asset address', async () => run(
      "const img = document.querySelector('[data-testid=\"file-preview-image\"]'); return !!img && img.complete && img.naturalWidth === 2 && img.src.startsWith('asset:')"), 15000);
    await openRow('brief.pdf', 'pdf');
    await until('the PDF drawn or its fallback', async () => (await count('[data-testid="file-preview-pdf"], [data-testid="file-preview-fallback"]')) > 0, 15000);
    await paintedScreenshot('extras-file-preview-pdf');
  });
}
