import { describe, expect, it } from 'vitest';
import { reportingOrigins, analyticsConfigFrom, releaseKindOf, validServiceUrl, DEFAULT_ANALYTICS_HOST } from './config';

describe('service addresses', () => {
  it.each([
    ['https://key@o1.ingest.example.io/42', 'https://key@o1.ingest.example.io/42'],
    ['o1.ingest.example.io/42', 'https://o1.ingest.example.io/42'],
    ['  "https://example.org"  ', 'https://example.org'],
    ["'http://localhost:8000'", 'http://localhost:8000'],
    ['http://127.0.0.1:9000', 'http://127.0.0.1:9000'],
    ['http://[::1]:9000', 'http://[::1]:9000'],
    ['https://example.org./x', 'https://example.org./x'],
    ['http://300.1.1.1', ''],
    ['none', ''],
    ['https://disabled', ''],
    ['intranet', ''],
    ['ftp://example.org', ''],
    ['', ''],
  ])('%j → %j', (value, expected) => {
    expect(validServiceUrl(value)).toBe(expected);
  });
});

describe('the derived configuration', () => {
  it.each([
    ['2026.6.3-alpha.4', '', 'prerelease'],
    ['2026.6.3', '2026.6.3', 'stable'],
    ['dev', '', 'internal'],
    ['2026.2.30', '', 'internal'],
  ])('build %s gives release %j and kind %s', (version, release, kind) => {
    const config = analyticsConfigFrom({ errorReportRelease: version });
    expect(config.errorReportRelease).toBe(release);
    expect(releaseKindOf(config)).toBe(kind);
  });

  it('has nothing to start with in a default build, and an analytics host only when it passes', () => {
    expect(analyticsConfigFrom({})).toEqual({
      errorReportDsn: '', buildVersion: '', errorReportRelease: '', analyticsKey: '', analyticsHost: DEFAULT_ANALYTICS_HOST,
    });
    expect(analyticsConfigFrom({ errorReportRelease: 'NULL' }).buildVersion).toBe('');
    expect(analyticsConfigFrom({ analyticsKey: 'k', analyticsHost: 'none' }).analyticsHost).toBe('');
    expect(analyticsConfigFrom({ analyticsKey: 'k', analyticsHost: 'ingest' }).analyticsHost).toBe('');
    expect(analyticsConfigFrom({ analyticsKey: ' "k" ', analyticsHost: 'eu.example.com' })).toMatchObject({ analyticsKey: 'k', analyticsHost: 'https://eu.example.com' });
  });
});

describe('the origins the policy allows', () => {
  it.each<[string, Record<string, string>, string[]]>([
    ['a default build', {}, []],
    ['a DSN alone', { errorReportDsn: 'https://abc@o12.ingest.example.io/34' }, ['https://o12.ingest.example.io']],
    ['a key on the default host', { analyticsKey: 'phc_1' }, ['https://us.i.posthog.com']],
    ['a host without a key', { analyticsHost: 'https://eu.example.com' }, []],
    ['both, on a port', { errorReportDsn: 'https://k@errors.example.io:8443/1', analyticsKey: 'k', analyticsHost: 'eu.example.com/ingest' }, ['https://errors.example.io:8443', 'https://eu.example.com']],
    ['values that fail their checks', { errorReportDsn: 'ftp://x.io/1', analyticsKey: 'k', analyticsHost: 'none' }, []],
  ])('%s', (_name, raw, origins) => {
    expect(reportingOrigins(analyticsConfigFrom(raw))).toEqual(origins);
  });
});
