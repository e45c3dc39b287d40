// The MCP server over stdio, driven by the SDK's own client against a fixture vault.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const serverPath = path.join(here, '..', 'index.js');

async function connect(vaultPath) {
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [serverPath],
    // A port where no bridge listens: the notice to the window is skipped.
    env: { ...process.env, VAULT_PATH: vaultPath, WS_PORT: '1', WS_UI_PORT: '9711' },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'velto-test', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

function copyFixture() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-mcp-'));
  fs.cpSync(path.join(here, 'fixtures', 'vault'), dir, { recursive: true });
  return dir;
}

const textOf = (r) => r.content.map((c) => c.text).join('');

test('lists, reads and searches the notes of the vault', async (t) => {
  const vault = copyFixture();
  const client = await connect(vault);
  t.after(() => client.close());

  const tools = (await client.listTools()).tools.map((x) => x.name).sort();
  assert.deepEqual(tools, ['create_note', 'list_notes', 'read_note', 'search_notes']);

  const listed = JSON.parse(textOf(await client.callTool({ name: 'list_notes', arguments: {} })));
  assert.deepEqual(listed, [
    { path: 'projects/acme.md', title: 'Acme redesign' },
    { path: 'welcome.md', title: 'Welcome' },
  ]);
  const inFolder = JSON.parse(textOf(await client.callTool({ name: 'list_notes', arguments: { folder: 'projects' } })));
  assert.deepEqual(inFolder.map((n) => n.path), ['projects/acme.md']);

  const note = textOf(await client.callTool({ name: 'read_note', arguments: { path: 'projects/acme.md' } }));
  assert.match(note, /calmer landing page/);

  const hits = JSON.parse(textOf(await client.callTool({ name: 'search_notes', arguments: { query: 'ACME' } })));
  assert.deepEqual(hits.map((h) => h.path).sort(), ['projects/acme.md', 'welcome.md']);
});

test('creates a note without overwriting one, and refuses paths outside the vault', async (t) => {
  const vault = copyFixture();
  const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-outside-'));
  fs.writeFileSync(path.join(outside, 'secret.md'), 'secret');
  fs.symlinkSync(outside, path.join(vault, 'escape'));
  const client = await connect(vault);
  t.after(() => client.close());

  const created = await client.callTool({ name: 'create_note', arguments: { path: 'ideas/new', content: '# New\n' } });
  assert.equal(created.isError, undefined);
  assert.equal(fs.readFileSync(path.join(vault, 'ideas', 'new.md'), 'utf8'), '# New\n');

  const again = await client.callTool({ name: 'create_note', arguments: { path: 'ideas/new.md', content: 'x' } });
  assert.equal(again.isError, true);
  assert.equal(fs.readFileSync(path.join(vault, 'ideas', 'new.md'), 'utf8'), '# New\n');

  for (const p of ['../secret.md', path.join(outside, 'secret.md'), 'escape/secret.md']) {
    const r = await client.callTool({ name: 'read_note', arguments: { path: p } });
    assert.equal(r.isError, true, p);
    assert.doesNotMatch(textOf(r), /^secret$/);
  }
  const w = await client.callTool({ name: 'create_note', arguments: { path: 'escape/planted', content: 'x' } });
  assert.equal(w.isError, true);
  assert.equal(fs.existsSync(path.join(outside, 'planted.md')), false);
});
