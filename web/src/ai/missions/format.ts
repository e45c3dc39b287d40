// Small display rules of the mission screens.

export function formatSupervisedDuration(seconds: number): string {
  const minutes = Math.round((Number.isFinite(seconds) ? seconds : 0) / 60);
  if (minutes < 1) return '<1m';
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) return `${rest}m`;
  if (rest === 0) return `${hours}h`;
  return `${hours}h ${rest}m`;
}

function parsed(text: string): Date | null {
  if (text.trim() === '') return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** Day/month/year with two-digit day and month in the interface locale; unreadable as stored. */
export function formatProofDate(text: string, locale: string): string {
  const date = parsed(text);
  return date ? date.toLocaleDateString(locale, { day: '2-digit', month: '2-digit', year: 'numeric' }) : text;
}

/** Two-digit day, month, hour and minute in the interface locale; unreadable as stored. */
export function formatEventTime(text: string, locale: string): string {
  const date = parsed(text);
  return date ? date.toLocaleString(locale, { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' }) : text;
}

/** Today as YYYY-MM-DD in UTC. */
export const todayUtc = (now = new Date()) => now.toISOString().slice(0, 10);
