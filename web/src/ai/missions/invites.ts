// E-mail invitations and invite links: the address rule, the mail draft address, and the
// invite that waits in local storage until a vault and a finished onboarding can take it.

export const PENDING_INVITE_KEY = 'velto:pending-invite-token';
/** Attempts in all for an invite whose failures are the relay's or the network's. */
export const INVITE_ATTEMPTS = 3;

export type EmailCheck = 'ok' | 'missing' | 'invalid';

export function checkEmail(raw: string): EmailCheck {
  const email = raw.trim();
  if (email === '') return 'missing';
  if (email.length > 254) return 'invalid';
  const match = /^([^\s@]+)@([^\s@]+)$/.exec(email);
  return match && match[2].includes('.') ? 'ok' : 'invalid';
}

// RFC 6068: a space is %20 and a line break %0D%0A (form encoding would show "+").
const mailtoEncode = (text: string) => encodeURIComponent(text.replace(/\r\n|\r|\n/g, '\r\n'));

export function mailtoUrl(address: string, subject: string, body: string): string {
  return `mailto:${encodeURIComponent(address)}?subject=${mailtoEncode(subject)}&body=${mailtoEncode(body)}`;
}

export interface PendingInvite {
  token: string;
  key: string;
  /** Resolutions already tried and failed. */
  attempts: number;
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function storePendingInvite(token: string, key: string, attempts = 0): void {
  const t = token.trim();
  const k = key.trim();
  if (t === '' || k === '') return;
  try {
    storage()?.setItem(PENDING_INVITE_KEY, JSON.stringify({ token: t, key: k, attempts }));
  } catch {
    /* storage unavailable: the invite lives only as long as this call */
  }
}

export function takePendingInvite(): PendingInvite | null {
  const store = storage();
  let raw: string | null = null;
  try {
    raw = store?.getItem(PENDING_INVITE_KEY) ?? null;
    store?.removeItem(PENDING_INVITE_KEY);
  } catch {
    return null;
  }
  if (!raw) return null;
  try {
    const value = JSON.parse(raw) as Partial<PendingInvite>;
    if (typeof value?.token !== 'string' || typeof value.key !== 'string' || value.token.trim() === '' || value.key.trim() === '') return null;
    const attempts = typeof value.attempts === 'number' && Number.isFinite(value.attempts) && value.attempts >= 0 ? Math.floor(value.attempts) : 0;
    return { token: value.token, key: value.key, attempts };
  } catch {
    return null;
  }
}

/** Only a transport failure or a relay 5xx answer can go away by trying again. */
export function isRetryableInviteFailure(message: string): boolean {
  return message.includes('invite resolve failed:') || /invite relay returned 5\d\d/.test(message);
}
