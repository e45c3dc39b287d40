// Large command answers: the listing of a large vault comes to the page as bytes over the
// app's own scheme (compressed when the page asks so), behind the same `invoke`; its token
// serves once, and only the app's own page of the window that called.
import assert from 'node:assert/strict';
import { makeVault, openVault, run, session, test, until, waitForBridge } from '../lib.mjs';

const NOTES = 2500;

export default async function flows() {
  const files = {};
  for (let i = 0; i < NOTES; i += 1) files[`area-${i % 10}/note-${i}.md`] = `---\ntype: Note\n---\n# Note ${i}\n\nSome words of note ${i}.\n`;
  const vault = makeVault('Replies Vault', files);

  await test('a listing of over 1 MiB reaches the page whole, and its answer is served once', async () => {
    await openVault(vault.dir);
    const listed = await session().executeAsyncScript(
      `const [path, done] = arguments;
       window.__VELTO__.invoke('reload_vault', { path }).then((list) => done({ n: list.length, bytes: JSON.stringify(list).length }), (e) => done({ error: String(e) }));`,
      [vault.dir],
    );
    assert.equal(listed.n, NOTES);
    assert.ok(listed.bytes > 1 << 20, `the listing is ${listed.bytes} bytes`);
    // The bridge's own message, to see the token it fetches.
    const fetched = await session().executeAsyncScript(
      `const [path, done] = arguments;
       const take = (url) => fetch(url).then((r) => r.status, () => 'refused');
       window.webkit.messageHandlers.velto.postMessage(JSON.stringify({ id: 1, cmd: 'reload_vault', args: { path } })).then(async (reply) => {
         const answer = JSON.parse(reply);
         const url = '/__reply/' + answer.bulk;
         window.__veltoKeptAnswer = '/__reply/' + JSON.parse(await window.webkit.messageHandlers.velto.postMessage(JSON.stringify({ id: 2, cmd: 'reload_vault', args: { path } }))).bulk;
         done({ bulk: typeof answer.bulk, first: await take(url), again: await take(url), guessed: await take('/__reply/00000000000000000000000000000000') });
       }, (e) => done({ error: String(e) }));`,
      [vault.dir],
    );
    assert.deepEqual(fetched, { bulk: 'string', first: 200, again: 'refused', guessed: 'refused' });
    // Asked for in gzip form, as the bridge asks when the page can inflate: served as gzip,
    // and what it inflates to is the listing.
    const packed = await session().executeAsyncScript(
      `const [path, done] = arguments;
       window.webkit.messageHandlers.velto.postMessage(JSON.stringify({ id: 3, cmd: 'reload_vault', args: { path }, bulk: 'gzip' })).then(async (reply) => {
         const r = await fetch('/__reply/' + JSON.parse(reply).bulk);
         const bytes = await r.arrayBuffer();
         const text = await new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).text();
         done({ type: r.headers.get('Content-Type'), smaller: bytes.byteLength * 4 < text.length, n: JSON.parse(text).length });
       }).catch((e) => done({ error: String(e) }));`,
      [vault.dir],
    );
    assert.deepEqual(packed, { type: 'application/gzip', smaller: true, n: NOTES });
  });

  await test('a page of another origin cannot take an answer kept for the app page', async () => {
    const kept = await run('return window.__veltoKeptAnswer');
    assert.match(kept, /^\/__reply\/[0-9a-f]{32}$/);
    await session().navigateTo('velto-foreign://localhost/');
    await until('the foreign page', async () => (await run('return location.protocol')) === 'velto-foreign:');
    const status = await session().executeAsyncScript(
      `const [url, done] = arguments;
       fetch(url).then((r) => done(r.status), () => done('refused'));`,
      [`velto-app://localhost${kept}`],
    );
    assert.equal(status, 'refused');
    // Refused before it was served: the window's own app page still gets it.
    await session().navigateTo('velto-app://localhost/');
    await waitForBridge();
    const own = await session().executeAsyncScript(
      `const [url, done] = arguments;
       fetch(url).then((r) => r.json()).then((list) => done(list.length), () => done('refused'));`,
      [kept],
    );
    assert.equal(own, NOTES);
  });
}
