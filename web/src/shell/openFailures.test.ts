import { describe, expect, it, vi } from 'vitest';
import { openFailureHandlers } from './openFailures';
import { normalizeVaultEntry } from '../editor/normalize';

describe('a note that cannot be opened', () => {
  const entry = normalizeVaultEntry({ path: '/v/plan.md', filename: 'plan.md', title: 'Plan' }, '/v');
  const handlers = (vaultStatus = 'ready') => {
    const deps = { toast: vi.fn(), reloadVault: vi.fn(async () => []), recheckVault: vi.fn(async () => ({ status: vaultStatus })) };
    return { deps, handlers: openFailureHandlers(deps) };
  };
  it.each([
    ['onMissingNotePath', '"Plan" could not be opened because its file is missing or moved.', 1],
    ['onUnreadableNoteContent', '"Plan" could not be opened because it is not valid UTF-8 text.', 0],
  ] as const)('%s: the toast says why; only a missing file reloads the vault', async (name, text, reloads) => {
    const { deps, handlers: h } = handlers();
    await h[name](entry, new Error('not found'));
    expect(deps.toast).toHaveBeenCalledWith(text);
    expect(deps.reloadVault).toHaveBeenCalledTimes(reloads);
    expect(deps.recheckVault).not.toHaveBeenCalled();
  });

  it.each([
    ['gone: its screen says so, no toast', 'vault-missing', []],
    ['still there: the refusal is said as is', 'ready', [['Active vault is not available']]],
  ])('the vault checked again, %s', async (_label, status, toasts) => {
    const { deps, handlers: h } = handlers(status);
    await h.onMissingActiveVault(entry, new Error('Active vault is not available'));
    expect(deps.recheckVault).toHaveBeenCalledOnce();
    expect(deps.toast.mock.calls).toEqual(toasts);
    expect(deps.reloadVault).not.toHaveBeenCalled();
  });
});
