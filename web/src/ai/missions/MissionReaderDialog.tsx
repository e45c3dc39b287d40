// What was sent beside what came back: a line diff with word marks, and both snapshots as
// read-only Markdown whose images show as links.
import { useMemo, useState } from 'react';
import { Dialog, Tabs } from 'radix-ui';
import { LoaderCircle } from 'lucide-react';
import type { Translator } from '../../i18n/translate';
import { ChatMarkdown } from '../ChatMarkdown';
import { lineDiff, type Segment } from './lineDiff';
import type { MissionSnapshots } from './missionCommands';

interface Props {
  open: boolean;
  version: number;
  snapshots: MissionSnapshots | null;
  loading: boolean;
  error: string | null;
  onClose(): void;
  t: Translator;
}

function Segments({ segments, mark }: { segments: Segment[]; mark: 'removed' | 'added' }) {
  return (
    <>
      {segments.map((s, i) => (s.kind === mark ? <span key={i} className={`mission-diff__word is-${mark}`}>{s.text}</span> : <span key={i}>{s.text}</span>))}
    </>
  );
}

function DiffView({ sent, received, t }: { sent: string; received: string; t: Translator }) {
  const diff = useMemo(() => lineDiff(sent, received), [sent, received]);
  if (diff.tooLarge) return <div className="mission-notice is-warning" data-testid="mission-cycle-reader-too-large">{t('missions.reader.tooLarge')}</div>;
  return (
    <div className="mission-diff" data-testid="mission-cycle-reader-diff">
      {diff.lines.map((line, i) => {
        if (line.kind === 'changed') {
          return (
            <div key={i} className="mission-diff__pair" data-kind="changed">
              <div className="mission-diff__line is-changed-old">- <Segments segments={line.before} mark="removed" /></div>
              <div className="mission-diff__line is-changed-new">+ <Segments segments={line.after} mark="added" /></div>
            </div>
          );
        }
        const prefix = line.kind === 'added' ? '+ ' : line.kind === 'removed' ? '- ' : '  ';
        return <div key={i} className={`mission-diff__line is-${line.kind}`} data-kind={line.kind}>{prefix}{line.text}</div>;
      })}
    </div>
  );
}

export function MissionReaderDialog({ open, version, snapshots, loading, error, onClose, t }: Props) {
  const [tab, setTab] = useState('diff');
  return (
    <Dialog.Root open={open} onOpenChange={(o) => {
      if (!o) onClose();
      else setTab('diff');
    }}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog mission-reader" data-testid="mission-cycle-reader" onOpenAutoFocus={() => setTab('diff')}>
          <Dialog.Title className="dialog__title">{t('mission.cycle.reader.title', { version })}</Dialog.Title>
          <Dialog.Description className="dialog__description">{t('mission.cycle.reader.description')}</Dialog.Description>
          <Tabs.Root value={tab} onValueChange={setTab} className="mission-reader__tabs">
            <Tabs.List className="mission-tabs">
              <Tabs.Trigger value="diff" className="mission-tabs__tab" data-testid="mission-reader-tab-diff">{t('mission.cycle.reader.diff')}</Tabs.Trigger>
              <Tabs.Trigger value="received" className="mission-tabs__tab" data-testid="mission-reader-tab-received">{t('mission.cycle.reader.received')}</Tabs.Trigger>
              <Tabs.Trigger value="sent" className="mission-tabs__tab" data-testid="mission-reader-tab-sent">{t('mission.cycle.reader.sent')}</Tabs.Trigger>
            </Tabs.List>
            <div className="mission-reader__body">
              {loading ? (
                <div className="mission-reader__loading"><LoaderCircle size={14} className="mission-spin" /> {t('mission.cycle.reader.loading')}</div>
              ) : error ? (
                <div className="dialog__error" role="alert">{`${t('mission.cycle.reader.error')}: ${error}`}</div>
              ) : !snapshots ? (
                <div className="mission-notice">{t('mission.cycle.reader.empty')}</div>
              ) : (
                <>
                  <Tabs.Content value="diff"><DiffView sent={snapshots.sent} received={snapshots.received} t={t} /></Tabs.Content>
                  <Tabs.Content value="received" data-testid="mission-reader-received"><ChatMarkdown content={snapshots.received} imagesAsLinks /></Tabs.Content>
                  <Tabs.Content value="sent" data-testid="mission-reader-sent"><ChatMarkdown content={snapshots.sent} imagesAsLinks /></Tabs.Content>
                </>
              )}
            </div>
          </Tabs.Root>
          <div className="dialog__buttons">
            <button type="button" className="dialog__button" onClick={onClose}>{t('missions.common.close')}</button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
