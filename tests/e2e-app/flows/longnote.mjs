// A long note in the real app: only the blocks near the view (and the caret) are rendered,
// and the keys that take the caret far away (Ctrl+End, Ctrl+Home) still type where the
// caret went, every word saved in place in the file.
import assert from 'node:assert/strict';
import { CTRL, KEY, caretAtEndOf, chord, makeVault, openNoteFromList, openVault, paintedScreenshot, run, test, typeKeys, until } from '../lib.mjs';

const BLOCKS = 1500;
const LONG = ['# Long note', '', ...Array.from({ length: BLOCKS }, (_, i) => [`Paragraph ${i + 1} of the long note, with a few words more.`, '']).flat()].join('\n');

export default async function flows() {
  const vault = makeVault('Long Note Vault', { 'long.md': LONG });

  await test('a long note: Ctrl+End and Ctrl+Home type at the far ends, and the file gets both', async () => {
    await openVault(vault.dir);
    await openNoteFromList('/long.md', 'Paragraph 1 of');
    await caretAtEndOf('Paragraph 2 of');
    await chord([CTRL], KEY.end);
    await typeKeys('Tail words.');
    await until('the words typed after Ctrl+End at the end of the file', async () => vault.read('long.md').trimEnd().endsWith('Tail words.'), 15000);
    // The caret's block is drawn, where the caret is.
    const atEnd = await run(`
      const node = window.getSelection()?.focusNode;
      const block = (node?.nodeType === 1 ? node : node?.parentElement)?.closest('.bn-block-outer');
      const box = block?.getBoundingClientRect();
      return { text: block?.textContent ?? '', visible: !!box && box.bottom > 0 && box.top < innerHeight, cv: block ? getComputedStyle(block).contentVisibility : null };
    `);
    assert.ok(atEnd.text.includes('Tail words.'), `the caret's block reads "${atEnd.text}"`);
    assert.ok(atEnd.visible, 'the caret\'s block is not in view');
    assert.notEqual(atEnd.cv, 'hidden', 'the caret\'s block is not rendered');
    await paintedScreenshot('longnote-end');

    await chord([CTRL], KEY.home);
    await typeKeys('Start ');
    await until('the word typed after Ctrl+Home at the start of the heading', async () => vault.read('long.md').startsWith('# Start Long note'), 15000);
    const text = vault.read('long.md');
    // The editor keeps an empty paragraph after the last one: Ctrl+End typed there.
    assert.ok(text.trimEnd().endsWith(`Paragraph ${BLOCKS} of the long note, with a few words more.\n\nTail words.`), 'the end of the file is not the last paragraph, then the words typed');
    assert.equal(text.split('\n').filter((line) => line.startsWith('Paragraph ')).length, BLOCKS, 'paragraphs were lost or added');
    await paintedScreenshot('longnote-start');
  });
}
