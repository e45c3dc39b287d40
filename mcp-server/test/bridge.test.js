// The websocket bridge as the app starts it: messages from the MCP side reach the window
// on the UI side; other origins and malformed messages get nowhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const here = path.dirname(fileURLToPath(import.meta.url));
const bridgePath = path.join(here, '..', 'ws-bridge.js');
const APP_ORIGIN = 'velto-app://localhost';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

async function startBridge(t) {
  const mcpPort = await freePort();
  const uiPort = await freePort();
  const child = spawn(process.execPath, [bridgePath], {
    env: { ...process.env, VAULT_PATH: here, WS_PORT: String(mcpPort), WS_UI_PORT: String(uiPort), VELTO_UI_ORIGINS: '' },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  t.after(() => child.kill('SIGKILL'));
  return { mcpPort, uiPort };
}

// Connects, retrying while the bridge starts; rejects when the server refuses.
async function open(url, options = {}) {
  for (let i = 0; ; i++) {
    try {
      return await new Promise((resolve, reject) => {
        const ws = new WebSocket(url, options);
        ws.once('open', () => resolve(ws));
        ws.once('unexpected-response', (_req, res) => reject(Object.assign(new Error(`refused ${res.statusCode}`), { refused: true })));
        ws.once('error', reject);
      });
    } catch (e) {
      if (e.refused || i > 100) throw e;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

function nextMessage(ws, ms = 2000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no message')), ms);
    ws.once('message', (data) => {
      clearTimeout(timer);
      resolve(JSON.parse(String(data)));
    });
  });
}

test('relays ui_action messages from the MCP side to the window', async (t) => {
  const { mcpPort, uiPort } = await startBridge(t);
  const ui = await open(`ws://127.0.0.1:${uiPort}`, { origin: APP_ORIGIN });
  const tool = await open(`ws://127.0.0.1:${mcpPort}`);
  t.after(() => {
    ui.close();
    tool.close();
  });

  const got = nextMessage(ui);
  tool.send('not json');
  tool.send(JSON.stringify({ type: 'other', action: 'open_note', path: 'x.md' }));
  tool.send(JSON.stringify({ type: 'ui_action', action: 'format_disk' }));
  tool.send(JSON.stringify({ type: 'ui_action', action: 'open_note', path: 'notes/a.md', extra: { x: 1 } }));
  assert.deepEqual(await got, { type: 'ui_action', action: 'open_note', path: 'notes/a.md' });

  const second = nextMessage(ui);
  tool.send(JSON.stringify({ type: 'ui_action', action: 'highlight', element: 'editor' }));
  assert.deepEqual(await second, { type: 'ui_action', action: 'highlight', element: 'editor' });
});

test('refuses window connections from other origins and browser pages on the MCP side', async (t) => {
  const { mcpPort, uiPort } = await startBridge(t);
  const ok = await open(`ws://127.0.0.1:${uiPort}`, { origin: APP_ORIGIN });
  ok.close();
  await assert.rejects(open(`ws://127.0.0.1:${uiPort}`, { origin: 'https://evil.example' }), /refused 401/);
  await assert.rejects(open(`ws://127.0.0.1:${uiPort}`), /refused 401/);
  await assert.rejects(open(`ws://127.0.0.1:${mcpPort}`, { origin: 'http://localhost:8080' }), /refused 401/);
});

test('a note created through the MCP server reaches the window through the bridge', async (t) => {
  const { Client } = await import('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = await import('@modelcontextprotocol/sdk/client/stdio.js');
  const fs = await import('node:fs');
  const os = await import('node:os');
  const { mcpPort, uiPort } = await startBridge(t);
  const ui = await open(`ws://127.0.0.1:${uiPort}`, { origin: APP_ORIGIN });
  t.after(() => ui.close());
  const received = [];
  ui.on('message', (data) => received.push(JSON.parse(String(data))));

  const vault = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-bridge-'));
  const client = new Client({ name: 'velto-test', version: '1.0.0' });
  await client.connect(
    new StdioClientTransport({
      command: process.execPath,
      args: [path.join(here, '..', 'index.js')],
      env: { ...process.env, VAULT_PATH: vault, WS_PORT: String(mcpPort) },
    }),
  );
  t.after(() => client.close());
  await client.callTool({ name: 'create_note', arguments: { path: 'inbox/idea', content: '# Idea\n' } });
  for (let i = 0; received.length < 2 && i < 100; i++) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(received, [
    { type: 'ui_action', action: 'vault_changed', path: 'inbox/idea.md' },
    { type: 'ui_action', action: 'open_note', path: 'inbox/idea.md' },
  ]);
});
