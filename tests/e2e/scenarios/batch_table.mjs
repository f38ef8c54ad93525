// The batch table with every row, its filter and the run's cancel button, the
// logo dropped on its field, the file buttons' keyboard focus, and the
// single-code form at three window widths: in both front ends.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

import { buildDir, root } from '../lib/env.mjs';

// A sheet of `count` rows (the header is row 1) in which every tenth row from row 11 on has no link.
function writeSheet(dir, count) {
  const lines = ['Firma,Kennung,Ort,Ziel-Link'];
  for (let row = 2; row <= count + 1; row++) {
    lines.push(`Firma ${row},${row},Ort,${row >= 11 && row % 10 === 1 ? '' : `https://www.example.com/${row}`}`);
  }
  const path = join(dir, 'standorte.csv');
  writeFileSync(path, lines.join('\n') + '\n');
  return path;
}

// A PNG of noise just under the 2 MB a logo may have: slow to read.
function writeNoisePng(path, side = 800) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    let crc = ~0;
    for (const byte of out.subarray(4, 8 + data.length)) {
      crc ^= byte;
      for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xEDB88320 & -(crc & 1));
    }
    out.writeUInt32BE(~crc >>> 0, 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc(side * (1 + side * 3));
  let seed = 7;
  for (let i = 0; i < rows.length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    rows[i] = i % (1 + side * 3) === 0 ? 0 : seed >>> 24;
  }
  writeFileSync(path, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 1 })), chunk('IEND', Buffer.alloc(0))]));
  return path;
}

// Drops a file on the element, as a file manager does.
function dropFile(ui, selector, name, type, bytes) {
  return ui.evaluate(([selector, name, type, base64]) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const files = new DataTransfer();
    files.items.add(new File([data], name, { type }));
    document.querySelector(selector).dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
  }, [selector, name, type, bytes.toString('base64')]);
}

async function readSheet(ui, path) {
  await ui.click('.tab[data-tab="batch"]');
  await ui.setFile('#batchFile', path);
  await ui.waitFor(() => document.getElementById('batchMessage').textContent.includes('lokal eingelesen'), null, 30000);
}

// The row numbers and status texts of the table's drawn rows.
const drawnRows = () => [...document.querySelectorAll('#batchTableWrap tbody tr:not(.spacer)')]
  .map((tr) => [tr.cells[0].textContent, tr.cells[tr.cells.length - 1].textContent]);

// Every visible control of the single-code tab with its box, and what clips or covers it.
const clippedControls = () => {
  const problems = [];
  const visible = (e) => {
    const r = e.getBoundingClientRect();
    // A closed section still gives its contents boxes in some engines; they are not shown.
    return r.width > 2 && r.height > 2 && getComputedStyle(e).visibility !== 'hidden' && !e.closest('details:not([open])');
  };
  for (const card of document.querySelectorAll('#single .card')) {
    const box = card.getBoundingClientRect();
    const controls = [...card.querySelectorAll('input, select, textarea, button, .file-button')].filter(visible);
    for (const c of controls) {
      const r = c.getBoundingClientRect();
      const name = c.id || c.dataset.key || c.textContent.trim();
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5) problems.push(`${name} sticks out of its card`);
      if (r.left < -0.5 || r.right > window.innerWidth + 0.5) problems.push(`${name} sticks out of the window`);
      if (c.scrollWidth > c.clientWidth + 1 && c.tagName === 'BUTTON') problems.push(`${name} cuts its text`);
      // The nearest box around it that hides what overflows.
      for (let up = c.parentElement; up && up !== card; up = up.parentElement) {
        const style = getComputedStyle(up);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const u = up.getBoundingClientRect();
        if (r.left < u.left - 0.5 || r.right > u.right + 0.5) problems.push(`${name} is cut by ${up.className || up.tagName}`);
        break;
      }
    }
    for (let i = 0; i < controls.length; i++) {
      for (let j = i + 1; j < controls.length; j++) {
        if (controls[i].contains(controls[j]) || controls[j].contains(controls[i])) continue;
        const a = controls[i].getBoundingClientRect();
        const b = controls[j].getBoundingClientRect();
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > 1 && h > 1) problems.push(`${controls[i].id || controls[i].textContent.trim()} overlaps ${controls[j].id || controls[j].textContent.trim()}`);
      }
    }
  }
  return problems;
};

// The picture the stage shows (its data: URL), or '' before anything is drawn.
const stagePicture = () => document.querySelector('#qrPreview img')?.src ?? '';

export const batchTableScenarios = [
  {
    name: 'batch: the table shows all 2,000 rows by their file rows and filters the faulty ones',
    async run(ui, { assert, dir }) {
      await readSheet(ui, writeSheet(dir, 2000));
      assert.equal(await ui.text('#batchMessage'), 'standorte.csv lokal eingelesen · 1800 Ziel-Link(s) bereit.');
      const first = await ui.evaluate(drawnRows);
      assert.ok(first.length < 200, `only a window of rows is drawn (${first.length})`);
      assert.deepEqual(first[0], ['2', '✓']);
      assert.deepEqual(first[9], ['11', '⚠ Zeile 11: Ziel-Link fehlt']);
      // Scrolled to the end, the last rows of the sheet are drawn.
      // The scroll event is sent by hand too: the window under Xvfb does not always run its
      // rendering steps, which is where the engine sends it.
      await ui.evaluate(() => {
        const wrap = document.getElementById('batchTableWrap');
        wrap.scrollTop = wrap.scrollHeight;
        wrap.dispatchEvent(new Event('scroll'));
      });
      await ui.waitFor(() => [...document.querySelectorAll('#batchTableWrap td.row-number')].some((td) => td.textContent === '2001'));
      await ui.click('#batchErrorsOnly');
      await ui.waitFor(() => document.querySelector('#batchTableWrap td.row-number')?.textContent === '11');
      const faulty = await ui.evaluate(drawnRows);
      assert.ok(faulty.every(([row, status]) => status === `⚠ Zeile ${row}: Ziel-Link fehlt`), JSON.stringify(faulty.slice(0, 3)));
      assert.deepEqual(faulty.slice(0, 2).map(([row]) => row), ['11', '21']);
      await ui.click('#batchErrorsOnly');
      await ui.waitFor(() => document.querySelector('#batchTableWrap td.row-number')?.textContent === '2');
    },
  },
  {
    name: 'batch: Abbrechen stops a run of 2,000 rows and leaves no archive; a new sheet resets the bar',
    async run(ui, { assert, dir }) {
      const sheet = writeSheet(dir, 2000);
      await readSheet(ui, sheet);
      await ui.select('#batchExportFormat', 'png');
      assert.equal(await ui.evaluate(() => document.getElementById('cancelBatch').classList.contains('hidden')), true);
      await ui.click('#runBatch');
      await ui.waitFor(() => /^\d+ von 1800 erstellt/.test(document.getElementById('batchMessage').textContent), null, 30000);
      await ui.click('#cancelBatch');
      await ui.waitFor(() => document.getElementById('batchMessage').textContent.includes('abgebrochen;'), null, 30000);
      assert.equal(await ui.text('#batchMessage'), 'Die Erstellung wurde abgebrochen; es ist kein ZIP-Archiv entstanden.');
      assert.equal(await ui.evaluate(() => document.getElementById('downloadBatchZip').disabled), true);
      assert.equal(await ui.evaluate(() => document.getElementById('runBatch').disabled), false);
      assert.equal(await ui.evaluate(() => document.getElementById('cancelBatch').classList.contains('hidden')), true);
      if (ui.kind === 'desktop') assert.deepEqual(readdirSync(ui.saveDir), [], 'nothing saved');
      const bar = await ui.evaluate(() => document.getElementById('batchProgressBar').style.width);
      assert.ok(bar !== '100%' && bar !== '', `the bar stopped part way (${bar})`);

      await readSheet(ui, join(root, 'assets/Vorlage-Serienerstellung.csv'));
      assert.equal(await ui.evaluate(() => document.getElementById('batchProgressBar').style.width), '0%');
      assert.equal(await ui.evaluate(() => document.getElementById('batchProgress').classList.contains('hidden')), true);
    },
  },
  {
    name: 'a logo dropped on the logo field is drawn; the file buttons show their keyboard focus',
    async run(ui, { assert }) {
      await ui.type('input.payload[data-key="url"]', 'drop.example');
      await ui.waitFor(() => document.querySelector('#qrPreview img') !== null);
      const plain = await ui.evaluate(stagePicture);
      const logo = readFileSync(join(root, 'assets/lumora-qr-icon.png'));
      await dropFile(ui, '.logo-drop[data-control="customLogo"]', 'logo.png', 'image/png', logo);
      await ui.waitFor((before) => document.querySelector('#qrPreview img')?.src !== before, plain);

      assert.equal(await ui.text('.logo-drop[data-control="customLogo"] .file-button'), 'Datei auswählen…');
      assert.equal(await ui.count('input[type=file]:not(.visually-hidden)'), 0, 'every file input is hidden behind a button');
      const outline = () => {
        const input = document.activeElement;
        const button = input?.nextElementSibling;
        return { id: input?.id, outline: button ? getComputedStyle(button).outlineStyle : '' };
      };
      await ui.press('#logoSize', 'Tab');
      assert.deepEqual(await ui.evaluate(outline), { id: 'customLogo', outline: 'solid' });

      // The template editor's logo field takes a drop too.
      await ui.click('.tab[data-tab="presets"]');
      await ui.click('#newPresetBtn');
      await ui.waitFor(() => !document.getElementById('presetEditor').classList.contains('hidden'));
      await dropFile(ui, '.logo-drop[data-control="presetLogoFile"]', 'logo.png', 'image/png', logo);
      await ui.waitFor(() => document.querySelector('#presetLogoPreview img') !== null);
    },
  },
  {
    name: 'a busy sign shows while a large logo is read',
    async run(ui, { assert, dir }) {
      const big = writeNoisePng(join(dir, 'gross.png'));
      assert.ok(readFileSync(big).length < 2_000_000);
      await ui.type('input.payload[data-key="url"]', 'busy.example');
      await ui.waitFor(() => document.querySelector('#qrPreview img') !== null);
      const plain = await ui.evaluate(stagePicture);
      await ui.evaluate(() => {
        window.__busySeen = false;
        new MutationObserver(() => {
          if (!document.getElementById('busyIndicator').classList.contains('hidden')) window.__busySeen = true;
        }).observe(document.getElementById('busyIndicator'), { attributes: true });
      });
      const start = Date.now();
      await dropFile(ui, '.logo-drop[data-control="customLogo"]', 'gross.png', 'image/png', readFileSync(big));
      await ui.waitFor((before) => document.querySelector('#qrPreview img')?.src !== before, plain, 30000);
      const took = Date.now() - start;
      // Only an answer that surely took longer than the 150 ms must have shown it.
      if (took > 600) assert.equal(await ui.evaluate(() => window.__busySeen), true, `the logo took ${took} ms`);
      await ui.waitFor(() => document.getElementById('busyIndicator').classList.contains('hidden'));
      console.log(`large logo read and drawn in ${took} ms`);
    },
  },
  {
    name: 'no control of the single-code form is clipped at 900, 1050 and 1400 px (screenshots in the build folder)',
    async run(ui, { assert }) {
      const out = join(buildDir, 'e2e-screenshots');
      mkdirSync(out, { recursive: true });
      await ui.type('input.payload[data-key="url"]', 'www.example.com/angebot');
      await ui.waitFor(() => document.querySelector('#qrPreview img') !== null);
      await ui.evaluate(() => { document.getElementById('printSection').open = true; });
      for (const width of [900, 1050, 1400]) {
        await ui.resize(width, 900);
        await ui.waitFor((w) => window.innerWidth === w, width);
        assert.deepEqual(await ui.evaluate(clippedControls), [], `at ${width} px`);
        await ui.evaluate(() => window.scrollTo(0, 0));
        await ui.screenshot(join(out, `${ui.kind}-einzelcode-${width}.png`));
      }
    },
  },
];
