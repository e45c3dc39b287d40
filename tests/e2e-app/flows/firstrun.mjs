// The first start of the app on a fresh test home, in French, on an app instance of its own
// with gnome-keyring unlocked on its session bus and a loopback company directory: the
// consent, the welcome, a new vault, the onboarding with a company search, the identity
// seeded into the keyring, the AI prompt and the layout on that vault; a second start goes
// straight to the layout, whose Velto menu opens the settings. Another fresh home opens an
// existing folder from the welcome and reaches the onboarding.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { env, repo, launchOwnApp, waitForBridge, run, paintedScreenshot, test, until, clickElement, element, session, typeKeys } from '../lib.mjs';

// The directory's answer for every search but "nothing": one company with its director.
const COMPANY = {
  results: [{
    siren: '123456789',
    nom_complet: 'ACME CONSEIL (ACME)',
    nom_raison_sociale: 'ACME CONSEIL',
    activite_principale: '70.22Z',
    libelle_activite_principale: 'Conseil pour les affaires de gestion',
    matching_etablissements: [{ siret: '12345678900011', adresse: '1 RUE DE PARIS 75001 PARIS', activite_principale: '70.22Z' }],
    siege: { siret: '12345678900011', adresse: '1 RUE DE PARIS 75001 PARIS' },
    dirigeants: [{ nom: 'DURAND', prenoms: 'Jeanne', qualite: 'Présidente' }],
  }],
  total_results: 1,
};

/** The company directory on loopback; resolves to { url, queries, stop() }. */
async function startDirectory() {
  const queries = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname !== '/search') {
      res.writeHead(404).end();
      return;
    }
    queries.push(url.searchParams.get('q'));
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(url.searchParams.get('q') === 'nothing' ? { results: [] } : COMPANY));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, queries, stop: () => server.close() };
}

/** A fresh test home (nothing stored: no consent, no vault) and the folder its picker answers. */
function freshHome() {
  const own = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-firstrun-home-'));
  const picked = path.join(own, 'Mon Coffre');
  fs.mkdirSync(picked);
  return { home: own, picked, config: path.join(own, '.config', 'com.velto.com') };
}

const testid = () => run("return document.activeElement?.id || document.activeElement?.getAttribute('data-testid') || ''");
const shown = (selector) => run(`return !!document.querySelector(${JSON.stringify(selector)})`);
/** Clicks the field and types TEXT into it after clearing it. */
async function typeInto(selector, text) {
  await clickElement(selector);
  await run(`const el = document.querySelector(${JSON.stringify(selector)}); el.select?.();`);
  await typeKeys(text);
}

export default async function flows() {
  const directory = await startDirectory();
  // No agent on the path: the onboarding offers no scan, and nothing runs an agent here.
  const ownPath = (env.PATH ?? '').split(':').filter((p) => !p.endsWith('agent-bin')).join(':');
  const first = freshHome();
  const appEnv = (h) => ({ LANGUAGE: 'fr_FR', VELTO_COMPANY_DIRECTORY_URL: directory.url, VELTO_TEST_DIALOG_ANSWER: h.picked, PATH: ownPath });

  try {
    let onboarded = false;
    await test('first run in French: consent, welcome, a new vault, the company search, the seed into the keyring, the prompt and the layout', async () => {
      const own = await launchOwnApp({ home: first.home, env: appEnv(first), keyring: true });
      try {
        await waitForBridge(own.session, { onboarded: false });
        await element('[data-testid="telemetry-consent-shell"]');
        await until('the consent button focused', async () => (await testid()) === 'telemetry-decline', 20000);
        await paintedScreenshot('firstrun-consent-real-app');
        await clickElement('[data-testid="telemetry-accept"]');
        await element('[data-testid="welcome-screen"]');
        await until('the first card focused', async () => (await testid()) === 'welcome-create-new', 20000);
        await paintedScreenshot('firstrun-welcome-real-app');
        await clickElement('#welcome-create-new');
        await element('[data-testid="ai-agents-onboarding-screen"]');
        await element('[data-testid="claude-code-missing"]');
        await paintedScreenshot('firstrun-onboarding-cli-real-app');
        await clickElement('[data-testid="onboarding-cli-continue"]');

        await element('[data-testid="siret-enrichment-screen"]');
        await typeInto('[data-testid="siret-query"]', '  acme   conseil ');
        await typeKeys('\uE007');
        await element('[data-testid="siret-result-0"][aria-checked="true"]');
        assert.deepEqual(directory.queries, ['acme conseil']);
        await paintedScreenshot('firstrun-company-real-app');
        await clickElement('[data-testid="siret-continue"]');

        await element('[data-testid="profile-validation-screen"]');
        await until('the name from the company', async () => (await run("return document.querySelector('[data-testid=\"profile-display-name\"]')?.value")) === 'Jeanne DURAND', 10000);
        await typeInto('[data-testid="profile-email"]', 'jeanne@acme.fr');
        if (!(await run("return document.querySelector('[data-testid=\"profile-specialty\"]')?.value"))) {
          await clickElement('[data-testid="profile-specialty"] option[value="consulting-strategy"]');
        }
        await paintedScreenshot('firstrun-profile-real-app');
        await clickElement('[data-testid="profile-continue"]');
        await element('[data-testid="persona-screen"]');
        await clickElement('[data-testid="persona-offersExpertise"]');
        await clickElement('[data-testid="persona-continue"]');
        await element('[data-testid="terms-screen"]');
        await clickElement('[data-testid="terms-accept"]');
        await paintedScreenshot('firstrun-terms-real-app');
        await clickElement('[data-testid="terms-start"]');

        // The seed: the identity's envelope in the vault, its seed in the keyring.
        await element('[data-testid="ai-agents-onboarding-screen"]');
        await paintedScreenshot('firstrun-ai-prompt-real-app');
        const envelopeFile = path.join(first.picked, '_velto', 'identity.signed.json');
        assert.ok(fs.existsSync(envelopeFile), 'no identity envelope in the vault');
        const address = JSON.parse(fs.readFileSync(envelopeFile, 'utf8')).address;
        assert.match(address, /^[0-9a-f]{64}$/);
        const lookup = spawnSync('secret-tool', ['lookup', 'service', 'app.velto.identity', 'account', address], {
          env: { ...env, HOME: first.home, DBUS_SESSION_BUS_ADDRESS: own.busAddress },
        });
        assert.equal(lookup.status, 0, String(lookup.stderr));
        assert.equal(lookup.stdout.length, 32, 'the keyring holds no 32-byte seed for the address');

        await clickElement('[data-testid="onboarding-cli-continue"]');
        await element('[data-testid="main-app"]');
        await until('the layout on the new vault', async () =>
          (await run("return document.querySelector('[data-testid=\"status-vault-menu\"]')?.textContent ?? ''")).includes('Mon Coffre'), 20000);
        await paintedScreenshot('firstrun-layout-real-app');
        // The interface after the onboarding speaks the same language as the onboarding.
        assert.equal(await run('return navigator.language'), 'fr-FR');
        await until('the sidebar in French', async () => (await run("return document.body.innerText")).includes('Toutes les notes'));
        const list = JSON.parse(fs.readFileSync(path.join(first.config, 'vaults.json'), 'utf8'));
        assert.equal(list.active_vault, first.picked);
        const settings = JSON.parse(fs.readFileSync(path.join(first.config, 'settings.json'), 'utf8'));
        assert.equal(settings.telemetry_consent, true);
        assert.equal(settings.crash_reporting_enabled, true);
        assert.equal(settings.analytics_enabled, false);
        onboarded = true;
      } catch (e) {
        await paintedScreenshot(`FAIL-own-app-${Date.now()}`).catch(() => {});
        throw e;
      } finally {
        await own.stop();
      }
    });

    await test('a second start shows the layout at once; the Velto menu\'s Settings... opens the panel', async () => {
      assert.ok(onboarded, 'the first run did not finish');
      const own = await launchOwnApp({ home: first.home, env: appEnv(first), keyring: true });
      try {
        await waitForBridge(own.session, { onboarded: false });
        await element('[data-testid="main-app"]');
        for (const screen of ['telemetry-consent-shell', 'welcome-screen', 'ai-agents-onboarding-screen']) {
          assert.equal(await shown(`[data-testid="${screen}"]`), false, `${screen} shown again`);
        }
        await clickElement('.linux-titlebar__menu-button');
        await element('.linux-menu__item');
        const items = await session().findElements('css selector', '.linux-menu__item');
        let settingsItem = null;
        for (const item of items) {
          const id = Object.values(item)[0];
          if ((await session().getElementText(id)).startsWith('Settings...')) settingsItem = id;
        }
        assert.ok(settingsItem, 'no Settings... in the Velto menu');
        await session().elementClick(settingsItem);
        await element('[data-testid="app-settings"]');
        await paintedScreenshot('firstrun-settings-real-app');
      } catch (e) {
        await paintedScreenshot(`FAIL-own-app-${Date.now()}`).catch(() => {});
        throw e;
      } finally {
        await own.stop();
      }
    });

    await test('another fresh home opens an existing folder from the welcome and reaches the onboarding', async () => {
      const other = freshHome();
      fs.cpSync(path.join(repo, 'tests', 'fixtures', 'vault-basic'), other.picked, { recursive: true });
      const own = await launchOwnApp({ home: other.home, env: appEnv(other), keyring: true });
      try {
        await waitForBridge(own.session, { onboarded: false });
        await clickElement('[data-testid="telemetry-decline"]');
        await element('[data-testid="welcome-screen"]');
        await clickElement('#welcome-open-folder');
        await element('[data-testid="ai-agents-onboarding-screen"]');
        await paintedScreenshot('firstrun-existing-folder-onboarding-real-app');
        const list = JSON.parse(fs.readFileSync(path.join(other.config, 'vaults.json'), 'utf8'));
        assert.equal(list.active_vault, other.picked);
      } catch (e) {
        await paintedScreenshot(`FAIL-own-app-${Date.now()}`).catch(() => {});
        throw e;
      } finally {
        await own.stop();
        fs.rmSync(other.home, { recursive: true, force: true });
      }
    });
  } finally {
    directory.stop();
    fs.rmSync(first.home, { recursive: true, force: true });
  }
}
