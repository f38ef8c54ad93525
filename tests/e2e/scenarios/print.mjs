// The preview card's section "Druck & Scanbarkeit" as a user walks through
// it: a print PDF in CMYK and a print PNG are saved, a bad CMYK value is
// named, and the scan forecast follows the check and a new distance. The same
// steps run in the browser front end and in the desktop window.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { zbarRead } from '../lib/env.mjs';

const URL_FIELD = 'input.payload[data-key="url"]';

const textOf = (id) => document.getElementById(id).textContent;

export const printScenarios = [
  {
    name: 'print section: a 40 mm CMYK PDF and a 600 dpi PNG are saved; the forecast says from which width the code scans',
    async run(ui, { assert, dir }) {
      await ui.type(URL_FIELD, 'lumora.app/x1');
      await ui.waitFor(() => document.getElementById('statusPill').textContent === 'Erzeugt');
      await ui.click('#printSection > summary');
      await ui.fill('#printWidth', '40');
      await ui.fill('#cmykForeground', '100,80,0,40');
      await ui.fill('#cmykBackground', '0,0,0,0');
      await ui.fill('#printDpi', '600');
      await ui.waitFor(() => document.getElementById('printMessage').textContent === 'Druck-PNG: 945 × 945 Pixel bei 600 dpi.');

      const pdf = await ui.save('#downloadPrintPdf', dir);
      assert.match(pdf.name, /\.pdf$/);
      assert.equal(readFileSync(pdf.path).subarray(0, 5).toString('latin1'), '%PDF-');
      assert.match(execFileSync('pdfinfo', [pdf.path]).toString(), /Page size:\s+113\.386 x 113\.386 pts/);

      const png = await ui.save('#downloadPrintPng', dir);
      assert.match(png.name, /\.png$/);
      assert.equal(readFileSync(png.path).readUInt32BE(16), 945, 'the PNG is 945 pixels wide');
      assert.equal(zbarRead(png.path), 'https://lumora.app/x1');

      await ui.fill('#cmykForeground', '100,80');
      await ui.waitFor(() => document.getElementById('printMessage').textContent.startsWith('CMYK-Werte bitte als vier Zahlen'));
      assert.match(await ui.className('#printMessage'), /\bbad\b/);

      await ui.click('#generateBtn');
      await ui.waitFor((id) => /^Scannt ab \d+ mm Breite aus 30 cm Abstand\.$/.test(document.getElementById(id).textContent),
        'forecastMessage', 20000);
      const widthAt = async () => Number((await ui.evaluate(textOf, 'forecastMessage')).match(/\d+/)[0]);
      const near = await widthAt();
      await ui.fill('#scanDistance', '60');
      await ui.waitFor((id) => / aus 60 cm Abstand\.$/.test(document.getElementById(id).textContent), 'forecastMessage', 20000);
      assert.ok(await widthAt() > near, 'farther away the code must be printed larger');
    },
  },
];
