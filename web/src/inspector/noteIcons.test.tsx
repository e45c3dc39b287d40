import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { ICON_CATALOGUE } from './iconCatalogue';
import { NoteIcon, catalogueTypeIcon, iconValueKind, typeIcon } from './noteIcons';

describe('icon values', () => {
  it.each([
    ['rocket', 'named'], ['Rocket', 'named'], [' gear six ', 'named'], ['gear_six', 'named'], ['rocket_ship', 'none'],
    ['abc', 'none'], ['', 'none'], ['   ', 'none'], ['🚀', 'emoji'], ['🇫🇷', 'emoji'], ['👋🏽', 'emoji'], ['👨‍👩‍👧', 'emoji'],
    ['❤️', 'emoji'], ['🚀🎉', 'emoji'], ['a🚀', 'none'], ['1', 'none'], ['https://example.com/x.png', 'image'], ['ftp://x/y.png', 'none'],
  ])('%j is %s', (value, kind) => {
    expect(iconValueKind(value).kind).toBe(kind);
  });

  it('non-texts are none', () => {
    expect(iconValueKind(42).kind).toBe('none');
    expect(iconValueKind(null).kind).toBe('none');
  });

  it('the catalogue has 287 distinct names, each drawing an icon', () => {
    expect(ICON_CATALOGUE).toHaveLength(287);
    expect(new Set(ICON_CATALOGUE.map(([n]) => n)).size).toBe(287);
    const { container } = render(<div>{ICON_CATALOGUE.map(([name]) => <NoteIcon key={name} icon={name} />)}</div>);
    expect(container.querySelectorAll('svg')).toHaveLength(287);
  });

  it('type icons: own list for typeIcon, the built-in table for the catalogue', () => {
    const byName = new Map(ICON_CATALOGUE);
    expect(typeIcon('Mission')).toBe(byName.get('file-text'));
    expect(typeIcon('Project')).toBe(byName.get('wrench'));
    expect(typeIcon('Project', 'star')).toBe(byName.get('star'));
    expect(typeIcon('Project', 'unknown-icon')).toBe(byName.get('file-text'));
    expect(catalogueTypeIcon('mission')).toBe(byName.get('rocket'));
    expect(catalogueTypeIcon('Recommendation')).toBe(byName.get('tag'));
    expect(catalogueTypeIcon('Recipe')).toBe(byName.get('file-text'));
  });
});
