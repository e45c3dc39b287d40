// The strip between the layout and the status bar while an update is being checked,
// offered, downloaded or ready.
import { CheckCircle2, Download, ExternalLink, Loader2, X } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import type { AppUpdater } from './useAppUpdater';
import './update.css';

export function UpdateBanner({ updater, t }: { updater: AppUpdater; t: Translator }) {
  const { status } = updater;
  if (status.state === 'idle' || status.state === 'error') return null;
  return (
    <div className="update-banner" id="update-banner" data-testid="update-banner" data-state={status.state} role="status">
      {status.state === 'checking' ? (
        <>
          <Loader2 size={14} className="update-banner__spin" aria-hidden />
          <span>{t('update.checking')}</span>
        </>
      ) : null}
      {status.state === 'available' ? (
        <>
          <Download size={14} aria-hidden />
          <span><strong>Velto {status.displayVersion}</strong> {t('update.available')}</span>
          {updater.openReleaseNotes ? (
            <button type="button" className="update-banner__link" id="update-release-notes" data-testid="update-release-notes" onClick={updater.openReleaseNotes}>
              {t('update.releaseNotes')} <ExternalLink size={12} aria-hidden />
            </button>
          ) : null}
          <span className="update-banner__spacer" />
          <button type="button" className="update-banner__button" id="update-now-btn" data-testid="update-now-btn" onClick={() => void updater.startDownload()}>
            {t('update.updateNow')}
          </button>
          <button type="button" className="update-banner__icon" id="update-dismiss" data-testid="update-dismiss" aria-label={t('update.dismiss')} title={t('update.dismiss')} onClick={updater.dismiss}>
            <X size={14} aria-hidden />
          </button>
        </>
      ) : null}
      {status.state === 'downloading' ? (
        <>
          <Loader2 size={14} className="update-banner__spin" aria-hidden />
          <span>{t('update.downloading', { version: status.displayVersion })}</span>
          <span className="update-banner__track" id="update-progress" data-testid="update-progress">
            <span className="update-banner__fill" style={{ width: `${Math.round(status.progress * 100)}%` }} />
          </span>
          <span className="update-banner__percent">{Math.round(status.progress * 100)}%</span>
        </>
      ) : null}
      {status.state === 'ready' ? (
        <>
          <CheckCircle2 size={14} className="update-banner__ready" aria-hidden />
          <span><strong>Velto {status.displayVersion}</strong> {t('update.readyRestart')}</span>
          <span className="update-banner__spacer" />
          <button type="button" className="update-banner__button update-banner__button--green" id="update-restart-btn" data-testid="update-restart-btn" onClick={() => void updater.restart()}>
            {t('update.restartNow')}
          </button>
        </>
      ) : null}
    </div>
  );
}
