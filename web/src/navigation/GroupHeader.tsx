// The header of a sidebar group: chevron, upper-case label, and its buttons or count.
import type { ReactNode } from 'react';
import { ChevronDown, ChevronRight } from 'lucide-react';

interface GroupHeaderProps {
  label: string;
  collapsed: boolean;
  onToggle(): void;
  actions?: ReactNode;
  count?: ReactNode;
}

export function GroupHeader({ label, collapsed, onToggle, actions, count }: GroupHeaderProps) {
  return (
    <div className="sidebar-group__header">
      <button type="button" className="sidebar-group__toggle" aria-expanded={!collapsed} onClick={onToggle}>
        {collapsed ? <ChevronRight size={12} /> : <ChevronDown size={12} />}
        <span>{label.toUpperCase()}</span>
      </button>
      <span className="sidebar-group__end">{actions ?? count}</span>
    </div>
  );
}

export function CountChip({ count, loading, compact, active, style }: { count?: number | null; loading?: boolean; compact?: boolean; active?: boolean; style?: React.CSSProperties }) {
  if (loading) return <span className={compact ? 'count-chip is-compact is-loading' : 'count-chip is-loading'} />;
  if (!count) return null;
  return <span className={`count-chip${compact ? ' is-compact' : ''}${active ? ' is-active' : ''}`} style={style}>{count}</span>;
}
