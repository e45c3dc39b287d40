#!/usr/bin/env node
// The websocket bridge between the vault's MCP servers and the Velto window.
//   WS_PORT (9710): MCP side. Local tool processes send `ui_action` messages here.
//   WS_UI_PORT (9711): UI side. The app's own window connects here and receives them.
// Both listen on loopback only. Browsers always send an Origin header, so an MCP-side
// connection that carries one is refused, and a UI-side connection must come from the
// app's own origin: no other page on this machine can drive or watch the window.
import { WebSocketServer } from 'ws';

const MCP_PORT = Number(process.env.WS_PORT || 9710);
const UI_PORT = Number(process.env.WS_UI_PORT || 9711);
// The origins of the app's own pages; VELTO_UI_ORIGINS (comma-separated) replaces them.
const UI_ORIGINS = new Set(
  (process.env.VELTO_UI_ORIGINS || 'velto-app://localhost')
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean),
);
const ACTIONS = new Set(['highlight', 'open_note', 'open_tab', 'set_filter', 'vault_changed']);
const FIELDS = ['element', 'path', 'filterType'];
const MAX_MESSAGE = 64 * 1024;

function uiMessage(raw) {
  let msg;
  try {
    msg = JSON.parse(String(raw));
  } catch {
    return null;
  }
  if (!msg || typeof msg !== 'object' || msg.type !== 'ui_action' || !ACTIONS.has(msg.action)) return null;
  const out = { type: 'ui_action', action: msg.action };
  for (const f of FIELDS) if (typeof msg[f] === 'string') out[f] = msg[f];
  return out;
}

function listen(port, verifyClient) {
  const servers = [];
  for (const host of ['127.0.0.1', '::1']) {
    const wss = new WebSocketServer({ host, port, maxPayload: MAX_MESSAGE, verifyClient });
    wss.on('error', (err) => {
      // No IPv6 loopback on this machine is fine; anything else on IPv4 is fatal.
      if (host === '::1' && (err.code === 'EADDRNOTAVAIL' || err.code === 'EAFNOSUPPORT')) return;
      console.error(`ws-bridge: cannot listen on ${host}:${port}: ${err.message}`);
      process.exit(1);
    });
    servers.push(wss);
  }
  return servers;
}

const uiClients = new Set();

const uiServers = listen(UI_PORT, ({ origin }) => UI_ORIGINS.has(origin));
for (const wss of uiServers) {
  wss.on('connection', (ws) => {
    uiClients.add(ws);
    ws.on('close', () => uiClients.delete(ws));
    ws.on('error', () => uiClients.delete(ws));
    // The window only listens; what it sends is ignored.
  });
}

const mcpServers = listen(MCP_PORT, ({ origin }) => !origin);
for (const wss of mcpServers) {
  wss.on('connection', (ws) => {
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      const msg = uiMessage(data);
      if (!msg) return;
      const frame = JSON.stringify(msg);
      for (const client of uiClients) if (client.readyState === client.OPEN) client.send(frame);
    });
    ws.on('error', () => {});
  });
}

for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
