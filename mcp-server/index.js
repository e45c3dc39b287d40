#!/usr/bin/env node
// The vault's MCP server over stdio: tools to list, read, search and create the notes of
// the vault at VAULT_PATH. When a note is created, the Velto window is told through the
// websocket bridge (WS_PORT, default 9710) so that it reloads; without a bridge that
// notice is skipped.
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';
import WebSocket from 'ws';
import { openVault } from './vault.js';

const vault = openVault(process.env.VAULT_PATH);
const bridgePort = Number(process.env.WS_PORT || 9710);

function text(value) {
  return { content: [{ type: 'text', text: typeof value === 'string' ? value : JSON.stringify(value, null, 2) }] };
}

function failure(err) {
  return { isError: true, content: [{ type: 'text', text: String(err?.message ?? err) }] };
}

// Sends one ui_action to the bridge; gives up quietly after a short wait.
function notifyBridge(message) {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (!done) {
        done = true;
        resolve();
      }
    };
    const ws = new WebSocket(`ws://127.0.0.1:${bridgePort}`);
    const timer = setTimeout(() => {
      ws.terminate();
      finish();
    }, 1000);
    ws.on('open', () => {
      ws.send(JSON.stringify({ type: 'ui_action', ...message }), () => {
        clearTimeout(timer);
        ws.close();
        finish();
      });
    });
    ws.on('error', () => {
      clearTimeout(timer);
      finish();
    });
  });
}

const server = new McpServer({ name: 'velto', version: '0.1.0' });

server.registerTool(
  'list_notes',
  {
    description: 'List the Markdown notes of the vault (path and title), optionally under one folder.',
    inputSchema: { folder: z.string().optional().describe('Folder relative to the vault root') },
  },
  async ({ folder }) => {
    try {
      return text(await vault.listNotes(folder));
    } catch (e) {
      return failure(e);
    }
  },
);

server.registerTool(
  'read_note',
  {
    description: 'Read one note of the vault by its path relative to the vault root.',
    inputSchema: { path: z.string().describe('Note path relative to the vault root') },
  },
  async ({ path }) => {
    try {
      return text(await vault.readNote(path));
    } catch (e) {
      return failure(e);
    }
  },
);

server.registerTool(
  'search_notes',
  {
    description: 'Find notes whose title or text contains the query (case-insensitive).',
    inputSchema: {
      query: z.string().describe('Text to look for'),
      limit: z.number().int().positive().max(200).optional(),
    },
  },
  async ({ query, limit }) => {
    try {
      return text(await vault.searchNotes(query, limit ?? 20));
    } catch (e) {
      return failure(e);
    }
  },
);

server.registerTool(
  'create_note',
  {
    description: 'Create a new note (never overwrites an existing one) and show it in Velto.',
    inputSchema: {
      path: z.string().describe('New note path relative to the vault root; ".md" is added when missing'),
      content: z.string().describe('Markdown content, frontmatter included'),
    },
  },
  async ({ path, content }) => {
    try {
      const rel = await vault.createNote(path, content);
      await notifyBridge({ action: 'vault_changed', path: rel });
      await notifyBridge({ action: 'open_note', path: rel });
      return text(`Created ${rel}`);
    } catch (e) {
      return failure(e);
    }
  },
);

await server.connect(new StdioServerTransport());
