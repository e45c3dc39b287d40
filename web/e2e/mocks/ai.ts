// The backend answers of the AI flows (aiTests.mjs).

declare global {
  interface Window {
    __veltoListCalls: number;
  }
}

/** The external tools can be disconnected. */
export function answerMcpRemove(): void {
  window.__mockHandlers!.remove_mcp_tools = () => 'removed';
}

/** Connecting again refreshes the set-up that is there. */
export function answerMcpRefresh(): void {
  window.__mockHandlers!.register_mcp_tools = () => 'updated';
}

/** Counts the listings of the vault in window.__veltoListCalls; answers the count so far. */
export function countListings(): number {
  window.__veltoListCalls = 0;
  const h = window.__mockHandlers!;
  const list = h.list_vault!;
  h.list_vault = (args) => {
    window.__veltoListCalls += 1;
    return list(args);
  };
  const reload = h.reload_vault!;
  h.reload_vault = (args) => {
    window.__veltoListCalls += 1;
    return reload(args);
  };
  return window.__veltoListCalls;
}

/** The default agent's program is installed. */
export function defaultAgentInstalled(): void {
  const h = window.__mockHandlers!;
  const status = h.get_ai_agents_status!;
  h.get_ai_agents_status = async (args) => ({ ...(await status(args)), claude_code: { installed: true, version: '2.1.0' } });
}
