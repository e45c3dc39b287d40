// The page's usage-event and crash-reporting client. No reporting service is configured in
// this build, so the client keeps its on/off state (what consent decided) and drops every
// event; the consent rules that drive it are the same as with a service.

export type UsageProperties = Readonly<Record<string, string | number | boolean | null>>;

interface ClientState {
  crashReporting: { anonymousId: string } | null;
  analytics: { anonymousId: string; releaseChannel: 'alpha' | 'stable' } | null;
}

const state: ClientState = { crashReporting: null, analytics: null };

/** Records a usage event; dropped while analytics is not configured or not consented. */
export function captureEvent(name: string, properties: UsageProperties = {}): void {
  void name;
  void properties;
}

export const telemetryClient = {
  crashReportingOn: () => state.crashReporting !== null,
  analyticsOn: () => state.analytics !== null,
  startCrashReporting(anonymousId: string) {
    state.crashReporting = { anonymousId };
  },
  stopCrashReporting() {
    state.crashReporting = null;
  },
  startAnalytics(anonymousId: string, releaseChannel: 'alpha' | 'stable') {
    state.analytics = { anonymousId, releaseChannel };
  },
  updateReleaseChannel(releaseChannel: 'alpha' | 'stable') {
    if (state.analytics) state.analytics = { ...state.analytics, releaseChannel };
  },
  stopAnalytics() {
    state.analytics = null;
  },
  /** Test hook. */
  snapshot: (): ClientState => ({ ...state }),
};
