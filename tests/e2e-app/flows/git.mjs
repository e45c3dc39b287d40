// Git in the real app on a real repository, with a bare repository behind the loopback HTTPS
// git server as its remote: a commit from the dialog is a commit in the vault (and, once Add
// Remote connected it, on the remote); a change pushed from a second clone to a line the app
// then edits makes the push rejected and the pull a conflict, which the resolver settles to
// the remote's side; the history panel lists all of it. A rename staged with `git mv` is
// offered on the next window focus, while a plain `mv` is not.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import {
  app, gitAt, gitCaFile, home, makeVault, openVault, test, until, openNoteFromList, caretAtEndOf, typeKeys, dispatchAppCommand,
  clickElement, element, editorText, run, runPaletteEntry, screenshot, toastText, KEY,
} from '../lib.mjs';

/**
 * Starts velto-git-server (beside the app) with one empty bare repository per name; it
 * writes its certificate where the app's GIT_SSL_CAINFO points.
 */
async function startGitServer(...names) {
  const child = spawn(path.join(path.dirname(app), 'velto-git-server'), [gitCaFile, ...names], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const repos = {};
  const lines = readline.createInterface({ input: child.stdout });
  await new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`velto-git-server ended (${code}) before it was ready`)));
    lines.on('line', (line) => {
      if (line === 'ready') return resolve();
      const [name, url, bare] = line.split(' ');
      repos[name] = { url, bare };
    });
  });
  return {
    repos,
    async stop() {
      child.stdin.end();
      await exited;
    },
  };
}

const setField = (testid, value) => run(
  `const f = document.querySelector('[data-testid="${testid}"]');
   const set = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(f), 'value').set;
   set.call(f, arguments[0]);
   f.dispatchEvent(new Event('input', { bubbles: true }));`,
  [value],
);
const commitDialogMode = () => run("return document.querySelector('[data-testid=\"commit-dialog\"]')?.dataset.mode ?? ''");

/** Commits from the dialog (in MODE) with MESSAGE, as a person does. */
async function commitFromDialog(mode, message) {
  await dispatchAppCommand('vault-commit-push');
  await until(`the commit dialog in ${mode} mode`, async () => (await commitDialogMode()) === mode, 15000);
  await setField('commit-message', message);
  await clickElement('[data-testid="commit-submit"]');
  await until('the commit dialog closed', async () => (await commitDialogMode()) === '', 15000);
}

export default async function flows() {
  const vault = makeVault('Git Vault', {
    'plan.md': '# Plan\n\nFirst step.\n',
    'old-name.md': '# Old Name\n\nA note.\n',
    'links.md': '# Links\n\nSee [[old-name]].\n',
    'loose.md': '# Loose\n\nMoved by hand.\n',
  });
  const server = await startGitServer('notes');
  const remote = server.repos.notes;
  const subject = (git) => git('log', '-1', '--format=%s').stdout.trim();
  // The bare repository's HEAD names "main", whatever the vault's branch is called.
  const branch = vault.git('branch', '--show-current').stdout.trim();
  const remoteSubject = () => gitAt(remote.bare)('log', '-1', '--format=%s', branch).stdout.trim();

  try {
    await test('a commit from the dialog is a commit in the vault, with the typed message', async () => {
      await openVault(vault.dir, 'Git');
      await dispatchAppCommand('go-all-notes');
      await openNoteFromList('/plan.md', 'First step.');
      await caretAtEndOf('First step.');
      await typeKeys(' Second step.');
      await until('the words on disk', async () => vault.read('plan.md').includes('Second step.'), 15000);
      await dispatchAppCommand('vault-commit-push');
      await until('the commit dialog in local mode', async () => (await commitDialogMode()) === 'local', 15000);
      await screenshot('git-commit-dialog');
      await setField('commit-message', 'Plan: second step');
      await clickElement('[data-testid="commit-submit"]');
      await until('the commit in git', async () => subject(vault.git) === 'Plan: second step', 15000);
      assert.equal(vault.git('status', '--porcelain').stdout.trim(), '');
      await until('the outcome toast', async () => (await toastText()) === 'Committed locally (no remote configured)', 10000);
    });

    await test('Add Remote connects an empty HTTPS remote and pushes the vault\'s commits to it', async () => {
      await dispatchAppCommand('vault-add-remote');
      await element('[data-testid="add-remote-dialog"]');
      await clickElement('[data-testid="add-remote-url"]');
      await typeKeys(remote.url);
      await screenshot('git-add-remote');
      await clickElement('[data-testid="add-remote-submit"]');
      await until('the dialog closed', async () => !(await run("return !!document.querySelector('[data-testid=\"add-remote-dialog\"]')")), 30000);
      assert.equal(vault.git('remote', 'get-url', 'origin').stdout.trim(), remote.url);
      assert.equal(remoteSubject(), 'Plan: second step');
      assert.ok(vault.git('rev-parse', '--abbrev-ref', '@{upstream}').stdout.trim().startsWith('origin/'), 'no upstream tracked');
    });

    await test('a commit from the dialog with a remote is a commit in the vault and on the remote', async () => {
      await caretAtEndOf('Second step.');
      await typeKeys(' Third step.');
      await until('the words on disk', async () => vault.read('plan.md').includes('Third step.'), 15000);
      await commitFromDialog('push', 'Plan: third step');
      await until('the commit on the remote', async () => remoteSubject() === 'Plan: third step', 30000);
      assert.equal(subject(vault.git), 'Plan: third step');
      await until('the outcome toast', async () => (await toastText()) === 'Committed and pushed', 10000);
    });

    const theirs = '# Plan\n\nThe other clone rewrote this line.\n';
    await test('a line changed on the remote and in the app: push rejected, the pull a conflict, Keep theirs leaves the remote text', async () => {
      // A second clone changes the line the app edits next, and pushes first.
      const otherDir = path.join(home, 'Other Clone');
      const cloned = gitAt(home)('clone', '-q', '-b', branch, remote.url, otherDir);
      assert.equal(cloned.status, 0, cloned.stderr);
      const other = gitAt(otherDir);
      fs.writeFileSync(path.join(otherDir, 'plan.md'), theirs);
      assert.equal(other('commit', '-qam', 'Plan: from the other clone').status, 0);
      const pushed = other('push', '-q');
      assert.equal(pushed.status, 0, pushed.stderr);

      await caretAtEndOf('Third step.');
      await typeKeys(' Mine.');
      await until('the words on disk', async () => vault.read('plan.md').includes('Third step. Mine.'), 15000);
      await commitFromDialog('push', 'Plan: mine');
      await until('the rejected push told', async () => (await toastText()) === 'Committed, but push rejected — remote has new commits. Pull first.', 30000);
      assert.equal(subject(vault.git), 'Plan: mine');
      assert.equal(remoteSubject(), 'Plan: from the other clone');

      // "Pull from Remote": a pull asked for while another runs is skipped, so it is asked
      // until the conflict is told.
      const conflictToast = 'Conflict in plan.md — click to resolve';
      await until('the conflict toast', async () => {
        if ((await toastText()) === conflictToast) return true;
        await dispatchAppCommand('vault-pull');
        return false;
      }, 30000);
      assert.match(vault.read('plan.md'), /^<<<<<<< /m);

      await dispatchAppCommand('vault-resolve-conflicts');
      await element('[data-testid="conflict-resolver"] [data-testid="conflict-row"][data-file="plan.md"]');
      // The resolver's keys work wherever the focus is while it is open.
      await typeKeys('t');
      await until('plan.md kept as theirs', async () => run("return document.querySelector('[data-testid=\"conflict-row\"][data-file=\"plan.md\"]')?.dataset.resolution === 'theirs'"), 15000);
      await screenshot('git-conflict-resolver');
      await typeKeys(KEY.enter);
      await until('the resolved toast', async () => (await toastText()) === 'Conflicts resolved — sync resumed', 30000);

      assert.equal(vault.read('plan.md'), theirs);
      assert.equal(vault.git('status', '--porcelain').stdout.trim(), '');
      const parents = vault.git('log', '-1', '--format=%P').stdout.trim().split(' ');
      assert.equal(parents.length, 2, 'the last commit is not a merge');
      await until('the remote text in the editor', async () => {
        const shown = await editorText();
        return shown.includes('The other clone rewrote this line.') && !shown.includes('Mine.') && !shown.includes('<<<<<<<');
      }, 15000);
      // A later save of the tab must not bring the local side back.
      assert.equal(vault.read('plan.md'), theirs);
    });

    // The log of Markdown paths simplifies history: once the merge kept the remote's side,
    // the local commit it replaced and the merge itself are no longer in it.
    await test('the history panel lists the commits of the vault and of the other clone', async () => {
      await runPaletteEntry('Go to History', 'go-pulse');
      const messages = () => run("return [...document.querySelectorAll('[data-testid=\"history-commit\"]')].map((c) => c.textContent)");
      const wanted = ['Plan: second step', 'Plan: third step', 'Plan: from the other clone'];
      await until('every commit listed', async () => {
        const shown = await messages();
        return wanted.every((m) => shown.some((text) => text.includes(m)));
      }, 20000);
      await screenshot('git-history');
      await dispatchAppCommand('go-all-notes');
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
  } finally {
    await server.stop();
  }
}
