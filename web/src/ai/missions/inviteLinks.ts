// Invite links and mission deep links of the main window. A link can come from anywhere,
// so an invite is fetched only after the user agreed; an agreed invite waits in local
// storage until a ready vault and a finished onboarding can take it, and only failures
// that may pass (network, relay 5xx) are tried again, three attempts in all.
import { errorText } from '../../shell/backend';
import type { Translator } from '../../i18n/translate';
import { INVITE_ATTEMPTS, isRetryableInviteFailure, storePendingInvite, takePendingInvite } from './invites';

export const ONBOARDING_COMPLETED_KEY = 'velto:onboarding-flow-completed';

export interface InviteResolveResult {
  token?: string;
  missionId?: string;
  missionTitle?: string;
  path?: string;
  alreadyExisted?: boolean;
}

/** What the main window lends while its vault is ready. */
export interface InviteHost {
  resolveToken(token: string, key: string): Promise<InviteResolveResult>;
  /** Reloads the vault and opens the resolved note (or the mission by id). */
  openResolved(result: InviteResolveResult): Promise<void>;
  openMission(missionId: string): Promise<boolean>;
  toast(text: string): void;
}

export interface InviteLinkPayload {
  token?: string | null;
  missionId?: string | null;
  key?: string | null;
}

function onboardingCompleted(): boolean {
  try {
    return window.localStorage.getItem(ONBOARDING_COMPLETED_KEY) === '1';
  } catch {
    return false;
  }
}

type Listener = () => void;

export class InviteLinks {
  private host: InviteHost | null = null;
  private fallbackToast: (text: string) => void = () => undefined;
  private accepted = new Set<string>();
  private question: { resolve(ok: boolean): void } | null = null;
  private listeners = new Set<Listener>();
  t: Translator = (key) => key;

  constructor(private readonly isOnboardingCompleted: () => boolean = onboardingCompleted) {}

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Whether the user is being asked to open an invite. */
  asking(): boolean {
    return this.question !== null;
  }

  answer(ok: boolean): void {
    const question = this.question;
    this.question = null;
    this.emit();
    question?.resolve(ok);
  }

  setFallbackToast(toast: (text: string) => void): void {
    this.fallbackToast = toast;
  }

  /** The main window lends its vault (or takes it back with null); a waiting invite is retried. */
  setHost(host: InviteHost | null): void {
    this.host = host;
    if (host) this.retryPending();
  }

  ready(): boolean {
    return this.host !== null && this.isOnboardingCompleted();
  }

  /** Takes a waiting invite and resolves it on the next turn, when the window is ready. */
  retryPending(): void {
    if (!this.ready()) return;
    const pending = takePendingInvite();
    if (pending) setTimeout(() => void this.resolveInvite(pending.token, pending.key, pending.attempts), 0);
  }

  async openLink(payload: InviteLinkPayload): Promise<void> {
    const token = typeof payload.token === 'string' ? payload.token.trim() : '';
    const missionId = typeof payload.missionId === 'string' ? payload.missionId.trim() : '';
    if (token !== '') {
      if (!this.accepted.has(token)) {
        if (!(await this.ask())) return;
        this.accepted.add(token);
      }
      await this.resolveInvite(token, typeof payload.key === 'string' ? payload.key : '', 0);
      return;
    }
    if (missionId !== '' && this.host) {
      const found = await this.host.openMission(missionId);
      this.toast(this.t(found ? 'invite.toast.openedMission' : 'invite.toast.opened'));
      return;
    }
    this.toast(this.t('invite.toast.opened'));
  }

  async resolveInvite(token: string, key: string, attempts: number): Promise<void> {
    if (key.trim() === '') {
      this.toast(this.t('missions.invite.invalid'));
      return;
    }
    const host = this.host;
    if (!host || !this.ready()) {
      storePendingInvite(token, key, attempts);
      this.toast(this.t('invite.toast.queued'));
      return;
    }
    let result: InviteResolveResult;
    try {
      result = await host.resolveToken(token, key);
    } catch (error) {
      const message = errorText(error);
      console.warn('Failed to resolve invite token', message);
      if (isRetryableInviteFailure(message) && attempts + 1 < INVITE_ATTEMPTS) {
        storePendingInvite(token, key, attempts + 1);
        this.toast(this.t('invite.toast.resolveFailed'));
      } else {
        this.toast(this.t('missions.invite.invalid'));
      }
      return;
    }
    try {
      await host.openResolved(result);
    } catch (error) {
      console.warn('[missions] could not open the invited mission:', errorText(error));
    }
    this.toast(this.t(result.alreadyExisted ? 'invite.toast.openedMission' : 'invite.toast.receivedMission'));
  }

  private ask(): Promise<boolean> {
    // A second link while the first is being asked about replaces the question.
    this.question?.resolve(false);
    return new Promise((resolve) => {
      this.question = { resolve };
      this.emit();
    });
  }

  private toast(text: string): void {
    (this.host?.toast ?? this.fallbackToast)(text);
  }

  private emit(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

/** The main window's one instance. */
export const inviteLinks = new InviteLinks();
