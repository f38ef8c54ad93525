// The capacity meter of the single-code form and the template editor's sample
// code and history, as a user meets them. The same steps run in the browser
// front end and in the desktop window.
import { api } from '../lib/env.mjs';

const TEXT_FIELD = 'textarea.payload[data-key="text"]';
const SAMPLE = 'https://www.example.com/?utm_source=flyer';

function newTemplateDesign(overrides = {}) {
  return { foreground: '#0F172A', background: '#FFFFFF', dotStyle: 'rounded', cornerStyle: 'extra-rounded', logoSize: 0.2,
    ...overrides };
}

// Waits until the editor's sample code is exactly this drawing.
async function waitForSample(ui, svg) {
  await ui.waitFor((expected) => {
    const shown = document.querySelector('#presetPreview svg');
    return shown !== null && new XMLSerializer().serializeToString(shown) === expected;
  }, svg);
}

async function waitForMeter(ui, text) {
  await ui.waitFor((t) => document.getElementById('capacityMeter').textContent === t, text);
}

export const editingScenarios = [
  {
    name: 'capacity: the meter reads the code, warns when nearly full and names the characters to remove',
    async run(ui, { assert }) {
      assert.equal(await ui.evaluate(() => getComputedStyle(document.getElementById('capacityMeter')).display), 'none',
        'nothing entered, no meter');
      await ui.select('#qrType', 'text');
      await ui.waitFor((sel) => document.querySelector(sel) !== null, TEXT_FIELD);
      await ui.type(TEXT_FIELD, 'kurz');
      await waitForMeter(ui, 'Version 1 · 61 % belegt');
      assert.match(await ui.className('#capacityMeter'), /\bneutral\b/);

      await ui.fill(TEXT_FIELD, 'x'.repeat(1273));
      await waitForMeter(ui, 'Fast voll: Version 40 · 99 % belegt – viel mehr Inhalt passt nicht in einen QR-Code.');
      assert.match(await ui.className('#capacityMeter'), /\bwarn\b/);

      const tooLong = 'Inhalt zu lang: 1.012 Zeichen zu viel für einen QR-Code mit Fehlerkorrektur H.';
      await ui.fill(TEXT_FIELD, 'x'.repeat(2285));
      await waitForMeter(ui, tooLong);
      assert.match(await ui.className('#capacityMeter'), /\bbad\b/);
      assert.equal(await ui.text('#validationText'), tooLong);
      assert.equal(await ui.evaluate(() => document.body.innerText.includes('overflow')), false,
        'the engine\'s own words reach no user');

      await ui.fill(TEXT_FIELD, 'x'.repeat(2285 - 1012));
      await waitForMeter(ui, 'Fast voll: Version 40 · 99 % belegt – viel mehr Inhalt passt nicht in einen QR-Code.');
    },
  },
  {
    name: 'template editor: the sample code follows the fields, undo and redo from the keyboard, Zurücksetzen',
    async run(ui, { assert }) {
      await ui.click('.tab[data-tab="presets"]');
      await ui.click('#newPresetBtn');
      await ui.waitFor(() => !document.getElementById('presetEditor').classList.contains('hidden'));
      const plain = api('render_svg', { data: SAMPLE, design: newTemplateDesign() });
      const pink = api('render_svg', { data: SAMPLE, design: newTemplateDesign({ foreground: '#FC2667' }) });
      await waitForSample(ui, plain);
      assert.equal(await ui.evaluate(() => document.getElementById('presetUndoBtn').disabled), true);

      await ui.fill('#presetFgHex', '#FC2667');
      await waitForSample(ui, pink);
      await ui.clear('#presetName');
      await ui.type('#presetName', 'Pink');
      await ui.waitFor(() => document.getElementById('presetName').value === 'Pink');

      await ui.press('#presetName', 'Control+z');
      await ui.waitFor(() => document.getElementById('presetName').value === 'Neue Vorlage');
      assert.equal(await ui.value('#presetFgHex'), '#FC2667', 'the typing was one step');
      await ui.press('#presetName', 'Control+z');
      await ui.waitFor(() => document.getElementById('presetFgHex').value === '#0F172A');
      await waitForSample(ui, plain);
      await ui.press('#presetName', 'Control+Shift+Z');
      await ui.waitFor(() => document.getElementById('presetFgHex').value === '#FC2667');
      await waitForSample(ui, pink);

      await ui.click('#presetResetBtn');
      await ui.waitFor(() => document.getElementById('presetFgHex').value === '#0F172A');
      await waitForSample(ui, plain);
      assert.equal(await ui.evaluate(() => document.getElementById('presetResetBtn').disabled), true);
      await ui.click('#presetUndoBtn');
      await ui.waitFor(() => document.getElementById('presetFgHex').value === '#FC2667');
      await waitForSample(ui, pink);
      await ui.click('#presetRedoBtn');
      await waitForSample(ui, plain);
    },
  },
];
