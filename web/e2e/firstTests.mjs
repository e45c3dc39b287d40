// Browser-mode flows of the first-run screens, the settings panel, the status bar and the
// update banner. Overrides in `__mockHandlers` answer the update calls.
import { join } from 'node:path';
import { ANY_ROW } from './listRows.mjs';

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

async function openMain(context, base, errors) {
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(base);
  await page.waitForSelector('[data-testid="main-app"]');
  await page.waitForFunction((row) => document.querySelectorAll(row).length > 0, ANY_ROW);
  return page;
}

const storedSettings = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('velto:browser-backend-settings') ?? '{}'));

export const FIRST_TESTS = [
  {
    name: 'first: the consent screen comes first; Allow turns on crash reports only',
    async run({ context, base, errors, out }) {
      await context.addInitScript(() => {
        if (!sessionStorage.getItem('consent-preset')) {
          sessionStorage.setItem('consent-preset', '1');
          localStorage.setItem('velto:browser-backend-settings', JSON.stringify({ telemetry_consent: null }));
        }
      });
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.goto(base);
      await page.waitForSelector('[data-testid="telemetry-consent-shell"]');
      await page.waitForFunction(() => document.activeElement?.id === 'telemetry-decline');
      assert(await page.locator('[data-testid="main-app"]').count() === 0, 'the layout showed behind the consent');
      await page.screenshot({ path: join(out, 'first-consent.png') });
      await page.click('[data-testid="telemetry-accept"]');
      await page.waitForSelector('[data-testid="main-app"]');
      const saved = await storedSettings(page);
      assert(saved.telemetry_consent === true && saved.crash_reporting_enabled === true && saved.analytics_enabled === false, `saved: ${JSON.stringify(saved)}`);
      assert(/^[0-9a-f-]{36}$/.test(saved.anonymous_id ?? ''), `id: ${saved.anonymous_id}`);
      await page.reload();
      await page.waitForSelector('[data-testid="main-app"]');
      assert(await page.locator('[data-testid="telemetry-consent-shell"]').count() === 0, 'asked twice');
    },
  },
  {
    name: 'first: settings keep unedited keys, Escape drops edits, the language previews before saving',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.evaluate(() => {
        const key = 'velto:browser-backend-settings';
        const record = JSON.parse(localStorage.getItem(key) ?? '{}');
        localStorage.setItem(key, JSON.stringify({ ...record, default_ai_target: 'agent:codex', note_width_mode: 'wide', expert_display_name: 'Ann' }));
      });
      await page.reload();
      await page.waitForSelector('[data-testid="main-app"]');
      await page.click('[data-testid="status-settings"]');
      await page.waitForSelector('[data-testid="app-settings"]');
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'settings-pull-interval');
      await page.screenshot({ path: join(out, 'first-settings.png') });
      // Escape: the pull interval change is dropped.
      await page.selectOption('[data-testid="settings-pull-interval"]', '15');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="app-settings"]', { state: 'detached' });
      assert((await storedSettings(page)).auto_pull_interval_minutes !== 15, 'Escape saved the interval');
      // The language previews in the panel only.
      await page.keyboard.press('Control+,');
      await page.waitForSelector('[data-testid="app-settings"]');
      await page.selectOption('[data-testid="settings-language"]', 'fr-FR');
      await page.waitForFunction(() => document.querySelector('[data-testid="settings-save"]')?.textContent === 'Enregistrer');
      assert(await page.evaluate(() => document.documentElement.lang) === 'en', 'the window changed language before Save');
      await page.selectOption('[data-testid="settings-release-channel"]', 'alpha');
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-testid="app-settings"]', { state: 'detached' });
      await page.waitForFunction(() => document.documentElement.lang === 'fr-FR');
      const saved = await storedSettings(page);
      assert(saved.release_channel === 'alpha' && saved.ui_language === 'fr-FR', `saved: ${JSON.stringify(saved)}`);
      assert(saved.default_ai_target === 'agent:codex' && saved.note_width_mode === 'wide' && saved.expert_display_name === 'Ann', `unedited keys: ${JSON.stringify(saved)}`);
    },
  },
  {
    name: 'first: every status item in compact and full form',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      for (const [width, compact] of [[1000, true], [1001, false]]) {
        await page.setViewportSize({ width, height: 700 });
        await page.waitForFunction((c) => (document.querySelector('[data-testid="status-bar"]')?.hasAttribute('data-compact') ?? false) === c, compact);
        const shown = await page.evaluate(() => ({
          separators: document.querySelectorAll('.status-sep').length,
          build: document.querySelector('[data-testid="build-number"]')?.textContent ?? null,
          items: [...document.querySelectorAll('[data-testid="status-bar"] [data-testid^="status-"]')].map((e) => e.getAttribute('data-testid')),
        }));
        assert(compact ? shown.separators === 0 && shown.build === null : shown.separators > 0 && shown.build === 'bDEV', `${width}: ${JSON.stringify(shown)}`);
        for (const id of ['status-vault-menu', 'status-build', 'status-settings']) assert(shown.items.includes(id), `${width}: ${id} missing`);
        await page.screenshot({ path: join(out, `first-status-${width}.png`) });
      }
      await page.click('[data-testid="status-vault-menu"]');
      await page.waitForSelector('[data-testid="status-vault-popup"]');
      assert(await page.locator('[data-testid="status-vault-remove"]').count() === 0, 'one vault has no remove button');
      await page.mouse.click(5, 5);
      await page.waitForSelector('[data-testid="status-vault-popup"]', { state: 'detached' });
      await page.keyboard.press('Control+=');
      await page.waitForSelector('[data-testid="status-zoom"]');
      await page.click('[data-testid="status-zoom"]');
      await page.waitForSelector('[data-testid="status-zoom"]', { state: 'detached' });
    },
  },
  {
    name: 'first: update available, downloading, ready, and a restart after the pending edit is saved',
    async run({ context, base, errors, out }) {
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      const foreign = [];
      page.on('request', (request) => {
        if (!request.url().startsWith(base) && !request.url().startsWith('data:')) foreign.push(request.url());
      });
      await page.addInitScript(() => {
        window.__updateLog = [];
        window.__mockHandlers = {
          ...(window.__mockHandlers ?? {}),
          check_for_app_update: () => ({ version: '2026.06.10-alpha.5', body: 'Notes' }),
          download_and_install_app_update: (args) => new Promise((resolve) => {
            window.__finishDownload = () => {
              args.onEvent({ event: 'Finished' });
              resolve(null);
            };
            args.onEvent({ event: 'Started', data: { contentLength: 100 } });
            args.onEvent({ event: 'Progress', data: { chunkLength: 40 } });
          }),
          // What still waits for its write at the moment of the restart.
          'plugin:process|restart': () => {
            const pending = document.querySelectorAll('[data-note-status="unsaved"], [data-note-status="pendingSave"]').length;
            window.__updateLog.push(`restart:${pending}`);
            return null;
          },
        };
      });
      await page.goto(base);
      await page.waitForSelector('[data-testid="main-app"]');
      await page.waitForSelector('[data-testid="update-banner"][data-state="available"]');
      const text = await page.textContent('[data-testid="update-banner"]');
      assert(text.includes('Velto Alpha 2026.6.10.5'), `banner: ${text}`);
      await page.click('[data-testid="update-now-btn"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="update-banner"]')?.textContent?.includes('40%'));
      await page.screenshot({ path: join(out, 'first-update-downloading.png') });
      await page.evaluate(() => window.__finishDownload());
      await page.waitForSelector('[data-testid="update-restart-btn"]');
      await page.screenshot({ path: join(out, 'first-update-ready.png') });
      // An edit still waiting for its save is written before the restart.
      await page.waitForFunction((row) => document.querySelectorAll(row).length > 0, ANY_ROW);
      await page.locator(ANY_ROW).first().click();
      await page.waitForSelector('.bn-editor');
      await page.locator('.bn-editor .bn-inline-content').first().click();
      await page.keyboard.press('End');
      await page.keyboard.type(' Saved before restart.');
      await page.waitForSelector('[data-note-status="unsaved"], [data-note-status="pendingSave"]');
      await page.click('[data-testid="update-restart-btn"]');
      await page.waitForFunction(() => window.__updateLog.some((entry) => entry.startsWith('restart')));
      const log = await page.evaluate(() => window.__updateLog);
      assert(JSON.stringify(log) === '["restart:0"]', `an edit was still pending at the restart: ${JSON.stringify(log)}`);
      assert(foreign.length === 0, `requests left the origin: ${foreign.join(', ')}`);
    },
  },
];
