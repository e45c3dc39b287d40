import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { createTranslator } from '../i18n/translate';
import type { FolderNode } from '../vault/types';
import { FOLDER_TOGGLE_DELAY_MS, FolderTree } from './FolderTree';

const t = createTranslator('en');

/** The tree over a vault whose folders the test changes, the chosen folder kept as the sidebar keeps it. */
function Harness({ start, onCreate }: { start: FolderNode[]; onCreate(name: string): FolderNode[] }) {
  const [folders, setFolders] = useState(start);
  const [selected, setSelected] = useState<string | null>(null);
  return (
    <FolderTree folders={folders} vaultPath="/v/Work" selectedPath={selected} renamingPath={null} collapsed={false} onToggleCollapsed={() => {}} loading={false} t={t}
      onSelect={(selection) => setSelected(selection.kind === 'folder' ? selection.path : null)}
      onCreateFolder={async (name) => {
        setFolders(onCreate(name));
        return true;
      }} />
  );
}

const row = (path: string) => document.querySelector(`[data-folder-path="${path}"]`);

describe('FolderTree clicks and a folder made meanwhile', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('a folder made within the pause after a click on its parent stays in sight', async () => {
    const views: FolderNode = { name: 'views', path: 'views', children: [] };
    const clients: FolderNode = { name: 'Clients', path: 'Clients', children: [] };
    render(<Harness start={[views]} onCreate={() => [clients, views]} />);
    // The click on the open root closes it once the pause is over; the folder made right
    // after opens it again, and that comes last.
    fireEvent.click(row('')!, { detail: 1 });
    fireEvent.click(document.querySelector('[data-testid="create-folder"]')!);
    const input = document.querySelector('[data-testid="new-folder-input"]') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'Clients' } });
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
    });
    await act(async () => {
      vi.advanceTimersByTime(FOLDER_TOGGLE_DELAY_MS * 2);
    });
    expect(row('Clients')).not.toBeNull();
    expect(row('')!.getAttribute('aria-expanded')).toBe('true');
  });

  it('a click alone still toggles after the pause, and a double click does not', async () => {
    render(<Harness start={[{ name: 'a', path: 'a', children: [{ name: 'b', path: 'a/b', children: [] }] }]} onCreate={() => []} />);
    fireEvent.click(row('a')!, { detail: 1 });
    expect(row('a/b')).toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(FOLDER_TOGGLE_DELAY_MS);
    });
    expect(row('a/b')).not.toBeNull();
    fireEvent.click(row('a')!, { detail: 1 });
    fireEvent.doubleClick(row('a')!);
    await act(async () => {
      vi.advanceTimersByTime(FOLDER_TOGGLE_DELAY_MS * 2);
    });
    expect(row('a/b')).not.toBeNull();
  });
});
