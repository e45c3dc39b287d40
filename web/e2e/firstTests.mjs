// Browser-mode flows of the first-run screens, the settings panel, the status bar and the
// update banner. Overrides in `__mockHandlers` (mocks/first.ts) answer the update calls.
import { join } from 'node:path';
import { ANY_ROW } from './listRows.mjs';
import { assert, openMain as openMainWindow } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('first');

const openMain = (context, base, errors) => openMainWindow(context, base, errors, { allNotes: false });

// A first start: the onboarded presets of the runner are cleared once per context, the
// consent is unanswered (or answered when `consent` is false) and the given overrides
// ([page script of mocks/first.ts, its argument]) answer the backend.
async function freshStart(context, { consent = null, overrides = [], welcomeDismissed = false } = {}) {
  await context.addInitScript(({ consent, welcomeDismissed }) => {
    if (localStorage.getItem('velto-e2e-fresh') === '1') return;
    localStorage.setItem('velto-e2e-fresh', '1');
    for (const key of ['velto:onboarding-flow-completed', 'velto:ai-agents-onboarding-dismissed', 'velto:claude-code-onboarding-dismissed', 'velto_welcome_dismissed']) localStorage.removeItem(key);
    if (welcomeDismissed) localStorage.setItem('velto_welcome_dismissed', '1');
    localStorage.setItem('velto:browser-backend-settings', JSON.stringify({ telemetry_consent: consent }));
  }, { consent, welcomeDismissed });
  for (const [script, arg] of overrides) await context.addInitScript(script, arg);
}

async function newPage(context, errors, base) {
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('dialog', (dialog) => dialog.accept(page.__pick ?? ''));
  await page.goto(base);
  return page;
}

const focusedId = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.getAttribute('data-testid') || '');

/** The profile, role and terms steps of an English flow, ending on the seed. */
async function walkProfileToTerms(page, out, prefix) {
  await page.waitForSelector('[data-testid="profile-validation-screen"]');
  await page.fill('[data-testid="profile-display-name"]', 'Ann Smith');
  await page.fill('[data-testid="profile-email"]', 'ann@example.org');
  await page.selectOption('[data-testid="profile-specialty"]', 'consulting-strategy');
  await page.screenshot({ path: join(out, `${prefix}-profile.png`) });
  await page.click('[data-testid="profile-continue"]');
  await page.waitForSelector('[data-testid="persona-screen"]');
  assert(await page.isDisabled('[data-testid="persona-continue"]'), 'a role is needed');
  await page.click('[data-testid="persona-offersExpertise"]');
  await page.screenshot({ path: join(out, `${prefix}-persona.png`) });
  await page.click('[data-testid="persona-continue"]');
  await page.waitForSelector('[data-testid="terms-screen"]');
  await page.click('[data-testid="terms-open-tos"]');
  await page.waitForSelector('[data-testid="terms-document-dialog"]');
  await page.screenshot({ path: join(out, `${prefix}-terms-document.png`) });
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid="terms-document-dialog"]', { state: 'detached' });
  assert(await page.isDisabled('[data-testid="terms-start"]'), 'start before the box was ticked');
  await page.check('[data-testid="terms-accept"]');
  await page.screenshot({ path: join(out, `${prefix}-terms.png`) });
  await page.click('[data-testid="terms-start"]');
}

/** The seed payloads the page sent, recorded by the override. */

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
      await page.addInitScript(MOCKS.updateAvailable);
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
  {
    name: 'first: consent, welcome, a new workspace, the English onboarding, the AI prompt and the layout',
    async run({ context, base, errors, out }) {
      const foreign = [];
      await freshStart(context, {
        overrides: [[MOCKS.recordSeeds], [MOCKS.onlyVaultAt, '/Users/mock/Documents/Fresh Vault']],
      });
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      page.on('request', (request) => {
        if (!request.url().startsWith(base) && !request.url().startsWith('data:')) foreign.push(request.url());
      });
      page.on('dialog', (dialog) => dialog.accept('/Users/mock/Documents/Fresh Vault'));
      await page.goto(base);
      await page.waitForSelector('[data-testid="telemetry-consent-shell"]');
      await page.click('[data-testid="telemetry-decline"]');
      await page.waitForSelector('[data-testid="welcome-screen"]');
      await page.waitForFunction(() => document.activeElement?.id === 'welcome-create-new');
      assert((await page.textContent('.welcome-title')) === 'Welcome to Velto', 'welcome title');
      // Tab and the arrows walk the two cards, wrapping around.
      await page.keyboard.press('Tab');
      assert(await focusedId(page) === 'welcome-open-folder', 'Tab to the second card');
      await page.keyboard.press('ArrowDown');
      assert(await focusedId(page) === 'welcome-create-new', 'ArrowDown wraps');
      await page.screenshot({ path: join(out, 'first-welcome.png') });
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="ai-agents-onboarding-screen"]');
      assert(await page.evaluate(() => localStorage.getItem('velto_welcome_dismissed')) === '1', 'welcome not marked dismissed');
      await page.waitForSelector('[data-testid="claude-code-missing"]');
      await page.screenshot({ path: join(out, 'first-onboarding-cli.png') });
      assert((await page.textContent('[data-testid="onboarding-cli-continue"]')) === 'Continue without scan', 'no agent: no scan');
      await page.click('[data-testid="onboarding-cli-continue"]');
      await walkProfileToTerms(page, out, 'first-en');
      await page.waitForSelector('[data-testid="ai-agents-onboarding-screen"]');
      await page.screenshot({ path: join(out, 'first-ai-prompt.png') });
      await page.click('[data-testid="onboarding-cli-continue"]');
      await page.waitForSelector('[data-testid="main-app"]');
      const seeds = await page.evaluate(() => window.__seeds);
      assert(seeds.length === 1, `seeds: ${seeds.length}`);
      const seed = seeds[0];
      assert(seed.vaultPath === '/Users/mock/Documents/Fresh Vault' && seed.language === 'en' && seed.reuseAddress === null && seed.scanInsights === null, `seed: ${JSON.stringify({ ...seed, terms: undefined })}`);
      assert(seed.profile.displayName === 'Ann Smith' && seed.profile.avatarDataUrl.startsWith('data:image/svg+xml;base64,'), 'profile');
      assert(seed.persona.offersExpertise === true && seed.persona.needsExpert === false, 'persona');
      assert(seed.terms.termsVersion === '1.0.1' && seed.terms.termsCanonicalText.startsWith('# Terms of Service'), 'terms');
      await page.waitForFunction(() => document.querySelector('[data-testid="status-vault-menu"]')?.textContent?.includes('Fresh Vault'));
      await page.waitForSelector('[data-testid="main-app"]');
      await page.screenshot({ path: join(out, 'first-layout.png') });
      assert(foreign.length === 0, `requests left the origin: ${foreign.join(', ')}`);
      // A reload goes straight to the layout.
      await page.reload();
      await page.waitForSelector('[data-testid="main-app"]');
      assert(await page.locator('[data-testid="ai-agents-onboarding-screen"], [data-testid="welcome-screen"]').count() === 0, 'first-run screens again');
    },
  },
  {
    name: 'first: a French user with an agent looks the company up, follows the scan, meets a duplicate and reuses it',
    async run({ context, base, errors, out }) {
      await freshStart(context, {
        consent: false,
        overrides: [[MOCKS.recordSeeds], [MOCKS.frenchOnboarding]],
      });
      const page = await newPage(context, errors, base);
      await page.waitForSelector('[data-testid="ai-agents-onboarding-screen"]');
      await page.waitForSelector('[data-testid="onboarding-agent-claude_code"]');
      assert((await page.textContent('[data-testid="onboarding-cli-continue"]')) === "Lancer l'analyse", 'the flow speaks French');
      await page.click('[data-testid="onboarding-cli-continue"]');
      await page.waitForSelector('[data-testid="siret-enrichment-screen"]');
      await page.fill('[data-testid="siret-query"]', '  acme    conseil ');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="siret-result-0"][aria-checked="true"]');
      assert(JSON.stringify(await page.evaluate(() => window.__queries)) === '["acme conseil"]', 'query normalised');
      await page.screenshot({ path: join(out, 'first-fr-company.png') });
      await page.click('[data-testid="siret-continue"]');
      await page.waitForSelector('[data-testid="scan-screen"]');
      await page.waitForFunction(() => window.__scanArgs);
      const scanArgs = await page.evaluate(() => window.__scanArgs);
      assert(scanArgs.userContext?.companyName === 'ACME CONSEIL' && scanArgs.userContext?.country === 'FR', `context: ${JSON.stringify(scanArgs)}`);
      await page.evaluate(() => window.__mockEmit('onboarding-scan-progress', { stage: 'analyzing', sessionCount: 3 }));
      await page.waitForSelector('[data-testid="scan-stage-analyzing"][data-state="active"]');
      assert(await page.getAttribute('[data-testid="scan-stage-preparing"]', 'data-state') === 'reached', 'earlier stage reached');
      await page.screenshot({ path: join(out, 'first-fr-scan.png') });
      await page.evaluate(() => window.__finishScan());
      await page.waitForSelector('[data-testid="profile-validation-screen"]');
      assert(await page.inputValue('[data-testid="profile-display-name"]') === 'Ann Martin', 'name from the company');
      assert(await page.textContent('[data-testid="profile-source-displayName"]') === "Données publiques d'entreprise", 'datagouv badge');
      assert(await page.inputValue('[data-testid="profile-email"]') === 'ann@acme.fr', 'detected e-mail');
      assert(await page.inputValue('[data-testid="profile-specialty"]') === 'consulting-strategy', 'industry');
      await page.waitForSelector('[data-testid="profile-insights"]');
      // Back from the profile returns to the company search, not to the scan.
      await page.click('[data-testid="onboarding-back"]');
      await page.waitForSelector('[data-testid="siret-enrichment-screen"]');
      await page.click('[data-testid="siret-skip"]');
      await page.waitForSelector('[data-testid="scan-screen"]');
      await page.waitForFunction(() => window.__scanCalls === 2);
      assert((await page.evaluate(() => window.__scanArgs)).userContext === null, 'no company, no context');
      await page.evaluate(() => window.__finishScan());
      await page.waitForSelector('[data-testid="profile-validation-screen"]');
      await page.fill('[data-testid="profile-display-name"]', 'Ann Martin');
      await page.selectOption('[data-testid="profile-specialty"]', 'consulting-strategy');
      await page.screenshot({ path: join(out, 'first-fr-profile.png') });
      await page.click('[data-testid="profile-continue"]');
      await page.click('[data-testid="persona-needsExpert"]');
      await page.click('[data-testid="persona-continue"]');
      await page.check('[data-testid="terms-accept"]');
      await page.click('[data-testid="terms-start"]');
      await page.waitForSelector('[data-testid="identity-duplicate-dialog"]');
      await page.keyboard.press('Escape');
      await page.screenshot({ path: join(out, 'first-fr-duplicate.png') });
      assert(await page.locator('[data-testid="identity-duplicate-dialog"]').count() === 1, 'Escape closed the duplicate dialog');
      await page.click('[data-testid="identity-reuse"]');
      await page.waitForSelector('[data-testid="ai-agents-onboarding-screen"]');
      const seed = (await page.evaluate(() => window.__seeds))[0];
      assert(seed.language === 'fr-FR' && seed.reuseAddress === 'velto1old' && seed.siretEnrichment === null, `seed: ${JSON.stringify({ language: seed.language, reuse: seed.reuseAddress })}`);
      assert(seed.scanInsights?.skills?.[0]?.name === 'Audit' && seed.scanInsights.skills[0].toolsUsed.length === 0, 'insights');
      assert(await page.evaluate(() => localStorage.getItem('velto:onboarding-flow-completed')) === '1', 'completion flag');
    },
  },
  {
    name: 'first: a missing workspace offers another folder; a photo is downscaled and an SVG refused',
    async run({ context, base, errors, out }) {
      await freshStart(context, { consent: false, welcomeDismissed: true, overrides: [[MOCKS.onlyVaultAt, '/Users/mock/Moved']] });
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      page.on('dialog', (dialog) => dialog.accept('/Users/mock/Moved'));
      await page.goto(base);
      await page.waitForSelector('[data-testid="welcome-screen"]');
      assert((await page.textContent('.welcome-title')) === 'Workspace not found', 'missing mode');
      await page.screenshot({ path: join(out, 'first-vault-missing.png') });
      await page.click('[data-testid="welcome-open-folder"]');
      await page.waitForSelector('[data-testid="ai-agents-onboarding-screen"]');
      await page.click('[data-testid="onboarding-cli-skip"]');
      await page.waitForSelector('[data-testid="profile-validation-screen"]');
      const png = await page.evaluate(async () => {
        const canvas = document.createElement('canvas');
        canvas.width = 1600;
        canvas.height = 800;
        const g = canvas.getContext('2d');
        g.fillStyle = '#38a169';
        g.fillRect(0, 0, 1600, 800);
        return canvas.toDataURL('image/png').split(',')[1];
      });
      await page.setInputFiles('[data-testid="profile-avatar-input"]', { name: 'me.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
      await page.waitForSelector('[data-testid="profile-avatar-image"][data-uploaded="true"]');
      const drawn = await page.evaluate(() => new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve([image.naturalWidth, image.naturalHeight, image.src.slice(0, 22)]);
        image.src = document.querySelector('[data-testid="profile-avatar-image"]').src;
      }));
      assert(JSON.stringify(drawn) === '[512,256,"data:image/png;base64,"]', `drawn: ${JSON.stringify(drawn)}`);
      await page.setInputFiles('[data-testid="profile-avatar-input"]', { name: 'x.svg', mimeType: 'image/svg+xml', buffer: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>') });
      await page.waitForSelector('[data-testid="profile-avatar-error"]');
      await page.screenshot({ path: join(out, 'first-avatar.png') });
      assert(await page.getAttribute('[data-testid="profile-avatar-image"]', 'data-uploaded') === 'true', 'the PNG stayed');
    },
  },
  {
    name: 'first: the restart of the onboarding reloads to the AI screen; a checklist dismissal survives a reload',
    async run({ context, base, errors, out }) {
      await context.addInitScript(() => {
        if (localStorage.getItem('velto-e2e-checklist') === '1') return;
        localStorage.setItem('velto-e2e-checklist', '1');
        localStorage.removeItem('velto:setup-checklist-dismissed:deploy_profile');
      });
      const page = await openMain(context, base, errors);
      await page.waitForSelector('[data-testid="setup-checklist-banner"]');
      assert(await page.getAttribute('[data-testid="setup-checklist-item-deploy_profile"]', 'data-emphasis') === 'recommended', 'emphasis');
      await page.click('[data-testid="setup-checklist-dismiss-deploy_profile"]');
      await page.waitForSelector('[data-testid="setup-checklist-banner"]', { state: 'detached' });
      await page.reload();
      await page.waitForSelector('[data-testid="main-app"]');
      assert(await page.locator('[data-testid="setup-checklist-banner"]').count() === 0, 'the dismissal was forgotten');
      await page.evaluate(() => window.__mockEmit('menu-event', 'app-restart-onboarding'));
      await page.waitForSelector('[data-testid="restart-onboarding-dialog"]');
      assert((await page.textContent('[data-testid="restart-onboarding-confirm"]')) === 'Restart onboarding', 'confirm label');
      await page.screenshot({ path: join(out, 'first-restart-dialog.png') });
      await page.click('[data-testid="restart-onboarding-confirm"]');
      await page.waitForSelector('[data-testid="ai-agents-onboarding-screen"]');
      assert(await page.evaluate(() => localStorage.getItem('velto_welcome_dismissed')) === null, 'welcome dismissal kept');
      assert(await page.evaluate(() => localStorage.getItem('velto:onboarding-flow-completed')) === null, 'flag kept');
    },
  },
];
