// The desktop window under Xvfb, driven by WebKitWebDriver: the same
// single-code scenarios as the browser, plus what only the window has.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { desktopEnv, desktopPath, openDesktopUi, pressKeys, startDisplay, windowInfo } from './lib/desktop_ui.mjs';
import { buildDir, root, tempDir } from './lib/env.mjs';
import { scenarios } from './scenarios/single_code.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The proportional set size of qr_desktop and its WebKit processes, in KiB.
function programPss() {
  const pids = execFileSync('pgrep', ['-f', 'qr_desktop|WebKitWebProcess|WebKitNetworkProcess']).toString().trim().split('\n');
  let total = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(rollup.match(/^Pss:\s+(\d+) kB/m)[1]);
    } catch {
      // the process ended meanwhile
    }
  }
  return total;
}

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

  // Launch to a ready window, keystroke to redrawn preview, and memory after
  // start, reported (not asserted) in build/e2e-desktop-performance.json.
  test('launch time, keystroke latency and memory are measured', async () => {
    const started = performance.now();
    const ui = await openDesktopUi(display.display);
    const launchMs = performance.now() - started;
    try {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const pssAfterStartKiB = programPss();
      await ui.evaluate(() => {
        window.__latencies = [];
        let pressed = 0;
        document.addEventListener('keydown', () => { pressed = performance.now(); }, true);
        new MutationObserver(() => {
          if (pressed) window.__latencies.push(performance.now() - pressed);
          pressed = 0;
        }).observe(document.getElementById('qrPreview'), { childList: true });
      });
      const link = 'www.example.com/standort/17?utm_source=offline&utm_medium=qr&utm_content=Muster_GmbH_17_Hamburg';
      for (const key of link) await ui.type('input.payload[data-key="url"]', key);
      const latencies = (await ui.evaluate(() => window.__latencies)).sort((a, b) => a - b);
      const keystrokeMs = latencies[Math.floor(latencies.length / 2)];
      const pssAfterTypingKiB = programPss();
      writeFileSync(join(buildDir, 'e2e-desktop-performance.json'), JSON.stringify({
        launchMs, keystrokeMs, keystrokes: latencies.length,
        pssAfterStartMiB: pssAfterStartKiB / 1024, pssAfterTypingMiB: pssAfterTypingKiB / 1024 }));
      console.log(`launch to ready window ${launchMs.toFixed(0)} ms (driver start included); keystroke to redrawn ` +
        `preview median ${keystrokeMs.toFixed(1)} ms; PSS over the program's processes ` +
        `${(pssAfterStartKiB / 1024).toFixed(0)} MiB after start, ${(pssAfterTypingKiB / 1024).toFixed(0)} MiB after typing`);
      assert.ok(latencies.length > 50);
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
