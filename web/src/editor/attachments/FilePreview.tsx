// A vault file that is not a note, shown instead of the editor: images, PDFs, audio and
// video in the page through the asset scheme, anything else (or media that fail to load)
// as a panel that offers the default app.
import { useEffect, useState, type KeyboardEvent, type ReactNode } from 'react';
import { FileAudio, FileImage, FileQuestion, FileText, FileVideo, File as FileIcon } from 'lucide-react';
import { assetUrl, invokeCommand, isNativeHost } from '../../shell/backend';
import { captureEvent } from '../../shell/telemetry';
import type { Translator } from '../../i18n/translate';
import type { VaultEntry } from '../normalize';
import { previewKindOf, type PreviewKind } from '../../navigation/listModel';
import { fileTypeExtension } from './attachmentRules';
import './attachments.css';

export interface FilePreviewProps {
  entry: VaultEntry;
  onCopyFilePath?: (path: string) => void;
  onOpenExternalFile?: (path: string) => void;
  onRevealFile?: (path: string) => void;
  t: Translator;
}

const KIND_ICONS: Record<PreviewKind | 'none', typeof FileIcon> = { image: FileImage, pdf: FileText, audio: FileAudio, video: FileVideo, none: FileIcon };

async function openWithDefaultApp(path: string) {
  if (!isNativeHost()) return;
  try {
    await invokeCommand('open_vault_file_external', { path });
  } catch (error) {
    console.warn('Failed to open file with default app:', error);
  }
}

function Fallback({ kind, t, onOpen }: { kind: 'image' | 'pdf' | 'none'; t: Translator; onOpen: () => void }) {
  return (
    <div className="file-preview__fallback" data-testid="file-preview-fallback" data-fallback={kind}>
      <FileQuestion size={32} aria-hidden />
      <div className="file-preview__fallback-title">{t(`editorExtras.preview.failed.${kind}.title`)}</div>
      <div className="file-preview__fallback-text">{t(`editorExtras.preview.failed.${kind}.text`)}</div>
      <button type="button" className="foundation-button" onClick={onOpen}>{t('editorExtras.preview.openDefault')}</button>
    </div>
  );
}

export function FilePreview({ entry, onCopyFilePath, onOpenExternalFile, onRevealFile, t }: FilePreviewProps) {
  const kind = previewKindOf(entry);
  const [failedPath, setFailedPath] = useState<string | null>(null);
  const failed = failedPath === entry.path;
  const kindName = kind ?? 'unsupported';

  useEffect(() => {
    captureEvent('file_preview_opened', { preview_kind: kindName });
  }, [entry.path, kindName]);

  const open = () => {
    captureEvent('file_preview_action', { action: 'open_external', preview_kind: kindName });
    if (onOpenExternalFile) onOpenExternalFile(entry.path);
    else void openWithDefaultApp(entry.path);
  };
  const fail = (media: 'image' | 'audio' | 'video') => {
    setFailedPath(entry.path);
    captureEvent('file_preview_failed', { preview_kind: media });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== 'Escape') return;
    const list = document.getElementById('note-list-container');
    if (!list) return;
    event.preventDefault();
    list.focus();
  };

  const src = assetUrl(entry.path);
  let body: ReactNode;
  if (kind === 'image' && !failed) body = <img className="file-preview__image" src={src} alt={entry.title} onError={() => fail('image')} data-testid="file-preview-image" />;
  else if (kind === 'image') body = <Fallback kind="image" t={t} onOpen={open} />;
  // Outside the app there is no asset scheme to embed the PDF from: its panel shows at once.
  else if (kind === 'pdf' && !isNativeHost()) body = <Fallback kind="pdf" t={t} onOpen={open} />;
  else if (kind === 'pdf') {
    body = (
      <object className="file-preview__pdf" type="application/pdf" data={src} data-testid="file-preview-pdf">
        <Fallback kind="pdf" t={t} onOpen={open} />
      </object>
    );
  } else if (kind === 'audio' && !failed) body = <audio className="file-preview__audio" src={src} controls preload="metadata" onError={() => fail('audio')} data-testid="file-preview-audio" />;
  else if (kind === 'video' && !failed) body = <video className="file-preview__video" src={src} controls preload="metadata" onError={() => fail('video')} data-testid="file-preview-video" />;
  else body = <Fallback kind="none" t={t} onOpen={open} />;

  const Icon = KIND_ICONS[kind ?? 'none'];
  const ext = fileTypeExtension(entry);
  const title = entry.title || entry.filename;
  return (
    <section className="file-preview" role="group" tabIndex={-1} aria-label={t('editorExtras.preview.label', { title })} onKeyDown={onKeyDown} data-testid="file-preview" data-preview-kind={kindName}>
      <header className="file-preview__header" data-window-drag-region="true">
        <Icon size={16} aria-hidden />
        <span className="file-preview__title">{title}</span>
        <span className="file-preview__type">{ext ? t('editorExtras.preview.fileType', { type: ext }) : t('editorExtras.preview.file')}</span>
        <span className="file-preview__spacer" />
        {onRevealFile ? (
          <button type="button" className="foundation-button" onClick={() => {
            captureEvent('file_preview_action', { action: 'reveal', preview_kind: kindName });
            onRevealFile(entry.path);
          }}>{t('editorExtras.preview.reveal')}</button>
        ) : null}
        {onCopyFilePath ? (
          <button type="button" className="foundation-button" onClick={() => {
            captureEvent('file_preview_action', { action: 'copy_path', preview_kind: kindName });
            onCopyFilePath(entry.path);
          }}>{t('editorExtras.preview.copyPath')}</button>
        ) : null}
        <button type="button" className="foundation-button" onClick={open} data-testid="file-preview-open">{t('editorExtras.preview.open')}</button>
      </header>
      <div className={`file-preview__body file-preview__body--${kind ?? 'none'}`}>{body}</div>
    </section>
  );
}
