// Browser-mode scenarios of git: the conflict flow, the commit dialog, the history panel,
// restoring a deleted note, the initialisation prompt and AutoGit on the page's clock.
import { join } from 'node:path';
import { ANY_ROW, ROW } from './listRows.mjs';
import { assert, openMain as openMainWindow } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('git');

const openMain = (context, base, errors, { init } = {}) => openMainWindow(context, base, errors, {
  init: [...(init ? [init] : []), { content: `(${MOCKS.recordGitCalls})();` }],
  ready: () => !!window.__veltoTest?.dispatchBrowserMenuCommand && !!window.__gitCalls,
  logConsole: !!process.env.GIT_E2E_DEBUG,
});

const calls = (page, name) => page.evaluate((n) => window.__gitCalls.filter(([c]) => c === n), name);
const waitToast = (page, text) => page.waitForFunction((t) => document.querySelector('[data-testid="toast"]')?.textContent === t, text);

async function runPalette(page, label) {
  await page.evaluate(() => window.__veltoTest.dispatchAppCommand('view-command-palette'));
  const input = page.locator('[role="dialog"] input').first();
  await input.waitFor();
  await input.fill(label);
  await page.keyboard.press('Enter');
}

export const GIT_TESTS = [
  {
    name: 'git: a pulled conflict toasts, a click opens the resolver, K, T and Enter conclude the merge',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.evaluate(MOCKS.answerPullConflict);
      // The window's own pull at start-up may still be under way, and a pull asked for
      // meanwhile is rightly skipped: ask until the pull asked for here has run.
      const pulls = async () => (await calls(page, 'git_pull')).length;
      const before = await pulls();
      for (let i = 0; i < 20 && (await pulls()) === before; i += 1) {
        await page.evaluate(() => window.__veltoTest.dispatchAppCommand('vault-pull'));
        await page.waitForFunction((n) => window.__gitCalls.filter(([c]) => c === 'git_pull').length > n, before, { timeout: 1500 }).catch(() => {});
      }
      await waitToast(page, 'Conflict in plan.md, alice-martin.md — click to resolve');
      await page.click('[data-testid="toast"]');
      await page.waitForSelector('[data-testid="conflict-resolver"]');
      await page.keyboard.press('Enter');
      assert((await calls(page, 'git_commit_conflict_resolution')).length === 0, 'Enter waits until every row is settled');
      await page.keyboard.press('k');
      await page.waitForSelector('[data-testid="conflict-row"][data-file="notes/plan.md"][data-resolution="ours"]');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('t');
      await page.waitForSelector('[data-testid="conflict-row"][data-file="people/alice-martin.md"][data-resolution="theirs"]');
      await page.screenshot({ path: join(out, 'git-conflict-resolver.png') });
      const resolved = (await calls(page, 'git_resolve_conflict')).map(([, a]) => `${a.file}:${a.strategy}`);
      assert(resolved.join() === 'notes/plan.md:ours,people/alice-martin.md:theirs', `resolved ${resolved}`);
      await page.evaluate(MOCKS.answerPullUpToDate);
      await page.keyboard.press('Enter');
      await waitToast(page, 'Conflicts resolved — sync resumed');
      await page.waitForSelector('[data-testid="conflict-resolver"]', { state: 'detached' });
    },
  },
  {
    name: 'git: the commit dialog commits and pushes, and commits locally without a remote',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('vault-commit-push'));
      await page.waitForSelector('[data-testid="commit-dialog"][data-mode="push"]');
      const suggested = await page.inputValue('[data-testid="commit-message"]');
      assert(suggested === 'Update 4 notes', `suggested "${suggested}"`);
      assert((await page.textContent('[data-testid="commit-dialog-count"]')) === '4 files changed', 'file count badge');
      await page.screenshot({ path: join(out, 'git-commit-dialog.png') });
      await page.fill('[data-testid="commit-message"]', 'Weekly notes');
      await page.keyboard.press('Control+Enter');
      await waitToast(page, 'Committed and pushed');
      const commits = await calls(page, 'git_commit');
      assert(commits.length === 1 && commits[0][1].message === 'Weekly notes', 'one commit with the typed message');
      assert((await calls(page, 'git_push')).length === 1, 'pushed once');

      await page.evaluate(MOCKS.answerNoRemote);
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('vault-commit-push'));
      await page.waitForSelector('[data-testid="commit-dialog"][data-mode="local"]');
      assert((await page.textContent('[data-testid="commit-submit"]')) === 'Commit', 'local action');
      await page.click('[data-testid="commit-submit"]');
      await waitToast(page, 'Committed locally (no remote configured)');
      assert((await calls(page, 'git_push')).length === 1, 'no push in local mode');
    },
  },
  {
    name: 'git: the history panel pages 45 commits in three requests and opens a file in diff mode',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      const notePath = await page.evaluate((row) => document.querySelector(row)?.getAttribute('data-note-path'), `${ANY_ROW}[data-note-path$=".md"]`);
      await page.evaluate(MOCKS.answerPulse, notePath);
      await runPalette(page, 'Go to History');
      await page.waitForSelector('[data-testid="history-commit"]');
      assert((await calls(page, 'get_vault_pulse'))[0][1].limit === 20, 'pages of 20');
      await page.screenshot({ path: join(out, 'git-history-panel.png') });
      for (let i = 0; i < 40 && (await calls(page, 'get_vault_pulse')).length < 3; i += 1) {
        await page.evaluate(() => {
          const s = document.querySelector('[data-testid="history-scroll"]');
          s.scrollTop = s.scrollHeight;
        });
        await page.waitForTimeout(50);
      }
      await page.waitForFunction(() => window.__gitCalls.filter(([c]) => c === 'get_vault_pulse').length === 3);
      const skips = (await calls(page, 'get_vault_pulse')).map(([, a]) => a.skip);
      assert(skips.join() === '0,20,40', `skips ${skips}`);
      await page.evaluate(() => {
        const s = document.querySelector('[data-testid="history-scroll"]');
        s.scrollTop = s.scrollHeight;
      });
      await page.waitForTimeout(200);
      assert((await calls(page, 'get_vault_pulse')).length === 3, 'no fourth page after a short one');

      await page.evaluate(() => {
        const s = document.querySelector('[data-testid="history-scroll"]');
        s.scrollTop = 0;
      });
      await page.click('[data-testid="history-commit"][data-hash="00aaaaaaaaaaaa"] .history-commit__toggle');
      await page.click('[data-testid="history-commit"][data-hash="00aaaaaaaaaaaa"] [data-testid="history-file"]');
      await page.waitForSelector('[data-testid="diff-view"]');
      const diffCall = (await calls(page, 'get_file_diff_at_commit')).at(-1);
      assert(diffCall && diffCall[1].commitHash === '00aaaaaaaaaaaa' && diffCall[1].path === notePath, `the commit diff of the note: ${JSON.stringify(diffCall)} vs ${notePath}`);
      await page.waitForFunction((p) => window.__veltoTest.activeTabPath() === p, notePath);
      await page.screenshot({ path: join(out, 'git-history-diff.png') });
    },
  },
  {
    name: 'git: Restore Deleted Note discards the deletion and reopens the note',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-changes'));
      const deleted = `${ANY_ROW}[data-note-path$="essays/old-draft.md"]`;
      await page.waitForSelector(deleted);
      const path = await page.getAttribute(deleted, 'data-note-path');
      await page.click(ROW(path));
      await page.waitForFunction((p) => window.__veltoTest.activeTabPath() === p, path);
      await page.evaluate(MOCKS.answerRestoreDeleted, path);
      await page.waitForSelector('[data-testid="diff-view"]');
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('note-restore-deleted'));
      await page.waitForFunction(() => window.__gitCalls.some(([c]) => c === 'git_discard_file'));
      const [, args] = (await calls(page, 'git_discard_file'))[0];
      assert(args.relativePath === 'essays/old-draft.md', `discarded ${args.relativePath}`);
      assert((await calls(page, 'save_note_content')).every(([, a]) => a.path !== path), 'the discarded note is never saved');
    },
  },
  {
    name: 'git: a vault without git offers Git once per run after "Not now", never after "Never for this vault"',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors, { init: MOCKS.answerNotARepository });
      await page.waitForSelector('[data-testid="git-init-prompt"]');
      await page.click('[data-testid="git-init-not-now"]');
      await page.waitForSelector('[data-testid="git-init-prompt"]', { state: 'detached' });
      await runPalette(page, 'Initialize Git for Current Vault');
      await page.waitForSelector('[data-testid="git-init-prompt"]');
      await page.click('[data-testid="git-init-never"]');
      await page.waitForSelector('[data-testid="git-init-prompt"]', { state: 'detached' });
      await page.reload();
      await page.waitForFunction(() => window.__veltoFrontendReady === true && !!window.__gitCalls);
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
      await page.waitForFunction((row) => document.querySelectorAll(row).length > 0, ANY_ROW);
      await page.waitForTimeout(500);
      assert(!(await page.$('[data-testid="git-init-prompt"]')), 'never shown again for this vault');
    },
  },
  {
    name: 'git: AutoGit commits a saved change after 90 s idle on the page clock',
    async run({ context, base, errors }) {
      const page = await context.newPage();
      await page.clock.install();
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.addInitScript(() => {
        localStorage.setItem('velto:browser-backend-settings', JSON.stringify({ autogit_enabled: true, autogit_idle_threshold_seconds: 90, autogit_inactive_threshold_seconds: 30 }));
      });
      await page.addInitScript({ content: `(${MOCKS.recordGitCalls})();` });
      await page.goto(base);
      await page.clock.runFor(2_000);
      await page.waitForFunction(() => window.__veltoFrontendReady === true && !!window.__gitCalls);
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
      await page.clock.runFor(1_000);
      await page.waitForFunction((row) => document.querySelectorAll(row).length > 0, ANY_ROW);
      const path = await page.evaluate((row) => document.querySelector(row)?.getAttribute('data-note-path'), `${ANY_ROW}[data-note-path$=".md"]`);
      await page.click(ROW(path));
      await page.clock.runFor(1_000);
      await page.waitForFunction((p) => window.__veltoTest.activeTabPath() === p, path);
      await page.evaluate(() => window.__veltoTest.seedAutoGitSavedChange());
      await page.clock.runFor(60_000);
      assert((await calls(page, 'git_commit')).length === 0, 'no commit before the idle threshold');
      await page.clock.runFor(35_000);
      await page.waitForFunction(() => window.__gitCalls.some(([c]) => c === 'git_commit'));
      const [, args] = (await calls(page, 'git_commit'))[0];
      assert(/^Updated \d+ notes?$/.test(args.message), `checkpoint message ${args.message}`);
    },
  },
];
