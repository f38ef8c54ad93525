// Start-up and event forwarding. Every user action goes to the command
// service as a ui_event; its answer says what the window shows next.

import { call, saveArtifact, toBase64 } from './bridge.js';
import { renderFields } from './fields.js';
import { applyView, showTab } from './view.js';

// Controls whose events the program handles, with the event that counts.
const CONTROLS = {
  presetSelect: 'change', qrType: 'change',
  metaCompany: 'input', metaStation: 'input', metaBranch: 'input', metaCity: 'input', filenameScheme: 'change',
  fgColor: 'input', fgHex: 'input', bgColor: 'input', bgHex: 'input', swapColorsBtn: 'click',
  dotStyle: 'change', cornerStyle: 'change', logoSize: 'input', customLogo: 'change',
  generateBtn: 'click', downloadPng: 'click', downloadSvg: 'click',
  batchPreset: 'change', batchFilenameScheme: 'change', batchExportFormat: 'change',
  batchTrackingMode: 'change', batchTrackingSource: 'input', batchTrackingMedium: 'input',
  batchTrackingCampaign: 'input', batchTrackingContent: 'input', batchFile: 'change',
  runBatch: 'click', downloadBatchZip: 'click',
  showAllPresets: 'click', newPresetBtn: 'click', saveCurrentAsPresetBtn: 'click', exportCustomPresetsBtn: 'click',
  presetImportFile: 'change', savePresetBtn: 'click', cancelPresetEditBtn: 'click', cancelPresetEditBtn2: 'click',
  removePresetLogoBtn: 'click', presetLogoSize: 'input', presetLogoFile: 'change',
  presetFgColor: 'input', presetFgHex: 'input', presetBgColor: 'input', presetBgHex: 'input',
  presetName: 'input', presetSubtitle: 'input', presetDefaultCompany: 'input', presetFilenamePrefix: 'input',
  presetDotStyle: 'change', presetCornerStyle: 'change', presetFilenameScheme: 'change',
};

// Events are sent one after the other, in the order the user made them. An
// input still waiting behind a slower answer is replaced by the newer input of
// the same field, so a burst of keystrokes never queues up.
let chain = Promise.resolve();
let waiting = null;

function send(args) {
  if (waiting && args.event === 'input' && waiting.args.event === 'input' &&
      waiting.args.control === args.control && waiting.args.key === args.key) {
    waiting.args = args;
    return waiting.promise;
  }
  const entry = { args };
  entry.promise = chain.then(async () => {
    if (waiting === entry) waiting = null;
    try {
      await handle(await call('ui_event', entry.args));
    } catch (error) {
      console.warn('Lumora QR:', error);
    }
  });
  waiting = entry;
  chain = entry.promise;
  return entry.promise;
}

async function readFileArgs(file) {
  if (!file) return null;
  return { name: file.name, size: file.size, type: file.type };
}

async function handle(view) {
  if (!view) return;
  applyView(view, renderFields);
  if (view.alert) window.alert(view.alert);
  if (view.save) await saveArtifact(view.save).catch((error) => console.warn('Lumora QR:', error));
  if (view.confirm) {
    const answer = window.confirm(view.confirm.message);
    await handle(await call('ui_event', { ...view.confirm.event, confirmed: answer }));
  }
  if (view.upload) {
    // The program accepted the file's name and size; now it gets the bytes.
    const input = document.getElementById(view.upload.control);
    const file = input?.files?.[0] ?? pendingDrop;
    pendingDrop = null;
    if (file) {
      const data = toBase64(new Uint8Array(await file.arrayBuffer()));
      await handle(await call('ui_event', { control: view.upload.control, event: 'upload', file: { name: file.name, size: file.size, data } }));
    }
  }
  if (view.next) await handle(await call('ui_event', view.next));
  if (view.poll) setTimeout(() => send({ control: view.poll, event: 'poll' }), 120);
}

let pendingDrop = null;

function bindControls() {
  for (const [id, event] of Object.entries(CONTROLS)) {
    const element = document.getElementById(id);
    if (!element) continue;
    element.addEventListener(event, async () => {
      const args = { control: id, event, value: element.value, checked: element.checked };
      if (element.type === 'file') args.file = await readFileArgs(element.files?.[0]);
      send(args);
    });
  }
  document.getElementById('dynamicFields').addEventListener('input', (e) => forwardPayload(e, 'input'));
  document.getElementById('dynamicFields').addEventListener('change', (e) => forwardPayload(e, 'change'));
  document.getElementById('presetVisibilityList').addEventListener('click', (e) => {
    const button = e.target.closest('button[data-action]');
    if (button) send({ control: 'presetRow', event: 'click', action: button.dataset.action, id: button.dataset.id });
  });
  document.getElementById('presetVisibilityList').addEventListener('change', (e) => {
    const box = e.target.closest('input[data-action="visibility"]');
    if (box) send({ control: 'presetRow', event: 'change', action: 'visibility', id: box.dataset.id, checked: box.checked });
  });
  for (const button of document.querySelectorAll('.tab')) button.addEventListener('click', () => showTab(button.dataset.tab));

  const zone = document.getElementById('dropzone');
  const highlight = (on) => (e) => {
    e.preventDefault();
    zone.classList.toggle('drag', on);
  };
  zone.addEventListener('dragenter', highlight(true));
  zone.addEventListener('dragover', highlight(true));
  zone.addEventListener('dragleave', highlight(false));
  zone.addEventListener('drop', async (e) => {
    highlight(false)(e);
    const file = e.dataTransfer?.files?.[0];
    if (!file) return;
    pendingDrop = file;
    send({ control: 'batchFile', event: 'drop', file: await readFileArgs(file) });
  });
  document.getElementById('sampleCsv').addEventListener('click', (e) => {
    if (!window.__LUMORA_HOST__?.saveArtifact) return;  // a plain download in a browser
    e.preventDefault();
    send({ control: 'sampleCsv', event: 'click' });
  });
}

function forwardPayload(e, event) {
  const field = e.target.closest('.payload');
  if (!field) return;
  // A choice list reports both input and change; one event is enough.
  if (field.tagName === 'SELECT' && event === 'input') return;
  send({ control: 'payload', event: field.tagName === 'SELECT' ? 'change' : 'input', key: field.dataset.key, value: field.value });
}

// The window's menu (Datei → Neu) starts the form afresh, in turn with the other events.
window.addEventListener('lumora-new', () => {
  chain = chain.then(async () => handle(await call('ui_start'))).catch((error) => console.warn('Lumora QR:', error));
});

async function init() {
  try {
    await handle(await call('ui_start'));
    bindControls();
  } catch (error) {
    console.error(error);
    window.alert('Lumora QR konnte nicht vollständig gestartet werden.');
  }
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
else init();
