import { describe, expect, it, vi } from 'vitest';
import { openFailureHandlers } from './openFailures';
import { normalizeVaultEntry } from '../editor/normalize';

describe('a note that cannot be opened', () => {
  const entry = normalizeVaultEntry({ path: '/v/plan.md', filename: 'plan.md', title: 'Plan' }, '/v');
  it.each([
    ['onMissingNotePath', '"Plan" could not be opened because its file is missing or moved.', 1],
    ['onUnreadableNoteContent', '"Plan" could not be opened because it is not valid UTF-8 text.', 0],
    ['onMissingActiveVault', 'No active vault selected', 0],
  ] as const)('%s: the toast says why; only a missing file reloads the vault', async (name, text, reloads) => {
    const toast = vi.fn();
    const reloadVault = vi.fn(async () => []);
    await openFailureHandlers({ toast, reloadVault })[name](entry, new Error('No active vault selected'));
    expect(toast).toHaveBeenCalledWith(text);
    expect(reloadVault).toHaveBeenCalledTimes(reloads);
  });
});
