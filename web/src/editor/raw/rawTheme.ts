// Look of the raw editor: the app's tokens, Markdown and YAML highlighting, frontmatter marks.
import { EditorView } from '@codemirror/view';
import { HighlightStyle } from '@codemirror/language';
import { tags } from '@lezer/highlight';

const MONO = ['JetBrains Mono', 'ui-monospace', 'SFMono-Regular', 'Menlo', 'Monaco', 'Consolas', 'Liberation Mono', 'Courier New', 'monospace']
  .map((name) => (/[\s-]/.test(name) ? `"${name}"` : name))
  .join(', ');

export const rawEditorTheme = EditorView.theme({
  '&': { height: '100%', backgroundColor: 'var(--surface-editor)', color: 'var(--text-primary)', fontSize: '13px' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: MONO, lineHeight: '1.6' },
  '.cm-content': { padding: '16px 32px 16px 12px', caretColor: 'var(--text-primary)' },
  '.cm-gutters': { backgroundColor: 'var(--surface-editor)', color: 'var(--text-muted)', borderRight: '1px solid var(--border-subtle)', paddingLeft: '6px' },
  '.cm-lineNumbers .cm-gutterElement': { textAlign: 'right', minWidth: '28px', paddingRight: '12px' },
  '.cm-activeLine, .cm-activeLineGutter': { backgroundColor: 'var(--state-hover-subtle)' },
  '.cm-line': { unicodeBidi: 'plaintext', textAlign: 'start' },
  '.cm-frontmatter-delimiter': { color: 'var(--syntax-frontmatter-key)', fontWeight: '600' },
  '.cm-frontmatter-key': { color: 'var(--syntax-frontmatter-key)' },
  '.cm-frontmatter-value': { color: 'var(--syntax-frontmatter-value)' },
});

export const rawHighlightStyle = HighlightStyle.define([
  { tag: tags.heading1, color: 'var(--syntax-heading)', fontWeight: 'bold', fontSize: '1.4em' },
  { tag: tags.heading2, fontWeight: 'bold', fontSize: '1.25em' },
  { tag: tags.heading3, fontWeight: '600', fontSize: '1.1em' },
  { tag: [tags.heading4, tags.heading5, tags.heading6], fontWeight: '600' },
  { tag: tags.strong, fontWeight: 'bold' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  { tag: tags.link, color: 'var(--syntax-link)', textDecoration: 'underline' },
  { tag: tags.url, color: 'var(--syntax-link)' },
  { tag: tags.monospace, color: 'var(--syntax-monospace)', backgroundColor: 'var(--syntax-monospace-bg)', borderRadius: '3px' },
  { tag: tags.quote, color: 'var(--syntax-muted)', fontStyle: 'italic' },
  { tag: tags.contentSeparator, color: 'var(--syntax-muted)' },
  { tag: [tags.processingInstruction, tags.meta], color: 'var(--syntax-monospace)', fontWeight: '600' },
]);
