import { afterEach, describe, expect, it, vi } from 'vitest';
import { ESLint } from 'eslint';
import path from 'node:path';
import { registerKeyScope } from './keyScopes';

const drops: Array<() => void> = [];
const scope = (...args: Parameters<typeof registerKeyScope>) => {
  const drop = registerKeyScope(...args);
  drops.push(drop);
  return drop;
};
afterEach(() => {
  while (drops.length) drops.pop()!();
  document.body.replaceChildren();
});

describe('key scopes', () => {
  it('hand each key to the scopes of its phase in the order they came, around the focused element', () => {
    const seen: string[] = [];
    const field = document.body.appendChild(document.createElement('input'));
    field.addEventListener('keydown', () => seen.push('field'));
    scope(() => seen.push('bubble 1'));
    scope(() => seen.push('capture 1'), { phase: 'capture' });
    scope(() => seen.push('bubble 2'));
    scope(() => seen.push('capture 2'), { phase: 'capture' });
    scope(() => seen.push('keyup'), { type: 'keyup' });
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    expect(seen).toEqual(['capture 1', 'capture 2', 'field', 'bubble 1', 'bubble 2']);
    field.dispatchEvent(new KeyboardEvent('keyup', { key: 'a', bubbles: true }));
    expect(seen.at(-1)).toBe('keyup');
  });

  it('a key stopped in the capture phase reaches no later phase; a scope dropped meanwhile does not run', () => {
    const seen: string[] = [];
    const stopper = scope((event) => {
      if (event.key === 'Escape') event.stopPropagation();
    }, { phase: 'capture' });
    scope(() => seen.push('bubble'));
    let dropLater = () => {};
    scope(() => {
      seen.push('first');
      dropLater();
    }, { phase: 'capture' });
    dropLater = scope(() => seen.push('dropped'), { phase: 'capture' });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(seen).toEqual(['first', 'first']);
    stopper();
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
    expect(seen).toEqual(['first', 'first', 'first', 'bubble']);
  });

  it('listen on the window once per phase, and not at all once the last scope is gone', () => {
    const add = vi.spyOn(window, 'addEventListener');
    const remove = vi.spyOn(window, 'removeEventListener');
    const a = registerKeyScope(() => {});
    const b = registerKeyScope(() => {});
    expect(add.mock.calls.filter(([type]) => type === 'keydown')).toHaveLength(1);
    a();
    a();
    expect(remove).not.toHaveBeenCalled();
    b();
    expect(remove.mock.calls.filter(([type]) => type === 'keydown')).toHaveLength(1);
    add.mockRestore();
    remove.mockRestore();
  });
});

describe('the lint rule that keeps them the only key listeners', () => {
  const eslint = new ESLint({ cwd: path.resolve(__dirname, '../../..') });
  const problems = async (file: string, code: string) =>
    (await eslint.lintText(code, { filePath: file }))[0].messages.filter((m) => m.ruleId === 'no-restricted-syntax').length;

  it('refuses window and document key listeners in components, not on elements or where they belong', async () => {
    const listen = (target: string, type: string) => `export function f(el: HTMLElement, h: () => void) { void el; ${target}.addEventListener('${type}', h, true); }\n`;
    expect(await problems('src/navigation/Some.tsx', listen('window', 'keydown'))).toBe(1);
    expect(await problems('src/editor/Other.ts', listen('document', 'keyup'))).toBe(1);
    expect(await problems('src/editor/Other.ts', listen('el', 'keydown'))).toBe(0);
    expect(await problems('src/editor/Other.ts', listen('window', 'resize'))).toBe(0);
    expect(await problems('src/vault/DeleteConfirmDialog.tsx', listen('window', 'keydown'))).toBe(0);
  }, 60_000);
});
