// The two reporting clients: crash and error reports, and product-usage events. Each
// starts only when its build-time values passed their checks and the user consented; the
// outside libraries are loaded on that first start, so a build without values loads and
// sends nothing.
import { releaseKindOf, type AnalyticsConfig } from './config';
import { scrubPaths } from './scrub';

export type UsageProperties = Readonly<Record<string, string | number | boolean | null | undefined>>;
export type ReleaseChannel = 'alpha' | 'stable';

/** What this module uses of the error-report library. */
export interface ErrorReporterModule {
  init(options: {
    dsn: string;
    release?: string;
    sendDefaultPii: boolean;
    beforeSend: (event: never) => unknown;
    beforeBreadcrumb: () => null;
    integrations: (defaults: Array<{ name: string }>) => Array<{ name: string }>;
  }): void;
  setUser(user: { id: string }): void;
  setTag(key: string, value: string): void;
  captureException(error: unknown, hint: { captureContext: { contexts: Record<string, Record<string, unknown>> }; mechanism: { handled: boolean } }): void;
  close(): Promise<unknown> | unknown;
}

/** What this module uses of one analytics client instance. */
export interface AnalyticsInstance {
  identify(id: string, properties: Record<string, unknown>): void;
  setPersonProperties(properties: Record<string, unknown>): void;
  capture(name: string, properties: Record<string, unknown>): void;
  opt_out_capturing(): void;
  reset(): void;
}

export interface AnalyticsModule {
  /** A fresh instance started with the key and options. */
  create(key: string, options: Record<string, unknown>): AnalyticsInstance;
}

export interface TelemetryLoaders {
  loadErrorReporter(): Promise<ErrorReporterModule>;
  loadAnalytics(): Promise<AnalyticsModule>;
}

// Everything but the error events themselves stays off: no breadcrumbs, no session
// tracking, no tracing.
const DROPPED_INTEGRATIONS = new Set(['Breadcrumbs', 'BrowserSession', 'BrowserTracing']);

/** The event that must wait for the analytics client: it is recorded just before the start. */
const HELD_UNTIL_START = 'telemetry_opted_in';

function eventProperties(properties: UsageProperties): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(properties)) {
    if (value === undefined) continue;
    out[key] = typeof value === 'boolean' ? (value ? 1 : 0) : value;
  }
  return out;
}

export interface TelemetryClient {
  startErrorReporting(anonymousId: string): Promise<void>;
  stopErrorReporting(): Promise<void>;
  captureRenderError(error: unknown, componentStack: string): void;
  startAnalytics(anonymousId: string, releaseChannel: ReleaseChannel): Promise<void>;
  stopAnalytics(): void;
  setAnalyticsReleaseChannel(releaseChannel: ReleaseChannel): void;
  captureEvent(name: string, properties?: UsageProperties): void;
  errorReportingOn(): boolean;
  analyticsOn(): boolean;
}

export function createTelemetryClient(config: AnalyticsConfig, loaders: TelemetryLoaders): TelemetryClient {
  let reporter: ErrorReporterModule | null = null;
  let reporterStarting: Promise<void> | null = null;
  let analytics: AnalyticsInstance | null = null;
  let analyticsStarting: Promise<void> | null = null;
  // Bumped by every stop, so a start still loading when the user said no never starts.
  let analyticsGeneration = 0;
  let reporterGeneration = 0;
  let held: Array<{ name: string; properties: Record<string, unknown> }> = [];
  const analyticsPossible = config.analyticsKey !== '' && config.analyticsHost !== '';

  const client: TelemetryClient = {
    startErrorReporting(anonymousId) {
      if (reporter || reporterStarting || config.errorReportDsn === '') return reporterStarting ?? Promise.resolve();
      const generation = reporterGeneration;
      reporterStarting = loaders.loadErrorReporter().then((module) => {
        if (generation !== reporterGeneration) return;
        module.init({
          dsn: config.errorReportDsn,
          ...(config.errorReportRelease !== '' ? { release: config.errorReportRelease } : {}),
          sendDefaultPii: false,
          beforeSend: ((event: Parameters<typeof scrubPaths>[0]) => scrubPaths(event)) as (event: never) => unknown,
          beforeBreadcrumb: () => null,
          integrations: (defaults) => defaults.filter((integration) => !DROPPED_INTEGRATIONS.has(integration.name)),
        });
        module.setUser({ id: anonymousId });
        if (config.buildVersion !== '') {
          module.setTag('velto.build_version', config.buildVersion);
          module.setTag('velto.release_kind', releaseKindOf(config));
        }
        reporter = module;
      }).catch((error) => {
        console.warn('[telemetry] Could not start error reporting:', error);
      }).finally(() => {
        reporterStarting = null;
      });
      return reporterStarting;
    },
    async stopErrorReporting() {
      reporterGeneration += 1;
      const running = reporter;
      reporter = null;
      if (running) {
        try {
          await running.close();
        } catch (error) {
          console.warn('[telemetry] Could not stop error reporting:', error);
        }
      }
    },
    captureRenderError(error, componentStack) {
      if (!reporter) return;
      try {
        reporter.captureException(error, {
          captureContext: { contexts: { react: { componentStack } } },
          mechanism: { handled: false },
        });
      } catch (failure) {
        console.warn('[telemetry] Could not report an error:', failure);
      }
    },
    startAnalytics(anonymousId, releaseChannel) {
      if (analytics || analyticsStarting || !analyticsPossible) return analyticsStarting ?? Promise.resolve();
      const generation = analyticsGeneration;
      analyticsStarting = loaders.loadAnalytics().then((module) => {
        if (generation !== analyticsGeneration) return;
        const instance = module.create(config.analyticsKey, {
          api_host: config.analyticsHost,
          autocapture: false,
          capture_pageview: false,
          persistence: 'memory',
          disable_session_recording: true,
        });
        instance.identify(anonymousId, { release_channel: releaseChannel });
        analytics = instance;
        const waiting = held;
        held = [];
        for (const event of waiting) instance.capture(event.name, event.properties);
      }).catch((error) => {
        console.warn('[telemetry] Could not start analytics:', error);
      }).finally(() => {
        analyticsStarting = null;
      });
      return analyticsStarting;
    },
    stopAnalytics() {
      analyticsGeneration += 1;
      held = [];
      const running = analytics;
      analytics = null;
      if (!running) return;
      try {
        running.opt_out_capturing();
        running.reset();
      } catch (error) {
        console.warn('[telemetry] Could not stop analytics:', error);
      }
    },
    setAnalyticsReleaseChannel(releaseChannel) {
      analytics?.setPersonProperties({ release_channel: releaseChannel });
    },
    captureEvent(name, properties = {}) {
      const props = eventProperties(properties);
      if (!analytics) {
        if (name === HELD_UNTIL_START && analyticsPossible) held = [{ name, properties: props }];
        return;
      }
      try {
        analytics.capture(name, props);
      } catch (error) {
        console.warn('[telemetry] Could not record an event:', error);
      }
    },
    errorReportingOn: () => reporter !== null,
    analyticsOn: () => analytics !== null || analyticsStarting !== null,
  };
  return client;
}
