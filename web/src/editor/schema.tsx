// The note editor's block schema: the editor's default blocks plus the items a note's
// Markdown needs that the editor does not know (wikilinks, TeX, Mermaid, raw HTML and
// other text kept byte for byte). Every custom item here is shown as text, except TeX and
// Mermaid, which are drawn by their renderers (blocks/): note text never becomes live DOM.
import { BlockNoteEditor, BlockNoteSchema, createBlockSpec, createInlineContentSpec, createStyleSpec, defaultBlockSpecs, defaultInlineContentSpecs, defaultStyleSpecs } from '@blocknote/core';
import { createReactBlockSpec } from '@blocknote/react';
import { installFastBlockLookup } from './blockLookup';
import { codeBlockSpec } from './blocks/codeBlock';
import { numberedListItemSpec } from './blocks/numberedList';
import { forgetMath, mathElement } from './blocks/math';
import { createTranslator, type Translator } from '../i18n/translate';
import { MermaidView } from './blocks/mermaid';

/** What the host knows about a wikilink's target; `null` when it does not resolve. */
export interface ResolvedWikilink {
  title: string;
  /** Colour of the note's type; falls back to the default wikilink colour when absent. */
  color?: string | null;
}

export interface WikilinkRenderContextValue {
  /** False until the vault's entries are loaded: links then show as not broken. */
  entriesLoaded: boolean;
  resolve: (name: string) => ResolvedWikilink | null;
}

const noEntries: WikilinkRenderContextValue = { entriesLoaded: false, resolve: () => null };

export const DEFAULT_WIKILINK_COLOR = 'var(--accent-blue)';
export const BROKEN_WIKILINK_COLOR = 'var(--text-muted)';

/** The label a wikilink shows when its target is not a known note: the last path segment, title-cased. */
export function fallbackWikilinkLabel(target: string): string {
  const segment = target.split('/').filter(Boolean).pop() ?? target;
  return segment.replace(/-/g, ' ').replace(/(^|\s)(\S)/g, (_m, space: string, first: string) => space + first.toUpperCase());
}

export interface WikilinkDisplay {
  label: string;
  color: string;
  broken: boolean;
}

/** Label, colour and state of a wikilink; an aliased link ("name|alias") shows its alias. */
export function describeWikilink(target: string, context: WikilinkRenderContextValue): WikilinkDisplay {
  const bar = target.indexOf('|');
  const name = bar >= 0 ? target.slice(0, bar) : target;
  const alias = bar >= 0 ? target.slice(bar + 1) : null;
  const resolved = context.entriesLoaded ? context.resolve(name.trim()) : null;
  const label = alias ?? resolved?.title ?? fallbackWikilinkLabel(name);
  if (!context.entriesLoaded) return { label, color: DEFAULT_WIKILINK_COLOR, broken: false };
  if (!resolved) return { label, color: BROKEN_WIKILINK_COLOR, broken: true };
  return { label, color: resolved.color || DEFAULT_WIKILINK_COLOR, broken: false };
}

// Wikilinks are drawn as plain elements, not as components: a long note holds hundreds of
// them, and a component per link (each its own portal) made showing such a note and every
// key typed in it grow with their number. How links resolve is kept per editor; the surface
// sets it as the vault's entries change and the links already drawn follow.
const wikilinkContexts = new WeakMap<object, WikilinkRenderContextValue>();
const WIKILINK_SELECTOR = 'span.wikilink[data-target]';

function paintWikilink(element: HTMLElement, target: string, context: WikilinkRenderContextValue): void {
  const display = describeWikilink(target, context);
  const className = display.broken ? 'wikilink wikilink--broken' : 'wikilink';
  // Only what changed is written: a redraw of every link must not restyle the whole note.
  if (element.className !== className) element.className = className;
  if (element.style.color !== display.color) element.style.color = display.color;
  // Text only: a note's link never becomes markup.
  if (element.textContent !== display.label) element.textContent = display.label;
}

/** How the editor's wikilinks resolve from now on; the links drawn inside `root` are redrawn. */
export function setWikilinkContext(editor: object, context: WikilinkRenderContextValue, root: ParentNode | null): void {
  wikilinkContexts.set(editor, context);
  root?.querySelectorAll<HTMLElement>(WIKILINK_SELECTOR).forEach((element) => paintWikilink(element, element.dataset.target ?? '', context));
}

const wikilinkSpec = createInlineContentSpec(
  { type: 'wikilink', propSchema: { target: { default: '' } }, content: 'none' } as const,
  {
    render: (inlineContent, _update, editor) => {
      const dom = document.createElement('span');
      const target = inlineContent.props.target;
      dom.dataset.target = target;
      paintWikilink(dom, target, wikilinkContexts.get(editor) ?? noEntries);
      return { dom };
    },
    toExternalHTML: (inlineContent) => {
      const dom = document.createElement('span');
      dom.textContent = `[[${inlineContent.props.target}]]`;
      return { dom };
    },
  },
);

// The interface language of each editor, for the labels of what it draws itself.
const translators = new WeakMap<object, Translator>();
const english = createTranslator('en');

/** The translator the editor's own drawn items label themselves with. */
export function setEditorTranslator(editor: object, t: Translator): void {
  translators.set(editor, t);
}

const mathInlineSpec = createInlineContentSpec(
  { type: 'mathInline', propSchema: { latex: { default: '' } }, content: 'none' } as const,
  {
    // The editor's own view draws the formula when it nears the view; its HTML output at once.
    render(this: { renderType?: string } | undefined, inlineContent, _update, editor) {
      return { dom: mathElement(inlineContent.props.latex, false, translators.get(editor) ?? english, this?.renderType === 'nodeView') };
    },
    // Copied or exported HTML keeps the formula's source.
    toExternalHTML: (inlineContent) => {
      const dom = document.createElement('code');
      dom.className = 'velto-math-inline-source';
      dom.textContent = `$${inlineContent.props.latex}$`;
      return { dom };
    },
  },
);

// Text the editor cannot represent but that must reach the file as written: inline HTML,
// comments, backslash escapes, character references and footnote markers. The text shows
// the character an escape or reference stands for, or the HTML's own source; the style's
// value is the source written back while the text is unchanged.
const literalStyleSpec = createStyleSpec(
  { type: 'literal', propSchema: 'string' } as const,
  {
    render: (source) => {
      const dom = document.createElement('span');
      dom.className = 'velto-literal';
      if (source !== undefined) dom.dataset.source = source;
      return { dom, contentDOM: dom };
    },
  },
);

// Drawn as a plain element, as inline formulas are (no component, no portal per formula).
const mathBlockSpec = createBlockSpec(
  { type: 'mathBlock', propSchema: { latex: { default: '' } }, content: 'none' } as const,
  {
    render(block, editor) {
      const dom = mathElement(block.props.latex, true, translators.get(editor) ?? english, this.renderType === 'nodeView');
      const formula = dom.firstElementChild as HTMLElement;
      return { dom, destroy: () => forgetMath(formula) };
    },
    toExternalHTML: (block) => {
      const pre = document.createElement('pre');
      pre.className = 'velto-math-block-source';
      const code = document.createElement('code');
      code.textContent = `$$\n${block.props.latex}\n$$`;
      pre.append(code);
      return { dom: pre };
    },
  },
);

const mermaidBlockSpec = createReactBlockSpec(
  { type: 'mermaidBlock', propSchema: { source: { default: '' }, diagram: { default: '' } }, content: 'none' } as const,
  {
    render: ({ block }) => <MermaidView diagram={block.props.diagram} source={block.props.source} />,
    toExternalHTML: ({ block }) => <pre className="velto-mermaid-source"><code>{block.props.source || block.props.diagram}</code></pre>,
    // Pasted HTML: a Mermaid code element becomes a diagram before the code block sees it.
    parse: (el) => {
      if (el.tagName !== 'PRE') return undefined;
      const code = el.querySelector('code');
      const language = (code?.getAttribute('data-language') ?? code?.className ?? '').toLowerCase();
      if (!/(^|\s|language-)mermaid\b/.test(language)) return undefined;
      const text = code?.textContent ?? '';
      const diagram = text.endsWith('\n') ? text : `${text}\n`;
      return { source: '```mermaid\n' + diagram + '```', diagram };
    },
    runsBefore: ['codeBlock'],
  },
);

// Block-level raw HTML, comments and footnote definitions: shown as the lines they were
// read from and written back unchanged.
const sourceBlockSpec = createReactBlockSpec(
  { type: 'sourceBlock', propSchema: { source: { default: '' } }, content: 'none' } as const,
  {
    render: ({ block }) => <pre className="velto-source-block"><code>{block.props.source}</code></pre>,
  },
);

export const noteSchema = BlockNoteSchema.create({
  blockSpecs: {
    ...defaultBlockSpecs,
    numberedListItem: numberedListItemSpec,
    codeBlock: codeBlockSpec,
    mathBlock: mathBlockSpec(),
    mermaidBlock: mermaidBlockSpec(),
    sourceBlock: sourceBlockSpec(),
  },
  inlineContentSpecs: {
    ...defaultInlineContentSpecs,
    wikilink: wikilinkSpec,
    mathInline: mathInlineSpec,
  },
  styleSpecs: { ...defaultStyleSpecs, literal: literalStyleSpec },
});

export type NoteSchema = typeof noteSchema;
export type NoteEditor = BlockNoteEditor<NoteSchema['blockSchema'], NoteSchema['inlineContentSchema'], NoteSchema['styleSchema']>;
export type NoteBlock = NoteEditor['document'][number];

/**
 * A bare editor over the note schema, not mounted anywhere: conversion, tests and
 * benchmarks use it; the editor surface builds on the same options.
 */
export function createHeadlessNoteEditor(options: Partial<Parameters<typeof BlockNoteEditor.create>[0]> = {}): NoteEditor {
  return installFastBlockLookup(BlockNoteEditor.create({ ...options, schema: noteSchema }) as unknown as NoteEditor);
}
