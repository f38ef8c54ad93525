// The desktop window under Xvfb, driven by WebKitWebDriver: the same
// single-code scenarios as the browser, plus what only the window has.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { desktopEnv, desktopPath, openDesktopUi, pressKeys, startDisplay, windowInfo } from './lib/desktop_ui.mjs';
import { buildDir, root, tempDir } from './lib/env.mjs';
import { scenarios } from './scenarios/single_code.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('desktop window', () => {
  let display;
  before(async () => {
    display = await startDisplay();
  });
  after(() => display?.stop());

  for (const scenario of scenarios) {
    test(scenario.name, async () => {
      const ui = await openDesktopUi(display.display);
      try {
        await scenario.run(ui, { assert, dir: tempDir() });
        assert.deepEqual(ui.consoleErrors, [], 'no errors in the page (content policy included)');
      } finally {
        await ui.close();
      }
    });
  }

  test('window title and size, state commands from the page, a screenshot', async () => {
    const ui = await openDesktopUi(display.display);
    try {
      const rect = windowInfo(display.display);
      assert.deepEqual({ ...rect, id: undefined }, { id: undefined, width: 1050, height: 740, x: (1400 - 1050) / 2, y: (1000 - 740) / 2 },
        'centred on the screen');
      assert.equal(await ui.request('GET', `/session/${ui.sessionId}/title`), 'Lumora QR');

      const call = (cmd, args) => ui.request('POST', `/session/${ui.sessionId}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          window.QRDesktopBridge.call(arguments[0], arguments[1]).then((r) => done({ ok: true, r }), (e) => done({ ok: false, e: e.message }));`,
        args: [cmd, args],
      });
      assert.deepEqual(await call('load_qr_state', {}), { ok: true, r: null });
      assert.deepEqual(await call('save_qr_state', {}), {
        ok: false, e: 'invalid args `contents` for command `save_qr_state`: command save_qr_state missing required key contents' });
      assert.deepEqual(await call('save_qr_state', { contents: 5 }), {
        ok: false, e: 'invalid args `contents` for command `save_qr_state`: invalid type: integer `5`, expected a string' });
      assert.deepEqual(await call('nope', {}), { ok: false, e: 'Command nope not found' });
      const documentText = '{"customPresets":[],"visiblePresets":["clean"]}';
      assert.deepEqual(await call('save_qr_state', { contents: documentText }), { ok: true, r: null });
      assert.deepEqual(await call('load_qr_state', {}), { ok: true, r: documentText });
      assert.equal(readFileSync(join(ui.dataHome, 'app.lumora.qr/qr-state.json'), 'utf8'), documentText);

      await ui.screenshot(join(buildDir, 'desktop-window.png'));
    } finally {
      await ui.close();
    }
  });

  test('closing the window and SIGTERM end the program with status 0', async () => {
    for (const how of ['close', 'term']) {
      const child = spawn(desktopPath, [], { env: desktopEnv(display.display, tempDir(), tempDir()), stdio: 'ignore' });
      const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
      for (let i = 0; i < 200; i++) {
        try {
          windowInfo(display.display);
          break;
        } catch {
          await sleep(50);
        }
      }
      await sleep(300);
      if (how === 'term') child.kill('SIGTERM');
      else pressKeys(display.display, 'ctrl+w');
      assert.deepEqual(await exited, { code: 0, signal: null }, how);
    }
  });
});
