// The page's only way to the program: command calls, saving files and the
// stored state. In the desktop window the host's message channel carries the
// calls; in a browser the local server does (with the token it put into the page).

const token = document.querySelector('meta[name="lumora-token"]')?.content ?? '';

function hostChannel() {
  return window.webkit?.messageHandlers?.lumora;
}

function hostInterface() {
  return window.__LUMORA_HOST__;
}

// Runs one command of the command service; resolves with its result, rejects
// with an Error whose message is the service's own text.
async function call(cmd, args = {}) {
  const channel = hostChannel();
  if (channel) {
    const reply = await channel.postMessage({ cmd, args: JSON.stringify(args) });
    return reply === undefined || reply === null || reply === '' ? null : JSON.parse(reply);
  }
  const response = await fetch(`api/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Lumora-Token': token },
    body: JSON.stringify(args),
  });
  const answer = await response.json();
  if (!answer.ok) throw new Error(answer.error);
  return answer.result;
}

function browserSave(url, filename) {
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  link.rel = 'noopener';
  document.body.appendChild(link);
  link.click();
  link.remove();
}

function extensionOf(filename, extension) {
  let ext = extension ? String(extension) : String(filename).split('.').pop();
  if (ext.startsWith('.')) ext = ext.slice(1);
  return ext.toLowerCase();
}

function toBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

// Saves bytes the page holds: the host's save dialog and file write in the
// window, a download in a browser. True when written or offered, false when
// the user cancelled the dialog.
async function saveBlob(blob, filename, extension = '') {
  const host = hostInterface();
  if (!host?.saveDialog || !host?.writeFile) {
    const url = URL.createObjectURL(blob);
    browserSave(url, filename);
    setTimeout(() => URL.revokeObjectURL(url), 1500);
    return true;
  }
  const ext = extensionOf(filename, extension);
  const filters = ext ? [{ name: ext.toUpperCase(), extensions: [ext] }] : undefined;
  const path = await host.saveDialog({ title: 'Datei speichern', defaultPath: filename, filters });
  if (!path) return false;
  const bytes = new Uint8Array(await blob.arrayBuffer());
  await host.writeFile(path, toBase64(bytes));
  return true;
}

// Saves a file the program made (PNG, SVG, ZIP, JSON): the window's host
// shows its save dialog and writes the file from its own memory; a browser
// fetches it from the local server as a download. The bytes never pass
// through the page.
async function saveArtifact(artifact) {
  const host = hostInterface();
  if (host?.saveArtifact) return host.saveArtifact(artifact.id);
  browserSave(`download/${encodeURIComponent(artifact.id)}`, artifact.name);
  return true;
}

async function loadState() {
  if (!hostChannel()) return null;
  return call('load_qr_state');
}

async function saveState(state) {
  if (!hostChannel()) return false;
  await call('save_qr_state', { contents: JSON.stringify(state) });
  return true;
}

window.QRDesktopBridge = Object.freeze({ call, saveBlob, saveArtifact, loadState, saveState, browserSave });

export { call, saveBlob, saveArtifact, toBase64 };
