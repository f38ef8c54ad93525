// Keystroke to drawn preview, on the page's own clock: the campaign link is
// typed one key at a time; for each key the page notes performance.now() at
// its keydown and again when the stage shows the new drawing (an image is put
// on the stage only once it is decoded). Figures go to the test log and to
// build/e2e-keystroke-<frontend>.json; nothing about time is asserted.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { buildDir } from './env.mjs';

// Typed into the address field; with the https:// the field adds it is the 103-byte campaign link.
export const CAMPAIGN_LINK = 'www.example.com/standort/17?utm_source=offline&utm_medium=qr&utm_content=Muster_GmbH_17_Hamburg';
const URL_FIELD = 'input.payload[data-key="url"]';

// Installed in the page: one record per keydown, completed when the stage changes.
function watchStage() {
  const stage = document.getElementById('qrPreview');
  // A short fingerprint of what the stage shows (FNV-1a over the image address or the markup).
  const fingerprint = () => {
    const shown = stage.firstElementChild;
    const text = shown ? (shown.tagName === 'IMG' ? shown.src : shown.outerHTML) : '';
    let hash = 0x811c9dc5;
    for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193) >>> 0;
    return `${text.length}:${hash}`;
  };
  window.__keystrokes = [];
  let open = null;
  document.addEventListener('keydown', () => {
    open = { at: performance.now() };
    window.__keystrokes.push(open);
  }, true);
  new MutationObserver(() => {
    if (!open) return;
    open.drawnMs = performance.now() - open.at;
    open.picture = fingerprint();
    open = null;
  }).observe(stage, { childList: true, subtree: true });
  window.__stageFingerprint = fingerprint;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// The web engine's own share of a key, the floor under any preview: a field
// added for the measurement answers each real key with a command that does
// nothing (page → program → page), and with a bare timer task; both are timed
// from the key's keydown like the preview. An engine that defers every task
// after a key until its next frame shows that here.
function watchFloor() {
  const field = document.createElement('input');
  field.id = 'lumoraFloorProbe';
  document.body.prepend(field);
  window.__floor = { call: [], task: [] };
  let at = 0;
  field.addEventListener('keydown', () => { at = performance.now(); });
  field.addEventListener('input', () => {
    const start = at;
    setTimeout(() => window.__floor.task.push(performance.now() - start), 0);
    window.QRDesktopBridge.call('make_preset_id', { name: 'x', nowMs: 1 })
      .then(() => window.__floor.call.push(performance.now() - start));
  });
}

async function measureFloor(ui, pressKey) {
  await ui.evaluate(watchFloor);
  await ui.click('#lumoraFloorProbe');
  for (let i = 0; i < 30; i++) {
    await pressKey(ui, '#lumoraFloorProbe', 'a');
    await ui.waitFor((n) => window.__floor.call.length > n && window.__floor.task.length > n, i);
  }
  const floor = await ui.evaluate(() => {
    document.getElementById('lumoraFloorProbe').remove();
    return window.__floor;
  });
  return { call: floor.call.sort((a, b) => a - b), task: floor.task.sort((a, b) => a - b) };
}

// Types the link key by key, waiting for each key's drawing before the next,
// and measures the command round trip (page → program → page, no drawing)
// on the same clock, and the engine's floor. `pressKey(ui, selector, key)`
// types one key into the focused field `selector`.
export async function measureKeystrokes(ui, frontend, pressKey, assert) {
  await ui.evaluate(watchStage);
  await ui.click(URL_FIELD);
  let before = await ui.evaluate(() => window.__stageFingerprint());
  const records = [];
  for (const [i, key] of [...CAMPAIGN_LINK].entries()) {
    await pressKey(ui, URL_FIELD, key);
    await ui.waitFor((n) => window.__keystrokes.length > n && window.__keystrokes[n].drawnMs !== undefined, i);
    const record = await ui.evaluate((n) => window.__keystrokes[n], i);
    // Every key changes the link, so every key must change the drawing.
    assert.notEqual(record.picture, before, `key ${i + 1} ("${key}") did not change the drawing`);
    before = record.picture;
    records.push(record.drawnMs);
  }
  assert.equal(records.length, CAMPAIGN_LINK.length);
  assert.equal(await ui.value(URL_FIELD), CAMPAIGN_LINK);

  const roundTrips = await ui.evaluate(async (link) => {
    const times = [];
    for (let i = 0; i < 40; i++) {
      const start = performance.now();
      await window.QRDesktopBridge.call('ui_event', { control: 'payload', event: 'input', key: 'url', value: `${link}${i % 10}` });
      times.push(performance.now() - start);
    }
    return times;
  }, CAMPAIGN_LINK);

  const floor = await measureFloor(ui, pressKey);

  const sorted = [...records].sort((a, b) => a - b);
  const trips = [...roundTrips].sort((a, b) => a - b);
  const figures = {
    frontend,
    link: `https://${CAMPAIGN_LINK}`,
    keys: records.length,
    medianMs: percentile(sorted, 50),
    p95Ms: percentile(sorted, 95),
    minMs: sorted[0],
    maxMs: sorted.at(-1),
    roundTripMedianMs: percentile(trips, 50),
    roundTripP95Ms: percentile(trips, 95),
    // From a key's keydown: a command that does nothing answered, a bare timer task run.
    floorCallMedianMs: percentile(floor.call, 50),
    floorTaskMedianMs: percentile(floor.task, 50),
    devicePixelRatio: await ui.evaluate(() => window.devicePixelRatio),
    samplesMs: records,
  };
  writeFileSync(join(buildDir, `e2e-keystroke-${frontend}.json`), JSON.stringify(figures, null, 1));
  console.log(`${frontend}: keydown to drawn preview over ${figures.keys} keys: median ${figures.medianMs.toFixed(1)} ms, ` +
    `95th percentile ${figures.p95Ms.toFixed(1)} ms (${figures.minMs.toFixed(1)}–${figures.maxMs.toFixed(1)} ms); ` +
    `command round trip median ${figures.roundTripMedianMs.toFixed(1)} ms, 95th percentile ${figures.roundTripP95Ms.toFixed(1)} ms; ` +
    `the engine's floor from keydown: a no-op command ${figures.floorCallMedianMs.toFixed(1)} ms, a timer task ${figures.floorTaskMedianMs.toFixed(1)} ms`);
  return figures;
}
