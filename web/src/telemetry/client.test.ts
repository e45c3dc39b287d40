import { describe, expect, it, vi } from 'vitest';
import { createTelemetryClient, type AnalyticsInstance, type ErrorReporterModule } from './client';
import { analyticsConfigFrom } from './config';

function fakes() {
  const reporter = {
    init: vi.fn(), setUser: vi.fn(), setTag: vi.fn(), captureException: vi.fn(), close: vi.fn(async () => true),
  } satisfies ErrorReporterModule;
  const instances: Array<AnalyticsInstance & { key: string; options: Record<string, unknown> }> = [];
  const loaders = {
    loadErrorReporter: vi.fn(async () => reporter),
    loadAnalytics: vi.fn(async () => ({
      create: (key: string, options: Record<string, unknown>) => {
        const instance = { key, options, identify: vi.fn(), setPersonProperties: vi.fn(), capture: vi.fn(), opt_out_capturing: vi.fn(), reset: vi.fn() };
        instances.push(instance);
        return instance;
      },
    })),
  };
  return { reporter, instances, loaders };
}

const configured = analyticsConfigFrom({
  errorReportDsn: 'https://k@errors.example.io/1', errorReportRelease: '2026.6.3-alpha.4', analyticsKey: 'key', analyticsHost: 'https://ingest.example.io',
});

describe('the reporting clients', () => {
  it('load and start nothing without build values', async () => {
    const { loaders } = fakes();
    const client = createTelemetryClient(analyticsConfigFrom({}), loaders);
    await client.startErrorReporting('id');
    await client.startAnalytics('id', 'stable');
    client.captureEvent('note_created', { has_type: true });
    client.captureRenderError(new Error('x'), 'stack');
    expect(loaders.loadErrorReporter).not.toHaveBeenCalled();
    expect(loaders.loadAnalytics).not.toHaveBeenCalled();
    expect(client.analyticsOn()).toBe(false);
  });

  it('start error reporting once, with scrubbing, no personal data, no breadcrumbs or sessions', async () => {
    const { reporter, loaders } = fakes();
    const client = createTelemetryClient(configured, loaders);
    await Promise.all([client.startErrorReporting('anon-1'), client.startErrorReporting('anon-1')]);
    expect(reporter.init).toHaveBeenCalledTimes(1);
    const options = reporter.init.mock.calls[0][0];
    expect(options).toMatchObject({ dsn: 'https://k@errors.example.io/1', sendDefaultPii: false });
    expect('release' in options).toBe(false);
    expect(options.beforeBreadcrumb()).toBeNull();
    expect(options.integrations([{ name: 'Breadcrumbs' }, { name: 'BrowserSession' }, { name: 'GlobalHandlers' }])).toEqual([{ name: 'GlobalHandlers' }]);
    expect((options.beforeSend as (e: unknown) => { message: string })({ message: 'at /home/x/y' }).message).toBe('at <redacted-path>');
    expect(reporter.setUser).toHaveBeenCalledWith({ id: 'anon-1' });
    expect(reporter.setTag.mock.calls).toEqual([['velto.build_version', '2026.6.3-alpha.4'], ['velto.release_kind', 'prerelease']]);

    const error = new Error('boom');
    client.captureRenderError(error, 'in App');
    expect(reporter.captureException).toHaveBeenCalledWith(error, { captureContext: { contexts: { react: { componentStack: 'in App' } } }, mechanism: { handled: false } });
    await client.stopErrorReporting();
    expect(reporter.close).toHaveBeenCalled();
    client.captureRenderError(error, '');
    expect(reporter.captureException).toHaveBeenCalledTimes(1);
  });

  it('starts analytics in memory, holds the opt-in until it runs, and restarts afresh under the same id', async () => {
    const { instances, loaders } = fakes();
    const client = createTelemetryClient(configured, loaders);
    client.captureEvent('telemetry_opted_in');
    client.captureEvent('note_created');
    await client.startAnalytics('anon-1', 'alpha');
    const first = instances[0];
    expect(first.key).toBe('key');
    expect(first.options).toEqual({ api_host: 'https://ingest.example.io', autocapture: false, capture_pageview: false, persistence: 'memory', disable_session_recording: true });
    expect(first.identify).toHaveBeenCalledWith('anon-1', { release_channel: 'alpha' });
    expect(vi.mocked(first.capture).mock.calls).toEqual([['telemetry_opted_in', {}]]);

    client.captureEvent('note_created', { has_type: true, creation_path: 'cmd_n', skip: undefined });
    expect(first.capture).toHaveBeenLastCalledWith('note_created', { has_type: 1, creation_path: 'cmd_n' });
    client.setAnalyticsReleaseChannel('stable');
    expect(first.setPersonProperties).toHaveBeenCalledWith({ release_channel: 'stable' });

    client.stopAnalytics();
    expect(first.opt_out_capturing).toHaveBeenCalled();
    expect(first.reset).toHaveBeenCalled();
    client.captureEvent('note_archived');
    expect(first.capture).toHaveBeenCalledTimes(2);

    await client.startAnalytics('anon-1', 'stable');
    expect(instances).toHaveLength(2);
    expect(instances[1].identify).toHaveBeenCalledWith('anon-1', { release_channel: 'stable' });
  });

  it('never starts a client whose stop came while it was loading', async () => {
    const { instances, loaders } = fakes();
    const client = createTelemetryClient(configured, loaders);
    const starting = client.startAnalytics('anon-1', 'stable');
    client.stopAnalytics();
    await starting;
    expect(instances).toHaveLength(0);
    expect(client.analyticsOn()).toBe(false);
  });
});
