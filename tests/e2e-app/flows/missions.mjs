// Missions from the relay, on an app instance of its own whose environment holds relay
// credentials for a loopback fake relay: the first poll brings a paid request into the
// Inbox, shown under Missions with its stepper; then a cold start with an invite link,
// minted by velto-cli from another vault's mission, asks, fetches and opens it, and
// Accept writes the manual billing state to disk.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  app, env, makeVault, launchOwnApp, waitForBridge, expectNoGitPrompt, run, paintedScreenshot, test, until,
  clickElement, clickFresh, element, openNoteFromList, dispatchAppCommand, editorText,
} from '../lib.mjs';

const ADDRESS = 'ABCdef';
const bin = (name) => path.join(path.dirname(app), name);

/** A paid service request as the relay hands it over. */
const serviceRequest = (missionId) => ({
  jsonrpc: '2.0',
  method: 'service/request',
  params: {
    missionId,
    serviceName: 'Audit',
    serviceSlug: 'audit',
    briefMarkdown: 'Please audit the landing page copy.',
    client: { email: 'ann@example.com' },
    priceEur: 100,
  },
});

/** Starts velto-fake-relay on INBOX; resolves to { url, stop() }. */
async function startRelay(inbox) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'velto-relay-')), 'inbox.json');
  fs.writeFileSync(file, JSON.stringify(inbox));
  const child = spawn(bin('velto-fake-relay'), [file], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const url = await until('the fake relay address', async () => out.match(/^(http:\/\/127\.0\.0\.1:\d+)\n/)?.[1], 20000);
  return { url, stop: () => child.kill('SIGTERM') };
}

/** A test home whose stored vault list opens DIR, past the reporting-consent screen. */
function homeOpening(dir) {
  const own = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-missions-home-'));
  const config = path.join(own, '.config', 'com.velto.com');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'settings.json'), JSON.stringify({ telemetry_consent: false }));
  fs.writeFileSync(path.join(config, 'vaults.json'), JSON.stringify({ vaults: [{ label: path.basename(dir), path: dir }], active_vault: dir }));
  return own;
}

const inspectorShown = () => run("return !!document.querySelector('[data-testid=\"mission-inspector\"]')");
async function showInspector() {
  if (!(await run("return !!document.querySelector('[data-testid=\"inspector-panel\"]')"))) await dispatchAppCommand('view-toggle-properties');
  await until('the mission inspector', inspectorShown, 20000);
}

export default async function flows() {
  const relay = await startRelay({ [ADDRESS.toLowerCase()]: [serviceRequest('msn_flowaudit1')] });
  const vault = makeVault('Missions Vault', { 'welcome.md': '# Welcome\n\nA vault for missions.\n' });
  const sender = makeVault('Sender Vault', {
    'Missions/landing.md': [
      '---', 'type: Mission', 'mission_status: in_review', 'payment_status: pending', 'mission_id: "msn_invited01"',
      'title: "Landing page review"', 'service_title: "Review"', 'client_email: "ann@example.com"', '---',
      '# Landing page review', '', '## Brief reçu', 'Review the landing page before launch.', '',
    ].join('\n'),
  }, { git: false });
  const ownHome = homeOpening(vault.dir);
  const relayEnv = { VELTO_A2A_ADDRESS: ADDRESS, VELTO_A2A_TOKEN: 'flow-token', VELTO_A2A_RELAY_URL: relay.url };
  const noteName = 'Mission - Audit - ann.md';
  const inboxNote = path.join('Inbox', noteName);

  try {
    let ingested = false;
    await test('the first poll brings the relay request in: shown under Missions, opened with its stepper and delivery notice', async () => {
      const own = await launchOwnApp({ home: ownHome, env: relayEnv });
      try {
        await waitForBridge();
        await expectNoGitPrompt(vault.dir);
        await until('the mission note on disk', async () => vault.exists(inboxNote), 30000);
        assert.match(vault.read(inboxNote), /mission_status: paid[\s\S]*mission_id: "msn_flowaudit1"/);
        await clickFresh('[data-testid="sidebar-missions-all"]');
        await until('the Missions group counting it', async () =>
          (await run("return document.querySelector('[data-testid=\"sidebar-missions-paid\"]')?.textContent ?? ''")).includes('1'), 20000);
        await openNoteFromList(`/${noteName}`, 'Please audit the landing page copy.');
        await showInspector();
        await until('the stepper at paid', async () =>
          (await run("return document.querySelector('[data-testid=\"mission-cycle-stepper\"]')?.dataset.position ?? ''")) !== '', 10000);
        await element('[data-testid="mission-delivery-pending"]');
        assert.equal(await run("return document.querySelector('[data-testid=\"mission-status-badge\"]')?.dataset.status"), 'paid');
        await paintedScreenshot('missions-ingested-real-app');
        ingested = true;
      } catch (e) {
        await paintedScreenshot(`FAIL-own-app-${Date.now()}`).catch(() => {});
        throw e;
      } finally {
        await own.stop();
      }
    });

    await test('a cold start with an invite link minted from another vault asks, fetches and opens it; Accept writes manual billing', async () => {
      assert.ok(ingested, 'the first launch did not run');
      const minted = spawnSync(bin('velto-cli'), ['invite_mint_for_mission', JSON.stringify({
        request: { vaultPath: sender.dir, missionId: 'msn_invited01', recipientEmail: 'ann@example.com', recipientName: 'Ann' },
      })], { env: { ...env, HOME: ownHome, ...relayEnv }, encoding: 'utf8' });
      assert.equal(minted.status, 0, minted.stderr);
      const { token, inviteUrl } = JSON.parse(minted.stdout);
      const key = inviteUrl.slice(inviteUrl.indexOf('#key=') + 5);
      const own = await launchOwnApp({ home: ownHome, env: relayEnv, args: [`velto://invite/${token}?key=${key}`] });
      try {
        await waitForBridge();
        await element('[data-testid="invite-confirm-dialog"]');
        await paintedScreenshot('missions-invite-asked-real-app');
        assert.ok(!fs.readdirSync(vault.file('Inbox')).some((f) => f.includes('Landing')), 'fetched before it was agreed');
        // Toasts pass: every one shown from here on is noted by the page.
        await run(`window.__e2eToasts = [];
          new MutationObserver(() => {
            const text = document.querySelector('[data-testid="toast"]')?.textContent ?? '';
            if (text && window.__e2eToasts.at(-1) !== text) window.__e2eToasts.push(text);
          }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
        await clickElement('[data-testid="invite-confirm-open"]');
        const invited = await until('the invited mission in the Inbox', async () =>
          fs.readdirSync(vault.file('Inbox')).find((f) => f.startsWith('Mission - Landing page review')), 30000);
        assert.equal(vault.read(path.join('Inbox', invited)), sender.read('Missions/landing.md'));
        await expectNoGitPrompt(vault.dir);
        await until('the invited mission open', async () =>
          (await run('return window.__veltoTest.activeTabPath()')).endsWith(`/Inbox/${invited}`), 20000);
        await until('its text in the editor', async () => (await editorText()).includes('Review the landing page before launch.'), 20000);
        await until('the received toast', async () => (await run('return window.__e2eToasts')).includes('Mission received.'), 10000);
        await showInspector();
        await until('its panel', async () => (await run("return document.querySelector('[data-testid=\"mission-status-badge\"]')?.dataset.status")) === 'in_review', 10000);
        await paintedScreenshot('missions-invite-opened-real-app');
        await clickElement('[data-testid="mission-accept"]');
        await until('payment_status: manual on disk', async () => /^payment_status: "?manual"?$/m.test(vault.read(path.join('Inbox', invited))), 20000);
        // The note written on disk comes back to the window: the panel shows manual billing.
        await until('the panel showing manual billing', async () =>
          (await run("return document.querySelector('[data-testid=\"mission-payment-trigger\"]')?.dataset.payment ?? ''")) === 'manual', 20000);
        await until('its text in the editor again', async () => (await editorText()).includes('Review the landing page before launch.'), 20000);
        await paintedScreenshot('missions-invite-accepted-real-app');
      } catch (e) {
        await paintedScreenshot(`FAIL-own-app-${Date.now()}`).catch(() => {});
        throw e;
      } finally {
        await own.stop();
      }
    });
  } finally {
    relay.stop();
    fs.rmSync(ownHome, { recursive: true, force: true });
  }
}
