// Paths and helpers shared by the end-to-end tests.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.LUMORA_BUILD_DIR ?? join(root, 'build');
export const cliPath = process.env.LUMORA_CLI ?? join(buildDir, 'cli/lumora-qr');

export function tempDir(prefix = 'lumora-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

// One answer of the command service, through `lumora-qr api`.
export function api(cmd, args = {}, env = {}) {
  const out = execFileSync(cliPath, ['api'], {
    input: JSON.stringify({ cmd, args }) + '\n',
    env: { ...process.env, ...env },
    maxBuffer: 64 << 20,
  });
  const answer = JSON.parse(out.toString('utf8'));
  if (!answer.ok) throw new Error(answer.error);
  return answer.result;
}

// The text an independent decoder (zbar) reads from a PNG file, exactly.
export function zbarRead(pngPath) {
  return execFileSync('zbarimg', ['--quiet', '--raw', '-Sbinary', pngPath]).toString('utf8').replace(/\n$/, '');
}

// SVG bytes rasterised by rsvg-convert and read by zbar.
export function zbarReadSvg(svgPath) {
  const png = svgPath.replace(/\.svg$/, '') + '.rsvg.png';
  execFileSync('rsvg-convert', ['-o', png, svgPath]);
  return zbarRead(png);
}

// A PNG file of the given size made by rsvg-convert from a small SVG.
export function makePng(path, width, height, colour = '#FC2667') {
  const svg = path + '.svg';
  writeFileSync(svg, `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><rect width="100%" height="100%" fill="${colour}"/><circle cx="${width / 2}" cy="${height / 2}" r="${Math.min(width, height) / 3}" fill="#fff"/></svg>`);
  execFileSync('rsvg-convert', ['-o', path, svg]);
  return path;
}

// Starts `lumora-qr serve` on a free port with its own data folder.
export async function startServer(dataHome = tempDir()) {
  const child = spawn(cliPath, ['serve', '--port', '0'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = await new Promise((resolveAddress, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = seen.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (match) resolveAddress(match[0]);
    });
    child.on('exit', (code) => reject(new Error(`lumora-qr serve ended with ${code}`)));
    setTimeout(() => reject(new Error('lumora-qr serve did not start')), 10000);
  });
  return { address, dataHome, stop: () => child.kill('SIGTERM') };
}
