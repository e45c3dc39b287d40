import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { emit, on, WINDOW_EVENT_NAMES } from './events';

const WEB = join(__dirname, '..', '..');
const SRC = join(WEB, 'src');

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((d) => {
    const path = join(dir, d.name);
    if (d.isDirectory()) return sources(path);
    return /\.tsx?$/.test(d.name) && !/\.test\.tsx?$/.test(d.name) ? [path] : [];
  });
}

const files = sources(SRC)
  .filter((path) => relative(SRC, path) !== join('shell', 'events.ts'))
  .map((path) => ({ path: relative(WEB, path), text: readFileSync(path, 'utf8') }));
// The entry page's own script hears the ready signal before any module has loaded.
const entryPage = readFileSync(join(WEB, 'index.html'), 'utf8');

const quoted = (name: string) => `['\`]${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}['\`]`;
const count = (text: string, pattern: string) => text.match(new RegExp(pattern, 'g'))?.length ?? 0;

describe('window events', () => {
  it.each(WINDOW_EVENT_NAMES.map((name) => [name]))('%s is sent and heard, only through emit and on', (name) => {
    const q = quoted(name);
    let sent = 0;
    let heard = count(entryPage, `addEventListener\\(\\s*${q}`);
    const stray: string[] = [];
    for (const { path, text } of files) {
      const emits = count(text, `\\bemit\\(\\s*${q}`);
      const ons = count(text, `\\bon\\(\\s*${q}`);
      const types = count(text, `WindowEvents\\[\\s*${q}\\s*\\]`);
      sent += emits;
      heard += ons;
      // Any other use of the name (a raw dispatch or listener, a constant) is unchecked.
      if (count(text, q) !== emits + ons + types) stray.push(path);
    }
    expect({ sent: sent > 0, heard: heard > 0, stray }).toEqual({ sent: true, heard: true, stray: [] });
  });

  it('hands each listener the detail and stops when asked', () => {
    const target = new EventTarget();
    const got: unknown[] = [];
    const stop = on('velto:editor-tab-swapped', (detail) => got.push(detail), target);
    emit('velto:editor-tab-swapped', { path: '/v/a.md' }, target);
    stop();
    emit('velto:editor-tab-swapped', { path: '/v/b.md' }, target);
    expect(got).toEqual([{ path: '/v/a.md' }]);
  });
});

// Checked by the type checker only: a name outside the table, or a detail of the wrong
// shape, does not compile.
export function typeChecks(): void {
  // @ts-expect-error an event the table does not hold
  emit('velto:no-such-event');
  // @ts-expect-error the detail is required
  emit('velto:open-note-list-properties');
  // @ts-expect-error a scope the note list does not have
  emit('velto:open-note-list-properties', { scope: 'folder' });
  // @ts-expect-error an event the table does not hold
  on('velto:no-such-event', () => undefined);
}
