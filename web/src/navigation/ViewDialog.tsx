// Creating and editing a saved view: its name and its filters.
import { useEffect, useRef, useState } from 'react';
import { Dialog } from 'radix-ui';
import type { SavedView } from '../vault/types';
import type { Translator } from '../i18n/translate';
import { FilterGroupEditor, emptyCondition } from './FilterGroupEditor';
import type { FilterGroup } from './filters';
import 'react-day-picker/style.css';
import './viewDialog.css';

type ViewDefinition = SavedView['definition'];
const NAME_FOCUS_MS = 50;

interface ViewDialogProps {
  open: boolean;
  editing: ViewDefinition | null;
  fields: readonly string[];
  onClose(): void;
  onSubmit(definition: ViewDefinition): Promise<boolean> | boolean;
  t: Translator;
}

/** The fields the dialog offers: the fixed five, then every property and relationship key. */
export function viewDialogFields(entries: ReadonlyArray<{ properties: Record<string, unknown>; relationships: Record<string, unknown> }>): string[] {
  const keys = new Set<string>();
  for (const e of entries) {
    for (const k of Object.keys(e.properties)) keys.add(k);
    for (const k of Object.keys(e.relationships)) keys.add(k);
  }
  const fixed = ['type', 'status', 'title', 'favorite', 'body'];
  return [...fixed, ...[...keys].filter((k) => !fixed.includes(k)).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))];
}

export function ViewDialog({ open, editing, fields, onClose, onSubmit, t }: ViewDialogProps) {
  const [name, setName] = useState('');
  const [filters, setFilters] = useState<FilterGroup>({ all: [emptyCondition(fields)] });
  const [icon, setIcon] = useState<string | null>(null);
  const [color, setColor] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState(false);
  const nameInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    setName(editing?.name ?? '');
    setFilters((editing?.filters as FilterGroup | undefined) ?? { all: [emptyCondition(fields)] });
    setIcon(editing?.icon ?? null);
    setColor(editing?.color ?? null);
    setSaving(false);
    setError(false);
    const timer = setTimeout(() => nameInput.current?.focus(), NAME_FOCUS_MS);
    return () => clearTimeout(timer);
    // Reopening starts afresh; the fields list changing under an open dialog does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, editing]);

  const submit = async () => {
    if (saving || name.trim() === '') return;
    setSaving(true);
    let ok = false;
    try {
      ok = await onSubmit({ name: name.trim(), icon: icon && icon.trim() !== '' ? icon : null, color, sort: null, filters });
    } catch {
      ok = false;
    }
    setSaving(false);
    if (ok) onClose();
    else setError(true);
  };

  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog view-dialog" data-testid="view-dialog" onOpenAutoFocus={(event) => event.preventDefault()}>
          <Dialog.Title className="dialog__title">{editing ? t('viewDialog.title.edit') : t('viewDialog.title.create')}</Dialog.Title>
          <Dialog.Description className="sr-only">{editing ? t('viewDialog.description.edit') : t('viewDialog.description.create')}</Dialog.Description>
          <form onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}>
            <label className="dialog__label" htmlFor="view-dialog-name">{t('viewDialog.nameLabel')}</label>
            <input id="view-dialog-name" ref={nameInput} className="dialog__input" placeholder={t('viewDialog.namePlaceholder')} value={name} spellCheck={false} autoComplete="off" data-testid="view-dialog-name"
              onChange={(event) => {
                setName(event.target.value);
                setError(false);
              }} />
            {error ? <div role="alert" className="dialog__error">{t('viewDialog.saveError')}</div> : null}
            <div className="dialog__label">{t('viewDialog.filtersLabel')}</div>
            <FilterGroupEditor group={filters} fields={fields} onChange={setFilters} t={t} />
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" onClick={onClose}>{t('common.cancel')}</button>
              <button type="submit" className="dialog__button is-primary" disabled={saving || name.trim() === ''} data-testid="view-dialog-submit">
                {editing ? t('common.save') : t('common.create')}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
