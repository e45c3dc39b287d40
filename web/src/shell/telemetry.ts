// The reporting client as the consent wiring drives it (start, stop, release channel),
// over the window's client of `telemetry/`.
import { telemetry, type ReleaseChannel, type TelemetryClient } from '../telemetry/telemetry';

export { captureEvent, type UsageProperties } from '../telemetry/telemetry';

export interface ConsentClient {
  crashReportingOn(): boolean;
  analyticsOn(): boolean;
  startCrashReporting(anonymousId: string): void;
  stopCrashReporting(): void;
  startAnalytics(anonymousId: string, releaseChannel: ReleaseChannel): void;
  updateReleaseChannel(releaseChannel: ReleaseChannel): void;
  stopAnalytics(): void;
}

export function consentClientOver(client: TelemetryClient): ConsentClient {
  // Crash reporting counts as on from its start request, so a second consent pass while
  // the library loads starts nothing twice and a stop still closes it.
  let crashRequested = false;
  return {
    crashReportingOn: () => crashRequested,
    analyticsOn: () => client.analyticsOn(),
    startCrashReporting(anonymousId) {
      crashRequested = true;
      void client.startErrorReporting(anonymousId);
    },
    stopCrashReporting() {
      crashRequested = false;
      void client.stopErrorReporting();
    },
    startAnalytics(anonymousId, releaseChannel) {
      void client.startAnalytics(anonymousId, releaseChannel);
    },
    updateReleaseChannel: (releaseChannel) => client.setAnalyticsReleaseChannel(releaseChannel),
    stopAnalytics: () => client.stopAnalytics(),
  };
}

export const telemetryClient: ConsentClient = consentClientOver(telemetry);
