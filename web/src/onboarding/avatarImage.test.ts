import { describe, expect, it } from 'vitest';
import { acceptedAvatarType, fittedSize } from './avatarImage';

describe('the profile photo', () => {
  it.each<[string, string, number, boolean]>([
    ['a PNG', 'image/png', 1000, true],
    ['a WebP', 'image/webp', 1000, true],
    ['a GIF at the limit', 'image/gif', 20 * 1024 * 1024, true],
    ['a JPEG over 20 MB', 'image/jpeg', 20 * 1024 * 1024 + 1, false],
    ['an SVG', 'image/svg+xml', 100, false],
    ['an empty file', 'image/png', 0, false],
  ])('%s', (_name, type, size, accepted) => {
    expect(acceptedAvatarType({ type, size })).toBe(accepted);
  });

  it('is scaled down to fit 512 pixels, never up', () => {
    expect(fittedSize(1600, 800)).toEqual({ width: 512, height: 256 });
    expect(fittedSize(300, 2000)).toEqual({ width: 77, height: 512 });
    expect(fittedSize(64, 64)).toEqual({ width: 64, height: 64 });
    expect(() => fittedSize(0, 10)).toThrow();
  });
});
