// The desktop window under Xvfb, driven by WebKitWebDriver: the same
// single-code scenarios as the browser, plus what only the window has.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { desktopEnv, desktopPath, openDesktopUi, pressKeys, startDisplay, windowInfo } from './lib/desktop_ui.mjs';
import { api, buildDir, root, tempDir, zbarRead } from './lib/env.mjs';
import { measureKeystrokes } from './lib/keystrokes.mjs';
import { designScenarios } from './scenarios/design_fields.mjs';
import { editingScenarios } from './scenarios/editing.mjs';
import { batchTableScenarios } from './scenarios/batch_table.mjs';
import { printScenarios } from './scenarios/print.mjs';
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

  for (const scenario of [...scenarios, ...printScenarios, ...editingScenarios, ...batchTableScenarios, ...designScenarios]) {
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

  // Launch to a ready window, keydown to the drawn preview (the campaign link
  // typed key by key), and memory after start, reported (not asserted) in
  // build/e2e-desktop-performance.json and build/e2e-keystroke-desktop.json.
  test('launch time, keystroke latency and memory are measured', async () => {
    const started = performance.now();
    const ui = await openDesktopUi(display.display);
    const launchMs = performance.now() - started;
    try {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const pssAfterStartKiB = programPss();
      const keystrokes = await measureKeystrokes(ui, 'desktop',
        (u, field, key) => u.type(field, key), assert);
      const keystrokeMs = keystrokes.medianMs;
      const pssAfterTypingKiB = programPss();
      writeFileSync(join(buildDir, 'e2e-desktop-performance.json'), JSON.stringify({
        launchMs, keystrokeMs, keystrokeP95Ms: keystrokes.p95Ms, keystrokes: keystrokes.keys,
        pssAfterStartMiB: pssAfterStartKiB / 1024, pssAfterTypingMiB: pssAfterTypingKiB / 1024 }));
      console.log(`launch to ready window ${launchMs.toFixed(0)} ms (driver start included); PSS over the program's ` +
        `processes ${(pssAfterStartKiB / 1024).toFixed(0)} MiB after start, ${(pssAfterTypingKiB / 1024).toFixed(0)} MiB after typing`);
    } finally {
      await ui.close();
    }
  });

  test('closing the window and SIGTERM end the program with status 0', async () => {
    for (const how of ['close', 'term']) {
      const { child, exited } = await launch(tempDir());
      if (how === 'term') child.kill('SIGTERM');
      else pressKeys(display.display, 'ctrl+w');
      assert.deepEqual(await exited, { code: 0, signal: null }, how);
    }
  });
  // Starts the program itself (no driver) on a data folder and waits for its window.
  async function launch(dataHome) {
    const child = spawn(desktopPath, [], { env: desktopEnv(display.display, dataHome, tempDir()), stdio: 'ignore' });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    for (let i = 0; i < 200; i++) {
      try {
        windowInfo(display.display);
        break;
      } catch {
        await sleep(50);
      }
    }
    await sleep(500);
    return { child, exited };
  }
  const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display.display } });

  test('the window opens at the size and place the user left it', async () => {
    const dataHome = tempDir();
    const first = await launch(dataHome);
    const { id } = windowInfo(display.display);
    xdotool('windowsize', '--sync', String(Number(id)), '1210', '815');
    xdotool('windowmove', '--sync', String(Number(id)), '61', '42');
    await sleep(400);
    pressKeys(display.display, 'ctrl+w');
    assert.deepEqual(await first.exited, { code: 0, signal: null });
    const keyFile = readFileSync(join(dataHome, 'config/app.lumora.qr/window.ini'), 'utf8');
    assert.match(keyFile, /^\[Fenster\]$/m);
    assert.match(keyFile, /^width=1210$/m);
    assert.match(keyFile, /^height=815$/m);
    assert.match(keyFile, /^maximized=false$/m);

    const second = await launch(dataHome);
    const rect = windowInfo(display.display);
    assert.deepEqual({ width: rect.width, height: rect.height, x: rect.x, y: rect.y }, { width: 1210, height: 815, x: 61, y: 42 });
    second.child.kill('SIGTERM');
    assert.deepEqual(await second.exited, { code: 0, signal: null });

    // A size below the window's minimum and a place off the screen are not taken over.
    writeFileSync(join(dataHome, 'config/app.lumora.qr/window.ini'), '[Fenster]\nwidth=300\nheight=200\nx=5000\ny=5000\n');
    const third = await launch(dataHome);
    const fallback = windowInfo(display.display);
    assert.deepEqual({ width: fallback.width, height: fallback.height }, { width: 900, height: 650 });
    assert.deepEqual({ x: fallback.x, y: fallback.y }, { x: (1400 - 900) / 2, y: (1000 - 650) / 2 });
    third.child.kill('SIGTERM');
    await third.exited;
  });

  test('window.close() from the page and the end of a driver session end the program', async () => {
    const ui = await openDesktopUi(display.display);
    await ui.evaluate(() => setTimeout(() => window.close(), 50)).catch(() => {});
    assert.equal(await ui.endSession(), true, 'the program ended after window.close()');

    const again = await openDesktopUi(display.display);
    assert.equal(await again.endSession(), true, 'the program ended with its session');
  });

  // Under --automation the window writes the filters of its chooser to
  // LUMORA_TEST_CHOOSER_LOG and chooses LUMORA_TEST_OPEN_FILE instead of
  // showing the dialog.
  test("Strg+O opens a spreadsheet through a chooser filtered by the input's accept list", async () => {
    const log = join(tempDir(), 'chooser.log');
    const sample = join(root, 'assets/Vorlage-Serienerstellung.csv');
    const ui = await openDesktopUi(display.display, { env: { LUMORA_TEST_CHOOSER_LOG: log, LUMORA_TEST_OPEN_FILE: sample } });
    try {
      pressKeys(display.display, 'ctrl+o');
      await ui.waitFor(() => document.body.textContent.includes('Vorlage-Serienerstellung.csv lokal eingelesen'));
      assert.equal(await ui.evaluate(() => document.querySelector('.tab.is-active').dataset.tab), 'batch');
      assert.equal(readFileSync(log, 'utf8'), 'Tabellen (XLSX, CSV): *.xlsx *.XLSX *.csv *.CSV | Alle Dateien: *\n');
    } finally {
      await ui.close();
    }
  });

  test('a spreadsheet named on the command line (the desktop entry\'s %f) opens in the batch tab', async () => {
    const sample = join(root, 'assets/Vorlage-Serienerstellung.csv');
    const ui = await openDesktopUi(display.display, { args: [sample] });
    try {
      await ui.waitFor(() => document.body.textContent.includes('Vorlage-Serienerstellung.csv lokal eingelesen'));
      assert.equal(await ui.evaluate(() => document.querySelector('.tab.is-active').dataset.tab), 'batch');
    } finally {
      await ui.close();
    }
  });

  test('Strg+S and Strg+Umschalt+S save the code as PNG and SVG; Strg+N starts afresh', async () => {
    const ui = await openDesktopUi(display.display);
    try {
      await ui.type('input.payload[data-key="url"]', 'menu.example');
      await ui.waitFor(() => document.querySelector('#qrPreview img') !== null);
      const saved = async (keys, extension) => {
        pressKeys(display.display, keys);
        for (let i = 0; i < 200; i++) {
          const name = readdirSync(ui.saveDir).find((n) => n.endsWith(extension));
          if (name && statSync(join(ui.saveDir, name)).size > 0) return join(ui.saveDir, name);
          await sleep(25);
        }
        throw new Error(`nothing saved for ${keys}`);
      };
      const png = await saved('ctrl+s', '.png');
      await sleep(200);
      assert.equal(zbarRead(png), 'https://menu.example');
      const svg = await saved('ctrl+shift+s', '.svg');
      assert.match(readFileSync(svg, 'utf8'), /^<svg /);
      pressKeys(display.display, 'ctrl+n');
      await ui.waitFor(() => document.querySelector('input.payload[data-key="url"]')?.value === '');
    } finally {
      await ui.close();
    }
  });

  // A drop is sent into the page as a DOM drop event with a real file's bytes
  // (xdotool cannot drag files between programs): it proves the routing of
  // files dropped outside the page's own drop zone.
  test('a spreadsheet or a logo dropped on the window is taken', async () => {
    const ui = await openDesktopUi(display.display);
    try {
      const drop = (name, type, base64) => ui.evaluate(([name, type, base64]) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const files = new DataTransfer();
        files.items.add(new File([bytes], name, { type }));
        document.querySelector('header, main, body').dispatchEvent(
          new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
      }, [name, type, base64]);
      const csv = readFileSync(join(root, 'assets/Vorlage-Serienerstellung.csv')).toString('base64');
      await drop('Standorte.csv', 'text/csv', csv);
      await ui.waitFor(() => document.body.textContent.includes('Standorte.csv lokal eingelesen'));
      assert.equal(await ui.evaluate(() => document.querySelector('.tab.is-active').dataset.tab), 'batch');

      await ui.click('.tab[data-tab="single"]');
      await ui.type('input.payload[data-key="url"]', 'logo.example');
      // The stage shows our PNG of the code at its size: first without a logo, then with the dropped one.
      await ui.waitFor(() => document.querySelector('#qrPreview img')?.naturalWidth > 0);
      const side = await ui.evaluate(() => document.querySelector('#qrPreview img').naturalWidth);
      const picture = (design) =>
        `data:image/png;base64,${api('render_png', { data: 'https://logo.example', design, size: side }).png}`;
      const lumora = { foreground: '#0F172A', background: '#F8FAFC', dotStyle: 'rounded', cornerStyle: 'extra-rounded',
        cornerDotStyle: 'rounded', logo: null, logoSize: 0.2 };
      await ui.waitFor((src) => document.querySelector('#qrPreview img').src === src, picture(lumora));
      await ui.click('.tab[data-tab="batch"]');
      const iconPath = join(root, 'assets/lumora-qr-icon.png');
      await drop('logo.png', 'image/png', readFileSync(iconPath).toString('base64'));
      await ui.waitFor((src) => document.querySelector('#qrPreview img').src === src,
        picture({ ...lumora, logo: api('read_logo', { path: iconPath }) }));
      assert.equal(await ui.evaluate(() => document.querySelector('.tab.is-active').dataset.tab), 'single');
    } finally {
      await ui.close();
    }
  });

  test('GTK and the web engine speak German; F1 shows the shortcuts', async () => {
    const ui = await openDesktopUi(display.display);
    try {
      const environ = (pid) => readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      const web = execFileSync('pgrep', ['-f', 'WebKitWebProcess']).toString().trim().split('\n');
      assert.ok(web.some((pid) => { try { return environ(pid).includes('LANGUAGE=de'); } catch { return false; } }));
      pressKeys(display.display, 'F1');
      for (let i = 0; i < 100; i++) {
        try {
          windowInfo(display.display, 'Tastenkürzel');
          break;
        } catch {
          await sleep(50);
        }
      }
      assert.ok(windowInfo(display.display, 'Tastenkürzel'));
    } finally {
      await ui.close();
    }
  });
});
