// The four build-time values of the reporting clients and the checks that decide whether a
// client may start. A value that fails its check leaves its client off without a word.

export interface RawTelemetryValues {
  errorReportDsn?: string;
  errorReportRelease?: string;
  analyticsKey?: string;
  analyticsHost?: string;
}

export interface AnalyticsConfig {
  errorReportDsn: string;
  buildVersion: string;
  errorReportRelease: string;
  analyticsKey: string;
  /** Empty when analytics cannot start (a host was given and failed its check). */
  analyticsHost: string;
}

/** The analytics service's own ingest address, used when no host is given. */
export const DEFAULT_ANALYTICS_HOST = 'https://us.i.posthog.com';

const PLACEHOLDER_WORDS = new Set(['false', 'true', 'null', 'undefined', 'none', 'disabled']);

/** Trimmed, and without one pair of matching quotes around it. */
export function cleanBuildValue(value: unknown): string {
  if (typeof value !== 'string') return '';
  let text = value.trim();
  if (text.length >= 2 && (text[0] === '"' || text[0] === "'") && text[text.length - 1] === text[0]) {
    text = text.slice(1, -1).trim();
  }
  return text;
}

function isPlausibleHost(host: string): boolean {
  if (host === '' || PLACEHOLDER_WORDS.has(host)) return false;
  if (host === 'localhost') return true;
  const ipv4 = host.split('.');
  if (ipv4.length === 4 && ipv4.every((part) => /^\d{1,3}$/.test(part))) return ipv4.every((part) => Number(part) <= 255);
  if (host.includes(':')) return /^[0-9a-f:]+$/.test(host);
  return host.includes('.');
}

/**
 * The address when it parses as an http(s) URL with a plausible host, else ''. A value
 * without a scheme is read as https.
 */
export function validServiceUrl(value: unknown): string {
  const text = cleanBuildValue(value);
  if (text === '') return '';
  const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `https://${text}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return '';
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return '';
  let host = url.hostname.toLowerCase();
  if (host.startsWith('[') && host.endsWith(']')) host = host.slice(1, -1);
  if (host.endsWith('.')) host = host.slice(0, -1);
  return isPlausibleHost(host) ? withScheme : '';
}

function isCalendarDate(year: number, month: number, day: number): boolean {
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

/** The release name the error service gets: only a plain year.month.day build that is a real date. */
export function errorReportReleaseOf(buildVersion: string): string {
  const match = /^(\d{4})\.(\d{1,2})\.(\d{1,2})$/.exec(buildVersion);
  if (!match) return '';
  return isCalendarDate(Number(match[1]), Number(match[2]), Number(match[3])) ? buildVersion : '';
}

export function releaseKindOf(config: Pick<AnalyticsConfig, 'buildVersion' | 'errorReportRelease'>): 'stable' | 'prerelease' | 'internal' {
  if (config.errorReportRelease !== '') return 'stable';
  return config.buildVersion.includes('-') ? 'prerelease' : 'internal';
}

export function analyticsConfigFrom(raw: RawTelemetryValues): AnalyticsConfig {
  const release = cleanBuildValue(raw.errorReportRelease);
  const buildVersion = PLACEHOLDER_WORDS.has(release.toLowerCase()) ? '' : release;
  const hostText = cleanBuildValue(raw.analyticsHost);
  return {
    errorReportDsn: validServiceUrl(raw.errorReportDsn),
    buildVersion,
    errorReportRelease: errorReportReleaseOf(buildVersion),
    analyticsKey: cleanBuildValue(raw.analyticsKey),
    analyticsHost: hostText === '' ? DEFAULT_ANALYTICS_HOST : validServiceUrl(hostText),
  };
}

declare const __VELTO_TELEMETRY__: RawTelemetryValues | undefined;

/** The values this build was made with (none in a default build). */
export function buildTelemetryValues(): RawTelemetryValues {
  return typeof __VELTO_TELEMETRY__ === 'object' && __VELTO_TELEMETRY__ !== null ? __VELTO_TELEMETRY__ : {};
}

/**
 * The origins the reporting clients of this build send to: the error service's (from its
 * DSN) and the analytics host's when a key is set. The desktop shell's content-security
 * policy lets the pages reach exactly these (the build writes them beside the pages).
 */
export function reportingOrigins(config: AnalyticsConfig): string[] {
  const origins: string[] = [];
  const add = (address: string) => {
    try {
      const origin = new URL(address).origin;
      if (origin !== 'null' && !origins.includes(origin)) origins.push(origin);
    } catch {
      // Not an address: nothing to allow.
    }
  };
  if (config.errorReportDsn !== '') add(config.errorReportDsn);
  if (config.analyticsKey !== '' && config.analyticsHost !== '') add(config.analyticsHost);
  return origins;
}
