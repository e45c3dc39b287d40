import { describe, expect, it, vi } from 'vitest';
import { cloneGettingStartedInto } from './gettingStartedClone';

const setup = (picked: () => Promise<string | null>, made: () => Promise<unknown>) => {
  const toast = vi.fn();
  const openReadyVault = vi.fn(async () => true);
  const invoke = vi.fn(made);
  return { toast, openReadyVault, invoke, deps: { pickFolder: picked, invoke, openReadyVault, toast } };
};

describe('cloning the Getting Started vault into a chosen folder', () => {
  it('makes it in the parent picked and opens it', async () => {
    const s = setup(async () => '/home/me/Vaults/', async () => '/home/me/Vaults/Getting Started');
    await cloneGettingStartedInto(s.deps);
    expect(s.invoke).toHaveBeenCalledWith('create_getting_started_vault', { targetPath: '/home/me/Vaults/Getting Started' });
    expect(s.openReadyVault).toHaveBeenCalledWith('/home/me/Vaults/Getting Started');
    expect(s.toast).toHaveBeenCalledWith('Getting Started vault cloned and opened at /home/me/Vaults/Getting Started');
  });

  type Case = [string, () => Promise<string | null>, () => Promise<unknown>, string | null];
  it.each<Case>([
    ['a cancelled picker does nothing', async () => null, async () => '', null],
    ['a failed picker says so', async () => { throw new Error('portal gone'); }, async () => '', 'Could not choose a parent folder: portal gone'],
    ['a failed download gets its plain reason', async () => '/p', async () => { throw new Error('fatal: Could not resolve host: github.com'); },
      'Could not download Getting Started vault. Check your connection and try again.'],
  ])('%s', async (_name, picked, made, text) => {
    const s = setup(picked, made);
    await cloneGettingStartedInto(s.deps);
    expect(s.openReadyVault).not.toHaveBeenCalled();
    if (text) expect(s.toast).toHaveBeenCalledWith(text);
    else expect(s.toast).not.toHaveBeenCalled();
  });
});
