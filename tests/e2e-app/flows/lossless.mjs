// Editing a note changes only what the user changed: a word typed in the real window (main
// and note window) is the only difference in the file, and an edit undone leaves the file as
// it was read, whatever the rest of the note holds (soft and hard breaks, titled and
// reference links, "*" lists nested by four spaces, ragged tables, comments, blank lines
// after the frontmatter, CRLF line ends, no final line break).
import assert from 'node:assert/strict';
import { CTRL, caretAtEndOf, chord, invoke, makeVault, openNoteFromList, openVault, paintedScreenshot, session, test, typeKeys, until } from '../lib.mjs';

const NOTE = [
  '---', 'title: Kept', '---', '', '',
  '# Kept note', '',
  'A paragraph with a soft', 'break that stays.  ', 'And a hard break before this line.', '',
  'See [Edit](https://e.example/x "edit-note") and [docs][ref] here', '',
  '* star item', '    * nested by four', '+ plus item', '',
  '|a|b|', '|-|-|', '| 1 |2|', '',
  '<!-- a comment -->', '',
  '[ref]: https://docs.example/a', '',
].join('\n');
const CRLF = '# Windows note\r\n\r\nFirst line here\r\n\r\nLast line, no break';

export default async function flows() {
  const vault = makeVault('Lossless Vault', { 'kept.md': NOTE, 'crlf.md': CRLF, 'other.md': '# Other\n\nOther text\n' });

  await test('a word typed at the end of a paragraph is the only change to the file', async () => {
    await openVault(vault.dir);
    await openNoteFromList('/kept.md', 'docs here');
    await caretAtEndOf('docs here');
    await typeKeys(' word');
    const expected = NOTE.replace('[docs][ref] here', '[docs][ref] here word');
    await until('the file with only the word added', async () => vault.read('kept.md') === expected, 15000);
    await paintedScreenshot('lossless-typed');
  });

  await test('an edit typed and then undone leaves the file as it was', async () => {
    const before = vault.read('kept.md');
    await caretAtEndOf('nested by four');
    await typeKeys(' extra');
    await until('the edit on disk', async () => vault.read('kept.md').includes('nested by four extra'), 15000);
    // Undo goes back a step at a time (the typing may take more than one): until the typed
    // text is all gone, and no further (the word of the test before stays).
    await until('the edit undone', async () => {
      await chord([CTRL], 'z');
      const shown = await session().executeScript("return document.querySelector('.bn-editor')?.innerText ?? ''", []);
      return shown.includes('nested by four') && !shown.includes('four e');
    }, 15000);
    assert.ok((await session().executeScript("return document.querySelector('.bn-editor')?.innerText ?? ''", [])).includes('here word'), 'undo went past the edit');
    await until('the file as it was', async () => vault.read('kept.md') === before, 15000);
  });

  await test('in a note window, a CRLF note without a final line break gets only the typed word', async () => {
    const s = session();
    const main = await s.getWindowHandle();
    const label = 'note-lossless';
    const url = `/?${new URLSearchParams({ window: 'note', path: `${vault.dir}/crlf.md`, vault: vault.dir, title: 'Windows note' })}`;
    const r = await invoke(s, 'plugin:webview|create_webview_window', { options: { label, url, title: label, width: 800, height: 700, decorations: false } });
    assert.deepEqual(r, { ok: true, value: null });
    await until(`the window ${label}`, async () => {
      for (const h of await s.getWindowHandles()) {
        await s.switchToWindow(h);
        if ((await s.executeScript('return window.__VELTO__?.window?.label ?? null', [])) === label) return true;
      }
      await s.switchToWindow(main);
      return false;
    });
    try {
      await caretAtEndOf('First line here');
      await typeKeys(' word');
      await until('the note window\'s save on disk', async () => vault.read('crlf.md') === CRLF.replace('First line here', 'First line here word'), 15000);
      await s.executeScript("setTimeout(() => window.__VELTO__.invoke('plugin:window|close', {}), 0)", []);
    } finally {
      await s.switchToWindow(main);
    }
    await until('the note window gone', async () => !(await invoke(s, 'plugin:window|get_all_windows')).value.includes(label), 15000);
    assert.equal(vault.read('crlf.md'), CRLF.replace('First line here', 'First line here word'));
  });
}
