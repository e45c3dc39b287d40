// React, before each commit of any root, reads the focused element's selection as character
// offsets when that element is editable text: for an editing host it walks every node
// beneath it to count them. With the caret in a long note that walk ran on each render of
// the app (a key typed, a click, a menu hovered) over the whole document, some 15 ms a
// commit in a note of 4,000 blocks. React needs those offsets only to put a selection back
// in a field it moved focus away from; the editor keeps its own selection. So the editor's
// root reads as contentEditable "inherit" to scripts while it is editable: the attribute,
// the browser's editing and isContentEditable are unchanged.
const nativeSet = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'contentEditable')?.set;

/** The IDL value the attribute gives, save that an editable root reads as "inherit". */
function reportedValue(attribute: string | null): string {
  const value = attribute?.toLowerCase();
  if (value === 'false' || value === 'plaintext-only') return value;
  return 'inherit';
}

/** Hides the editor root's own editability from React's pre-commit selection read. */
export function hideEditingHostFromReact(root: HTMLElement): void {
  Object.defineProperty(root, 'contentEditable', {
    configurable: true,
    get(this: HTMLElement) {
      return reportedValue(this.getAttribute('contenteditable'));
    },
    set(this: HTMLElement, value: string) {
      if (nativeSet) nativeSet.call(this, value);
      else if (value === 'inherit') this.removeAttribute('contenteditable');
      else this.setAttribute('contenteditable', value);
    },
  });
}
