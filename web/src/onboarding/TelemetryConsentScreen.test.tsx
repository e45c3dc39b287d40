import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { consentAnswer, TelemetryConsentScreen } from './TelemetryConsentScreen';

afterEach(cleanup);

describe('the reporting consent', () => {
  it('allows crash reports only, with a new anonymous id; declining clears everything', () => {
    const allow = consentAnswer(true);
    expect(allow).toMatchObject({ telemetry_consent: true, crash_reporting_enabled: true, analytics_enabled: false });
    expect(allow.anonymous_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(consentAnswer(true).anonymous_id).not.toBe(allow.anonymous_id);
    expect(consentAnswer(false)).toEqual({ telemetry_consent: false, crash_reporting_enabled: false, analytics_enabled: false, anonymous_id: null });
  });

  it('focuses "No thanks" first and keeps the screen with the error when the save fails', async () => {
    const onAnswer = vi.fn().mockRejectedValueOnce(new Error('disk full')).mockResolvedValue(undefined);
    render(<TelemetryConsentScreen onAnswer={onAnswer} />);
    expect(document.activeElement?.id).toBe('telemetry-decline');
    fireEvent.click(screen.getByTestId('telemetry-accept'));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('disk full'));
    expect(screen.getByTestId('telemetry-accept')).not.toHaveProperty('disabled', true);
    fireEvent.click(screen.getByTestId('telemetry-decline'));
    expect(onAnswer).toHaveBeenLastCalledWith(expect.objectContaining({ telemetry_consent: false }));
  });
});
