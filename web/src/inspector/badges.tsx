// The pills statuses and tags are shown as.
import { statusAccentOrFallback, statusLabel, tagAccent, type Accent } from '../properties/colors';

const pillStyle = (accent: Accent) => ({
  display: 'inline-block',
  maxWidth: 160,
  overflow: 'hidden',
  textOverflow: 'ellipsis',
  whiteSpace: 'nowrap',
  borderRadius: 16,
  padding: '1px 6px',
  fontFamily: 'Inter, sans-serif',
  fontSize: 10,
  fontWeight: 600,
  letterSpacing: 0,
  lineHeight: '14px',
  background: accent.background,
  color: accent.text,
}) as const;

export function StatusBadge({ status, locale }: { status: string; locale: string }) {
  const label = statusLabel(status, locale);
  return <span className="status-badge" style={pillStyle(statusAccentOrFallback(status))} title={label}>{label}</span>;
}

export function TagPill({ tag }: { tag: string }) {
  return <span className="tag-pill" style={pillStyle(tagAccent(tag))} title={tag}>{tag}</span>;
}
