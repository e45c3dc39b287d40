// Connecting outside AI tools to the vault's MCP server: the registration state for the
// active vault, connect and disconnect, and the exact entry as a snippet to copy.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, invokeCommand, isNativeHost, requireVaultPath } from '../shell/backend';
import type { Translator } from '../i18n/translate';

export type McpSetupStatus = 'checking' | 'installed' | 'not_installed';

export interface McpSnippetState {
  error: string | null;
  loading: boolean;
  snippet: string | null;
  vaultPath: string | null;
}

const EMPTY_SNIPPET: McpSnippetState = { error: null, loading: false, snippet: null, vaultPath: null };

export interface McpSetup {
  status: McpSetupStatus;
  snippet: McpSnippetState;
  refreshMcpStatus(): Promise<void>;
  connectMcp(): Promise<boolean>;
  disconnectMcp(): Promise<boolean>;
  loadMcpConfigSnippet(): Promise<string>;
  copyMcpConfig(): Promise<boolean>;
}

export function useMcpSetup(vaultPath: string | null, toast: (text: string) => void, t: Translator): McpSetup {
  const [status, setStatus] = useState<McpSetupStatus>('checking');
  const [snippetState, setSnippetState] = useState<McpSnippetState>(EMPTY_SNIPPET);
  // Answers for a vault that is no longer the active one are dropped.
  const current = useRef(vaultPath);
  current.current = vaultPath;

  const refreshMcpStatus = useCallback(async () => {
    const asked = vaultPath;
    if (!asked) {
      setStatus('not_installed');
      return;
    }
    const next: McpSetupStatus = await invokeCommand('check_mcp_status', { vaultPath: asked }).then(
      (answer) => (answer === 'installed' ? 'installed' : 'not_installed'),
      () => 'not_installed',
    );
    if (current.current === asked) setStatus(next);
  }, [vaultPath]);

  useEffect(() => {
    setStatus('checking');
    void refreshMcpStatus();
  }, [refreshMcpStatus]);

  const connectMcp = useCallback(async () => {
    setStatus('checking');
    try {
      const answer = await invokeCommand('register_mcp_tools', { vaultPath: requireVaultPath(vaultPath) });
      setStatus('installed');
      toast(answer === 'registered' ? t('mcp.toast.connected') : t('mcp.toast.refreshed'));
      return true;
    } catch (error) {
      setStatus('not_installed');
      toast(t('mcp.toast.setupFailed', { error: errorText(error) }));
      return false;
    }
  }, [vaultPath, toast, t]);

  const disconnectMcp = useCallback(async () => {
    setStatus('checking');
    try {
      const answer = await invokeCommand('remove_mcp_tools');
      setStatus('not_installed');
      toast(answer === 'removed' ? t('mcp.toast.disconnected') : t('mcp.toast.alreadyDisconnected'));
      return true;
    } catch (error) {
      void refreshMcpStatus();
      toast(t('mcp.toast.disconnectFailed', { error: errorText(error) }));
      return false;
    }
  }, [refreshMcpStatus, toast, t]);

  const loadMcpConfigSnippet = useCallback(async () => {
    const asked = vaultPath;
    setSnippetState({ error: null, loading: true, snippet: null, vaultPath: asked });
    try {
      const snippet = await invokeCommand('get_mcp_config_snippet', { vaultPath: requireVaultPath(asked) });
      if (current.current === asked) setSnippetState({ error: null, loading: false, snippet, vaultPath: asked });
      return snippet;
    } catch (error) {
      if (current.current === asked) setSnippetState({ error: errorText(error), loading: false, snippet: null, vaultPath: asked });
      throw error;
    }
  }, [vaultPath]);

  const copyMcpConfig = useCallback(async () => {
    try {
      const snippet = await loadMcpConfigSnippet();
      if (isNativeHost()) await invokeCommand('copy_text_to_clipboard', { text: snippet });
      else {
        const api = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
        if (!api || typeof api.writeText !== 'function') throw new Error(t('mcp.error.clipboardUnavailable'));
        await api.writeText(snippet);
      }
      toast(t('mcp.toast.configCopied'));
      return true;
    } catch (error) {
      toast(t('mcp.toast.configCopyFailed', { error: errorText(error) }));
      return false;
    }
  }, [loadMcpConfigSnippet, toast, t]);

  return {
    status,
    // Only the active vault's snippet counts; another vault's reads as empty.
    snippet: snippetState.vaultPath === vaultPath ? snippetState : EMPTY_SNIPPET,
    refreshMcpStatus,
    connectMcp,
    disconnectMcp,
    loadMcpConfigSnippet,
    copyMcpConfig,
  };
}
