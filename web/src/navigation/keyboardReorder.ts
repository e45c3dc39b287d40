// Keyboard reordering of a vertical list, apart from the DOM: a focused row is picked up
// with Space or Enter, moved one place per arrow key and dropped with Space or Enter;
// Escape puts it back. Every key acts on the order as the previous key left it, so keys
// pressed in quick succession (or queued behind a busy page) are never lost.

/** A picked-up row, the order it makes now and the rows' boxes when it was picked up. */
export interface Lift {
  id: string;
  order: string[];
  boxes: ReadonlyMap<string, RowBox>;
}

export interface RowBox { top: number; height: number }

export interface KeyResult {
  lift: Lift | null;
  /** The new order, when the key dropped the row somewhere else. */
  drop?: string[];
  /** The key was ours: its default action (scrolling, a click) is to be prevented. */
  handled: boolean;
}

const PICK = new Set([' ', 'Enter']);

export function reorderKey(lift: Lift | null, ids: readonly string[], id: string, key: string, measure: () => ReadonlyMap<string, RowBox>): KeyResult {
  if (!lift || lift.id !== id) {
    if (!PICK.has(key) || !ids.includes(id)) return { lift, handled: false };
    return { lift: { id, order: [...ids], boxes: measure() }, handled: true };
  }
  if (key === 'Escape') return { lift: null, handled: true };
  if (PICK.has(key)) {
    const moved = lift.order.some((item, i) => item !== ids[i]);
    return moved ? { lift: null, drop: lift.order, handled: true } : { lift: null, handled: true };
  }
  const step = key === 'ArrowDown' ? 1 : key === 'ArrowUp' ? -1 : 0;
  if (step === 0) return { lift, handled: false };
  const from = lift.order.indexOf(id);
  const to = from + step;
  // At either end the key is still ours: the list does not scroll under a held row.
  if (to < 0 || to >= lift.order.length) return { lift, handled: true };
  const order = [...lift.order];
  order.splice(from, 1);
  order.splice(to, 0, id);
  return { lift: { ...lift, order }, handled: true };
}

/**
 * How far each row is shifted to show `order` over the slots of `ids`: the rows stack from
 * the first slot's top, each followed by the gap that followed the slot it takes.
 */
export function previewOffsets(ids: readonly string[], order: readonly string[], boxes: ReadonlyMap<string, RowBox>): Map<string, number> {
  const offsets = new Map<string, number>();
  const first = boxes.get(ids[0]);
  if (!first || ids.some((id) => !boxes.has(id))) return offsets;
  let top = first.top;
  order.forEach((id, slot) => {
    const box = boxes.get(id)!;
    offsets.set(id, top - box.top);
    const here = boxes.get(ids[slot])!;
    const next = boxes.get(ids[slot + 1]);
    top += box.height + (next ? next.top - (here.top + here.height) : 0);
  });
  return offsets;
}
