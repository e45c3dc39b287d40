import { afterEach, describe, expect, it, vi } from 'vitest';
import { folderFromAnswer, joinErrorMessage, NativeFolderPickerBlockedError, pickFolder } from './pickFolder';

afterEach(() => vi.restoreAllMocks());

describe('folder picker answers', () => {
  it.each([
    ['/home/u/notes', '/home/u/notes'],
    [['/home/u/a', '/home/u/b'], '/home/u/a'],
    ['file:///home/u/My%20Notes', '/home/u/My Notes'],
    ['file://server/share/notes', '//server/share/notes'],
    ['file:///C:/Users/u', 'C:/Users/u'],
    [null, null],
    ['', null],
  ])('%j is %j', (answer, path) => {
    expect(folderFromAnswer(answer)).toBe(path);
  });

  it('asks with the title in a browser', async () => {
    vi.spyOn(window, 'prompt').mockImplementation(() => 'file:///home/u/picked');
    expect(await pickFolder('Open vault folder')).toBe('/home/u/picked');
    expect(window.prompt).toHaveBeenCalledWith('Open vault folder');
  });

  it('joins the context and the message; the blocked picker speaks for itself', () => {
    expect(joinErrorMessage('Could not open vault folder', new Error('busy'))).toBe('Could not open vault folder: busy');
    expect(joinErrorMessage('Could not open vault folder', undefined)).toBe('Could not open vault folder');
    expect(joinErrorMessage('x', new NativeFolderPickerBlockedError())).toMatch(/^Velto needs a restart/);
  });
});
