// Pointer rules of the rich editor's surface, apart from the DOM so they can be checked
// alone: the corridors that keep a menu or toolbar from vanishing while the pointer
// travels to it, and a text selection started on empty space around the document.

export interface Rect { left: number; top: number; right: number; bottom: number }
export interface Point { x: number; y: number }

export const SIDE_MENU_GROW_X = 8;
export const SIDE_MENU_GROW_Y = 6;
export const MEDIA_TOOLBAR_GROW = 8;
/** A press that moved this far (or reached another position) was a drag, not a click. */
export const DRAG_THRESHOLD_PX = 3;

const inside = (rect: Rect, { x, y }: Point) => x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;

/** From the editor's left edge to the side menu's right edge, over the menu's height. */
export function inSideMenuCorridor(point: Point, editor: Rect, menu: Rect): boolean {
  return inside({ left: editor.left, right: menu.right + SIDE_MENU_GROW_X, top: menu.top - SIDE_MENU_GROW_Y, bottom: menu.bottom + SIDE_MENU_GROW_Y }, point);
}

/** Within the rectangle joining a media element and the toolbar, grown on each side. */
export function inMediaCorridor(point: Point, media: Rect, toolbar: Rect): boolean {
  return inside({
    left: Math.min(media.left, toolbar.left) - MEDIA_TOOLBAR_GROW,
    top: Math.min(media.top, toolbar.top) - MEDIA_TOOLBAR_GROW,
    right: Math.max(media.right, toolbar.right) + MEDIA_TOOLBAR_GROW,
    bottom: Math.max(media.bottom, toolbar.bottom) + MEDIA_TOOLBAR_GROW,
  }, point);
}

/** The point moved 1 px inside the rectangle, where a document position can be found. */
export function clampInside(rect: Rect, { x, y }: Point): Point {
  const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));
  return { x: clamp(x, rect.left + 1, rect.right - 1), y: clamp(y, rect.top + 1, rect.bottom - 1) };
}

export interface SelectionTarget {
  /** The editor's rectangle on screen. */
  rect(): Rect;
  /** The document position at a point inside the editor, or null. */
  positionAt(point: Point): number | null;
  docStart: number;
  docEnd(): number;
  select(anchor: number, head: number): void;
}

/**
 * A selection started by a press on empty space: anchored at the position nearest the
 * press, its head following the pointer while the button is held. Whether the press was a
 * drag decides if the click that follows still counts.
 */
export class EmptySpaceDrag {
  private start: Point | null = null;
  private anchor = 0;
  private head = 0;
  private dragged = false;

  constructor(private readonly target: SelectionTarget) {}

  get active(): boolean {
    return this.start !== null;
  }

  private positionFor(point: Point): number {
    const rect = this.target.rect();
    const found = this.target.positionAt(clampInside(rect, point));
    if (found !== null) return found;
    return point.y < rect.top ? this.target.docStart : this.target.docEnd();
  }

  press(point: Point): void {
    this.start = point;
    this.dragged = false;
    this.anchor = this.positionFor(point);
    this.head = this.anchor;
    this.target.select(this.anchor, this.head);
  }

  move(point: Point): void {
    if (!this.start) return;
    const head = this.positionFor(point);
    if (Math.hypot(point.x - this.start.x, point.y - this.start.y) >= DRAG_THRESHOLD_PX || head !== this.anchor) this.dragged = true;
    if (head !== this.head) {
      this.head = head;
      this.target.select(this.anchor, head);
    }
  }

  /** Ends the press; true when it was a drag (the click that follows is to be ignored). */
  release(point: Point): boolean {
    this.move(point);
    this.start = null;
    return this.dragged;
  }
}

/**
 * A click on the title (a level-1 heading) that left the caret outside it: the caret then
 * belongs at the end of the note's first block.
 */
export function titleClickMissed(target: Element, caret: Node | null): boolean {
  const heading = target.closest('[data-content-type="heading"][data-level="1"]');
  return heading !== null && !(caret !== null && heading.contains(caret));
}
