import { describe, expect, it } from 'vitest';
import { editFrontmatterText } from './frontmatterText';

describe('editFrontmatterText', () => {
  it.each([
    ['a text without a block gets one', '# Plan\n', 'status', 'Active', '---\nstatus: Active\n---\n# Plan\n'],
    ['a set key replaces its line and list items', '---\naliases:\n  - "a"\n  - "b"\ntitle: X\n---\nbody', 'aliases', ['c'], '---\naliases:\n  - "c"\ntitle: X\n---\nbody'],
    ['a new key goes at the end of the block', '---\ntitle: X\n---\n', '_favorite', true, '---\ntitle: X\n_favorite: true\n---\n'],
    ['CRLF stays CRLF', '---\r\ntitle: X\r\n---\r\nbody', 'status', 'Done', '---\r\ntitle: X\r\nstatus: Done\r\n---\r\nbody'],
    ['known keys take their canonical spelling', '---\nIs A: Project\n---\n', 'is_a', 'Area', '---\ntype: Area\n---\n'],
    ['a key with a blank is quoted', '---\n---\n', 'due date', null, '---\n"due date": null\n---\n'],
    ['a quoted key is found', '---\n"due date": x\n---\n', 'due date', 'y', '---\n"due date": y\n---\n'],
  ])('%s', (_name, text, key, value, expected) => {
    expect(editFrontmatterText(text, key, value as never)).toBe(expected);
  });

  // Texts YAML would read as something else are quoted; numbers and booleans stay as they are.
  it.each([
    ['yes', '"yes"'],
    ['a: b', '"a: b"'],
    ['12', '"12"'],
    ['# note', '"# note"'],
    ['[[Project]]', '"[[Project]]"'],
    ['say "hi"', 'say "hi"'],
    [' padded', '" padded"'],
    ['', '""'],
    ['Active', 'Active'],
    [12, '12'],
    [false, 'false'],
  ])('the value %j is written as %s', (value, written) => {
    expect(editFrontmatterText('---\n---\n', 'status', value as never)).toBe(`---\nstatus: ${written}\n---\n`);
  });

  it('removes a key with its items and leaves other text alone', () => {
    expect(editFrontmatterText('---\nrelated_to:\n  - "[[A]]"\nstatus: x\n---\nbody', 'related_to', undefined)).toBe('---\nstatus: x\n---\nbody');
    expect(editFrontmatterText('no block', 'status', undefined)).toBe('no block');
  });
});
