// Places the note's formatting toolbar: above the selection, on the side the block's text
// is aligned to, shown by the visibility rules of toolbarVisibility.ts, and kept open while
// the pointer travels between a selected media block and the toolbar.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { blockHasType, defaultProps } from '@blocknote/core';
import { FormattingToolbarExtension } from '@blocknote/core/extensions';
import { PositionPopover, useBlockNoteEditor, useEditorState, useExtension, useExtensionState, type FloatingUIOptions } from '@blocknote/react';
import { flip, offset, shift } from '@floating-ui/react';
import { inMediaCorridor } from './surfacePointer';
import { ToolbarVisibility } from './toolbarVisibility';

export const TOOLBAR_Z_INDEX = 40;
const MEDIA_BLOCKS = new Set(['file', 'image', 'audio', 'video']);
const IDLE_SELECTION: { from: number; to: number; placement: 'top-start' | 'top' | 'top-end'; media: string | null } = { from: -1, to: -1, placement: 'top-start', media: null };

/** The popover side for a block's text alignment. */
export function toolbarPlacement(alignment: unknown): 'top-start' | 'top' | 'top-end' {
  if (alignment === 'center') return 'top';
  if (alignment === 'right') return 'top-end';
  return 'top-start';
}

export function NoteFormattingToolbarController({ container, children }: { container: HTMLElement | null; children: ReactNode }) {
  const editor = useBlockNoteEditor();
  const extension = useExtension(FormattingToolbarExtension, { editor });
  const requested = useExtensionState(FormattingToolbarExtension, { editor });
  const [visible, setVisible] = useState(false);
  const [visibility] = useState(() => new ToolbarVisibility(setVisible));
  const toolbarRef = useRef<HTMLDivElement | null>(null);

  // Read only while the toolbar is asked for or still shown. While the user types it is
  // neither, and a selection that moved with each key drew this again each time: every
  // commit of the page reads where the caret is in the whole editable (React keeps the
  // focused element's selection across commits), some milliseconds per key in a long note.
  const wanted = requested || visible;
  const selection = useEditorState({
    editor,
    selector: ({ editor: e }) => {
      if (!wanted) return IDLE_SELECTION;
      const { from, to } = e.prosemirrorState.selection;
      const block = e.getTextCursorPosition().block;
      const aligned = blockHasType(block, e, block.type, { textAlignment: defaultProps.textAlignment });
      return { from, to, placement: toolbarPlacement(aligned ? block.props.textAlignment : undefined), media: MEDIA_BLOCKS.has(block.type) ? block.id : null };
    },
    equalityFn: (a, b) => !!a && !!b && a.from === b.from && a.to === b.to && a.placement === b.placement && a.media === b.media,
  });
  // While the toolbar lingers its selection may be gone: it stays where it was.
  const [position, setPosition] = useState<{ from: number; to: number } | undefined>(undefined);
  if (requested && (position?.from !== selection.from || position?.to !== selection.to)) setPosition({ from: selection.from, to: selection.to });

  const hasContent = useEditorState({ editor, selector: ({ editor: e }) => !!e.domElement?.isConnected && e.prosemirrorState.doc.content.size > 0 });
  useEffect(() => visibility.update({ requested, hasContent }), [visibility, requested, hasContent]);
  useEffect(() => () => visibility.dispose(), [visibility]);

  useEffect(() => {
    if (!container) return undefined;
    const start = () => visibility.compositionStart();
    const end = () => visibility.compositionEnd();
    container.addEventListener('compositionstart', start);
    container.addEventListener('compositionend', end);
    return () => {
      container.removeEventListener('compositionstart', start);
      container.removeEventListener('compositionend', end);
    };
  }, [container, visibility]);

  // Between a selected image (or file, audio, video) and its toolbar the pointer crosses
  // other blocks: those moves keep the toolbar open and never reach the editor.
  const media = selection.media;
  useEffect(() => {
    if (!visible || !media || !container) return undefined;
    const onMove = (event: MouseEvent) => {
      const element = container.querySelector(`[data-id="${CSS.escape(media)}"] [data-content-type]`);
      const toolbar = toolbarRef.current;
      if (!element || !toolbar) return;
      const inside = inMediaCorridor({ x: event.clientX, y: event.clientY }, element.getBoundingClientRect(), toolbar.getBoundingClientRect());
      visibility.update({ hovered: inside });
      if (inside) event.stopPropagation();
    };
    window.addEventListener('mousemove', onMove, true);
    return () => window.removeEventListener('mousemove', onMove, true);
  }, [visible, media, container, visibility]);

  const options = useMemo<FloatingUIOptions>(() => ({
    useFloatingOptions: {
      open: visible,
      onOpenChange: (open, _event, reason) => {
        if (open) return;
        extension.store.setState(false);
        visibility.close();
        if (reason === 'escape-key') editor.focus();
      },
      placement: selection.placement,
      middleware: [offset(10), shift(), flip()],
    },
    focusManagerProps: { disabled: true },
    elementProps: {
      style: { zIndex: TOOLBAR_Z_INDEX },
      onMouseEnter: () => visibility.update({ hovered: true }),
      onMouseLeave: () => visibility.update({ hovered: false }),
      onFocus: () => visibility.update({ focused: true }),
      onBlur: (event: React.FocusEvent) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) visibility.update({ focused: false });
      },
    },
  }), [visible, selection.placement, extension.store, visibility, editor]);

  return (
    <PositionPopover position={visible ? position : undefined} {...options}>
      <div ref={toolbarRef} className="velto-formatting-toolbar" data-testid="formatting-toolbar">{children}</div>
    </PositionPopover>
  );
}
