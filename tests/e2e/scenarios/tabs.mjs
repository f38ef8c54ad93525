// The batch tab and the templates tab as a user walks through them.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { root, zbarRead } from '../lib/env.mjs';

export const tabScenarios = [
  {
    name: 'batch: the sample file becomes a ZIP of named PNG and SVG codes',
    async run(ui, { assert, dir }) {
      await ui.click('.tab[data-tab="batch"]');
      assert.equal(await ui.value('#batchType'), 'sheet');
      await ui.setFile('#batchFile', join(root, 'assets/Vorlage-Serienerstellung.csv'));
      await ui.waitFor(() => document.getElementById('batchMessage').textContent.includes('lokal eingelesen'));
      // The sample has no type column: its rows are links, and the type list says so.
      assert.equal(await ui.value('#batchType'), 'url');
      assert.equal(await ui.text('#batchMessage'), 'Vorlage-Serienerstellung.csv lokal eingelesen · 2 Ziel-Link(s) bereit.');
      assert.deepEqual(await ui.evaluate(() => [...document.querySelectorAll('#batchSummary .chip')].map((c) => c.textContent)),
        ['2 Datensätze', '2 vollständig', '0 mit Fehler']);
      assert.equal(await ui.evaluate(() => document.getElementById('downloadBatchZip').disabled), true);
      await ui.select('#batchFilenameScheme', 'company-station-city');
      await ui.click('#runBatch');
      await ui.waitFor(() => document.getElementById('batchMessage').textContent.startsWith('✓'), null, 30000);
      assert.equal(await ui.text('#batchMessage'), '✓ 2 QR-Codes als PNG + SVG erstellt. ZIP ist bereit.');
      const zip = await ui.save('#downloadBatchZip', dir);
      assert.equal(zip.name, 'QR-Codes_Lumora-QR.zip');
      const names = execFileSync('python3', ['-c',
        'import sys, zipfile; print("\\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))', zip.path]).toString().trim().split('\n');
      assert.deepEqual(names, ['PNG/', 'PNG/Muster GmbH 4711 Hamburg.png', 'SVG/', 'SVG/Muster GmbH 4711 Hamburg.svg',
        'PNG/Muster GmbH 4712 Berlin.png', 'SVG/Muster GmbH 4712 Berlin.svg']);
      execFileSync('unzip', ['-q', '-o', zip.path, '-d', dir]);
      assert.equal(zbarRead(join(dir, 'PNG/Muster GmbH 4711 Hamburg.png')), 'https://www.example.com/angebot');
    },
  },
  {
    name: 'templates: a new template is saved, chosen, hidden and shown again',
    async run(ui, { assert }) {
      await ui.click('.tab[data-tab="presets"]');
      await ui.click('#newPresetBtn');
      await ui.waitFor(() => !document.getElementById('presetEditor').classList.contains('hidden'));
      assert.equal(await ui.text('#presetEditorTitle'), 'Neue Vorlage');
      await ui.fill('#presetName', 'Meine Marke');
      await ui.fill('#presetFgHex', '#FC2667');
      await ui.click('#savePresetBtn');
      await ui.expectDialog('Vorlage „Meine Marke“ wurde lokal gespeichert.');
      await ui.waitFor(() => document.getElementById('presetEditor').classList.contains('hidden'));
      const id = await ui.evaluate(() => document.getElementById('presetSelect').value);
      assert.match(id, /^custom-meine-marke-[0-9a-z]+$/);
      assert.equal(await ui.value('#fgHex'), '#FC2667');

      // Hiding the active template makes the first visible one active.
      await ui.click(`#presetVisibilityList input[data-id="${id}"]`);
      await ui.waitFor(() => document.getElementById('presetSelect').value === 'lumora');
      assert.equal(await ui.count(`#presetSelect option[value="${id}"]`), 0);
      await ui.click('#showAllPresets');
      await ui.waitFor((i) => document.querySelector(`#presetSelect option[value="${i}"]`) !== null, id);

      // The last visible template cannot be hidden.
      for (const builtin of ['lumora', 'clean', 'custom']) await ui.click(`#presetVisibilityList input[data-id="${builtin}"]`);
      await ui.click(`#presetVisibilityList input[data-id="${id}"]`);
      await ui.expectDialog('Mindestens eine Vorlage muss sichtbar bleiben.');
      assert.equal(await ui.evaluate((i) => document.querySelector(`#presetVisibilityList input[data-id="${i}"]`).checked, id), true);
    },
  },
];
