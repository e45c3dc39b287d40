// The backend of the mission flows (missionTests.mjs): the mission notes over the fixture
// vault, every call recorded in order, and the answers of the mission commands.
import type { MockHandlers } from '../../src/shell/browserBackend';

export interface MissionNote {
  path: string;
  title: string;
  isA?: string;
  text: string;
  properties: Record<string, string>;
}

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

declare global {
  interface Window {
    /** Every command the page called, in order, with its arguments. */
    __calls: RecordedCall[];
    /** Answers a flow puts in place before the page starts. */
    __extraHandlers?: MockHandlers;
  }
}

/**
 * Installed before the page's backend starts: the notes join the fixture's, extra answers
 * are taken, and each call (also of answers a flow adds later) is recorded.
 */
export function installMissionBackend(missions: readonly MissionNote[]): void {
  let handlers: MockHandlers | undefined;
  window.__calls = [];
  const entries = missions.map((m) => ({
    path: m.path, filename: m.path.split('/').pop(), title: m.title, isA: m.isA ?? 'Mission', properties: m.properties,
    modifiedAt: 1_700_000_000, createdAt: 1_700_000_000, fileSize: m.text.length, snippet: '', organized: false,
  }));
  type AnyHandler = (args: Record<string, unknown>) => unknown;
  const recorded = (name: string, inner: AnyHandler): AnyHandler => (args) => {
    window.__calls.push({ cmd: name, args: JSON.parse(JSON.stringify(args ?? {})) });
    return inner(args);
  };
  const install = (h: MockHandlers): MockHandlers => {
    for (const m of missions) void h.save_note_content?.({ path: m.path, content: m.text });
    Object.assign(h, window.__extraHandlers ?? {});
    const list = h.list_vault!;
    const reload = h.reload_vault!;
    h.list_vault = async (args) => [...(await list(args)), ...entries];
    h.reload_vault = async (args) => [...(await reload(args)), ...entries];
    const reloadEntry = h.reload_vault_entry!;
    h.reload_vault_entry = (args) => entries.find((e) => e.path === args.path) ?? reloadEntry(args);
    const table = h as Record<string, AnyHandler>;
    for (const name of Object.keys(table)) table[name] = recorded(name, table[name]);
    // Commands a scenario adds later are recorded too.
    return new Proxy(table, {
      set(target, name, value: AnyHandler) {
        target[String(name)] = recorded(String(name), value);
        return true;
      },
    }) as MockHandlers;
  };
  Object.defineProperty(window, '__mockHandlers', {
    configurable: true,
    get: () => handlers,
    set: (value: MockHandlers) => {
      handlers = install(value);
    },
  });
}

/** Certifying delivers at once. */
export function answerCertifyDelivered(): void {
  window.__mockHandlers!.certify_mission = () => ({ status: 'delivered', delivered: true, message: 'ok' });
}

/** A mission in review with its cycle, snapshots, report and work, before the page starts. */
export function answerMissionCycle(): void {
  window.__extraHandlers = {
    mission_cycle_summary: () => ({
      missionId: 'msn_fixture_01', version: 2, cycleStatus: 'in_review', partnerName: 'Acme Ops', partnerEmail: '', partnerKeyHash: 'abc123',
      events: [
        { id: 'e1', type: 'opened', createdAt: '2026-05-01T09:30:00Z', summary: 'Opened', fields: {} },
        { id: 'e2', type: 'updated', createdAt: '2026-05-02T10:00:00Z', summary: 'Client edited the scope', fields: { scope_summary: 'Billing only' } },
        { id: 'e3', type: 'signature_rejected', createdAt: 'not a date', summary: 'Bad signature', fields: {} },
      ].map((event, i) => ({ ...event, missionId: 'msn_fixture_01', version: 2, messageId: `msg-${i + 1}`, fromAddress: 'relay-acme' })),
    }),
    mission_cycle_snapshots: () => ({
      missionId: 'msn_fixture_01', version: 2,
      sent: '# Scope\n\nAudit the billing module.\nKeep it short.',
      received: '# Scope\n\nAudit the payment module.\nKeep it short.\n![tracker](https://tracker.example/pixel.png)',
    }),
    mission_semantic_report: () => ({ analysisKind: 'fallback', agentError: 'agent missing', markdown: '## Changes\n- scope' }),
    mission_work_link_get: () => ({ workPath: '/work/acme', isGitRepo: true }),
    mission_work_summary: () => ({ isGitRepo: true, commitsCount: 3, filesChanged: 4, linesAdded: 20, linesRemoved: 5, commits: [{ sha: 'aaaa1111', shortSha: 'aaaa111', message: 'Fix retry' }] }),
    mission_ai_sessions: () => ({ detected: true, sessionsCount: 2, supervisedSeconds: 5400, fileMentions: ['retry.go'] }),
    mission_file_activity: () => null,
    mission_work_draft_get: () => 'Saved progress.',
    mission_work_draft_save: () => null,
  };
}

/** An invitation link minted for the mission. */
export function answerInviteMint(): void {
  window.__mockHandlers!.invite_mint_for_mission = () => ({ token: 't', inviteUrl: 'https://velto.app/invite/t#key=k' });
}

/** An invitation resolves to the paid mission, before the page starts. */
export function answerInviteResolve(): void {
  window.__extraHandlers = {
    invite_resolve_token: (args) => ({ token: args.token, missionId: 'msn_paid', path: '/Users/mock/demo-vault-v2/missions/m-paid.md', alreadyExisted: false }),
  };
}

/** A profile ready to publish, whose first push fails with the relay's error. */
export function answerProfilePublish(): void {
  let pushes = 0;
  window.__mockHandlers!.prepare_profile_push = () => ({
    address: 'a1b2c3d4e5f60718', source: 'my-profile.md',
    args: {
      vaultPath: '/v', displayName: 'Ada Lovelace', role: 'Architect', progressionHeadline: 'Ten years of billing systems.',
      competencies: [1, 2, 3, 4, 5].map((n) => ({ name: `Skill ${n}`, summary: `What skill ${n} covers`, domainId: 'technology-development', proof: n === 1 ? 'Proof' : '' })),
    },
  });
  window.__mockHandlers!.push_profile = () => {
    pushes += 1;
    if (pushes === 1) throw 'Relay returned 502: bad gateway';
    return { success: true, profile_url: 'https://velto.app/a/a1b2c3d4e5f60718' };
  };
}
