// The code blocks' colours in the editor: decorations from tokens made off the page's thread
// (codeHighlighter.ts). Only the blocks a transaction touched are looked at again; one whose
// tokens are not made yet keeps its last colours, moved with the edit, and asks for them;
// tokens that came are drawn together, once a frame. The DOM is what the editor's token
// parser drew: the block's style on its content element, a "shiki" span per styled run.
import { Plugin, PluginKey, type Transaction } from 'prosemirror-state';
import type { Node } from 'prosemirror-model';
import { Decoration, DecorationSet } from 'prosemirror-view';
import { highlightLanguage } from './codeLanguages';
import type { CodeTokens } from './codeTokens';

export interface TokenSource {
  /** undefined: not made yet; null: the code cannot be coloured. */
  cached(language: string, code: string): CodeTokens | null | undefined;
  request(language: string, code: string): void;
  /** Calls the listener after tokens came; returns the unsubscription. */
  subscribe(listener: () => void): () => void;
}

interface Wanted {
  language: string;
  code: string;
}

interface HighlightState {
  decorations: DecorationSet;
  /** The code of the blocks looked at last that still wait for their tokens. */
  wanted: Wanted[];
}

/** What every decoration of a block carries: the code it colours. */
interface BlockSpec {
  codeLanguage: string;
  code: string;
}

const CODE_BLOCK = 'codeBlock';
const key = new PluginKey<HighlightState>('velto-code-highlight');
const ARRIVED = 'tokens';

function blockDecorations(tokens: CodeTokens, pos: number, size: number, spec: BlockSpec): Decoration[] {
  const out: Decoration[] = [];
  if (tokens.root) out.push(Decoration.node(pos, pos + size, { style: tokens.root }, spec));
  const start = pos + 1;
  for (const [from, to, style] of tokens.spans) out.push(Decoration.inline(start + from, start + to, { style, class: 'shiki' }, spec));
  return out;
}

/**
 * The ranges of the final document the transaction's steps wrote to. A step that sets an
 * attribute maps no range, so its position is taken (a block's language is one).
 */
export function touchedRanges(tr: Transaction): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  tr.steps.forEach((step, i) => {
    const after = tr.mapping.slice(i + 1);
    const { pos } = step as { pos?: unknown };
    if (typeof pos === 'number') ranges.push([after.map(pos, -1), after.map(pos + 1, 1)]);
    step.getMap().forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      ranges.push([after.map(newStart, -1), after.map(newEnd, 1)]);
    });
  });
  return ranges;
}

/** The decorations with those of the code blocks in `ranges` brought up to date. */
function redecorate(doc: Node, decorations: DecorationSet, ranges: ReadonlyArray<readonly [number, number]>, source: TokenSource): HighlightState {
  const wanted: Wanted[] = [];
  const seen = new Set<number>();
  let set = decorations;
  const visit = (node: Node, pos: number) => {
    const end = pos + node.nodeSize;
    const old = set.find(pos, end, (spec: Partial<BlockSpec>) => spec.code !== undefined).filter((d) => d.from >= pos && d.to <= end);
    const language = highlightLanguage(String(node.attrs.language ?? ''));
    if (!language) {
      if (old.length) set = set.remove(old);
      return;
    }
    const code = node.textContent;
    const current = old[0]?.spec as BlockSpec | undefined;
    if (current && current.code === code && current.codeLanguage === language) return;
    const tokens = source.cached(language, code);
    if (tokens === undefined) {
      // The last colours stay, moved with the edit, until the tokens come.
      wanted.push({ language, code });
      return;
    }
    if (old.length) set = set.remove(old);
    if (tokens) set = set.add(doc, blockDecorations(tokens, pos, node.nodeSize, { codeLanguage: language, code }));
  };
  for (const [from, to] of ranges) {
    doc.nodesBetween(Math.max(0, from), Math.min(doc.content.size, to), (node, pos) => {
      if (node.type.name === CODE_BLOCK) {
        if (!seen.has(pos)) visit(node, pos);
        seen.add(pos);
        return false;
      }
      return !node.isTextblock;
    });
  }
  return { decorations: set, wanted };
}

const nextFrame = (run: () => void): (() => void) => {
  if (typeof requestAnimationFrame === 'function') {
    const frame = requestAnimationFrame(run);
    return () => cancelAnimationFrame(frame);
  }
  const timer = setTimeout(run, 16);
  return () => clearTimeout(timer);
};

/** The plugin colouring the code blocks of an editor from `source`. */
export function codeHighlightPlugin(source: TokenSource): Plugin<HighlightState> {
  return new Plugin<HighlightState>({
    key,
    state: {
      init: (_config, state) => redecorate(state.doc, DecorationSet.empty, [[0, state.doc.content.size]], source),
      apply(tr, value) {
        const arrived = tr.getMeta(key) === ARRIVED;
        if (!tr.docChanged && !arrived) return value;
        const decorations = value.decorations.map(tr.mapping, tr.doc);
        const next = redecorate(tr.doc, decorations, arrived ? [[0, tr.doc.content.size]] : touchedRanges(tr), source);
        // The view sees the state after the transactions other plugins append, not before:
        // what the first one wanted is asked for then.
        const carried = tr.getMeta('appendedTransaction') ? value.wanted : [];
        return carried.length ? { ...next, wanted: [...carried, ...next.wanted] } : next;
      },
    },
    // Asked for by the editor's view alone: an editor without one (a conversion) colours nothing.
    view(view) {
      const ask = (state: HighlightState | undefined) => {
        for (const { language, code } of state?.wanted ?? []) source.request(language, code);
      };
      // Blocks put in before the editor had a view are asked for now (their colours come
      // with the first tokens that arrive).
      const state = key.getState(view.state);
      if (state) ask(redecorate(view.state.doc, state.decorations, [[0, view.state.doc.content.size]], source));
      let cancel: (() => void) | null = null;
      const unsubscribe = source.subscribe(() => {
        cancel ??= nextFrame(() => {
          cancel = null;
          view.dispatch(view.state.tr.setMeta(key, ARRIVED));
        });
      });
      return {
        update(_view, previous) {
          const state = key.getState(view.state);
          if (state !== key.getState(previous)) ask(state);
        },
        destroy() {
          unsubscribe();
          cancel?.();
        },
      };
    },
    props: {
      decorations: (state) => key.getState(state)?.decorations,
    },
  });
}
