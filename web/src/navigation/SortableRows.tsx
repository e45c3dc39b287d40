// Drag reordering shared by the sidebar's lists: a pointer drag starts after 5 px, and a
// focused row moves with the arrow keys once picked up with Space.
//
// The keys are handled here rather than by the drag library's keyboard sensor: that one
// listens for the moves only from the task after the pick-up and drops on the target its
// last render found, so keys pressed in quick succession (or queued behind a busy page)
// were lost and the row dropped back where it was. Here each key acts on the order the
// previous one left, and the rows are shifted from the boxes they had when picked up.
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { DndContext, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, arrayMove, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { previewOffsets, reorderKey, type Lift, type RowBox } from './keyboardReorder';

export const DRAG_DISTANCE_PX = 5;
/** How long the other rows take to slide aside while a picked-up row moves. */
const SHIFT_TRANSITION = 'transform 200ms ease';

interface KeyboardReorder {
  lifted: string | null;
  offsets: ReadonlyMap<string, number>;
  key(id: string, key: string): boolean;
  cancel(): void;
  register(id: string, node: HTMLElement | null): void;
}

const KeyboardReorderContext = createContext<KeyboardReorder | null>(null);

export function SortableRows({ ids, onReorder, children, disabled }: { ids: readonly string[]; onReorder?(ids: string[]): void; children: ReactNode; disabled?: boolean }) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_DISTANCE_PX } }));
  const onDragEnd = (event: DragEndEvent) => {
    const { active, over } = event;
    if (!over || active.id === over.id || !onReorder) return;
    const from = ids.indexOf(String(active.id));
    const to = ids.indexOf(String(over.id));
    if (from >= 0 && to >= 0) onReorder(arrayMove([...ids], from, to));
  };

  const nodes = useRef(new Map<string, HTMLElement>());
  // The key handler reads the lift as the previous key left it, rendered or not.
  const liftRef = useRef<Lift | null>(null);
  const [lift, setLiftState] = useState<Lift | null>(null);
  const setLift = useCallback((next: Lift | null) => {
    liftRef.current = next;
    setLiftState(next);
  }, []);
  const idsRef = useRef(ids);
  idsRef.current = ids;
  const reorderRef = useRef(onReorder);
  reorderRef.current = onReorder;

  // A list that changes under a held row (a reload, a rename) puts it back.
  const idsKey = ids.join('\u0000');
  useEffect(() => {
    if (liftRef.current) setLift(null);
  }, [idsKey, disabled, setLift]);

  const register = useCallback((id: string, node: HTMLElement | null) => {
    if (node) nodes.current.set(id, node);
    else nodes.current.delete(id);
  }, []);

  const keyboard = useMemo<KeyboardReorder>(() => ({
    lifted: lift?.id ?? null,
    offsets: lift ? previewOffsets(idsRef.current, lift.order, lift.boxes) : new Map(),
    key(id, key) {
      const measure = () => {
        // Layout offsets, which a row's transform (a drop still sliding back) leaves alone.
        const boxes = new Map<string, RowBox>();
        for (const item of idsRef.current) {
          const node = nodes.current.get(item);
          if (node) boxes.set(item, { top: node.offsetTop, height: node.offsetHeight });
        }
        return boxes;
      };
      const result = reorderKey(liftRef.current, idsRef.current, id, key, measure);
      if (result.lift !== liftRef.current) setLift(result.lift);
      if (result.drop) reorderRef.current?.(result.drop);
      return result.handled;
    },
    cancel() {
      if (liftRef.current) setLift(null);
    },
    register,
  }), [lift, setLift, register]);

  if (disabled || !onReorder) return <>{children}</>;
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={[...ids]} strategy={verticalListSortingStrategy}>
        <KeyboardReorderContext.Provider value={keyboard}>{children}</KeyboardReorderContext.Provider>
      </SortableContext>
    </DndContext>
  );
}

/** Wraps one row; the row's own handlers stay in charge of clicks and keys. */
export function SortableRow({ id, disabled, children }: { id: string; disabled?: boolean; children: (props: { ref(el: HTMLElement | null): void; style: React.CSSProperties; handlers: Record<string, unknown> }) => ReactNode }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id, disabled });
  const keyboard = useContext(KeyboardReorderContext);
  const node = useRef<HTMLElement | null>(null);
  const register = keyboard?.register;
  const ref = useCallback((el: HTMLElement | null) => {
    node.current = el;
    setNodeRef(el);
    register?.(id, el);
  }, [setNodeRef, register, id]);

  const lifted = keyboard?.lifted === id;
  const offset = keyboard?.lifted ? keyboard.offsets.get(id) ?? 0 : null;
  // The held row jumps to its place at once, so that it can be scrolled into view there.
  useLayoutEffect(() => {
    if (lifted) node.current?.scrollIntoView?.({ block: 'nearest' });
  }, [lifted, offset]);

  const keyHandlers = keyboard && !disabled ? {
    onKeyDown: (event: React.KeyboardEvent) => {
      if (event.target !== event.currentTarget || event.ctrlKey || event.metaKey || event.altKey) return;
      if (keyboard.key(id, event.key)) event.preventDefault();
    },
    onBlur: () => {
      if (lifted) keyboard.cancel();
    },
    onPointerDown: (event: React.PointerEvent) => {
      keyboard.cancel();
      (listeners?.onPointerDown as ((e: React.PointerEvent) => void) | undefined)?.(event);
    },
  } : {};

  const style: React.CSSProperties = offset !== null
    ? { transform: `translate3d(0, ${offset}px, 0)`, transition: lifted ? undefined : SHIFT_TRANSITION, opacity: lifted ? 0.6 : undefined }
    : { transform: CSS.Transform.toString(transform), transition, opacity: isDragging ? 0.6 : undefined };
  return <>{children({
    ref,
    style,
    handlers: { ...attributes, ...listeners, ...keyHandlers, 'aria-pressed': lifted || isDragging ? true : undefined },
  })}</>;
}
