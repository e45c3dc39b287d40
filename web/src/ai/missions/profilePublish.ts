// Publishing the public profile: prepare from the vault, preview, push through the relay.
// The setup checklist starts the flow; the dialog lives with the main window's links.
import { errorText, invokeCommand } from '../../shell/backend';

/**
 * A competency as the backend writes it: the skill extractor's record, whose short text is
 * `summary`; its other fields go back to `push_profile` unchanged.
 */
export interface Competency { name: string; summary?: string; proof?: string; [other: string]: unknown }
export interface PushProfileArgs {
  displayName?: string;
  role?: string;
  progressionHeadline?: string;
  competencies?: Competency[];
  [other: string]: unknown;
}
export interface PreparedProfilePush { address: string; source: string; args: PushProfileArgs }
export interface PushProfileResult { success: boolean; profile_url: string }

export type PublishStatus = 'idle' | 'pushing' | 'success' | 'error';

interface FlowState {
  prepared: PreparedProfilePush | null;
  open: boolean;
  status: PublishStatus;
  result: PushProfileResult | null;
  error: string | null;
  /** Satisfies the checklist item for the rest of the session. */
  published: boolean;
}

let state: FlowState = { prepared: null, open: false, status: 'idle', result: null, error: null, published: false };
const listeners = new Set<() => void>();
function set(patch: Partial<FlowState>): void {
  state = { ...state, ...patch };
  for (const listener of [...listeners]) listener();
}

export const profilePublish = {
  getState: () => state,
  subscribe(listener: () => void) {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
  prepare: (vaultPath: string) => invokeCommand('prepare_profile_push', { vaultPath }),
  async push(args: PushProfileArgs): Promise<PushProfileResult> {
    set({ status: 'pushing', error: null });
    try {
      const result = await invokeCommand('push_profile', { args });
      set({ status: 'success', result });
      return result;
    } catch (error) {
      set({ status: 'error', error: errorText(error) });
      throw error;
    }
  },
  reset: () => set({ status: 'idle', result: null, error: null }),
  /** The checklist's "deploy_profile" action. */
  async start(vaultPath: string | null, toast: (text: string) => void, t: (key: string) => string): Promise<void> {
    if (!vaultPath) {
      toast(t('missions.publish.noVault'));
      return;
    }
    try {
      const prepared = await profilePublish.prepare(vaultPath);
      set({ prepared, open: true, status: 'idle', result: null, error: null });
    } catch (error) {
      toast(errorText(error));
    }
  },
  /** The dialog's publish action; fails when nothing was prepared. */
  async publish(notReady: string): Promise<PushProfileResult> {
    if (!state.prepared) throw new Error(notReady);
    const result = await profilePublish.push(state.prepared.args);
    set({ published: true });
    return result;
  },
  close: () => set({ open: false }),
};
