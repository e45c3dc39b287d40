import { describe, expect, it } from 'vitest';
import { hideEditingHostFromReact } from './editingHost';

describe('hideEditingHostFromReact', () => {
  it.each([
    ['true', 'inherit'],
    ['', 'inherit'],
    ['TRUE', 'inherit'],
    ['false', 'false'],
    ['plaintext-only', 'plaintext-only'],
    [null, 'inherit'],
  ])('reads attribute %j as %j', (attribute, expected) => {
    const root = document.createElement('div');
    if (attribute !== null) root.setAttribute('contenteditable', attribute);
    hideEditingHostFromReact(root);
    expect(root.contentEditable).toBe(expected);
    // React checks exactly this before walking the element's nodes.
    expect(root.contentEditable === 'true').toBe(false);
  });

  it('follows the attribute the editor sets later and passes writes through', () => {
    const root = document.createElement('div');
    hideEditingHostFromReact(root);
    root.setAttribute('contenteditable', 'false');
    expect(root.contentEditable).toBe('false');
    root.contentEditable = 'true';
    expect(root.getAttribute('contenteditable')).toBe('true');
    expect(root.contentEditable).toBe('inherit');
    // Other elements keep the platform's own property.
    const other = document.createElement('div');
    expect(Object.getOwnPropertyDescriptor(other, 'contentEditable')).toBeUndefined();
  });
});
