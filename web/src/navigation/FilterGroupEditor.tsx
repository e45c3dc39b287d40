// The filter editor of the view dialog: AND/OR groups of conditions, nested groups, field,
// operator and value of each condition, dates with a calendar.
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { Popover } from 'radix-ui';
import { DayPicker } from 'react-day-picker';
import { format, parse as parseDate } from 'date-fns';
import { AlertTriangle, CalendarDays, Plus, Regex, X } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { REGEX_OPS, isFilterGroup, parseFilterDate, type FilterCondition, type FilterGroup, type FilterNode, type FilterOp } from './filters';

const OPS: readonly FilterOp[] = ['equals', 'not_equals', 'contains', 'not_contains', 'is_empty', 'is_not_empty', 'before', 'after'];
const RESOLVE_DELAY_MS = 250;

export function emptyCondition(fields: readonly string[]): FilterCondition {
  return { field: fields[0] ?? 'type', op: 'equals', value: '' };
}

const nodesOf = (group: FilterGroup): FilterNode[] => ('all' in group ? group.all : group.any);
const withNodes = (group: FilterGroup, nodes: FilterNode[]): FilterGroup => ('all' in group ? { all: nodes } : { any: nodes });

interface EditorProps {
  group: FilterGroup;
  fields: readonly string[];
  onChange(group: FilterGroup): void;
  onRemove?(): void;
  t: Translator;
}

export function FilterGroupEditor({ group, fields, onChange, onRemove, t }: EditorProps) {
  const isAll = 'all' in group;
  const nodes = nodesOf(group);
  const setNode = (i: number, node: FilterNode) => onChange(withNodes(group, nodes.map((n, j) => (j === i ? node : n))));
  const removeNode = (i: number) => onChange(withNodes(group, nodes.filter((_, j) => j !== i)));
  const other = isAll ? t('filters.or') : t('filters.and');
  return (
    <div className={onRemove ? 'filter-group is-nested' : 'filter-group'} data-testid="filter-group">
      <div className="filter-group__header">
        <button type="button" className="filter-group__mode" title={t('filters.switchTo', { mode: other })}
          onClick={() => onChange(isAll ? { any: nodes } : { all: nodes })}>
          {isAll ? t('filters.and') : t('filters.or')}
        </button>
        <span className="filter-group__hint">{isAll ? t('filters.matchAll') : t('filters.matchAny')}</span>
        {onRemove ? (
          <button type="button" className="filter-icon-button" title={t('filters.removeGroup')} aria-label={t('filters.removeGroup')} onClick={onRemove}><X size={13} /></button>
        ) : null}
      </div>
      {nodes.map((node, i) => (isFilterGroup(node) ? (
        <FilterGroupEditor key={i} group={node} fields={fields} onChange={(next) => setNode(i, next)} onRemove={() => removeNode(i)} t={t} />
      ) : (
        <ConditionRow key={i} condition={node} fields={fields} onChange={(next) => setNode(i, next)} onRemove={() => removeNode(i)} t={t} />
      )))}
      <div className="filter-group__add">
        <button type="button" className="filter-text-button" data-testid="filter-add" onClick={() => onChange(withNodes(group, [...nodes, emptyCondition(fields)]))}>
          <Plus size={12} />{t('filters.addFilter')}
        </button>
        <button type="button" className="filter-text-button" data-testid="filter-add-group" onClick={() => onChange(withNodes(group, [...nodes, { all: [emptyCondition(fields)] }]))}>
          <Plus size={12} />{t('filters.addGroup')}
        </button>
      </div>
    </div>
  );
}

function ConditionRow({ condition, fields, onChange, onRemove, t }: { condition: FilterCondition; fields: readonly string[]; onChange(c: FilterCondition): void; onRemove(): void; t: Translator }) {
  const op = condition.op;
  const isDate = op === 'before' || op === 'after';
  const noValue = op === 'is_empty' || op === 'is_not_empty';
  const setOp = (next: FilterOp) => {
    const updated: FilterCondition = { ...condition, op: next };
    if (!(condition.regex === true && REGEX_OPS.has(next))) delete updated.regex;
    onChange(updated);
  };
  return (
    <div className="filter-condition" data-testid="filter-condition">
      <FilterFieldCombobox value={condition.field} fields={fields} onChange={(field) => onChange({ ...condition, field })} t={t} />
      <select className="filter-select" value={OPS.includes(op) ? op : ''} onChange={(event) => setOp(event.target.value as FilterOp)} data-testid="filter-op" aria-label={t('filters.operator')}>
        {OPS.includes(op) ? null : <option value="">{op}</option>}
        {OPS.map((o) => <option key={o} value={o}>{t(`filters.op.${o}`)}</option>)}
      </select>
      {noValue ? <span className="filter-condition__spacer" /> : isDate ? (
        <DateValue value={String(condition.value ?? '')} onChange={(value) => onChange({ ...condition, value })} t={t} />
      ) : (
        <TextValue condition={condition} onChange={onChange} t={t} />
      )}
      <button type="button" className="filter-icon-button" title={t('filters.removeFilter')} aria-label={t('filters.removeFilter')} onClick={onRemove}><X size={13} /></button>
    </div>
  );
}

function TextValue({ condition, onChange, t }: { condition: FilterCondition; onChange(c: FilterCondition): void; t: Translator }) {
  const text = Array.isArray(condition.value) ? condition.value.join(', ') : String(condition.value ?? '');
  const canRegex = REGEX_OPS.has(condition.op);
  const invalid = useMemo(() => {
    if (condition.regex !== true) return false;
    try {
      new RegExp(text, 'i');
      return false;
    } catch {
      return true;
    }
  }, [condition.regex, text]);
  return (
    <span className="filter-value">
      <input className={invalid ? 'filter-input is-invalid' : 'filter-input'} placeholder={t('filters.valuePlaceholder')} value={text} spellCheck={false} autoComplete="off"
        data-testid="filter-value" onChange={(event) => onChange({ ...condition, value: event.target.value })} aria-invalid={invalid || undefined} />
      {invalid ? <AlertTriangle size={13} className="filter-value__warning" data-testid="filter-regex-warning" /> : null}
      {canRegex ? (
        <button type="button" className={condition.regex ? 'filter-icon-button is-on' : 'filter-icon-button'} title={t('filters.regexToggle')} aria-label={t('filters.regexToggle')} aria-pressed={condition.regex === true}
          onClick={() => {
            const next = { ...condition };
            if (condition.regex) delete next.regex;
            else next.regex = true;
            onChange(next);
          }}>
          <Regex size={13} />
        </button>
      ) : null}
    </span>
  );
}

const LONG_DATE = (d: Date) => format(d, 'MMMM d, yyyy');
const SHORT_DATE = (d: Date) => format(d, 'MMM d, yyyy');

function DateValue({ value, onChange, t }: { value: string; onChange(v: string): void; t: Translator }) {
  const [focused, setFocused] = useState(false);
  const [settled, setSettled] = useState(value);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), RESOLVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [value]);
  const resolved = parseFilterDate(settled);
  const picked = /^\d{4}-\d{2}-\d{2}$/.test(value) ? parseDate(value, 'yyyy-MM-dd', new Date()) : undefined;
  const pickedValid = picked && !Number.isNaN(picked.getTime()) ? picked : undefined;
  const label = pickedValid ? t('filters.openDatePickerWith', { date: SHORT_DATE(pickedValid) }) : t('filters.openDatePicker');
  return (
    <span className="filter-value filter-date">
      <input className="filter-input" placeholder={t('filters.datePlaceholder')} value={value} spellCheck={false} autoComplete="off" data-testid="filter-date"
        onFocus={() => setFocused(true)} onBlur={() => setFocused(false)} onChange={(event) => onChange(event.target.value)} />
      <Popover.Root open={open} onOpenChange={setOpen}>
        <Popover.Trigger asChild>
          <button type="button" className="filter-icon-button" title={pickedValid ? SHORT_DATE(pickedValid) : t('filters.pickDate')} aria-label={label}><CalendarDays size={13} /></button>
        </Popover.Trigger>
        <Popover.Portal>
          <Popover.Content className="popover-menu filter-calendar" sideOffset={4} align="end">
            <DayPicker mode="single" selected={pickedValid} defaultMonth={pickedValid}
              onSelect={(day) => {
                if (day) onChange(format(day, 'yyyy-MM-dd'));
                setOpen(false);
              }} />
          </Popover.Content>
        </Popover.Portal>
      </Popover.Root>
      {focused ? (
        <span className="filter-date__resolved" data-testid="filter-date-resolved">
          {resolved ? t('filters.resolvesTo', { date: LONG_DATE(resolved) }) : t('filters.notRecognized')}
        </span>
      ) : null}
    </span>
  );
}

export function FilterFieldCombobox({ value, fields, onChange, t }: { value: string; fields: readonly string[]; onChange(field: string): void; t: Translator }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState(value);
  const [highlight, setHighlight] = useState(0);
  const box = useRef<HTMLSpanElement>(null);
  const listId = useId();
  useEffect(() => setText(value), [value]);
  const offered = fields.includes(value) || value === '' ? fields : [value, ...fields];
  const q = open && text !== value ? text.trim().toLowerCase() : '';
  const matches = offered.filter((f) => f.toLowerCase().includes(q));
  const properties = matches.filter((f) => f !== 'body');
  const content = matches.filter((f) => f === 'body');
  const ordered = [...properties, ...content];
  const close = () => {
    setOpen(false);
    setText(value);
  };
  const pick = (field: string) => {
    setOpen(false);
    setText(field);
    onChange(field);
  };
  const onKey = (event: React.KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (!open) {
        setOpen(true);
        return;
      }
      if (ordered.length === 0) return;
      setHighlight((h) => (h + (event.key === 'ArrowDown' ? 1 : -1) + ordered.length) % ordered.length);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (open && ordered[highlight]) pick(ordered[highlight]);
    } else if (event.key === 'Escape') {
      if (open) {
        event.preventDefault();
        event.stopPropagation();
        close();
      }
    }
  };
  const renderOption = (field: string) => {
    const index = ordered.indexOf(field);
    return (
      <li key={field} role="option" aria-selected={index === highlight} className={index === highlight ? 'combo__option is-highlighted' : 'combo__option'}
        onMouseDown={(event) => event.preventDefault()} onMouseEnter={() => setHighlight(index)} onClick={() => pick(field)}>
        {field}
      </li>
    );
  };
  return (
    <span ref={box} className="combo" onBlur={(event) => {
      if (!box.current?.contains(event.relatedTarget as Node)) close();
    }}>
      <input className="filter-input combo__input" role="combobox" aria-expanded={open} aria-controls={listId} value={text} spellCheck={false} autoComplete="off" data-testid="filter-field"
        onFocus={(event) => {
          setOpen(true);
          setHighlight(0);
          event.currentTarget.select();
        }}
        onChange={(event) => {
          setText(event.target.value);
          setOpen(true);
          setHighlight(0);
        }}
        onKeyDown={onKey} />
      {open ? (
        <ul id={listId} role="listbox" className="combo__list">
          {ordered.length === 0 ? <li className="combo__empty">{t('filters.noResults')}</li> : null}
          {properties.length > 0 ? <li className="combo__group" role="presentation">{t('filters.group.properties')}</li> : null}
          {properties.map(renderOption)}
          {content.length > 0 ? <li className="combo__group" role="presentation">{t('filters.group.content')}</li> : null}
          {content.map(renderOption)}
        </ul>
      ) : null}
    </span>
  );
}
