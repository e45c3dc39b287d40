// End-to-end tests of the real desktop app: WebKitWebDriver starts `velto --automation`
// under Xvfb and the tests drive its main window through the page bridge. The shell's own
// flows are here; each area's flows are in flows/*.mjs (see README.md).
// usage: node app.test.mjs PATH/TO/velto OUTPUT-DIR   (E2E_FLOWS=a,b runs only those flow files)
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import {
  app, outDir, home, configDir, stateFile, picked, repo, env, KEY,
  results, test, sleep, until, waitForAppWindow, waitForAppNameFree, freePort, readState, startSession, setSession,
  invoke, waitForBridge, editorText, element, clickElement, clickFresh, typeKeys,
  caretAtEndOf, openNoteFromList, openVault, makeVault, dispatchAppCommand,
} from './lib.mjs';
import { runFlows } from './flows/index.mjs';
const driverPort = await freePort();
const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
// The app's pages print their console through the driver: passed on as it comes, and every
// script or style the content security policy refused is kept for the check at the end.
const cspRefusals = [];
for (const [from, to] of [[driver.stdout, process.stdout], [driver.stderr, process.stderr]]) {
  let rest = '';
  from.on('data', (chunk) => {
    to.write(chunk);
    const lines = (rest + chunk).split('\n');
    rest = lines.pop();
    cspRefusals.push(...lines.filter((line) => line.includes('CONSOLE SECURITY ERROR')));
  });
}
await until('WebKitWebDriver', async () => (await fetch(`http://127.0.0.1:${driverPort}/status`)).ok);

// A frame saved far off the only screen (1600x1000, no panels) comes back onto it.
fs.mkdirSync(configDir, { recursive: true });
fs.writeFileSync(
  stateFile,
  JSON.stringify({ main: { x: -3000, y: 200, width: 1400, height: 900 }, coordinate_space: 'logical' }),
);

let session = await startSession(driverPort);
setSession(session);
await waitForBridge(session);

// E2E_FLOWS=a,b runs only flows/a.mjs and flows/b.mjs, for quick work on one area;
// E2E_SHELL_ONLY=1 runs the shell's own flows of this file and no flow file.
const onlyFlows = process.env.E2E_FLOWS ? process.env.E2E_FLOWS.split(',').map((s) => s.trim()).filter(Boolean) : null;
const shellOnly = process.env.E2E_SHELL_ONLY === '1' && !onlyFlows;

// The editor vault: made by the shell flows, opened again by the last of them.
const editorVault = path.join(home, 'Editor Vault');
const alphaPath = path.join(editorVault, 'project-alpha.md');
const readAlpha = () => fs.readFileSync(alphaPath, 'utf8');
let editorReady = false;

if (!onlyFlows) {
  await test('a saved frame off every monitor is brought back onto one', async () => {
    const pos = await until('the restored position', async () => {
      const r = await invoke(session, 'plugin:window|outer_position');
      return r.ok && r.value.x === 0 && r.value.y === 100 ? r.value : null;
    });
    assert.deepEqual(pos, { x: 0, y: 100 });
    const size = await invoke(session, 'plugin:window|inner_size');
    assert.deepEqual(size.value, { width: 1400, height: 900 });
  });

  await test('the page shows the build label from get_build_number', async () => {
    const r = await invoke(session, 'get_build_number');
    assert.deepEqual(r, { ok: true, value: 'Alpha 2026.6.3.4' });
    // The label is in the main window's status bar; a fresh profile without its vault shows
    // the welcome screen, which has none, so a vault is opened first.
    await openVault(makeVault('Label Vault', { 'note.md': '# Note\n' }).dir);
    await until('the label on the page', async () =>
      (await session.executeScript('return document.body.innerText', [])).includes('Alpha 2026.6.3.4'),
    );
    const label = await session.executeScript('return window.__VELTO__.window.label', []);
    assert.equal(label, 'main');
  });

  await test('a screenshot of the running app', async () => {
    await sleep(1500);  // let the window paint
    const file = path.join(outDir, 'screenshot.png');
    const r = spawnSync('import', ['-window', 'root', file], { env, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    assert.ok(fs.statSync(file).size > 100);
    console.log(`     screenshot: ${file}`);
  });

  await test('a listing answered as raw text reaches the page as the same value velto-cli prints', async () => {
    const vault = path.join(home, 'Listing Vault');
    fs.mkdirSync(vault, { recursive: true });
    fs.writeFileSync(path.join(vault, 'Caf\u00e9 "quoted".md'), '---\ntype: Note\naliases: [a\\b]\n---\n# Title \u2028 {[x]}\n\nBody "text".\n');
    fs.writeFileSync(path.join(vault, 'second.md'), 'plain\n');
    const r = await invoke(session, 'list_vault', { path: vault });
    assert.equal(r.ok, true, JSON.stringify(r));
    const cli = spawnSync(path.join(path.dirname(app), 'velto-cli'), ['list_vault', JSON.stringify({ path: vault })], {
      env,
      encoding: 'utf8',
    });
    assert.equal(cli.status, 0, cli.stderr);
    assert.equal(r.value.length, 2);
    assert.deepEqual(r.value, JSON.parse(cli.stdout));
  });

  await test('unknown commands and refused plugin commands answer their texts', async () => {
    assert.deepEqual(await invoke(session, 'no_such_command'), { ok: false, value: 'Command no_such_command not found' });
    assert.deepEqual(await invoke(session, 'plugin:window|set_size', { label: 'main' }), {
      ok: false,
      value: 'Command plugin:window|set_size not allowed by ACL',
    });
    assert.deepEqual(await invoke(session, 'plugin:app|version'), { ok: true, value: '2026.6.3-alpha.4' });
  });

  await test('trigger_menu_command with the alias reaches the page as file-quick-open', async () => {
    const got = await session.executeAsyncScript(
      `const done = arguments[0];
       const off = window.__VELTO__.listen('menu-event', (p) => { off(); done(p); });
       window.__VELTO__.invoke('trigger_menu_command', { id: 'file-quick-open-alias' }).catch((e) => done('error ' + e));`,
      [],
    );
    assert.equal(got, 'file-quick-open');
  });

  await test('an update_menu_state group turns Find in Note on', async () => {
    assert.deepEqual(await invoke(session, 'velto-test|menu_enabled', { id: 'edit-find-in-note' }), { ok: true, value: false });
    const r = await invoke(session, 'update_menu_state', { state: { hasActiveNote: true, editorFindEnabled: true } });
    assert.deepEqual(r, { ok: true, value: null });
    assert.deepEqual(await invoke(session, 'velto-test|menu_enabled', { id: 'edit-find-in-note' }), { ok: true, value: true });
    assert.deepEqual(await invoke(session, 'velto-test|menu_enabled', { id: 'edit-replace-in-note' }), { ok: true, value: true });
    const bad = await invoke(session, 'update_menu_state', { state: { editorFindEnabled: false } });
    assert.equal(bad.ok, false);
    assert.match(bad.value, /missing field `hasActiveNote`/);
  });

  await test('a second launch with a velto:// link reaches the page', async () => {
    await session.executeScript(
      `window.__e2eEvents = [];
       window.__VELTO__.listen('velto://open-find-expert', (p) => window.__e2eEvents.push(p));`,
      [],
    );
    const second = spawnSync(app, ['velto://find-expert?q=copy+editor'], { env, timeout: 20000, encoding: 'utf8' });
    assert.equal(second.status, 0, second.stderr);
    const events = await until('the deep-link event', async () => {
      const e = await session.executeScript('return window.__e2eEvents', []);
      return e.length ? e : null;
    });
    assert.deepEqual(events, ['copy editor']);
    const current = await invoke(session, 'plugin:deep-link|get_current');
    assert.deepEqual(current.value, ['velto://find-expert?q=copy+editor']);
  });

  await test('an asset request outside the allowed roots gets 403', async () => {
    const r = await session.executeAsyncScript(
      `const done = arguments[0];
       fetch('asset://localhost/' + encodeURIComponent('/etc/hostname'))
         .then(async (res) => done({ status: res.status, text: await res.text() }), (e) => done({ error: String(e) }));`,
      [],
    );
    assert.deepEqual(r, { status: 403, text: 'asset protocol not configured to allow the path: /etc/hostname' });
  });

  await test('the folder picker of the dialog plugin answers', async () => {
    const r = await invoke(session, 'plugin:dialog|open', { options: { directory: true, multiple: false } });
    assert.deepEqual(r, { ok: true, value: picked });
  });

  await test('the page opens a note window through create_webview_window', async () => {
    const r = await invoke(session, 'plugin:webview|create_webview_window', {
      options: { label: 'note-1765000000000', url: '/?window=note', title: 'A note', width: 800, height: 700,
                 resizable: true, titleBarStyle: 'overlay', hiddenTitle: true, decorations: false },
    });
    assert.deepEqual(r, { ok: true, value: null });
    const all = await invoke(session, 'plugin:window|get_all_windows');
    assert.deepEqual(all.value, ['main', 'note-1765000000000']);
    const again = await invoke(session, 'plugin:webview|create_webview_window', { options: { label: 'note-1765000000000' } });
    assert.deepEqual(again, { ok: false, value: 'a webview with label `note-1765000000000` already exists' });
  });

  await test('closing a note window asks its page: it goes when the page destroys it, at once without a listener, and after the wait when silent', async () => {
    const main = await session.getWindowHandle();
    const labels = async () => (await invoke(session, 'plugin:window|get_all_windows')).value;
    // Runs `script` in the page of window `label` (the driver's own window handles).
    async function inWindow(label, script) {
      await until(`the window ${label}`, async () => {
        for (const h of await session.getWindowHandles()) {
          await session.switchToWindow(h);
          const ready = await session.executeScript(
            'return !!window.__VELTO__ && document.readyState === "complete" && window.__VELTO__.window.label', []);
          if (ready === label) return true;
        }
        await session.switchToWindow(main);
        return false;
      });
      try {
        return await session.executeScript(script, []);
      } finally {
        await session.switchToWindow(main);
      }
    }
    // The app's own pages listen for the request; a static file of the app (the icon) has
    // the bridge but no listener of its own.
    async function openNote(label, url = '/?window=note') {
      const r = await invoke(session, 'plugin:webview|create_webview_window', {
        options: { label, url, title: label, width: 800, height: 700, decorations: false },
      });
      assert.deepEqual(r, { ok: true, value: null });
    }
    // The note pages report to the main page what they heard (and which windows were open
    // then); the driver reads it there.
    await session.executeScript(
      `window.__heard = [];
       window.__VELTO__.listen('e2e-close-heard', (p) => window.__heard.push(p));`, []);
    const heard = () => session.executeScript('return window.__heard', []);
    const closeWith = (onRequest) => `
       window.__VELTO__.listen('velto://close-requested', async (payload) => {
         const windows = await window.__VELTO__.invoke('plugin:window|get_all_windows', {});
         await window.__VELTO__.invoke('plugin:event|emit_to', {
           target: 'main', event: 'e2e-close-heard', payload: { label: window.__VELTO__.window.label, payload, windows } });
         ${onRequest}
       });
       setTimeout(() => window.__VELTO__.invoke('plugin:window|close', {}), 100);`;

    // A listening page hears the request once, while its window is still there, and
    // closes it itself.
    await openNote('note-listening', '/favicon.svg');
    await inWindow('note-listening', closeWith(`await window.__VELTO__.invoke('plugin:window|destroy', {});`));
    await until('the destroyed window gone', async () => !(await labels()).includes('note-listening'));
    const [first] = await heard();
    assert.deepEqual(first, { label: 'note-listening', payload: null, windows: ['main', 'note-1765000000000', 'note-listening'] });

    // A page with no listener is closed without waiting; a silent one once its time is up.
    await openNote('note-deaf', '/favicon.svg');
    await inWindow('note-deaf', `setTimeout(() => window.__VELTO__.invoke('plugin:window|close', {}), 100);`);
    await until('the window without a listener gone', async () => !(await labels()).includes('note-deaf'));
    await openNote('note-silent', '/favicon.svg');
    await inWindow('note-silent', closeWith(''));
    await until('the silent window gone', async () => !(await labels()).includes('note-silent'), 15000);
    assert.deepEqual((await heard()).map((h) => h.label), ['note-listening', 'note-silent']);

    // The note window of the app saves and closes itself when asked.
    await openNote('note-app');
    await inWindow('note-app', `setTimeout(() => window.__VELTO__.invoke('plugin:window|close', {}), 100);`);
    await until('the note window gone', async () => !(await labels()).includes('note-app'));
    assert.deepEqual(await labels(), ['main', 'note-1765000000000']);
  });

  await test('a page of another origin cannot invoke', async () => {
    await session.navigateTo('velto-foreign://localhost/');
    await until('the foreign page', async () =>
      (await session.executeScript('return location.protocol', [])) === 'velto-foreign:',
    );
    const r = await invoke(session, 'get_build_number');
    assert.deepEqual(r, { ok: false, value: 'Calls from velto-foreign://localhost are not allowed' });
    await session.navigateTo('velto-app://localhost/');
    await waitForBridge(session);
  });

  await test('navigation to an outside web page is refused', async () => {
    await session.executeScript('location.href = "https://example.org/"', []);
    await sleep(500);
    assert.equal(await session.executeScript('return location.origin', []), 'velto-app://localhost');
  });

  await test('after a move, a resize and quitting, window-state.json holds the frame and the next start restores it', async () => {
    // Wider than the main window's minimum with its sidebar and note list (1,030 px).
    await session.setWindowRect(120, 60, 1100, 700);
    await until('the new frame', async () => {
      const p = (await invoke(session, 'plugin:window|outer_position')).value;
      const s = (await invoke(session, 'plugin:window|inner_size')).value;
      return p.x === 120 && p.y === 60 && s.width === 1100 && s.height === 700;
    });
    await session.deleteSession();
    session = null;
    await until('the saved frame', () => {
      const st = readState();
      return st.main.x === 120 && st.main.width === 1100 ? st : null;
    });
    assert.deepEqual(readState(), { main: { x: 120, y: 60, width: 1100, height: 700 }, coordinate_space: 'logical' });
    assert.equal(fs.readFileSync(stateFile, 'utf8').endsWith('}'), true);
    // The frame is written as the app quits, before it leaves the bus name: a start before
    // that would hand over to it and end, and the driver would wait for a window in vain.
    assert.ok(await waitForAppNameFree(120_000), 'the quitting app never ended');
    session = await startSession(driverPort);
    setSession(session);
    await waitForBridge(session);
    const pos = await until('the restored frame', async () => {
      const p = (await invoke(session, 'plugin:window|outer_position')).value;
      return p.x === 120 && p.y === 60 ? p : null;
    });
    assert.deepEqual(pos, { x: 120, y: 60 });
    assert.deepEqual((await invoke(session, 'plugin:window|inner_size')).value, { width: 1100, height: 700 });
  });

  await test('an outside edit to a file of the open vault reaches the note list through the watcher', async () => {
    const vault = path.join(home, 'Watched Vault');
    const note = path.join(vault, 'plan.md');
    fs.mkdirSync(vault, { recursive: true });
    fs.writeFileSync(note, '---\ntitle: First Plan\n---\n# First Plan\n');
    const vaultList = path.join(configDir, 'vaults.json');
    fs.writeFileSync(vaultList, JSON.stringify({ vaults: [{ label: 'Watched', path: vault }], active_vault: vault }));
    try {
      await session.executeScript('location.reload()', []);
      await waitForBridge(session);
      const row = () => session.executeScript(
        `const r = document.querySelector('[data-note-path$="/plan.md"]');
         return r ? r.innerText : null;`, []);
      await until('the note in the list', async () => (await row())?.includes('First Plan'));
      fs.writeFileSync(note, '---\ntitle: Second Plan\n---\n# Second Plan\n');
      await until('the outside edit in the list', async () => (await row())?.includes('Second Plan'));
    } finally {
      // The later tests start the app without a vault, as before.
      fs.rmSync(vaultList, { force: true });
    }
  });


  // ---- the rich editor on an on-disk vault under git -----------------------------------------

  const alphaFrontmatter = '---\ntype: Project\nstatus: Active\nrelated_to:\n  - "[[alice]]"\n---\n';
  const alphaText = `${alphaFrontmatter}# Project Alpha\n\nFirst line with [[alice]] and [[notes/ideas|Ideas]].\n\n- [ ] A task\n`;
  const git = (...args) => spawnSync('git', ['-C', editorVault, ...args], { encoding: 'utf8', env });

  await test('a note with frontmatter and wikilinks opens in the rich editor; clicking it and into it writes nothing', async () => {
    fs.mkdirSync(path.join(editorVault, 'attachments'), { recursive: true });
    fs.writeFileSync(alphaPath, alphaText);
    fs.writeFileSync(path.join(editorVault, 'alice.md'), '---\ntype: Person\n---\n# Alice\n\nA person.\n');
    fs.writeFileSync(path.join(editorVault, 'untitled-1.md'), '');
    fs.writeFileSync(path.join(editorVault, 'untitled-2.md'), '');
    fs.writeFileSync(path.join(editorVault, 'gallery.md'), '# Gallery\n\n![Pic](attachments/pic.png)\n\nCaption line.\n');
    // A 1x1 PNG.
    fs.writeFileSync(path.join(editorVault, 'attachments', 'pic.png'), Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'));
    git('init', '-q');
    git('add', '-A');
    git('-c', 'user.name=Test', '-c', 'user.email=test@example.com', 'commit', '-qm', 'start');
    fs.writeFileSync(path.join(configDir, 'vaults.json'), JSON.stringify({ vaults: [{ label: 'Editor', path: editorVault }], active_vault: editorVault }));
    await session.executeScript('location.reload()', []);
    await waitForBridge(session);
    const before = fs.statSync(alphaPath).mtimeMs;
    await openNoteFromList('/project-alpha.md', 'First line with');
    const shown = await editorText();
    assert.ok(shown.includes('Alice') && shown.includes('Ideas'), `wikilinks not shown: ${shown}`);
    assert.ok(!shown.includes('type: Project'), 'the frontmatter is shown in the editor');
    await caretAtEndOf('First line with');
    await sleep(2500); // longer than the editor's debounce and the save pause together
    assert.equal(readAlpha(), alphaText);
    assert.equal(fs.statSync(alphaPath).mtimeMs, before);
    assert.equal(git('status', '--porcelain').stdout, '');
    editorReady = true;
  });

  await test('typing is written after the pause: the new words, the frontmatter byte for byte, the wikilinks intact', async () => {
    assert.ok(editorReady, 'the editor did not open');
    const id = await caretAtEndOf('First line with');
    await typeKeys(' Typed in the app.');
    await until('the words on disk', async () => readAlpha().includes('Typed in the app.'));
    const text = readAlpha();
    assert.ok(text.startsWith(alphaFrontmatter), `frontmatter changed:\n${text}`);
    assert.ok(text.includes('First line with [[alice]] and [[notes/ideas|Ideas]]. Typed in the app.\n'), text);
    const diff = git('diff', '--numstat').stdout.trim();
    assert.equal(diff, '1\t1\tproject-alpha.md', `git sees more than the edited line: ${diff}`);
    const file = path.join(outDir, 'editor-typed.png');
    spawnSync('import', ['-window', 'root', file], { env });
    console.log(`     screenshot: ${file}`);
  });

  await test('an outside edit a second after the save shows in the editor', async () => {
    assert.ok(editorReady, 'the editor did not open');
    await sleep(1000);
    fs.writeFileSync(alphaPath, readAlpha().replace('- [ ] A task\n', '- [ ] A task\n\nWritten outside.\n'));
    await until('the outside text in the editor', async () => (await editorText()).includes('Written outside.'), 15000);
  });

  await test('an outside edit during unsaved typing is not overwritten silently; Keep mine writes the typed text', async () => {
    assert.ok(editorReady, 'the editor did not open');
    const id = await caretAtEndOf('Written outside.');
    await typeKeys(' Mine.');
    fs.writeFileSync(alphaPath, readAlpha().replace('Written outside.', 'Written outside. Theirs.'));
    await until('the keep-mine choice', async () => session.executeScript("return !!document.querySelector('[data-testid=\"editor-conflict\"]')", []), 15000);
    assert.ok(readAlpha().includes('Theirs.'), 'the outside edit was overwritten');
    assert.ok(!readAlpha().includes('Mine.'), 'the typed text was written over the outside edit');
    await session.elementClick(await element('[data-testid="conflict-keep-mine"]'));
    await until('the typed text on disk', async () => readAlpha().includes('Mine.'));
  });

  await test('Ctrl+S writes at once and says so', async () => {
    assert.ok(editorReady, 'the editor did not open');
    const id = await caretAtEndOf('First line with');
    await typeKeys(` Saved by hand.${KEY.control}s${KEY.none}`);
    await until('the toast', async () => session.executeScript("return document.querySelector('[data-testid=\"toast\"]')?.textContent ?? ''", []).then((t) => t === 'Saved'));
    assert.ok(readAlpha().includes('Saved by hand.'));
  });

  await test('an attachments image shows through the asset address and is saved back relative', async () => {
    assert.ok(editorReady, 'the editor did not open');
    await openNoteFromList('/gallery.md', 'Caption line.');
    const src = await until('the image', async () => session.executeScript("return document.querySelector('.bn-editor img')?.getAttribute('src') ?? null", []));
    assert.ok(src.startsWith('asset://localhost/'), src);
    const loaded = await until('the image loaded', async () => session.executeScript("const i = document.querySelector('.bn-editor img'); return i && i.complete && i.naturalWidth > 0", []));
    assert.ok(loaded);
    const id = await caretAtEndOf('Caption line.');
    await typeKeys(' More.');
    const gallery = path.join(editorVault, 'gallery.md');
    const shot = path.join(outDir, 'editor-image.png');
    spawnSync('import', ['-window', 'root', shot], { env });
    console.log(`     screenshot: ${shot}`);
    await until('the gallery saved', async () => fs.readFileSync(gallery, 'utf8').includes('More.'))
      .catch(async (e) => { throw new Error(`${e.message}; file: ${JSON.stringify(fs.readFileSync(gallery, 'utf8'))}; editor: ${JSON.stringify(await editorText())}`); });
    assert.ok(fs.readFileSync(gallery, 'utf8').includes('![Pic](attachments/pic.png)'), fs.readFileSync(gallery, 'utf8'));
  });

  await test('untitled-1.md gaining "# Plan" becomes plan.md after its write, the editor unchanged', async () => {
    assert.ok(editorReady, 'the editor did not open');
    const row = await element('[data-testid="note-list-rows"] [data-note-path$="/untitled-1.md"]');
    await session.elementClick(row);
    const editable = await element('.bn-editor .bn-inline-content');
    await session.elementClick(editable);
    await typeKeys('# Plan');
    const planPath = path.join(editorVault, 'plan.md');
    await until('plan.md', async () => fs.existsSync(planPath) && !fs.existsSync(path.join(editorVault, 'untitled-1.md')), 20000);
    assert.equal(fs.readFileSync(planPath, 'utf8'), '# Plan\n');
    const shown = await editorText();
    assert.equal(shown.trim(), 'Plan');
    // The caret stayed: typing goes on in the renamed note.
    await typeKeys(' two');
    await until('the new words in plan.md', async () => fs.readFileSync(planPath, 'utf8') === '# Plan two\n')
      .catch(async (e) => { throw new Error(`${e.message}; files: ${fs.readdirSync(editorVault).join(', ')}; plan.md: ${JSON.stringify(fs.readFileSync(planPath, 'utf8'))}; editor: ${JSON.stringify(await editorText())}; active: ${await session.executeScript('return document.activeElement?.outerHTML?.slice(0, 200)', [])}`); });
  });

  await test('in raw mode, untitled-2.md gaining "# Draft" becomes draft.md and keeps the keys typed after the rename', async () => {
    assert.ok(editorReady, 'the editor did not open');
    await clickElement('[data-testid="note-list-rows"] [data-note-path$="/untitled-2.md"]');
    await until('untitled-2.md open', async () => session.executeScript("return !!window.__veltoTest.activeTabPath()?.endsWith('/untitled-2.md') && !!document.querySelector('.bn-editor')", []));
    await dispatchAppCommand('edit-toggle-raw-editor');
    await clickElement('[data-testid="raw-editor"] .cm-content');
    await typeKeys('# Draft');
    const draftPath = path.join(editorVault, 'draft.md');
    await until('draft.md', async () => fs.existsSync(draftPath) && !fs.existsSync(path.join(editorVault, 'untitled-2.md')), 20000);
    await typeKeys(' two');
    await until('the new words in draft.md', async () => fs.readFileSync(draftPath, 'utf8') === '# Draft two')
      .catch(async (e) => { throw new Error(`${e.message}; draft.md: ${JSON.stringify(fs.readFileSync(draftPath, 'utf8'))}; active: ${await session.executeScript('return document.activeElement?.className?.toString().slice(0, 120)', [])}`); });
    await dispatchAppCommand('edit-toggle-raw-editor');
    await until('the rich editor back', async () => session.executeScript("return !document.querySelector('[data-testid=\"raw-editor\"]')", []));
  });

  await test('closing a note window right after typing loses nothing', async () => {
    assert.ok(editorReady, 'the editor did not open');
    const main = await session.getWindowHandle();
    const label = 'note-typing';
    const url = `/?${new URLSearchParams({ window: 'note', path: alphaPath, vault: editorVault, title: 'Project Alpha' })}`;
    const r = await invoke(session, 'plugin:webview|create_webview_window', { options: { label, url, title: label, width: 800, height: 700, decorations: false } });
    assert.deepEqual(r, { ok: true, value: null });
    await until(`the window ${label}`, async () => {
      for (const h of await session.getWindowHandles()) {
        await session.switchToWindow(h);
        if ((await session.executeScript('return window.__VELTO__?.window?.label ?? null', [])) === label) return true;
      }
      await session.switchToWindow(main);
      return false;
    });
    try {
      await caretAtEndOf('First line with');
      await typeKeys(' From a note window.');
      // Its close button: the shell asks the page, which writes its text before it goes.
      await session.executeScript("setTimeout(() => window.__VELTO__.invoke('plugin:window|close', {}), 0)", []);
    } finally {
      await session.switchToWindow(main);
    }
    await until('the words typed in the note window on disk', async () => readAlpha().includes('From a note window.'), 15000);
    assert.ok(readAlpha().startsWith(alphaFrontmatter), readAlpha());
    await until('the note window gone', async () => !(await invoke(session, 'plugin:window|get_all_windows')).value.includes(label));
  });

  // ---- the sidebar and the note list on a vault of their own ---------------------------------

  const navVault = path.join(home, 'Navigation Vault');
  const navFiles = () => fs.readdirSync(navVault);
  const navText = (name) => fs.readFileSync(path.join(navVault, name), 'utf8');
  let navReady = false;
  let editorVaultList = null;

  await test('"+" in Projects writes an untitled Project note with its headings, listed under Projects after a reload', async () => {
    fs.mkdirSync(navVault, { recursive: true });
    fs.writeFileSync(path.join(navVault, 'alpha.md'), '---\ntype: Project\n---\n# Alpha\n');
    fs.writeFileSync(path.join(navVault, 'bob.md'), '---\ntype: Person\n---\n# Bob\n');
    // A repository, as a vault without one asks first whether to start one.
    const navGit = (...args) => spawnSync('git', ['-C', navVault, '-c', 'user.name=Test', '-c', 'user.email=test@example.com', ...args], { encoding: 'utf8', env });
    navGit('init', '-q');
    navGit('add', '-A');
    navGit('commit', '-qm', 'start');
    const vaultList = path.join(configDir, 'vaults.json');
    editorVaultList = fs.existsSync(vaultList) ? fs.readFileSync(vaultList, 'utf8') : null;
    fs.writeFileSync(vaultList, JSON.stringify({ vaults: [{ label: 'Navigation', path: navVault }], active_vault: navVault }));
    await session.executeScript('location.reload()', []);
    await waitForBridge(session);
    await clickElement('[data-section-type="Project"]');
    await clickElement('[data-testid="note-list-create"]');
    const made = await until('the untitled Project note', async () => navFiles().find((f) => /^untitled-project-\d+\.md$/.test(f)), 20000);
    assert.equal(navText(made), '---\ntype: Project\n---\n\n# \n\n## Objective\n\n\n\n## Key Results\n\n\n\n## Notes\n\n');
    navReady = true;
    await session.executeScript('location.reload()', []);
    await waitForBridge(session);
    await clickElement('[data-section-type="Project"]');
    await element(`[data-testid="note-list-rows"] [data-note-path$="/${made}"]`);
  });

  await test('a saved view is written as views/<slug>.yml', async () => {
    assert.ok(navReady, 'the navigation vault did not open');
    await clickElement('[data-testid="create-view"]');
    const name = await element('[data-testid="view-dialog-name"]');
    await session.elementSendKeys(name, 'Active work');
    await clickElement('[data-testid="view-dialog-submit"]');
    await until('views/active-work.yml', async () => fs.existsSync(path.join(navVault, 'views', 'active-work.yml')), 15000);
    await element('[data-view-file="active-work.yml"]');
  });

  await test('moving a section with the keyboard writes _order 0, 1 into the type notes (made when missing)', async () => {
    assert.ok(navReady, 'the navigation vault did not open');
    // The saved view's dialog may still be closing over the sidebar: the click waits for it.
    await clickElement('[data-section-type="Person"]');
    await typeKeys(' ');
    await typeKeys('\uE015');
    await typeKeys(' ');
    await until('the type notes with their order', async () => {
      const read = (f) => (fs.existsSync(path.join(navVault, f)) ? navText(f) : '');
      return /_order: 0\b/.test(read('project.md')) && /_order: 1\b/.test(read('person.md'));
    }, 20000);
    assert.match(navText('project.md'), /type: Type/);
  });

  await test('a folder made from the tree exists on disk', async () => {
    assert.ok(navReady, 'the navigation vault did not open');
    await clickElement('[data-folder-path=""]');
    await clickElement('[data-testid="create-folder"]');
    const input = await element('[data-testid="new-folder-input"]');
    await session.elementSendKeys(input, 'Clients\uE007');
    await until('the Clients folder', async () => fs.existsSync(path.join(navVault, 'Clients')) && fs.statSync(path.join(navVault, 'Clients')).isDirectory(), 15000);
    await element('[data-folder-path="Clients"]');
  });


  // ---- the three-pane window: commands, shortcuts and renames on a small linked vault ------

  const paneVault = path.join(home, 'Pane Vault');
  const paneGit = (...args) => spawnSync('git', ['-C', paneVault, ...args], { encoding: 'utf8', env });
  const paneCount = (selector) => session.executeScript(`return document.querySelectorAll(${JSON.stringify(selector)}).length`, []);
  // A key pressed in the driven window as on the keyboard (GTK's form, "<Control>BackSpace"):
  // unlike the driver's key actions it passes the window's menu accelerators first.
  const pressKey = async (accelerator) => {
    const r = await invoke(session, 'velto-test|press_key', { accelerator });
    assert.ok(r.ok, JSON.stringify(r));
  };
  const activeTabPath = () => session.executeScript('return window.__veltoTest.activeTabPath()', []);
  let paneReady = false;

  await test('a linked vault set active shows in three panes; the menu state follows the open note', async () => {
    fs.mkdirSync(paneVault, { recursive: true });
    fs.writeFileSync(path.join(paneVault, 'old-name.md'), '---\ntype: Note\n---\n# Old Name\n\nTarget note.\n');
    fs.writeFileSync(path.join(paneVault, 'plan.md'), '---\ntype: Project\n---\n# Plan\n\nSee [[old-name]] for details.\n');
    paneGit('init', '-q');
    paneGit('add', '-A');
    paneGit('-c', 'user.name=Test', '-c', 'user.email=test@example.com', 'commit', '-qm', 'start');
    fs.writeFileSync(path.join(configDir, 'vaults.json'), JSON.stringify({ vaults: [{ label: 'Pane', path: paneVault }], active_vault: paneVault }));
    await session.executeScript('location.reload()', []);
    await waitForBridge(session);
    await until('the three panes', async () => (await paneCount('[data-testid="app-sidebar"]')) === 1 && (await paneCount('[data-testid="app-note-list"]')) === 1 && (await paneCount('[data-testid="editor"]')) === 1, 20000);
    await session.executeScript("window.__veltoTest.dispatchAppCommand('go-all-notes')", []);
    await element('[data-testid="note-list-rows"] [data-note-path$="/plan.md"]');
    await until('Delete Note off without a note', async () => (await invoke(session, 'velto-test|menu_enabled', { id: 'note-delete' })).value === false);
    await openNoteFromList('/plan.md', 'See');
    await until('Delete Note on with a note', async () => (await invoke(session, 'velto-test|menu_enabled', { id: 'note-delete' })).value === true);
    const file = path.join(outDir, 'three-panes.png');
    const shot = spawnSync('import', ['-window', 'root', file], { env, encoding: 'utf8' });
    assert.equal(shot.status, 0, shot.stderr);
    console.log(`     screenshot: ${file}`);
    paneReady = true;
  });

  await test('a real Ctrl+Shift+F opens vault search once, whether the menu accelerator or the page takes it', async () => {
    assert.ok(paneReady, 'the pane vault did not open');
    await session.executeScript(`window.__menuEvents = []; window.__VELTO__.listen('menu-event', (p) => window.__menuEvents.push(p));
      window.__searchOpens = 0; new MutationObserver(() => { const open = !!document.querySelector('[data-testid="vault-search-panel"]');
        if (open && !window.__searchWasOpen) window.__searchOpens += 1; window.__searchWasOpen = open; }).observe(document.body, { childList: true, subtree: true });`, []);
    // The bar's type label: its middle is one of the bar's buttons (the raw-editor toggle at
    // this width), which a click would press.
    await clickElement('[data-testid="breadcrumb-bar"] .breadcrumb__type');
    await pressKey('<Control><Shift>f');
    await element('[data-testid="vault-search-input"]');
    // The accelerator reports the item and the page sees the key as well: one opening.
    await until('the menu event', async () => (await session.executeScript('return window.__menuEvents.join(",")', [])) === 'edit-find-in-vault');
    await sleep(500);
    assert.equal(await session.executeScript('return window.__searchOpens', []), 1);
    assert.equal(await session.executeScript('return window.__menuEvents.join(",")', []), 'edit-find-in-vault');
    await typeKeys('\uE00C');
    await until('the search closed', async () => (await paneCount('[data-testid="vault-search-panel"]')) === 0);
  });

  await test("the in-window menu's Command Palette opens the palette once; its Editor Only changes the layout", async () => {
    assert.ok(paneReady, 'the pane vault did not open');
    await clickElement('.linux-titlebar__menu-button');
    const view = await until('the View menu', async () => {
      for (const el of await session.findElements('css selector', '.linux-menu__title')) {
        const id = Object.values(el)[0];
        if ((await session.getElementText(id)) === 'View') return id;
      }
      return null;
    });
    await session.elementClick(view);
    const item = await until('Command Palette', async () => {
      for (const el of await session.findElements('css selector', '.linux-menu__item')) {
        const id = Object.values(el)[0];
        if ((await session.getElementText(id)).startsWith('Command Palette')) return id;
      }
      return null;
    });
    await session.elementClick(item);
    await element('[data-testid="command-palette-input"]');
    assert.equal(await paneCount('[data-testid="command-palette"]'), 1);
    await typeKeys('Editor Only');
    await until('Editor Only first', async () => session.executeScript("return document.querySelector('[data-testid=\"command-palette-row\"]')?.getAttribute('data-command-id')", []).then((id) => id === 'view-editor'));
    await typeKeys('\uE007');
    await until('the editor alone', async () => (await paneCount('[data-testid="app-sidebar"]')) === 0 && (await paneCount('[data-testid="app-note-list"]')) === 0);
    await invoke(session, 'velto-test|resize_window', { width: 600, height: 700 });
    await until('600 px in editor only', async () => (await invoke(session, 'plugin:window|inner_size')).value.width === 600);
    await session.executeScript("window.__veltoTest.dispatchAppCommand('view-all')", []);
    await until('the window grown to the panes', async () => (await invoke(session, 'plugin:window|inner_size')).value.width >= 1030, 15000);
    await invoke(session, 'velto-test|resize_window', { width: 700, height: 700 });
    await sleep(500);
    const width = (await invoke(session, 'plugin:window|inner_size')).value.width;
    assert.ok(width >= 1030, `the window shrank to ${width} px with all panels`);
  });

  await test('Ctrl+Backspace in a text field deletes a word and no file; Ctrl+Left moves the caret there and goes back outside', async () => {
    assert.ok(paneReady, 'the pane vault did not open');
    await openNoteFromList('/old-name.md', 'Target');
    await clickElement('[data-testid="note-list-search-toggle"]');
    const search = await element('[data-testid="note-list-search"]');
    await session.elementClick(search);
    await typeKeys('alpha beta');
    assert.ok((await invoke(session, 'velto-test|menu_enabled', { id: 'note-delete' })).value);
    await pressKey('<Control>BackSpace');
    await until('one word left', async () => (await session.executeScript('return document.activeElement.value', [])) === 'alpha ');
    await pressKey('<Control>Left');
    await until('the caret at the start', async () => (await session.executeScript('return document.activeElement.selectionStart', [])) === 0);
    assert.ok(fs.existsSync(path.join(paneVault, 'old-name.md')) && fs.existsSync(path.join(paneVault, 'plan.md')), 'a note file was deleted');
    assert.equal(await paneCount('[data-testid="delete-confirm-dialog"]'), 0, 'the window asks to delete the note');
    assert.ok((await activeTabPath()).endsWith('/old-name.md'), 'the window went back');
    await typeKeys('\uE00C');
    await clickElement('[data-testid="breadcrumb-bar"] .breadcrumb__type');
    await session.executeScript('document.activeElement?.blur()', []);
    await pressKey('<Control>Left');
    await until('back to the plan', async () => (await activeTabPath()).endsWith('/plan.md'));
  });

  await test("in a note window Ctrl+Backspace deletes a word of its note and Ctrl+Left moves the caret; the main window's note stays", async () => {
    assert.ok(paneReady, 'the pane vault did not open');
    await openNoteFromList('/old-name.md', 'Target note.');
    const main = await session.getWindowHandle();
    const labels = async () => (await invoke(session, 'plugin:window|get_all_windows')).value;
    const before = await labels();
    await session.executeScript("window.__veltoTest.dispatchAppCommand('note-open-in-new-window')", []);
    const label = await until('the note window', async () => (await labels()).find((l) => !before.includes(l)), 15000);
    await until('the note window showing the note', async () => {
      for (const handle of await session.getWindowHandles()) {
        await session.switchToWindow(handle);
        const shown = await session.executeScript(
          "return window.__VELTO__?.window?.label === arguments[0] && (document.querySelector('.bn-editor')?.innerText ?? '').includes('Target note.')", [label]);
        if (shown) return true;
      }
      await session.switchToWindow(main);
      return false;
    }, 30000);
    try {
      await caretAtEndOf('Target note.');
      await pressKey('<Control>BackSpace');
      await until('one word gone', async () => {
        const text = await editorText();
        return text.includes('Target') && !text.includes('note.');
      });
      await pressKey('<Control>Left');
      await until('the caret at the start of the line', async () => session.executeScript('return window.getSelection().anchorOffset === 0', []));
      await until('the shorter text written', async () => !fs.readFileSync(path.join(paneVault, 'old-name.md'), 'utf8').includes('Target note.'), 15000);
      // (The main window picks the write up from the vault watcher; checked below.)
      await session.executeScript("window.__VELTO__.invoke('plugin:window|close', {})", []);
    } finally {
      await session.switchToWindow(main);
    }
    await until('the note window closed', async () => !(await labels()).includes(label), 15000);
    assert.ok(fs.existsSync(path.join(paneVault, 'old-name.md')) && fs.existsSync(path.join(paneVault, 'plan.md')), 'a note file was deleted');
    assert.equal(await paneCount('[data-testid="delete-confirm-dialog"]'), 0, 'the main window asks to delete its note');
    assert.ok((await activeTabPath()).endsWith('/old-name.md'), 'the main window went back');
    await until('the main window showing the written text', async () => {
      const text = await editorText();
      return text.includes('Target') && !text.includes('Target note.');
    }, 15000);
  });

  await test('a breadcrumb rename renames the file and rewrites [[old-name]] in the linking note ("Updated 1 note")', async () => {
    assert.ok(paneReady, 'the pane vault did not open');
    await openNoteFromList('/old-name.md', 'Target');
    await element('[data-testid="breadcrumb-filename"]');
    await session.executeScript("document.querySelector('[data-testid=\"breadcrumb-filename\"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))", []);
    await element('[data-testid="breadcrumb-rename-input"]');
    // The field holds the stem selected: typing replaces it, Enter commits.
    await until('the field focused', async () => session.executeScript("return document.activeElement?.getAttribute('data-testid') === 'breadcrumb-rename-input'", []));
    await typeKeys('new-name\uE007');
    await until('the renamed file', async () => fs.existsSync(path.join(paneVault, 'new-name.md')) && !fs.existsSync(path.join(paneVault, 'old-name.md')), 15000);
    await until('the link rewritten', async () => fs.readFileSync(path.join(paneVault, 'plan.md'), 'utf8').includes('[[new-name]]'), 15000);
    await until('the toast', async () => (await session.executeScript("return document.querySelector('[data-testid=\"toast\"]')?.textContent ?? ''", [])) === 'Updated 1 note');
    const status = paneGit('status', '--porcelain').stdout;
    assert.match(status, /new-name\.md/);
    assert.match(status, /plan\.md/);
  });

  // The editor vault again for the last tests.
  if (editorVaultList !== null) {
    fs.writeFileSync(path.join(configDir, 'vaults.json'), editorVaultList);
    await session.executeScript('location.reload()', []);
    await waitForBridge(session);
  }

  // ---- the AI workspace on the same vault ---------------------------------------------------

  let aiChatReady = false;

  await test('a prompt in the side workspace runs the agent in the vault; a tool client opens a note', async () => {
    assert.ok(editorReady, 'the editor vault did not open');
    // The page was just reloaded on this vault: start once its list shows it.
    await element('[data-testid="note-list-rows"] [data-note-path$="/alice.md"]');
    // Pressed again while the panel has not opened: under load the first press can land while
    // the reloaded page still moves under the pointer (the button leaves once the panel is open).
    const workspaceOpen = () => session.executeScript("return !!document.querySelector('#ai-workspace')", []);
    await until('the side workspace open', async () => {
      if (!(await workspaceOpen())) await clickFresh('#ai-workspace-floating-button').catch(() => {});
      return workspaceOpen();
    }, 30000);
    const input = '[data-testid="ai-workspace-chat"]:not([hidden]) [data-testid="agent-input"]';
    // The agent counts as installed once the status check found the fake program.
    await until('the agent ready', async () => session.executeScript(
      "return document.querySelector('[data-testid=\"ai-workspace-chat\"]:not([hidden]) [data-testid=\"agent-input\"]')?.getAttribute('contenteditable') === 'true'", []), 30000);
    await clickFresh(input);
    await typeKeys('Say hello\uE007');
    const answer = await until('the answer', async () => {
      const text = await session.executeScript("return document.querySelector('[data-testid=\"ai-answer\"]')?.innerText ?? ''", []);
      return text.includes('Hello world') ? text : null;
    }, 60000);
    assert.match(answer, /Hello world/);
    await clickFresh('[data-testid="ai-tools-toggle"]');
    await element('[data-testid="ai-action-card"][data-tool="Read"][data-status="done"]');
    await clickFresh('[data-testid="ai-reasoning-toggle"]');
    const reasoning = await session.getElementText(await element('[data-testid="ai-reasoning"]'));
    assert.match(reasoning, /Looking at the note\./);
    const sessionsFile = path.join(configDir, 'ai-workspace-sessions.json');
    await until('the chat in the sessions file', async () => fs.existsSync(sessionsFile) && fs.readFileSync(sessionsFile, 'utf8').includes('Hello world'), 15000);

    // An outside tool asks the window, through the bridge's tool port, to open a note.
    const started = await invoke(session, 'sync_mcp_bridge_vault', { vaultPath: editorVault });
    assert.ok(started.ok, JSON.stringify(started));
    const WebSocket = createRequire(path.join(repo, 'mcp-server', 'package.json'))('ws');
    await until('the note opened from the tool client', async () => {
      const ws = await new Promise((resolve) => {
        const socket = new WebSocket('ws://127.0.0.1:9710');
        socket.once('open', () => resolve(socket));
        socket.once('error', () => resolve(null));
      });
      if (!ws) return false;
      ws.send(JSON.stringify({ type: 'ui_action', action: 'open_note', path: 'alice.md' }));
      ws.close();
      return until('Alice in the editor', async () => (await editorText()).includes('A person.'), 4000).then(() => true, () => false);
    }, 60000);
    const shot = path.join(outDir, 'ai-workspace-real-app.png');
    spawnSync('import', ['-window', 'root', shot], { env, encoding: 'utf8' });
    console.log(`     screenshot: ${shot}`);
    aiChatReady = true;
  });

  await test('Ctrl+K, a leading blank and "[[" send a prompt with a note reference to the side workspace', async () => {
    assert.ok(aiChatReady, 'the side workspace did not answer');
    const chat = '[data-testid="ai-workspace-chat"]:not([hidden])';
    await clickFresh('[data-testid="note-list-rows"] [data-note-path$="/alice.md"]');
    await typeKeys(`${KEY.control}k${KEY.none}`);
    await element('[data-testid="command-palette-input"]');
    await typeKeys(' ');
    await until('the prompt focused', async () => session.executeScript("return document.activeElement?.getAttribute('data-testid') === 'command-palette-prompt'", []));
    await typeKeys('Sum up [[ali');
    await element('[data-testid="command-palette"] [data-testid="ai-wikilink-suggestions"] li');
    await typeKeys(KEY.enter);
    await element('[data-testid="command-palette-prompt"] [data-chip-target]');
    const shot = path.join(outDir, 'palette-prompt-real-app.png');
    spawnSync('import', ['-window', 'root', shot], { env, encoding: 'utf8' });
    console.log(`     screenshot: ${shot}`);
    await typeKeys(KEY.enter);
    await until('the palette closed', async () => session.executeScript("return !document.querySelector('[data-testid=\"command-palette\"]')", []));
    // The workspace takes the prompt into a chat of its own.
    const sent = await until('the prompt in the chat with Alice as its reference', async () => session.executeScript(`
      const m = [...document.querySelectorAll('${chat} [data-testid="ai-message"]')].find((el) => el.querySelector('.ai-message__prompt')?.textContent.includes('Sum up'));
      return m ? { refs: [...m.querySelectorAll('.ai-message__ref')].map((b) => b.textContent), text: m.querySelector('.ai-message__prompt').textContent } : null;`, []), 30000);
    assert.deepEqual(sent.refs, ['Alice']);
    assert.match(sent.text, /Sum up/);
  });

  await test('the pop-out opens the chat in the "ai-workspace" window; its Dock brings it back to the side panel', async () => {
    assert.ok(aiChatReady, 'the side workspace chat did not run');
    const main = await session.getWindowHandle();
    const labels = async () => (await invoke(session, 'plugin:window|get_all_windows')).value;
    await clickFresh('[data-testid="ai-workspace-pop-out"]');
    await until('the side panel closed', async () => session.executeScript("return !document.querySelector('#ai-workspace')", []));
    await until('the workspace window', async () => (await labels()).includes('ai-workspace'), 20000);
    // The driver sees the app's windows as its own; find the workspace window's page.
    await until('the workspace page showing the chat', async () => {
      for (const handle of await session.getWindowHandles()) {
        await session.switchToWindow(handle);
        const shown = await session.executeScript(
          "return window.__VELTO__?.window?.label === 'ai-workspace' && (document.querySelector('[data-testid=\"ai-answer\"]')?.innerText ?? '').includes('Hello world')", []);
        if (shown) return true;
      }
      await session.switchToWindow(main);
      return false;
    }, 30000);
    try {
      const shot = path.join(outDir, 'ai-workspace-window-real-app.png');
      spawnSync('import', ['-window', 'root', shot], { env, encoding: 'utf8' });
      console.log(`     screenshot: ${shot}`);
      await clickFresh('[data-testid="ai-workspace-dock"]');
    } finally {
      await session.switchToWindow(main);
    }
    await until('the workspace window closed', async () => !(await labels()).includes('ai-workspace'), 20000);
    await until('the chat back in the side panel', async () => session.executeScript(
      "return (document.querySelector('#ai-workspace [data-testid=\"ai-workspace-chat\"]:not([hidden]) [data-testid=\"ai-answer\"]')?.innerText ?? '').includes('Hello world')", []), 20000);
  });

}

// Each area's flows, on vaults of their own.
if (!shellOnly) await runFlows(onlyFlows);

if (!onlyFlows) {
  await test('closing the main window (which quits) right after typing loses nothing', async () => {
    assert.ok(editorReady, 'the editor did not open');
    // The flow files opened vaults of their own: back to the editor vault.
    await openVault(editorVault, 'Editor');
    await openNoteFromList('/project-alpha.md', 'First line with');
    const id = await caretAtEndOf('First line with');
    await typeKeys(' Last words.');
    // The shell asks the page first; the page writes its text and then closes for real.
    await invoke(session, 'plugin:window|close', { label: 'main' }).catch(() => {});
    await until('the last words on disk', async () => readAlpha().includes('Last words.'), 15000);
  });
}

await test('no page had a script or style refused by its content security policy', async () => {
  assert.deepEqual(cspRefusals, []);
});

fs.rmSync(path.join(configDir, 'vaults.json'), { force: true });
if (session) await session.deleteSession().catch(() => {});

await test('SIGTERM quits the way Quit does: the frame is saved', async () => {
  fs.rmSync(stateFile, { force: true });
  assert.ok(await waitForAppNameFree(120_000), 'the app of the driver session never ended');
  const child = spawn(app, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  let ended = null;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve((ended = { code, signal }))));
  // The signal must reach a running shell, not a process still starting: wait for its window
  // (a bounded wait on the condition, however loaded the machine is).
  const shown = await Promise.race([waitForAppWindow(child.pid, 120_000), exited.then(() => false)]);
  assert.ok(shown, ended ? `the app ended before its window appeared (${JSON.stringify(ended)}): ${stderr}` : 'the app window never appeared');
  child.kill('SIGTERM');
  const { code, signal } = await exited;
  assert.equal(signal, null, stderr);
  assert.equal(code, 0, stderr);
  const st = readState();
  assert.equal(st.coordinate_space, 'logical');
  assert.ok(st.main.width >= 480 && st.main.height >= 400, JSON.stringify(st));
});

driver.kill('SIGTERM');
fs.rmSync(home, { recursive: true, force: true });
const failed = results.filter((r) => !r.ok);
console.log(`${results.length - failed.length}/${results.length} passed`);
process.exit(failed.length ? 1 : 0);
