// Real key presses (through the X server, past the window's accelerators) in the main
// window and in note windows: each press runs its command once, in the window it was made in.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  caretAtEndOf, clickElement, home, launchOwnApp, waitForBridge, count, dispatchAppCommand, editorText, invoke, makeVault, openNoteFromList, openVault, paintedScreenshot,
  realKeys, run, session, settingsFile, test, until, KEY, typeKeys,
} from '../lib.mjs';

/** Switches the session to the window labelled LABEL; returns the handle it left. */
async function switchToLabel(label) {
  const s = session();
  const back = await s.getWindowHandle();
  await until(`the window ${label}`, async () => {
    for (const handle of await s.getWindowHandles()) {
      await s.switchToWindow(handle);
      if ((await s.executeScript('return window.__VELTO__?.window?.label ?? null', [])) === label) return true;
    }
    await s.switchToWindow(back);
    return false;
  }, 30000);
  return back;
}

const rawShown = () => run('return !!document.querySelector(\'[data-testid="raw-editor"]\')');

export default async function flows() {
  const vault = makeVault('Keys Vault', { 'alpha.md': '# Alpha\n\nAlpha text.\n', 'beta.md': '# Beta\n\nBeta text.\n', 'gamma.md': '# Gamma\n\nGamma text.\n' });

  await test('a real Ctrl+K opens the command palette once', async () => {
    await openVault(vault.dir, 'Keys');
    const title = await invoke(session(), 'plugin:window|title');
    await realKeys('ctrl+k');
    await until('the palette', async () => (await count('[data-testid="command-palette-input"]')) === 1);
    await typeKeys(KEY.escape);
    await until('the palette closed', async () => (await count('[data-testid="command-palette-input"]')) === 0);
    assert.deepEqual(await invoke(session(), 'plugin:window|title'), title, 'the window keeps its title');
  });

  await test('with a settings file that cannot be read, "No thanks" leaves the consent screen and Ctrl+, opens Settings', async () => {
    fs.writeFileSync(settingsFile, '{"telemetry_consent": fal');
    try {
      await openVault(vault.dir, 'Keys');
      await clickElement('[data-testid="telemetry-decline"]');
      await until('the consent screen gone', async () => (await count('[data-testid="telemetry-consent-shell"]')) === 0);
      const saved = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
      assert.equal(saved.telemetry_consent, false);
      assert.equal(saved.analytics_enabled, false);
      await realKeys('ctrl+comma');
      await until('the settings panel', async () => (await count('[data-testid="settings-backdrop"]')) === 1);
      await typeKeys(KEY.escape);
      await until('the settings panel closed', async () => (await count('[data-testid="settings-backdrop"]')) === 0);
    } finally {
      fs.writeFileSync(settingsFile, JSON.stringify({ telemetry_consent: false }));
    }
  });

  await test("Ctrl+Shift+V and Ctrl+\\ in the main window act on its note only; the note window's note stays as it was", async () => {
    await openVault(vault.dir, 'Keys');
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/beta.md', 'Beta text.');
    const windows = async () => (await invoke(session(), 'plugin:window|get_all_windows')).value;
    const before = await windows();
    await dispatchAppCommand('note-open-in-new-window');
    const label = await until('the note window', async () => (await windows()).find((l) => !before.includes(l)), 15000);
    const main = await switchToLabel(label);
    try {
      await until('the note window showing beta', async () => (await editorText()).includes('Beta text.'), 30000);
      // Its header is drawn as a bar above the text, not as a bare line of text.
      assert.deepEqual(await run(`const header = document.querySelector('.note-window__header');
        const style = header && getComputedStyle(header);
        return style && [style.display, style.borderBottomStyle, getComputedStyle(header.querySelector('.note-window__title')).fontWeight];`),
      ['flex', 'solid', '600']);
      await paintedScreenshot('note-window');
    } finally {
      await session().switchToWindow(main);
    }
    await openNoteFromList('/alpha.md', 'Alpha text.');
    await invoke(session(), 'copy_text_to_clipboard', { text: 'Pasted plain.' });
    await caretAtEndOf('Alpha text.');
    await realKeys('ctrl+shift+v');
    await until('the paste written to alpha', async () => vault.read('alpha.md').includes('Pasted plain.'), 15000);
    await realKeys('ctrl+backslash');
    await until('the main window in raw mode', rawShown);
    await switchToLabel(label);
    try {
      assert.equal(await rawShown(), false, 'the note window switched to raw mode');
      assert.ok(!(await editorText()).includes('Pasted plain.'), 'the note window pasted too');
      // Its close button: the window goes while the call is under way.
      await run("setTimeout(() => window.__VELTO__.invoke('plugin:window|close', {}), 0)");
    } finally {
      await session().switchToWindow(main);
    }
    await until('the note window closed', async () => !(await windows()).includes(label), 15000);
    assert.equal(vault.read('beta.md'), '# Beta\n\nBeta text.\n');
    assert.equal((vault.read('alpha.md').match(/Pasted plain\./g) ?? []).length, 1, vault.read('alpha.md'));
    await realKeys('ctrl+backslash');
    await until('the main window back in rich mode', async () => !(await rawShown()));
  });

  await test('the list\'s arrow keys go on from the row clicked; leaving the neighbourhood with Escape gives the list the focus', async () => {
    await openVault(vault.dir, 'Keys');
    await dispatchAppCommand('go-all-notes');
    const rows = await until('three rows', async () => {
      const paths = await run("return [...document.querySelectorAll('[data-testid=\"note-list-rows\"] [data-note-path]')].map((r) => r.getAttribute('data-note-path'))");
      return paths.length === 3 && paths;
    }, 30000);
    const active = () => run('return window.__veltoTest.activeTabPath()');
    const clickRow = (p) => clickElement(`[data-testid="note-list-rows"] [data-note-path="${p}"]`);
    await clickRow(rows[0]);
    await until('the first row open', async () => (await active()) === rows[0], 15000);
    await realKeys('Down');
    await until('the second row open', async () => (await active()) === rows[1], 15000);
    // The highlight left on the second row is older than the click on the third.
    await clickRow(rows[2]);
    await until('the third row open', async () => (await active()) === rows[2], 15000);
    await realKeys('Up');
    await until('the second row open again, one up from the click', async () => (await active()) === rows[1], 15000);

    await realKeys('ctrl+Return');
    await until('the neighbourhood of the second note', async () => (await count('.neighbourhood')) === 1, 15000);
    const listFocused = () => run("return document.activeElement?.id === 'note-list-container'");
    // The editor's own Escape only lets go of the focus; the next one leaves the
    // neighbourhood, and the list, not the page, then has the focus.
    const name = path.basename(rows[1], '.md');
    await caretAtEndOf(`${name[0].toUpperCase()}${name.slice(1)} text.`);
    await realKeys('Escape');
    await until('the editor let go of the focus', async () => !(await run("return !!document.activeElement?.closest('.bn-editor')")), 15000);
    assert.equal(await count('.neighbourhood'), 1, 'still in the neighbourhood');
    await realKeys('Escape');
    await until('back to the whole list', async () => (await count('.neighbourhood')) === 0, 15000);
    await until('the list has the focus', listFocused, 15000);
  });

  await test('a real Ctrl+Shift+L opens the AI panel and the next one closes it', async () => {
    const floating = () => count('[data-testid="ai-workspace-floating-button"]');
    await until('the AI button shown (panel closed)', async () => (await floating()) === 1, 15000);
    await realKeys('ctrl+shift+l');
    await until('the AI panel open', async () => (await floating()) === 0, 15000);
    await realKeys('ctrl+shift+l');
    await until('the AI panel closed again', async () => (await floating()) === 1, 15000);
  });

  await test('a real Ctrl+Q quits as Quit does: the window goes and its frame is saved', async () => {
    const ownHome = fs.mkdtempSync(path.join(home, 'quit-'));
    const frame = path.join(ownHome, '.config', 'com.velto.com', 'window-state.json');
    const own = await launchOwnApp({ home: ownHome });
    try {
      await waitForBridge(own.session, { onboarded: false });
      assert.equal(fs.existsSync(frame), false);
      await realKeys('ctrl+q');
      await until('the frame saved', async () => fs.existsSync(frame), 30000);
      await until('the app gone', async () => !(await own.session.executeScript('return 1', []).catch(() => false)), 30000);
      assert.ok(JSON.parse(fs.readFileSync(frame, 'utf8')).main.width > 0);
    } finally {
      await own.stop();
    }
  });
}
