// The backend answers of the first-run, settings and update flows (firstTests.mjs). Each
// is a page script run before the app starts: it adds its answers to the browser backend's.
import type { MockHandlers } from '../../src/shell/browserBackend';

declare global {
  interface Window {
    __seeds?: unknown[];
    __queries?: string[];
    __scanArgs?: unknown;
    __scanCalls?: number;
    __finishScan?: () => void;
    __updateLog: string[];
    __finishDownload?: () => void;
  }
}

/** The onboarding's seeds recorded in window.__seeds; a new address answered. */
export function recordSeeds(): void {
  window.__mockHandlers = {
    ...(window.__mockHandlers ?? {}),
    seed_onboarding_identity: (args) => {
      (window.__seeds ??= []).push(args.payload);
      return { address: 'velto1abc' };
    },
  } satisfies MockHandlers;
}

/** Only the given folder exists as a vault. */
export function onlyVaultAt(path: string): void {
  window.__mockHandlers = { ...(window.__mockHandlers ?? {}), check_vault_exists: (args) => args.path === path } satisfies MockHandlers;
}

/** A French user with an installed agent, a company found by name, a scan that waits and a duplicate identity. */
export function frenchOnboarding(): void {
  window.__mockHandlers = {
    ...(window.__mockHandlers ?? {}),
    detect_system_locale: () => 'fr-FR',
    detect_user_email_native: () => ({ primary: 'ann@acme.fr', all: ['ann@acme.fr', 'ann@perso.fr'] }),
    get_ai_agents_status: () => ({ claude_code: { installed: true, version: '2.1.0' }, codex: { installed: false, version: null }, opencode: { installed: false, version: null }, pi: { installed: false, version: null }, gemini: { installed: false, version: null } }),
    search_companies_command: (args) => (window.__queries ??= []).push(args.query) && [{ siret: '12345678900011', siren: '123456789', raisonSociale: 'ACME CONSEIL', dirigeantName: 'Ann Martin', dirigeantNames: ['Ann Martin'], ape: '70.22Z', apeLabel: 'Conseil pour les affaires', address: '1 rue de Paris' }],
    extract_onboarding_scan_from_sessions: (args) => new Promise((resolve) => {
      window.__scanArgs = args;
      window.__scanCalls = (window.__scanCalls ?? 0) + 1;
      window.__finishScan = () => resolve({ initialDraft: { bio: 'Conseil en stratégie', skills: [{ name: 'Audit' }], domains: [{ id: 'consulting-strategy', shortLabel: 'Conseil' }] }, fieldSources: { specialty: 'ai_scan' }, diagnosticItems: [] });
    }),
    check_identity_duplicate: () => ({ address: 'velto1old', workspacePath: '/Users/mock/Old', createdAt: '2026-03-01T10:00:00Z', displayName: 'Ann Martin' }),
  } satisfies MockHandlers;
}

/** A newer build: found, downloaded as far as the flow lets it, and a restart that logs what still waits for its write. */
export function updateAvailable(): void {
  window.__updateLog = [];
  window.__mockHandlers = {
    ...(window.__mockHandlers ?? {}),
    check_for_app_update: () => ({ version: '2026.06.10-alpha.5', body: 'Notes' }),
    download_and_install_app_update: (args) => new Promise((resolve) => {
      const onEvent = args.onEvent;
      if (typeof onEvent !== 'function') throw 'no progress channel';
      window.__finishDownload = () => {
        onEvent({ event: 'Finished' });
        resolve(null);
      };
      onEvent({ event: 'Started', data: { contentLength: 100 } });
      onEvent({ event: 'Progress', data: { chunkLength: 40 } });
    }),
    // What still waits for its write at the moment of the restart.
    'plugin:process|restart': () => {
      const pending = document.querySelectorAll('[data-note-status="unsaved"], [data-note-status="pendingSave"]').length;
      window.__updateLog.push(`restart:${pending}`);
      return null;
    },
  } satisfies MockHandlers;
}
