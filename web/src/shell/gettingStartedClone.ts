// The status bar's "Clone Getting Started Vault": the starter vault made in a folder the
// user picks, then opened.
import { gettingStartedDefaultFolder, gettingStartedErrorMessage } from '../onboarding/firstRun';
import { errorText, type Invoke } from './backend';

export interface GettingStartedCloneDeps {
  pickFolder(title: string): Promise<string | null>;
  invoke: Invoke;
  /** The App root's hand-over of a ready vault: switched to, or registered and opened. */
  openReadyVault(path: string): Promise<unknown>;
  toast(text: string): void;
}

export async function cloneGettingStartedInto(deps: GettingStartedCloneDeps): Promise<void> {
  let parent: string | null;
  try {
    parent = await deps.pickFolder('Choose a parent folder for the Getting Started vault');
  } catch (error) {
    deps.toast(`Could not choose a parent folder: ${errorText(error)}`);
    return;
  }
  if (!parent) return;
  try {
    const made = await deps.invoke('create_getting_started_vault', { targetPath: gettingStartedDefaultFolder(parent) });
    const path = typeof made === 'string' && made !== '' ? made : gettingStartedDefaultFolder(parent);
    await deps.openReadyVault(path);
    deps.toast(`Getting Started vault cloned and opened at ${path}`);
  } catch (error) {
    deps.toast(gettingStartedErrorMessage(error));
  }
}
