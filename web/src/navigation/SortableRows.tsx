// Drag reordering shared by the sidebar's lists: a pointer drag starts after 5 px, and a
// focused row moves with the arrow keys once picked up with Space.
import type { ReactNode } from 'react';
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, arrayMove, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';

export const DRAG_DISTANCE_PX = 5;

export function SortableRows({ ids, onReorder, children, disabled }: { ids: readonly string[]; onReorder?(ids: string[]): void; children: ReactNode; disabled?: boolean }) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: DRAG_DISTANCE_PX } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragEnd = (event: DragEndEvent) => {
    const { active, over } = event;
    if (!over || active.id === over.id || !onReorder) return;
    const from = ids.indexOf(String(active.id));
    const to = ids.indexOf(String(over.id));
    if (from >= 0 && to >= 0) onReorder(arrayMove([...ids], from, to));
  };
  if (disabled || !onReorder) return <>{children}</>;
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={[...ids]} strategy={verticalListSortingStrategy}>{children}</SortableContext>
    </DndContext>
  );
}

/** Wraps one row; the row's own handlers stay in charge of clicks and keys. */
export function SortableRow({ id, disabled, children }: { id: string; disabled?: boolean; children: (props: { ref(el: HTMLElement | null): void; style: React.CSSProperties; handlers: Record<string, unknown> }) => ReactNode }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id, disabled });
  return <>{children({ ref: setNodeRef, style: { transform: CSS.Transform.toString(transform), transition, opacity: isDragging ? 0.6 : undefined }, handlers: { ...attributes, ...listeners } })}</>;
}
