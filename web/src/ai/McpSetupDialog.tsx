// The confirmation dialog before the app writes its MCP entry into the outside tools'
// configuration files, with the exact entry for a manual set-up.
import { useEffect, useRef, useState } from 'react';
import { Dialog } from 'radix-ui';
import type { Translator } from '../i18n/translate';
import type { McpSetup } from './mcpSetup';

const CONFIG_FILES = ['~/.claude.json', '~/.claude/mcp.json', '~/.gemini/settings.json', '~/.cursor/mcp.json', '~/.config/mcp/mcp.json'];

interface McpSetupDialogProps {
  open: boolean;
  setup: McpSetup;
  t: Translator;
  onClose(): void;
}

export function McpSetupDialog({ open, setup, t, onClose }: McpSetupDialogProps) {
  const [busy, setBusy] = useState<'connect' | 'disconnect' | null>(null);
  const primary = useRef<HTMLButtonElement | null>(null);
  const { status, snippet } = setup;
  const installed = status === 'installed';
  const disabled = busy !== null || status === 'checking';
  const load = setup.loadMcpConfigSnippet;

  useEffect(() => {
    if (open) load().catch(() => undefined);
  }, [open, load]);

  const run = async (action: 'connect' | 'disconnect') => {
    setBusy(action);
    try {
      const ok = action === 'connect' ? await setup.connectMcp() : await setup.disconnectMcp();
      if (ok) onClose();
    } finally {
      setBusy(null);
    }
  };

  const snippetText = snippet.loading ? t('mcp.setup.manual.loading')
    : snippet.error ?? snippet.snippet ?? t('mcp.setup.manual.unavailable');

  return (
    <Dialog.Root open={open} onOpenChange={(next) => { if (!next && busy === null) onClose(); }}>
      <Dialog.Portal>
        <Dialog.Overlay className="ai-dialog-overlay" />
        <Dialog.Content
          className="ai-dialog mcp-setup-dialog"
          id="mcp-setup-dialog"
          data-testid="mcp-setup-dialog"
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            primary.current?.focus();
          }}
        >
          <Dialog.Title className="ai-dialog__title">{installed ? t('mcp.setup.manageTitle') : t('mcp.setup.setupTitle')}</Dialog.Title>
          <Dialog.Description className="ai-dialog__description">
            {installed ? t('mcp.setup.connectedDescription') : t('mcp.setup.setupDescription')}
          </Dialog.Description>
          <div className="ai-dialog__body" id="mcp-setup-scroll-body">
            <p>{t('mcp.setup.nodeRequirement')}</p>
            <p>{t('mcp.setup.writeEntryDescription', { entry: 'velto' })}</p>
            <ul className="mcp-setup-dialog__files">
              {CONFIG_FILES.map((file) => <li key={file}>{file}</li>)}
            </ul>
            <div className="mcp-setup-dialog__manual">
              <div className="mcp-setup-dialog__manual-head">
                <strong>{t('mcp.setup.manual.title')}</strong>
                <button type="button" className="foundation-button" id="mcp-copy-config" data-testid="mcp-copy-config" disabled={snippet.loading} onClick={() => void setup.copyMcpConfig()}>
                  {t('mcp.setup.manual.copy')}
                </button>
              </div>
              <pre className="mcp-setup-dialog__snippet" id="mcp-config-snippet" data-testid="mcp-config-snippet" tabIndex={0}>{snippetText}</pre>
            </div>
            <p>{t('mcp.setup.clientPathsDescription')}</p>
            <p>{t('mcp.setup.geminiGuidanceDescription')}</p>
          </div>
          <div className="ai-dialog__actions" id="mcp-setup-actions">
            <button type="button" className="foundation-button" disabled={disabled} onClick={onClose}>{t('common.cancel')}</button>
            {installed ? (
              <button type="button" className="foundation-button is-destructive" id="mcp-setup-disconnect" data-testid="mcp-setup-disconnect" disabled={disabled} onClick={() => void run('disconnect')}>
                {busy === 'disconnect' ? t('mcp.setup.disconnecting') : t('mcp.setup.disconnect')}
              </button>
            ) : null}
            <button type="button" ref={primary} className="foundation-button is-primary" id="mcp-setup-connect" data-testid="mcp-setup-connect" disabled={disabled} onClick={() => void run('connect')}>
              {busy === 'connect' ? t('mcp.setup.connecting') : installed ? t('mcp.setup.reconnect') : t('mcp.setup.connect')}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
