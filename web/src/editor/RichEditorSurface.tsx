// The rich editor pane: the block editor over the note schema with toolbars and menus cut
// down to what survives a save as Markdown, "[[" and "@" completion, wikilinks that open
// only with Ctrl/Cmd, and the container's own pointer, copy and composition handling.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { TextSelection } from 'prosemirror-state';
import { MantineProvider } from '@mantine/core';
import { BlockNoteView } from '@blocknote/mantine';
import '@blocknote/mantine/style.css';
import {
  BlockTypeSelect,
  CreateLinkButton,
  DeleteLinkButton,
  DragHandleMenu,
  EditLinkButton,
  FileCaptionButton,
  FileDeleteButton,
  FileReplaceButton,
  FormattingToolbar,
  LinkToolbar,
  LinkToolbarController,
  NestBlockButton,
  RemoveBlockItem,
  SideMenu,
  SideMenuController,
  SuggestionMenuController,
  TableCellMergeButton,
  TableColumnHeaderItem,
  TableRowHeaderItem,
  UnnestBlockButton,
  getDefaultReactSlashMenuItems,
  useBlockNoteEditor,
  useComponentsContext,
  useEditorState,
  type BlockTypeSelectItem,
  type DefaultReactSuggestionItem,
  type SuggestionMenuProps,
} from '@blocknote/react';
import { filterSuggestionItems } from '@blocknote/core/extensions';
import {
  Bold, Code, CodeXml, Heading1, Heading2, Heading3, Heading4, Heading5, Heading6, Italic, List, ListChecks, ListOrdered, Pilcrow, Quote, Strikethrough, ExternalLink, BookOpen,
} from 'lucide-react';
import { openWebUrl } from '../properties/values';
import { useAppSettings } from '../shell/appSettings';
import type { Translator } from '../i18n/translate';
import { currentRootTheme, RUNTIME_STYLE_NONCE, type ThemeMode } from '../theme/themeMode';
import type { VaultEntry } from './normalize';
import { setEditorTranslator, setWikilinkContext, type NoteEditor, type ResolvedWikilink, type WikilinkRenderContextValue } from './schema';
import { editorCssVariables } from './editorTheme';
import { linkCandidates, mentionSuggestions, wikilinkSuggestions, wikilinkTargetFor, type LinkCandidate, WIKILINK_MIN_QUERY, MENTION_MIN_QUERY } from './wikilinkCompletion';
import { wikilinkResolver } from '../vault/wikilinks';
import { watchFarBlocks } from './farBlocks';
import { SPELLING_OFF } from './noteEditor';
import { NoteFormattingToolbarController } from './NoteFormattingToolbarController';
import { EmptySpaceDrag, inSideMenuCorridor, titleClickMissed, type Point, type SelectionTarget } from './surfacePointer';
import './richEditor.css';
import { EditorRenderRecoveryBoundary } from './renderRecovery';
import { isPdfUrl, resolveVaultPdf } from './attachments/attachmentRules';
import { captureEvent } from '../shell/telemetry';
import { registerKeyScope } from '../shell/commands/keyScopes';

export interface RichEditorSurfaceProps {
  editor: NoteEditor;
  entries: readonly VaultEntry[];
  onNavigateWikilink: (target: string) => void;
  onChange: () => void;
  vaultPath: string | null;
  editable?: boolean;
  /** The element that scrolls the editor (the sync restores its position). */
  scrollRef?: (element: HTMLDivElement | null) => void;
}

const CSS_VARIABLES = editorCssVariables();

/** Whether the page's theme is dark, following changes of the root element. */
function usePageColorScheme(): ThemeMode {
  const [mode, setMode] = useState<ThemeMode>(() => currentRootTheme());
  useEffect(() => {
    const root = document.documentElement;
    const observer = new MutationObserver(() => setMode(currentRootTheme(root)));
    observer.observe(root, { attributes: true, attributeFilter: ['class', 'data-theme'] });
    return () => observer.disconnect();
  }, []);
  return mode;
}


/**
 * Turns spelling aids off on the fields of the editor's toolbars and menus as they appear.
 * The editable document itself gets them from the editor (createNoteEditor): setting them
 * from outside would fight the editor, which renders its DOM again on attribute changes.
 */
function useSpellingAidsOff(element: HTMLElement | null) {
  useEffect(() => {
    if (!element) return undefined;
    const apply = () => {
      element.querySelectorAll('input, textarea').forEach((field) => {
        // Inputs inside the document (checkboxes of checklist items) belong to the editor,
        // which renders them again when their attributes change.
        if (field.closest('.ProseMirror')) return;
        for (const [name, value] of Object.entries(SPELLING_OFF)) {
          if (field.getAttribute(name) !== value) field.setAttribute(name, value);
        }
      });
    };
    apply();
    const observer = new MutationObserver(apply);
    observer.observe(element, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [element]);
}

/** Whether two entries show the same in a link: a save that only changes a note's date or snippet keeps it. */
function sameForLinks(a: VaultEntry, b: VaultEntry): boolean {
  return a === b || (a.path === b.path && a.filename === b.filename && a.title === b.title && (a.isA ?? '') === (b.isA ?? '') && (a.color ?? '') === (b.color ?? '')
    && a.aliases.length === b.aliases.length && a.aliases.every((alias, i) => alias === b.aliases[i]));
}

/**
 * The entries, kept as the same array while nothing a link shows changed: every save
 * updates the listing, and a new array would draw every wikilink of the note again. The
 * store keeps the objects of unchanged entries, so the check is mostly one comparison each.
 */
function useLinkEntries(entries: readonly VaultEntry[]): readonly VaultEntry[] {
  const [held, setHeld] = useState(entries);
  if (held !== entries && !(held.length === entries.length && held.every((entry, i) => sameForLinks(entry, entries[i])))) {
    setHeld(entries);
    return entries;
  }
  return held;
}

// ---- formatting toolbar -----------------------------------------------------------------

type StyleName = 'bold' | 'italic' | 'strike' | 'code';
const STYLE_BUTTONS: ReadonlyArray<{ style: StyleName; key: string; secondary: string; Icon: typeof Bold }> = [
  { style: 'bold', key: 'bold', secondary: '**strong**', Icon: Bold },
  { style: 'italic', key: 'italic', secondary: '*emphasis*', Icon: Italic },
  { style: 'strike', key: 'strike', secondary: '~~strike~~', Icon: Strikethrough },
  { style: 'code', key: 'code', secondary: '`code`', Icon: Code },
];

function NoteStyleButton({ style, label, tooltip, secondary, icon }: { style: StyleName; label: string; tooltip: string; secondary: string; icon: ReactNode }) {
  const Components = useComponentsContext();
  const editor = useBlockNoteEditor();
  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => {
      const spec = (e.schema.styleSchema as Record<string, { propSchema?: unknown } | undefined>)[style];
      if (!e.isEditable || !spec || spec.propSchema !== 'boolean') return undefined;
      const blocks = e.getSelection()?.blocks ?? [e.getTextCursorPosition().block];
      if (!blocks.some((b) => b.content !== undefined)) return undefined;
      return { active: style in e.getActiveStyles() };
    },
  });
  if (!Components || state === undefined) return null;
  return (
    <Components.FormattingToolbar.Button
      className="bn-button"
      data-test={style}
      onClick={() => {
        editor.focus();
        editor.toggleStyles({ [style]: true } as never);
      }}
      isSelected={state.active}
      label={label}
      mainTooltip={tooltip}
      secondaryTooltip={secondary}
      icon={icon}
    />
  );
}

function noteBlockTypes(t: Translator): BlockTypeSelectItem[] {
  const icon = (I: typeof Bold) => I as unknown as BlockTypeSelectItem['icon'];
  const headings = [Heading1, Heading2, Heading3, Heading4, Heading5, Heading6];
  return [
    { name: t('richEditor.blockType.paragraph'), type: 'paragraph', icon: icon(Pilcrow) },
    ...headings.map((I, i) => ({ name: t('richEditor.blockType.heading', { level: i + 1 }), type: 'heading', props: { level: i + 1 }, icon: icon(I) })),
    { name: t('richEditor.blockType.quote'), type: 'quote', icon: icon(Quote) },
    { name: t('richEditor.blockType.bulletList'), type: 'bulletListItem', icon: icon(List) },
    { name: t('richEditor.blockType.numberedList'), type: 'numberedListItem', icon: icon(ListOrdered) },
    { name: t('richEditor.blockType.checklist'), type: 'checkListItem', icon: icon(ListChecks) },
    { name: t('richEditor.blockType.codeBlock'), type: 'codeBlock', icon: icon(CodeXml) },
  ];
}

/** Shown while the one selected block is a file block holding a PDF of the vault: opens it in the app. */
function OpenInReaderButton({ label, pdfTarget, open }: { label: string; pdfTarget(url: string): string | null; open(target: string): void }) {
  const Components = useComponentsContext();
  const editor = useBlockNoteEditor();
  const url = useEditorState({
    editor,
    selector: ({ editor: e }) => {
      const blocks = e.getSelection()?.blocks ?? [e.getTextCursorPosition().block];
      const block = blocks.length === 1 ? blocks[0] : undefined;
      return block?.type === 'file' ? String((block.props as { url?: unknown }).url ?? '') : null;
    },
  });
  const target = url ? pdfTarget(url) : null;
  if (!Components || !target) return null;
  return (
    <Components.FormattingToolbar.Button
      className="bn-button"
      data-test="openInReader"
      onClick={() => open(target)}
      label={label}
      mainTooltip={label}
      icon={<BookOpen size={16} />}
    />
  );
}

function NoteFormattingToolbar({ t, pdfTarget, openPdf }: { t: Translator; pdfTarget(url: string): string | null; openPdf(target: string): void }) {
  const editor = useBlockNoteEditor();
  const items = useMemo(() => noteBlockTypes(t), [t]);
  return (
    <FormattingToolbar>
      {editor.isEditable ? <BlockTypeSelect key="blockTypeSelect" items={items} /> : null}
      <OpenInReaderButton key="openInReader" label={t('editorExtras.openInReader')} pdfTarget={pdfTarget} open={openPdf} />
      <FileCaptionButton key="fileCaptionButton" />
      <FileReplaceButton key="replaceFileButton" />
      <FileDeleteButton key="fileDeleteButton" />
      {STYLE_BUTTONS.map(({ style, key, secondary, Icon }) => (
        <NoteStyleButton
          key={style}
          style={style}
          label={t(`richEditor.style.${key}`)}
          tooltip={t(`richEditor.style.${key}Tooltip`)}
          secondary={secondary}
          icon={<Icon size={16} />}
        />
      ))}
      <NestBlockButton key="nestBlockButton" />
      <UnnestBlockButton key="unnestBlockButton" />
      <CreateLinkButton key="createLinkButton" />
      <TableCellMergeButton key="tableCellMergeButton" />
    </FormattingToolbar>
  );
}

// ---- link toolbar ---------------------------------------------------------------------

function OpenLinkInBrowserButton({ url, t }: { url: string; t: Translator }) {
  const Components = useComponentsContext();
  if (!Components) return null;
  return (
    <Components.LinkToolbar.Button
      className="bn-button"
      label={t('richEditor.link.open')}
      mainTooltip={t('richEditor.link.open')}
      icon={<ExternalLink size={16} />}
      onClick={() => openWebUrl(url)}
    />
  );
}

// ---- suggestion menus -----------------------------------------------------------------

type LinkItem = DefaultReactSuggestionItem & { candidate: LinkCandidate };

function makeLinkMenu(t: Translator) {
  return function LinkMenu({ items, selectedIndex, onItemClick }: SuggestionMenuProps<LinkItem>) {
    return (
      <div className="wikilink-menu bn-suggestion-menu" role="listbox">
        {items.length === 0 ? <div className="wikilink-menu__empty">{t('richEditor.menu.noResults')}</div> : null}
        {items.map((item, index) => (
          <div
            key={`${item.candidate.title}-${item.candidate.path}`}
            role="option"
            aria-selected={index === selectedIndex}
            className={index === selectedIndex ? 'wikilink-menu__item is-selected' : 'wikilink-menu__item'}
            data-note-path={item.candidate.path}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => onItemClick?.(item)}
          >
            <span className="wikilink-menu__title">{item.title}</span>
            <span className="wikilink-menu__group">{item.candidate.group}</span>
          </div>
        ))}
      </div>
    );
  };
}

const SLASH_HIDDEN = new Set(['toggle_heading', 'toggle_heading_2', 'toggle_heading_3', 'toggle_list']);
const SLASH_MARKDOWN: Record<string, [string, string]> = {
  heading: ['heading', '#'], heading_2: ['heading', '##'], heading_3: ['heading', '###'],
  heading_4: ['heading', '####'], heading_5: ['heading', '#####'], heading_6: ['heading', '######'],
  quote: ['blockQuote', '>'], bullet_list: ['bulletList', '-'], numbered_list: ['numberedList', '1.'],
  check_list: ['checklist', '- [ ]'], code_block: ['codeBlock', '```...```'],
};

export function noteSlashItems(editor: NoteEditor, t: Translator): DefaultReactSuggestionItem[] {
  return getDefaultReactSlashMenuItems(editor)
    .filter((item) => !SLASH_HIDDEN.has((item as { key?: string }).key ?? ''))
    .map((item) => {
      const key = (item as { key?: string }).key ?? '';
      if (key === 'paragraph') return { ...item, subtext: t('richEditor.slash.paragraph') };
      const md = SLASH_MARKDOWN[key];
      if (!md) return item;
      return { ...item, subtext: t('richEditor.slash.markdownSafe', { what: t(`richEditor.slash.what.${md[0]}`), marker: `\`${md[1]}\`` }) };
    });
}

// The component matches a trigger of two characters against three, so "[[" is the second
// "[" typed right after a first one.
const WIKILINK_TRIGGER = '[';
const afterOpeningBracket = (tr: { selection: { from: number }; doc: { textBetween(from: number, to: number): string } }) =>
  tr.selection.from > 0 && tr.doc.textBetween(tr.selection.from - 1, tr.selection.from) === '[';

// ---- the surface ------------------------------------------------------------------------

/** The editor's surface; drawn again only when its own props or settings change. */
export const RichEditorSurface = memo(RichEditorSurfaceView);

function RichEditorSurfaceView({ editor, entries, onNavigateWikilink, onChange, vaultPath, editable = true, scrollRef }: RichEditorSurfaceProps) {
  const { t } = useAppSettings();
  const scheme = usePageColorScheme();
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  const [followLinks, setFollowLinks] = useState(false);
  const scrollRefRef = useRef(scrollRef);
  scrollRefRef.current = scrollRef;
  const attachContainer = useCallback((element: HTMLDivElement | null) => {
    setContainer(element);
    scrollRefRef.current?.(element);
  }, []);
  useSpellingAidsOff(container);
  useEffect(() => (container ? watchFarBlocks(container) : undefined), [container]);

  // Held back while an input method composes: one change when composition ends.
  const composing = useRef(false);
  const heldChange = useRef(false);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const handleChange = useCallback(() => {
    if (composing.current) heldChange.current = true;
    else onChangeRef.current();
  }, []);

  useEffect(() => {
    // Told React only when it changes: every key typed comes here twice.
    let following = false;
    const follow = (value: boolean) => {
      if (value === following) return;
      following = value;
      setFollowLinks(value);
    };
    const down = (event: KeyboardEvent) => follow(event.ctrlKey || event.metaKey);
    const clear = () => follow(false);
    const hidden = () => {
      if (document.visibilityState === 'hidden') clear();
    };
    const dropDown = registerKeyScope(down);
    const dropUp = registerKeyScope(down, { type: 'keyup' });
    window.addEventListener('blur', clear);
    document.addEventListener('visibilitychange', hidden);
    return () => {
      dropDown();
      dropUp();
      window.removeEventListener('blur', clear);
      document.removeEventListener('visibilitychange', hidden);
    };
  }, []);

  // On its way to the side menu the pointer crosses the text's left margin: those moves
  // are kept from the editor, which would otherwise move the menu to another block.
  useEffect(() => {
    if (!container) return undefined;
    const onMove = (event: MouseEvent) => {
      if (event.buttons !== 0) return;
      const menu = container.querySelector('.bn-side-menu');
      const view = editor.domElement;
      if (!menu || !view) return;
      if (inSideMenuCorridor({ x: event.clientX, y: event.clientY }, view.getBoundingClientRect(), menu.getBoundingClientRect()) && !menu.contains(event.target as Node)) {
        event.stopPropagation();
      }
    };
    window.addEventListener('mousemove', onMove, true);
    return () => window.removeEventListener('mousemove', onMove, true);
  }, [container, editor]);

  const linkEntries = useLinkEntries(entries);
  // Made only when a completion menu asks: the entries change with every title typed.
  const candidates = useMemo(() => {
    let made: LinkCandidate[] | null = null;
    return () => (made ??= linkCandidates(linkEntries));
  }, [linkEntries]);
  // The listing's index for links (targets, and each type's colour), made once per listing.
  const linkIndex = useMemo(() => {
    let made: { target: (name: string) => VaultEntry | undefined; typeColors: Map<string, string | null> } | null = null;
    return () => {
      if (made) return made;
      const typeColors = new Map<string, string | null>();
      for (const e of linkEntries) if (e.isA === 'Type' && !typeColors.has(e.title)) typeColors.set(e.title, e.color ?? null);
      made = { target: wikilinkResolver(linkEntries), typeColors };
      return made;
    };
  }, [linkEntries]);
  // The index is made while the page is idle once the listing changed, not by the first
  // link drawn after it: the next note shown would wait for it (a vault of thousands of notes).
  useEffect(() => {
    if (linkEntries.length === 0 || typeof requestIdleCallback !== 'function') return undefined;
    const handle = requestIdleCallback(() => void linkIndex(), { timeout: 2000 });
    return () => cancelIdleCallback(handle);
  }, [linkIndex, linkEntries]);
  const wikilinkContext = useMemo<WikilinkRenderContextValue>(() => {
    // A note links to the same few notes many times: each name is resolved once per listing.
    const resolved = new Map<string, ResolvedWikilink | null>();
    return {
      entriesLoaded: linkEntries.length > 0,
      resolve: (name) => {
        const known = resolved.get(name);
        if (known !== undefined) return known;
        const index = linkIndex();
        const entry = index.target(name);
        const result = entry ? { title: entry.title, color: (entry.isA ? index.typeColors.get(entry.isA) : null) ?? null } : null;
        resolved.set(name, result);
        return result;
      },
    };
  }, [linkEntries, linkIndex]);

  // Links drawn from now on read the new entries; those already drawn are redrawn.
  useLayoutEffect(() => setWikilinkContext(editor, wikilinkContext, container), [editor, wikilinkContext, container]);
  useLayoutEffect(() => setEditorTranslator(editor, t), [editor, t]);

  /** Runs a menu action only while this editor is still the one on the page. */
  const live = useCallback((action: () => void) => {
    const dom = editor.domElement;
    if (!container || !container.isConnected || !dom || !container.contains(dom)) {
      console.warn('[editor] Ignored stale suggestion menu action:', action);
      return;
    }
    action();
  }, [container, editor]);

  const insertLink = useCallback((candidate: LinkCandidate, trigger: string) => live(() => {
    // The menu removed the character that opened it and the query; the "[" typed before
    // that goes too.
    if (trigger === WIKILINK_TRIGGER) {
      editor.transact((tr) => {
        const { from } = tr.selection;
        if (from > 0 && tr.doc.textBetween(from - 1, from) === '[') tr.delete(from - 1, from);
      });
    }
    editor.insertInlineContent([{ type: 'wikilink', props: { target: wikilinkTargetFor(candidate.path, vaultPath) } }, ' '] as never);
    captureEvent('wikilink_inserted');
  }), [editor, live, vaultPath]);

  const linkItems = useCallback((rows: LinkCandidate[], trigger: string): LinkItem[] => rows.map((candidate) => ({
    title: candidate.label,
    subtext: candidate.group,
    candidate,
    onItemClick: () => insertLink(candidate, trigger),
  })), [insertLink]);

  const LinkMenu = useMemo(() => makeLinkMenu(t), [t]);

  const getSlashItems = useCallback(async (query: string) => {
    try {
      return filterSuggestionItems(noteSlashItems(editor, t), query);
    } catch (error) {
      console.warn('[editor] Ignored stale slash menu query:', error);
      return [];
    }
  }, [editor, t]);

  // A press on empty space around the document starts a text selection there; a press
  // that did not move is a click, which puts the caret at the end of the text.
  const selectionTarget = useMemo<SelectionTarget>(() => ({
    rect: () => (editor.domElement ?? container ?? document.body).getBoundingClientRect(),
    positionAt: ({ x, y }: Point) => editor.prosemirrorView?.posAtCoords({ left: x, top: y })?.pos ?? null,
    docStart: 1,
    docEnd: () => Math.max(1, (editor.prosemirrorView?.state.doc.content.size ?? 2) - 1),
    select: (anchor, head) => {
      const view = editor.prosemirrorView;
      if (!view) return;
      const { doc } = view.state;
      const clamp = (n: number) => Math.max(0, Math.min(n, doc.content.size));
      view.dispatch(view.state.tr.setSelection(TextSelection.between(doc.resolve(clamp(anchor)), doc.resolve(clamp(head)))));
    },
  }), [editor, container]);
  const drag = useMemo(() => new EmptySpaceDrag(selectionTarget), [selectionTarget]);
  const ignoreNextClick = useRef(false);

  const onMouseDownCapture = (event: React.MouseEvent) => {
    const target = event.target as HTMLElement;
    if (target.closest('.wikilink')) {
      // A press on a link leaves the caret where it is. An editor that does not have the
      // focus takes it, with the caret beside the link: otherwise the keys that follow
      // would go to whatever had the focus before (the note list) and the words be lost.
      event.preventDefault();
      const view = editor.prosemirrorView;
      if (editable && event.button === 0 && !(event.ctrlKey || event.metaKey) && view && !view.hasFocus()) {
        const at = selectionTarget.positionAt({ x: event.clientX, y: event.clientY });
        if (at !== null) selectionTarget.select(at, at);
        editor.focus();
      }
      return;
    }
    if (!editable || event.button !== 0) return;
    const onControls = target.closest('.bn-editor, .bn-toolbar, .bn-side-menu, .bn-menu-dropdown, .bn-suggestion-menu, .wikilink-menu, [role="dialog"], .mantine-Popover-dropdown, .velto-formatting-toolbar');
    if (onControls) return;
    event.preventDefault();
    editor.focus();
    drag.press({ x: event.clientX, y: event.clientY });
    const move = (e: MouseEvent) => {
      if ((e.buttons & 1) === 0) return;
      drag.move({ x: e.clientX, y: e.clientY });
    };
    const up = (e: MouseEvent) => {
      window.removeEventListener('mousemove', move, true);
      window.removeEventListener('mouseup', up, true);
      if (drag.release({ x: e.clientX, y: e.clientY })) {
        ignoreNextClick.current = true;
        // A click follows the release at once when it follows at all.
        setTimeout(() => {
          ignoreNextClick.current = false;
        }, 0);
        return;
      }
      putCaretAtEnd();
    };
    window.addEventListener('mousemove', move, true);
    window.addEventListener('mouseup', up, true);
  };

  const putCaretAtEnd = () => {
    const blocks = editor.document;
    for (let i = blocks.length - 1; i >= 0; i -= 1) {
      if (blocks[i].content !== undefined) {
        editor.setTextCursorPosition(blocks[i], 'end');
        break;
      }
    }
    editor.focus();
  };

  /** A click on the title heading that left the caret outside it lands at the title's end. */
  const headingClick = (target: HTMLElement) => {
    if (!editable || !titleClickMissed(target, window.getSelection()?.anchorNode ?? null)) return;
    const first = editor.document[0];
    if (first?.type === 'heading') editor.setTextCursorPosition(first, 'end');
  };

  const onClickCapture = (event: React.MouseEvent) => {
    const target = event.target as HTMLElement;
    if (ignoreNextClick.current) {
      ignoreNextClick.current = false;
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    headingClick(target);
    if (target.closest('code, pre')) return;
    if (openPdfAt(target, event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const wikilink = target.closest<HTMLElement>('.wikilink');
    const anchor = wikilink ? null : target.closest<HTMLAnchorElement>('a[href]');
    if (!wikilink && !anchor) return;
    event.preventDefault();
    event.stopPropagation();
    if (!(event.ctrlKey || event.metaKey)) return;
    if (wikilink) {
      const linkTarget = wikilink.getAttribute('data-target') ?? '';
      (document.activeElement as HTMLElement | null)?.blur?.();
      queueMicrotask(() => onNavigateWikilink(linkTarget));
      return;
    }
    // Only http and https addresses (a bare domain taken as https) go to the system browser.
    openWebUrl(anchor?.getAttribute('href') ?? '');
  };

  // A vault PDF opens in the app's own preview: from a file block (any click), a link (with
  // Ctrl or Cmd) or the toolbar's "Open in reader".
  const pdfTarget = (url: string): string | null => (isPdfUrl(url) ? resolveVaultPdf(url, { entries, vaultPath }) : null);
  const openPdf = (target: string) => {
    (document.activeElement as HTMLElement | null)?.blur?.();
    queueMicrotask(() => onNavigateWikilink(target));
  };
  const openPdfAt = (target: HTMLElement, followLink: boolean): boolean => {
    let url: string | null = null;
    const fileBlock = target.closest<HTMLElement>('[data-content-type="file"]');
    if (fileBlock && !target.closest('.bn-add-file-button')) {
      const id = fileBlock.closest<HTMLElement>('[data-id]')?.dataset.id;
      const block = id ? editor.getBlock(id) : undefined;
      url = block && 'url' in block.props ? String(block.props.url ?? '') : null;
    } else if (followLink) {
      url = target.closest<HTMLAnchorElement>('a[href]')?.getAttribute('href') ?? null;
    }
    const pdf = url ? pdfTarget(url) : null;
    if (!pdf) return false;
    openPdf(pdf);
    return true;
  };

  const onCopyCapture = (event: React.ClipboardEvent) => {
    const selection = window.getSelection();
    if (!selection || selection.isCollapsed || selection.rangeCount === 0 || !container) return;
    const range = selection.getRangeAt(0);
    if (!container.contains(range.commonAncestorContainer)) return;
    const ancestor = range.commonAncestorContainer instanceof Element ? range.commonAncestorContainer : range.commonAncestorContainer.parentElement;
    event.preventDefault();
    event.stopPropagation();
    if (ancestor?.closest('[data-content-type="codeBlock"], pre')) {
      event.clipboardData.setData('text/plain', selection.toString());
      return;
    }
    event.clipboardData.setData('text/plain', selection.toString().replace(/\r?\n$/, ''));
    const holder = document.createElement('div');
    const inline = ancestor?.closest('a, b, code, em, i, s, span, strong, u');
    const wrapper = inline && container.contains(inline) ? inline.cloneNode(false) : null;
    if (wrapper) {
      wrapper.appendChild(range.cloneContents());
      holder.appendChild(wrapper);
    } else {
      holder.appendChild(range.cloneContents());
    }
    const serializer = new XMLSerializer();
    event.clipboardData.setData('text/html', [...holder.childNodes].map((node) => serializer.serializeToString(node)).join(''));
  };

  return (
    <div
      ref={attachContainer}
      className="velto-rich-editor"
      data-testid="rich-editor"
      data-follow-links={followLinks ? 'true' : undefined}
      style={CSS_VARIABLES as CSSProperties}
      onMouseDownCapture={onMouseDownCapture}
      onClickCapture={onClickCapture}
      onCopyCapture={onCopyCapture}
      onCompositionStart={() => {
        composing.current = true;
      }}
      onCompositionEnd={() => {
        composing.current = false;
        if (heldChange.current) {
          heldChange.current = false;
          onChangeRef.current();
        }
      }}
    >
      <MantineProvider getStyleNonce={() => RUNTIME_STYLE_NONCE} withCssVariables={false} withGlobalClasses={false} getRootElement={() => undefined}>
          <EditorRenderRecoveryBoundary>
            {(attempt) => (
              <BlockNoteView
                key={attempt}
                editor={editor}
                theme={scheme}
                editable={editable}
                onChange={handleChange}
                formattingToolbar={false}
                linkToolbar={false}
                slashMenu={false}
                sideMenu={false}
              >
                <NoteFormattingToolbarController container={container}>
                  <NoteFormattingToolbar t={t} pdfTarget={pdfTarget} openPdf={openPdf} />
                </NoteFormattingToolbarController>
                <LinkToolbarController
                  linkToolbar={(props) => (
                    <LinkToolbar {...props}>
                      <EditLinkButton url={props.url} text={props.text} range={props.range} setToolbarOpen={props.setToolbarOpen} setToolbarPositionFrozen={props.setToolbarPositionFrozen} />
                      <OpenLinkInBrowserButton url={props.url} t={t} />
                      <DeleteLinkButton range={props.range} setToolbarOpen={props.setToolbarOpen} />
                    </LinkToolbar>
                  )}
                />
                <SideMenuController
                  sideMenu={() => (
                    <SideMenu
                      dragHandleMenu={() => (
                        <DragHandleMenu>
                          <RemoveBlockItem>{editor.dictionary.drag_handle.delete_menuitem}</RemoveBlockItem>
                          <TableRowHeaderItem>{editor.dictionary.drag_handle.header_row_menuitem}</TableRowHeaderItem>
                          <TableColumnHeaderItem>{editor.dictionary.drag_handle.header_column_menuitem}</TableColumnHeaderItem>
                        </DragHandleMenu>
                      )}
                    />
                  )}
                />
                <SuggestionMenuController triggerCharacter="/" getItems={getSlashItems} />
                <SuggestionMenuController
                  triggerCharacter={WIKILINK_TRIGGER}
                  shouldOpen={afterOpeningBracket}
                  minQueryLength={WIKILINK_MIN_QUERY}
                  getItems={async (query: string) => linkItems(wikilinkSuggestions(candidates(), query), WIKILINK_TRIGGER)}
                  suggestionMenuComponent={LinkMenu}
                  onItemClick={(item: LinkItem) => item.onItemClick()}
                />
                <SuggestionMenuController
                  triggerCharacter="@"
                  minQueryLength={MENTION_MIN_QUERY}
                  getItems={async (query: string) => linkItems(mentionSuggestions(candidates(), query), '@')}
                  suggestionMenuComponent={LinkMenu}
                  onItemClick={(item: LinkItem) => item.onItemClick()}
                />
              </BlockNoteView>
            )}
          </EditorRenderRecoveryBoundary>
      </MantineProvider>
    </div>
  );
}
