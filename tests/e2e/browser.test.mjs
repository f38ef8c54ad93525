// The single-code workflow in Debian's chromium against `lumora-qr serve`.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { openBrowserUi } from './lib/browser_ui.mjs';
import { buildDir, startServer, tempDir } from './lib/env.mjs';
import { measureKeystrokes } from './lib/keystrokes.mjs';
import { batchTableScenarios } from './scenarios/batch_table.mjs';
import { designScenarios } from './scenarios/design_fields.mjs';
import { editingScenarios } from './scenarios/editing.mjs';
import { printScenarios } from './scenarios/print.mjs';
import { scenarios } from './scenarios/single_code.mjs';
import { tabScenarios } from './scenarios/tabs.mjs';

describe('browser front end', () => {
  let server;
  before(async () => {
    server = await startServer();
  });
  after(() => server?.stop());

  for (const scenario of [...scenarios, ...tabScenarios, ...printScenarios, ...editingScenarios, ...batchTableScenarios, ...designScenarios]) {
    test(scenario.name, async () => {
      const ui = await openBrowserUi(server.address);
      try {
        await scenario.run(ui, { assert, dir: tempDir() });
        assert.deepEqual(ui.consoleErrors, [], 'no errors in the page (content policy included)');
      } finally {
        await ui.close();
      }
    });
  }

  test('the server refuses foreign hosts, foreign origins and calls without the token', async () => {
    const port = new URL(server.address).port;
    const call = (headers) => fetch(`${server.address}api/matrix`, { method: 'POST', headers, body: '{"text":"x"}' });
    assert.equal((await call({})).status, 403);
    assert.equal((await call({ 'X-Lumora-Token': 'falsch' })).status, 403);
    const page = await (await fetch(server.address)).text();
    const token = page.match(/name="lumora-token" content="([0-9a-f]+)"/)[1];
    assert.equal((await call({ 'X-Lumora-Token': token })).status, 200);
    assert.equal((await call({ 'X-Lumora-Token': token, Origin: 'http://evil.example' })).status, 403);
    assert.match(page, /connect-src 'self'/);
    // Commands that take a file path are not offered to pages.
    const sheet = await fetch(`${server.address}api/read_sheet`, {
      method: 'POST', headers: { 'X-Lumora-Token': token }, body: '{"path":"/etc/passwd.csv"}' });
    assert.deepEqual(await sheet.json(), { ok: false, error: 'Command read_sheet not found' });
    const { request } = await import('node:http');
    const status = await new Promise((resolve) => {
      request({ host: '127.0.0.1', port, path: '/', headers: { Host: `evil.example:${port}` } }, (res) => resolve(res.statusCode)).end();
    });
    assert.equal(status, 403);
  });

  // Keydown to the drawn preview, typing the campaign link key by key (reported, not asserted).
  test('keystroke latency is measured', async () => {
    const ui = await openBrowserUi(server.address);
    try {
      await measureKeystrokes(ui, 'browser', (u, _field, key) => u.page.keyboard.type(key), assert);
    } finally {
      await ui.close();
    }
  });
});
