// One tool call of an agent: its label and state, and on demand its input and output.
import { memo, useState, type KeyboardEvent } from 'react';
import {
  ChevronDown, ChevronRight, CircleCheck, CircleX, ExternalLink, File, FilePen, FilePlus, FileText, Folder,
  Library, Loader2, Search, Terminal, Trash2,
} from 'lucide-react';
import type { AiToolAction } from './conversation';
import type { Translator } from '../i18n/translate';

const TOOL_ICONS: Record<string, typeof File> = {
  Bash: Terminal, Write: FilePlus, create_note: FilePlus, Edit: FilePen, Read: FileText, get_note: FileText,
  Glob: Folder, Grep: Search, search_notes: Search, get_vault_context: Library, open_note: ExternalLink, delete_note: Trash2,
};

const BOX_LIMIT = 800;
const boxText = (text: string) => (text.length > BOX_LIMIT ? `${text.slice(0, BOX_LIMIT)}…` : text);

function prettyInput(input: string): string {
  try {
    return JSON.stringify(JSON.parse(input), null, 2);
  } catch {
    return input;
  }
}

function ToolActionCardView({ action, t }: { action: AiToolAction; t: Translator }) {
  const [open, setOpen] = useState(false);
  const hasDetails = Boolean(action.input) || Boolean(action.output);
  const Icon = TOOL_ICONS[action.tool] ?? File;
  const toggle = () => hasDetails && setOpen((o) => !o);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      toggle();
    } else if (event.key === 'Escape' && open) {
      event.stopPropagation();
      setOpen(false);
    }
  };
  return (
    <div
      className="ai-action-card"
      data-testid="ai-action-card"
      data-tool={action.tool}
      data-status={action.status}
      style={{ background: action.tool === 'open_note' ? 'var(--accent-blue-light)' : 'var(--accent-blue-bg)' }}
    >
      <div className="ai-action-card__header" role="button" tabIndex={0} aria-expanded={hasDetails ? open : undefined} onClick={toggle} onKeyDown={onKeyDown}>
        {hasDetails ? (open ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />) : <Icon size={12} aria-hidden />}
        <span className="ai-action-card__label">{action.label}</span>
        {action.status === 'pending' ? <Loader2 size={12} className="ai-spin" aria-label="pending" />
          : action.status === 'done' ? <CircleCheck size={12} style={{ color: 'var(--accent-green)' }} aria-label="done" />
            : <CircleX size={12} style={{ color: 'var(--destructive)' }} aria-label="error" />}
      </div>
      {open ? (
        <div className="ai-action-card__details">
          {action.input ? (
            <>
              <div className="ai-action-card__caption">{t('aiChat.toolInput')}</div>
              <pre className="ai-action-card__box">{boxText(prettyInput(action.input))}</pre>
            </>
          ) : null}
          {action.output ? (
            <>
              <div className="ai-action-card__caption">{t('aiChat.toolOutput')}</div>
              <pre className="ai-action-card__box" style={action.status === 'error' ? { color: 'var(--destructive)' } : undefined}>{boxText(action.output)}</pre>
            </>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

export const ToolActionCard = memo(ToolActionCardView);
