// The window's reporting client and the named recording operations the features use. The
// outside libraries are imported only when a client really starts.
import { analyticsConfigFrom, buildTelemetryValues } from './config';
import { createTelemetryClient, type AnalyticsModule, type ErrorReporterModule, type TelemetryClient, type UsageProperties } from './client';

export type { UsageProperties, ReleaseChannel, TelemetryClient } from './client';

const loaders = {
  loadErrorReporter: async (): Promise<ErrorReporterModule> => (await import('@sentry/browser')) as unknown as ErrorReporterModule,
  loadAnalytics: async (): Promise<AnalyticsModule> => {
    const { default: posthog } = await import('posthog-js/dist/module.no-external');
    let instances = 0;
    return {
      // A named instance each time, so turning analytics off and on again starts afresh.
      create: (key, options) => {
        instances += 1;
        return posthog.init(key, options, `velto-${instances}`) as unknown as ReturnType<AnalyticsModule['create']>;
      },
    };
  },
};

export const telemetry: TelemetryClient = createTelemetryClient(analyticsConfigFrom(buildTelemetryValues()), loaders);

/** Records a usage event; dropped while analytics is not configured or not consented. */
export function captureEvent(name: string, properties: UsageProperties = {}): void {
  telemetry.captureEvent(name, properties);
}

/** Reports an interface error; nothing happens while error reporting is off. */
export function captureRenderError(error: unknown, componentStack: string): void {
  console.error('[render] Uncaught render error:', error, componentStack);
  telemetry.captureRenderError(error, componentStack);
}

type PreviewKind = 'image' | 'pdf' | 'audio' | 'video' | 'unsupported';

export const recordFilePreviewOpened = (kind: PreviewKind) => captureEvent('file_preview_opened', { preview_kind: kind });
export const recordFilePreviewAction = (action: 'open_external' | 'reveal' | 'copy_path', kind: PreviewKind) =>
  captureEvent('file_preview_action', { action, preview_kind: kind });
export const recordFilePreviewFailed = (kind: 'image' | 'audio' | 'video') => captureEvent('file_preview_failed', { preview_kind: kind });
export const recordInlineImageLightboxOpened = () => captureEvent('inline_image_lightbox_opened');
export const recordDatePropertyDirectEntry = () => captureEvent('date_property_direct_entry_saved', { source: 'properties_panel' });
export const recordEmailInviteComposed = (context: 'mission' | 'person' | 'note') => captureEvent('email_invite_composed', { context });
export const recordAgentMessageBlocked = (agent: string, reason: 'missing_vault' | 'agent_unavailable') =>
  captureEvent('ai_agent_message_blocked', { agent, reason });
export const recordAgentMessageSent = (details: {
  agent: string;
  permissionMode: string;
  hasContext: boolean;
  referenceCount: number;
  historyMessageCount: number;
}) => captureEvent('ai_agent_message_sent', {
  agent: details.agent,
  permission_mode: details.permissionMode,
  has_context: details.hasContext,
  reference_count: details.referenceCount,
  history_message_count: details.historyMessageCount,
});
/** Not sent when the same run already reported a failure. */
export const recordAgentResponseCompleted = (agent: string, text: string, toolCount: number, failedBefore: boolean) => {
  if (!failedBefore) captureEvent('ai_agent_response_completed', { agent, had_text: text.trim() !== '', tool_count: toolCount });
};
export const recordAgentResponseFailed = (agent: string, partialText: string, toolCount: number) =>
  captureEvent('ai_agent_response_failed', { agent, error_kind: 'stream_error', had_partial_response: partialText !== '', tool_count: toolCount });
export const recordAgentPermissionModeChanged = (agent: string, mode: string) =>
  captureEvent('ai_agent_permission_mode_changed', { agent, permission_mode: mode });
export const recordWorkspaceSidebarToggled = (collapsed: boolean, mode: string) => captureEvent('ai_workspace_sidebar_toggled', { collapsed, mode });
export const recordWorkspaceChatTitled = (source: 'manual' | 'generated') => captureEvent('ai_workspace_chat_titled', { source });

export interface AllNotesFlags {
  pdfs: boolean;
  images: boolean;
  unsupported: boolean;
}

/** One event per All Notes visibility flag that changed, with its new value. */
export function recordAllNotesVisibilityChanges(before: AllNotesFlags, after: AllNotesFlags): void {
  for (const category of ['pdfs', 'images', 'unsupported'] as const) {
    if (before[category] !== after[category]) captureEvent('all_notes_visibility_changed', { category, enabled: after[category] });
  }
}
