// Shown while deletions run: overlapping ones add up.
import { Loader2 } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import './deleteFlow.css';

export function DeleteProgressNotice({ count, t }: { count: number; t: Translator }) {
  if (count <= 0) return null;
  return (
    <div className="delete-progress" role="status" aria-live="polite" data-testid="delete-progress-notice">
      <Loader2 size={14} className="delete-progress__spinner" aria-hidden />
      <span>{count === 1 ? t('deleteToast.progressSingle') : t('deleteToast.progressBulk', { count })}</span>
    </div>
  );
}
