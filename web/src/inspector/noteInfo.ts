// The Info section's readings and the history's commit ages.
import { interfaceDateFormat } from '../i18n/locales';

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

const INFO_DATE: Intl.DateTimeFormatOptions = { year: 'numeric', month: 'short', day: 'numeric' };

/** Unix seconds as year, short month and day in the interface language's date locale; "—" without one. */
export function formatInfoDate(seconds: number | null | undefined, locale: string): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return '—';
  return interfaceDateFormat(locale, INFO_DATE).format(new Date(seconds * 1000));
}

const DAY_SECONDS = 86_400;

/** How long ago a commit was, as the translation key and its count. */
export function commitAge(dateSeconds: number, nowMs: number): { key: string; count: number } {
  const days = Math.floor((nowMs / 1000 - dateSeconds) / DAY_SECONDS);
  if (days < 1) return { key: 'inspector.history.today', count: 0 };
  if (days === 1) return { key: 'inspector.history.yesterday', count: 1 };
  if (days < 30) return { key: 'inspector.history.daysAgo', count: days };
  const months = Math.floor(days / 30);
  return months === 1 ? { key: 'inspector.history.monthAgo', count: 1 } : { key: 'inspector.history.monthsAgo', count: months };
}
