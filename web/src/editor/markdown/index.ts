// Conversion between note text and the rich editor's blocks, and the readers other views
// derive from a note's text. Stateless: every function takes what it works on.
import type { NoteEditor } from '../schema';
import { editorBodyOf, splitFrontmatter } from './frontmatter';
import { emptyHeadingRest, finishParsedBlocks, newBlockId, parseMarkdownWithFallback, quickBlocksForSimpleBody, type BlockLike } from './parse';
import { preprocessMarkdownForEditor } from './preprocess';
import { relativizeImageUrlsForStorage, serializeEditorBody } from './serialize';

export { editorBodyOf, splitFrontmatter, type SplitNote } from './frontmatter';
export { ASSET_URL_PREFIXES, preprocessMarkdownForEditor, rewriteImageUrlsForDisplay, rewriteMath, rewriteMermaidFences, rewriteWikilinks } from './preprocess';
export {
  decodePlaceholders,
  emptyHeadingRest,
  finishParsedBlocks,
  normalizeEditorBlocks,
  parseMarkdownWithFallback,
  quickBlocksForSimpleBody,
  type BlockLike,
  type ParsedBlocks,
} from './parse';
export { cleanUpMarkdown, normalizedBodyForComparison, relativizeImageUrlsForStorage, serializeBlocks, serializeEditorBody, warmSegments } from './serialize';
export { bindSourceBaseline, readNoteSourced, serializeSourced, type NoteSource } from './lossless';
export { deriveNoteTitle, firstH1Title, noteSnippet, noteWordCount, outgoingWikilinkTargets, slugifyTitle, type DerivedTitle } from './textReaders';

function bodyBlocks(editor: NoteEditor, body: string, vaultPath: string | null | undefined, context: string): BlockLike[] {
  const preprocessed = preprocessMarkdownForEditor(body, vaultPath);
  return quickBlocksForSimpleBody(preprocessed) ?? finishParsedBlocks(parseMarkdownWithFallback(editor, preprocessed, body, context));
}

/** A note's text as the editor's blocks (the frontmatter is not shown). */
export function noteTextToBlocks(editor: NoteEditor, noteText: string, options: { vaultPath?: string | null; context: string }): BlockLike[] {
  const rest = emptyHeadingRest(noteText);
  if (rest === null) return bodyBlocks(editor, editorBodyOf(noteText), options.vaultPath, options.context);
  const heading: BlockLike = { id: newBlockId(), type: 'heading', props: { level: 1, textColor: 'default', backgroundColor: 'default', textAlignment: 'left' }, content: [], children: [] };
  return [heading, ...bodyBlocks(editor, rest, options.vaultPath, options.context)];
}

/** The note's new text from the editor: the current frontmatter unchanged, then the written body; null when writing failed. */
export function editorToNoteText(editor: NoteEditor, currentText: string, options: { vaultPath?: string | null; context: string }): string | null {
  const body = serializeEditorBody(editor, options.context);
  if (body === null) return null;
  const stored = options.vaultPath ? relativizeImageUrlsForStorage(body, options.vaultPath) : body;
  return splitFrontmatter(currentText).frontmatter + stored;
}
