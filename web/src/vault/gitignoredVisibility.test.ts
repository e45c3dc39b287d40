import { describe, expect, it, vi } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { installGitignoredVisibility } from './gitignoredVisibility';

const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(active: string | null) {
  const reloadVault = vi.fn(async () => [normalizeVaultEntry({ path: '/v/a.md' })]);
  const reloadFolders = vi.fn(async () => []);
  const reloadViews = vi.fn(async () => []);
  const closeAllTabs = vi.fn();
  const showToast = vi.fn();
  const applied = vi.fn();
  window.addEventListener('velto:gitignored-visibility-applied', (e) => applied((e as CustomEvent).detail));
  const stop = installGitignoredVisibility({
    reloadVault, reloadFolders, reloadViews, closeAllTabs, showToast,
    currentEntries: () => [normalizeVaultEntry({ path: '/v/a.md' })],
    activeTabPath: () => active,
    closedHiddenText: () => 'Closed hidden Gitignored file',
  });
  return { reloadVault, reloadFolders, reloadViews, closeAllTabs, showToast, applied, stop };
}

describe('git-ignored visibility', () => {
  it.each([
    ['closes a note that became hidden', '/v/ignored.md', true, 1],
    ['keeps a note that is still listed', '/v/a.md', true, 0],
    ['keeps any note when files are shown again', '/v/ignored.md', false, 0],
  ])('%s', async (_label, active, hide, closed) => {
    const s = setup(active);
    window.dispatchEvent(new CustomEvent('velto:gitignored-visibility-changed', { detail: { hide } }));
    await flush();
    expect([s.reloadVault, s.reloadFolders, s.reloadViews].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
    expect(s.applied).toHaveBeenCalledWith({ hide, visiblePaths: ['/v/a.md'] });
    expect(s.closeAllTabs).toHaveBeenCalledTimes(closed);
    expect(s.showToast).toHaveBeenCalledTimes(closed);
    if (closed) expect(s.showToast).toHaveBeenCalledWith('Closed hidden Gitignored file');
    s.stop();
  });
});
