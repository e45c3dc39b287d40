import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import OnboardingFlow, { type OnboardingFlowProps } from './OnboardingFlow';
import { failedAgentStatuses } from '../ai/agentCatalog';
import { createScanService } from './useOnboardingServices';
import { EMPTY_SCAN_RESULT } from './flowModel';

afterEach(cleanup);

function renderFlow(change: Partial<OnboardingFlowProps> = {}) {
  const props: OnboardingFlowProps = {
    avatarSeed: '/v', initialLanguage: 'en', agentStatuses: failedAgentStatuses(),
    scanService: { start: vi.fn().mockResolvedValue(EMPTY_SCAN_RESULT), cancel: vi.fn() },
    searchCompanies: vi.fn().mockResolvedValue([]), checkDuplicate: vi.fn().mockResolvedValue(null),
    detectedEmails: { primary: 'ann@x.org', all: ['ann@x.org'] },
    onSeed: vi.fn().mockResolvedValue(undefined), onComplete: vi.fn(), ...change,
  };
  render(<OnboardingFlow {...props} />);
  return props;
}

async function toTerms() {
  fireEvent.click(screen.getByTestId('onboarding-cli-continue'));
  fireEvent.change(await screen.findByTestId('profile-display-name'), { target: { value: 'Ann' } });
  fireEvent.change(screen.getByTestId('profile-specialty'), { target: { value: 'health-care' } });
  fireEvent.click(screen.getByTestId('profile-continue'));
  fireEvent.click(await screen.findByText('I need an expert'));
  fireEvent.click(screen.getByTestId('persona-continue'));
  fireEvent.click(await screen.findByTestId('terms-accept'));
  fireEvent.click(screen.getByTestId('terms-start'));
}

describe('the onboarding flow', () => {
  it('keeps a failed seed on the terms screen with its message, and completes on the retry', async () => {
    const onSeed = vi.fn().mockRejectedValueOnce(new Error('keychain locked')).mockResolvedValue(undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const props = renderFlow({ onSeed });
    await toTerms();
    expect((await screen.findByTestId('terms-error')).textContent).toBe(
      'Could not activate your workspace: keychain locked. Try again, or restart the onboarding from the Velto menu if the issue persists.',
    );
    expect(props.onComplete).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.getByTestId('terms-start').hasAttribute('disabled')).toBe(false));
    fireEvent.click(screen.getByTestId('terms-start'));
    await waitFor(() => expect(props.onComplete).toHaveBeenCalledTimes(1));
    expect(onSeed.mock.calls[1][0]).toMatchObject({ language: 'en', reuseAddress: null, persona: { needsExpert: true, offersExpertise: false } });
    expect(onSeed.mock.calls[1][0].profile.email).toBe('ann@x.org');
  });

  it('asks about a known identity and seeds a new one on "Create a new one"', async () => {
    const checkDuplicate = vi.fn().mockResolvedValue({ address: 'velto1old', createdAt: 'not a date', workspacePath: '/old', displayName: 'Ann' });
    const props = renderFlow({ checkDuplicate });
    await toTerms();
    expect((await screen.findByTestId('identity-duplicate-dialog')).textContent).toContain('Created not a date in /old');
    expect(checkDuplicate).toHaveBeenCalledWith({ email: 'ann@x.org', siret: null });
    expect(props.onSeed).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('identity-create-fresh'));
    await waitFor(() => expect(props.onComplete).toHaveBeenCalled());
    expect(vi.mocked(props.onSeed).mock.calls[0][0].reuseAddress).toBeNull();
  });
});

describe('the scan service', () => {
  it.each<[string, string | null, () => Promise<unknown>]>([
    ['no vault', null, () => Promise.resolve({ initialDraft: { bio: 'x' } })],
    ['a null answer', '/v', () => Promise.resolve(null)],
    ['a failure', '/v', () => Promise.reject('boom')],
  ])('yields the empty result for %s', async (_name, vault, answer) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await createScanService(vault, answer).start(null)).toEqual(EMPTY_SCAN_RESULT);
  });
});
