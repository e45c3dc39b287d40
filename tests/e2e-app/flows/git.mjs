// Git in the real app on a real repository: a commit from the dialog is a commit in the
// vault, and a rename staged with `git mv` is offered on the next window focus, while a
// plain `mv` is not.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { makeVault, openVault, test, until, openNoteFromList, caretAtEndOf, typeKeys, dispatchAppCommand, clickElement, run, screenshot, toastText } from '../lib.mjs';

export default async function flows() {
  const vault = makeVault('Git Vault', {
    'plan.md': '# Plan\n\nFirst step.\n',
    'old-name.md': '# Old Name\n\nA note.\n',
    'links.md': '# Links\n\nSee [[old-name]].\n',
    'loose.md': '# Loose\n\nMoved by hand.\n',
  });

  await test('a commit from the dialog is a commit in the vault, with the typed message', async () => {
    await openVault(vault.dir, 'Git');
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/plan.md', 'First step.');
    await caretAtEndOf('First step.');
    await typeKeys(' Second step.');
    await until('the words on disk', async () => vault.read('plan.md').includes('Second step.'), 15000);
    await dispatchAppCommand('vault-commit-push');
    await until('the commit dialog in local mode', async () => run("return document.querySelector('[data-testid=\"commit-dialog\"]')?.dataset.mode ?? ''").then((m) => m === 'local'), 15000);
    await screenshot('git-commit-dialog');
    await run("const f = document.querySelector('[data-testid=\"commit-message\"]'); const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set; set.call(f, 'Plan: second step'); f.dispatchEvent(new Event('input', { bubbles: true }));");
    await clickElement('[data-testid="commit-submit"]');
    await until('the commit in git', async () => vault.git('log', '-1', '--format=%s').stdout.trim() === 'Plan: second step', 15000);
    assert.equal(vault.git('status', '--porcelain').stdout.trim(), '');
    await until('the outcome toast', async () => (await toastText()) === 'Committed locally (no remote configured)', 10000);
  });

  await test('a rename staged with git mv shows the banner on focus and rewrites the link; a plain mv does not', async () => {
    fs.renameSync(vault.file('loose.md'), vault.file('moved.md'));
    // The plain move is never offered (nothing staged): the banner below counts one file.
    assert.equal(vault.git('mv', 'old-name.md', 'new-name.md').status, 0);
    await run("window.dispatchEvent(new Event('focus'))");
    await until('the rename banner', async () => run("return document.querySelector('[data-testid=\"rename-banner\"]')?.textContent ?? ''").then((t) => /^1 file renamed outside Velto/.test(t.trim())), 15000);
    await screenshot('git-rename-banner');
    await clickElement('[data-testid="rename-banner-update"]');
    await until('the link rewritten on disk', async () => vault.read('links.md').includes('[[new-name]]'), 15000);
    await until('the update toast', async () => (await toastText()) === 'Updated wikilinks in 1 file', 15000);
    // The rename stays uncommitted, yet a handled rename is not offered again.
    await run("window.dispatchEvent(new Event('focus'))");
    await until('the vault reloaded', async () => run("return !!document.querySelector('[data-note-path$=\"/new-name.md\"]')"), 15000);
    assert.equal(await run("return !!document.querySelector('[data-testid=\"rename-banner\"]')"), false);
  });
}
