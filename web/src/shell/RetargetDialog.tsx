// The two picker dialogs of the active note: "Change Note Type" and "Move Note to Folder".
import { useEffect, useMemo, useRef, useState } from 'react';
import { Dialog } from 'radix-ui';
import { Check } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import type { FolderNode } from '../vault/types';
import '../navigation/viewDialog.css';

export interface PickerOption {
  id: string;
  label: string;
  detail?: string;
  current: boolean;
}

/** Type options: every known type name in locale order, the note's own marked current. */
export function typeOptions(types: readonly string[], current: string | null, compare: (a: string, b: string) => number): PickerOption[] {
  return [...new Set(types)].sort(compare).map((name) => ({ id: name, label: name, current: name === current }));
}

/** Folder options: the tree depth first, parents before children. */
export function folderOptions(folders: readonly FolderNode[], current: string): PickerOption[] {
  const out: PickerOption[] = [];
  const walk = (nodes: readonly FolderNode[]) => {
    for (const node of nodes) {
      out.push({ id: node.path, label: node.name, detail: node.path !== node.name ? node.path : undefined, current: node.path === current });
      walk(node.children);
    }
  };
  walk(folders);
  return out;
}

export type RetargetKind = 'type' | 'folder';
const PREFIX: Record<RetargetKind, string> = { type: 'retarget-note-type', folder: 'retarget-note-folder' };

interface RetargetDialogProps {
  kind: RetargetKind;
  open: boolean;
  noteTitle: string | null;
  options: readonly PickerOption[];
  /** Resolves true when the dialog may close; false or a rejection keeps it open. */
  onChoose(option: PickerOption): Promise<boolean>;
  onClose(): void;
  t: Translator;
}

export function RetargetDialog({ kind, open, noteTitle, options, onChoose, onClose, t }: RetargetDialogProps) {
  const prefix = PREFIX[kind];
  const [query, setQuery] = useState('');
  const q = query.trim().toLowerCase();
  const shown = useMemo(() => options.filter((o) => q === '' || o.label.toLowerCase().includes(q) || (o.detail ?? '').toLowerCase().includes(q)), [options, q]);
  const [highlight, setHighlight] = useState(0);
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    const current = shown.findIndex((o) => o.current);
    setHighlight(current >= 0 ? current : 0);
  }, [shown]);
  const close = () => {
    setQuery('');
    onClose();
  };
  const choose = async (option: PickerOption | undefined) => {
    if (!option) return;
    try {
      if (await onChoose(option)) close();
    } catch {
      /* the action reported its error; the dialog stays open */
    }
  };
  const description = noteTitle
    ? t(`retarget.${kind}.description`, { title: noteTitle })
    : t(`retarget.${kind}.descriptionNone`);
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog" data-testid={prefix}>
          <Dialog.Title className="dialog__title">{t(`retarget.${kind}.title`)}</Dialog.Title>
          <Dialog.Description className="dialog__description">{description}</Dialog.Description>
          <input autoFocus className="dialog__input" id={`${prefix}-search`} data-testid={`${prefix}-search`} placeholder={t(`retarget.${kind}.search`)} value={query} spellCheck={false} autoComplete="off"
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
                event.preventDefault();
                if (shown.length > 0) setHighlight((h) => (h + (event.key === 'ArrowDown' ? 1 : -1) + shown.length) % shown.length);
              } else if (event.key === 'Enter') {
                event.preventDefault();
                void choose(shown[highlight]);
              }
            }} />
          <ul ref={list} className="picker-list" role="listbox">
            {shown.length === 0 ? <li className="picker-empty" id={`${prefix}-empty`} data-testid={`${prefix}-empty`}>{t(`retarget.${kind}.empty`)}</li> : shown.map((option, i) => (
              <li key={option.id} id={`${prefix}-option:${option.id}`} data-testid={`${prefix}-option:${option.id}`} role="option" aria-selected={i === highlight}
                className={i === highlight ? 'picker-option is-highlighted' : 'picker-option'} onMouseMove={() => setHighlight(i)} onClick={() => void choose(option)}>
                <span className="picker-option__mark">{option.current ? <Check size={14} /> : null}</span>
                <span className="picker-option__text">
                  <span>{option.label}</span>
                  {option.detail ? <div className="picker-option__detail">{option.detail}</div> : null}
                </span>
                {option.current ? <span className="picker-option__current">{t('retarget.current')}</span> : null}
              </li>
            ))}
          </ul>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
