// Files renamed outside the app (git sees the rename once the new name is staged): offer
// to rewrite the wikilinks that still name the old files.
import { FileText } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import './git.css';

export function RenameBanner({ count, onUpdate, onIgnore, t }: { count: number; onUpdate(): void; onIgnore(): void; t: Translator }) {
  if (count === 0) return null;
  return (
    <div className="git-rename-banner" role="status" data-testid="rename-banner">
      <FileText size={14} aria-hidden />
      <span>{t(count === 1 ? 'git.rename.bannerOne' : 'git.rename.bannerMany', { count })}</span>
      <button type="button" className="dialog__button is-primary" data-testid="rename-banner-update" onClick={onUpdate}>{t('git.rename.update')}</button>
      <button type="button" className="dialog__button" data-testid="rename-banner-ignore" onClick={onIgnore}>{t('git.rename.ignore')}</button>
    </div>
  );
}
