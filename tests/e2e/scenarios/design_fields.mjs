// The optional design fields of the single-code form: a frame with a call
// to action, the marker colour, the quiet zone and the levels offered with a
// logo. The same steps run in the browser front end and in the window.
import { join } from 'node:path';
import { api, makePng, zbarRead } from '../lib/env.mjs';

const URL_FIELD = 'input.payload[data-key="url"]';

// What the stage shows: the address of its picture (our PNG as a data: URL).
const stagePicture = () => document.querySelector('#qrPreview img')?.src ?? '';

async function waitForNewPicture(ui, old) {
  await ui.waitFor((before) => (document.querySelector('#qrPreview img')?.src ?? '') !== before, old);
}

// Earlier scenarios on the same server may have chosen another template: the
// expected picture is the active template's design with the fields given, our
// own PNG at the stage's size.
async function waitForExpected(ui, data, fields) {
  const design = await ui.evaluate(() => {
    const value = (id) => document.getElementById(id).value;
    return { foreground: value('fgHex'), background: value('bgHex'), dotStyle: value('dotStyle'),
      cornerStyle: value('cornerStyle'), logoSize: Number(value('logoSize')) };
  });
  await ui.waitFor(() => document.querySelector('#qrPreview img')?.naturalWidth > 0);
  const size = await ui.evaluate(() => document.querySelector('#qrPreview img').naturalWidth);
  const expected = `data:image/png;base64,${api('render_png', { data, design: { ...design, ...fields }, size }).png}`;
  await ui.waitFor((picture) => document.querySelector('#qrPreview img')?.src === picture, expected);
}

async function checkAndSave(ui, assert, dir, expected) {
  await ui.click('#generateBtn');
  await ui.waitFor(() => document.getElementById('statusPill').textContent === 'Geprüft');
  assert.equal(await ui.text('#validationText'), 'QR-Code erfolgreich zurückgelesen.');
  const png = await ui.save('#downloadPng', dir);
  assert.equal(zbarRead(png.path), expected);
}

export const designScenarios = [
  {
    name: 'a frame with a call to action: chosen, its text typed, checked and saved as a PNG that reads back',
    async run(ui, { assert, dir }) {
      await ui.type(URL_FIELD, 'rahmen.example');
      await waitForExpected(ui, 'https://rahmen.example', {});
      assert.ok(await ui.evaluate(() => document.getElementById('frameFields').classList.contains('hidden')));
      const options = await ui.evaluate(() => [...document.querySelectorAll('#frameStyle option')].map((o) => o.textContent));
      assert.deepEqual(options, ['Kein Rahmen', 'Rahmen unten', 'Rahmen oben', 'Sprechblase']);
      await ui.select('#frameStyle', 'bubble');
      await ui.waitFor(() => !document.getElementById('frameFields').classList.contains('hidden'));
      await waitForExpected(ui, 'https://rahmen.example', { frame: { style: 'bubble', text: 'Jetzt scannen' } });
      await ui.fill('#frameText', 'Grüße – 5 € sparen');
      await waitForExpected(ui, 'https://rahmen.example', { frame: { style: 'bubble', text: 'Grüße – 5 € sparen' } });
      await checkAndSave(ui, assert, dir, 'https://rahmen.example');
    },
  },
  {
    name: 'the marker colour paints the three markers; a quiet zone below 4 warns; a logo offers only Q and H',
    async run(ui, { assert, dir }) {
      await ui.type(URL_FIELD, 'marker.example');
      await ui.fill('#markerHex', '#E11D48');
      await waitForExpected(ui, 'https://marker.example', { markerColor: '#E11D48' });
      assert.equal(await ui.value('#markerColor'), '#e11d48');
      await checkAndSave(ui, assert, dir, 'https://marker.example');

      await ui.fill('#margin', '2');
      await ui.waitFor(() => document.getElementById('marginNote').textContent !== '');
      assert.equal(await ui.text('#marginNote'),
        'Ruhezone unter 4 Modulen: manche Scanner erkennen den Code dann schlechter.');
      assert.match(await ui.className('#marginNote'), /\bwarn\b/);
      await waitForExpected(ui, 'https://marker.example', { markerColor: '#E11D48', margin: 2 });
      await checkAndSave(ui, assert, dir, 'https://marker.example');

      await ui.select('#errorCorrection', 'L');
      await waitForExpected(ui, 'https://marker.example', { markerColor: '#E11D48', margin: 2, errorCorrection: 'L' });
      const withoutLogo = await ui.evaluate(stagePicture);
      await ui.setFile('#customLogo', makePng(join(dir, 'logo.png'), 300, 150));
      await waitForNewPicture(ui, withoutLogo);
      const levels = await ui.evaluate(() => [...document.querySelectorAll('#errorCorrection option')].map((o) => o.value));
      assert.deepEqual(levels, ['Q', 'H']);
      assert.equal(await ui.value('#errorCorrection'), 'Q');
      await checkAndSave(ui, assert, dir, 'https://marker.example');
    },
  },
];
