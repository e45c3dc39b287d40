import { afterEach, describe, expect, it } from 'vitest';
import { isAiWorkspaceWindow, isNoteWindow, noteWindowCandidatePaths, noteWindowParams } from './routing';

afterEach(() => localStorage.clear());

describe('note window routing', () => {
  it.each([
    ['Work/Notes/a.md', '/Users/x/Work', ['Work/Notes/a.md', '/Users/x/Work/Notes/a.md', 'Notes/a.md']],
    ['/Users/x/Work/Notes/a.md', '/Users/x/Work/', ['/Users/x/Work/Notes/a.md', 'Notes/a.md', 'Work/Notes/a.md', 'Users/x/Work/Notes/a.md']],
    ['/Volumes/old/Work/a.md', '/Users/x/Work', ['/Volumes/old/Work/a.md', '/Users/x/Work/a.md', 'a.md', 'Work/a.md', 'Volumes/old/Work/a.md']],
    ['a.md', '', ['a.md']],
  ])('candidates for %s in %s', (note, vault, expected) => {
    expect(noteWindowCandidatePaths(note, vault)).toEqual(expected);
  });

  it('reads the note from the address, else from the stored context of windowLabel or the label', () => {
    expect(noteWindowParams('?window=note&path=%2Fv%2Fa.md&vault=%2Fv', null)).toEqual({ notePath: '/v/a.md', vaultPath: '/v', noteTitle: 'Untitled' });
    localStorage.setItem('velto:note-window:note-1', JSON.stringify({ notePath: '/v/b.md', vaultPath: '/v', noteTitle: 'B' }));
    expect(noteWindowParams('?window=note&path=%2Fv%2Fa.md&windowLabel=note-1', null)).toEqual({ notePath: '/v/b.md', vaultPath: '/v', noteTitle: 'B' });
    expect(noteWindowParams('', 'note-1')?.noteTitle).toBe('B');
    expect(isNoteWindow('', 'note-1')).toBe(true);
    expect(isNoteWindow('', 'main')).toBe(false);
  });

  it('ignores a stored context whose fields are not all strings', () => {
    localStorage.setItem('velto:note-window:note-2', JSON.stringify({ notePath: '/v/b.md', vaultPath: 3, noteTitle: 'B' }));
    expect(noteWindowParams('', 'note-2')).toBeNull();
    expect(isNoteWindow('', 'note-2')).toBe(false);
  });

  it('recognises the AI workspace window', () => {
    expect(isAiWorkspaceWindow('?window=ai-workspace')).toBe(true);
    expect(isAiWorkspaceWindow('?window=note')).toBe(false);
  });
});
