// The editor's extras in the real app: files dropped on the window from the desktop land in
// the vault's attachments/ folder with their blocks (the shell's drop path, fed by its test
// hook), and the table of contents lists the note's headings and moves the caret to one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { CTRL, SHIFT, caretAtEndOf, clickElement, count, home, invoke, makeVault, openNoteFromList, openVault, run, screenshot, session, test, until } from '../lib.mjs';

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

export default async function flows() {
  const vault = makeVault('Extras Vault', { 'extras.md': NOTE });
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
      return /!\[[^\]]*\]\(attachments\/[^)]*Screen_shot\.png\)/.test(text) && /!\[[^\]]*\]\(attachments\/[^)]*photo\.png\)/.test(text)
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
    await session().performActions([{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: CTRL }, { type: 'keyDown', value: SHIFT }, { type: 'keyDown', value: 'T' },
      { type: 'keyUp', value: 'T' }, { type: 'keyUp', value: SHIFT }, { type: 'keyUp', value: CTRL }] }]);
    await session().releaseActions().catch(() => {});
    await until('the listed headings', async () =>
      JSON.stringify(await run("return [...document.querySelectorAll('#table-of-contents-panel [data-testid=\"toc-item\"]')].map((b) => b.textContent)"))
        === JSON.stringify(['Extras', 'First part', 'Second part']), 15000);
    screenshot('extras-table-of-contents');
    await clickElement('#table-of-contents-panel [data-toc-id^="toc-heading-"] [data-testid="toc-item"]');
    await until('the caret in the first part heading', async () =>
      (await run("return window.getSelection()?.anchorNode?.parentElement?.closest('[data-content-type=\"heading\"]')?.textContent ?? ''")) === 'First part', 10000);
  });
}
