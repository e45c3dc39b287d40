// The welcome screen: a new workspace or an existing folder, and the same choice when the
// workspace in use has gone missing. Its texts are English in every language.
import { useEffect, useRef, type ReactNode } from 'react';
import { AlertTriangle, FolderOpen, FolderPlus, Loader2 } from 'lucide-react';
import { CenteredScreen } from './CenteredScreen';
import { APP_ICON_URL } from './appIcon';
import './onboarding.css';

export type WelcomeMode = 'welcome' | 'vault-missing';

export interface WelcomeScreenProps {
  mode: WelcomeMode;
  creating: boolean;
  error: string | null;
  onCreate(): void;
  onOpenFolder(): void;
}

const TEXTS = {
  welcome: {
    title: 'Welcome to Velto',
    subtitle: ['Your AI work made reliable'],
    create: ['Create a new workspace', 'Pick an empty folder. Velto sets up the defaults.'],
    open: ['Open an existing workspace', 'Point to a folder you already have.'],
  },
  'vault-missing': {
    title: 'Workspace not found',
    subtitle: ['The workspace folder could not be found on disk.', 'It may have been moved or deleted.'],
    create: ['Create a new workspace', 'Pick a fresh empty folder.'],
    open: ['Choose a different folder', 'Locate the moved workspace yourself.'],
  },
} as const;

function Card({ id, tone, icon, label, description, disabled, onClick, cardRef }: {
  id: string; tone: 'blue' | 'green'; icon: ReactNode; label: string; description: string; disabled: boolean;
  onClick(): void; cardRef(el: HTMLButtonElement | null): void;
}) {
  return (
    <button type="button" ref={cardRef} className="welcome-card" id={id} data-testid={id} disabled={disabled} onClick={onClick}>
      <span className={`welcome-card__tile welcome-card__tile--${tone}`}>{icon}</span>
      <span className="welcome-card__label">{label}</span>
      <span className="welcome-card__description">{description}</span>
    </button>
  );
}

export function WelcomeScreen({ mode, creating, error, onCreate, onOpenFolder }: WelcomeScreenProps) {
  const texts = TEXTS[mode];
  const cards = useRef<(HTMLButtonElement | null)[]>([null, null]);
  const actions = [onCreate, onOpenFolder];
  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  const creatingRef = useRef(creating);
  creatingRef.current = creating;

  useEffect(() => {
    if (!creatingRef.current) cards.current[0]?.focus();
  }, [mode]);

  // Tab and the arrows walk the two cards; Enter and Space run the focused one (the first
  // while the page itself has the focus).
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const active = document.activeElement;
      const onPage = !active || active === document.body || active === document.documentElement;
      const index = cards.current.findIndex((card) => card !== null && card === active);
      if (!onPage && index < 0) return;
      const at = index < 0 ? 0 : index;
      const forward = (event.key === 'Tab' && !event.shiftKey) || event.key === 'ArrowDown';
      const backward = (event.key === 'Tab' && event.shiftKey) || event.key === 'ArrowUp';
      if (forward || backward) {
        event.preventDefault();
        const next = (at + (forward ? 1 : -1) + 2) % 2;
        cards.current[next]?.focus();
        return;
      }
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        if (creatingRef.current) return;
        actionsRef.current[at]();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const missing = mode === 'vault-missing';
  return (
    <CenteredScreen testId="welcome-screen" className="welcome-screen">
      <div className="welcome-card-frame" data-mode={mode}>
        <div className="welcome-hero">
          <span className={`welcome-hero__tile${missing ? ' welcome-hero__tile--missing' : ''}`}>
            {missing ? <AlertTriangle size={32} aria-hidden /> : <img src={APP_ICON_URL} alt="Velto icon" width={64} height={64} />}
          </span>
          <h1 className="welcome-title">{texts.title}</h1>
          <p className="welcome-subtitle">
            {texts.subtitle.map((line) => <span key={line}>{line}</span>)}
          </p>
        </div>
        <hr className="welcome-divider" />
        <div className="welcome-cards">
          <Card
            id="welcome-create-new"
            tone="blue"
            icon={creating ? <Loader2 size={20} className="onboarding-spin" aria-hidden /> : <FolderPlus size={20} aria-hidden />}
            label={creating ? 'Creating workspace…' : texts.create[0]}
            description={creating ? 'Preparing Velto defaults in the selected folder' : texts.create[1]}
            disabled={creating}
            onClick={onCreate}
            cardRef={(el) => { cards.current[0] = el; }}
          />
          <Card
            id="welcome-open-folder"
            tone="green"
            icon={<FolderOpen size={20} aria-hidden />}
            label={texts.open[0]}
            description={texts.open[1]}
            disabled={creating}
            onClick={onOpenFolder}
            cardRef={(el) => { cards.current[1] = el; }}
          />
        </div>
        {error ? <p className="welcome-error" id="welcome-error" data-testid="welcome-error" role="alert" aria-live="assertive">{error}</p> : null}
      </div>
    </CenteredScreen>
  );
}
