// Reads the PNG files the tests compare (screenshots, our own exports) into
// RGBA pixels: 8-bit grey, RGB, palette, grey+alpha and RGBA, not interlaced —
// what browsers and our encoder write.
import { inflateSync } from 'node:zlib';

const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

export function decodePng(bytes) {
  const buffer = Buffer.from(bytes);
  let at = 8;
  let header = null;
  let palette = null;
  let alpha = null;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === 'PLTE') palette = body;
    else if (type === 'tRNS') alpha = body;
    else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const { width, height, depth, colour, interlace } = header;
  if (depth !== 8 || interlace !== 0 || !(colour in CHANNELS)) throw new Error(`PNG kind not read here: depth ${depth}, colour ${colour}`);
  const bpp = CHANNELS[colour];
  const stride = width * bpp;
  const raw = inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? rows[out + x - bpp] : 0;
      const b = y > 0 ? rows[out - stride + x] : 0;
      const c = x >= bpp && y > 0 ? rows[out - stride + x - bpp] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      rows[out + x] = (line[x] + predictor) & 0xff;
    }
  }
  const pixels = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const s = i * bpp;
    let rgba;
    if (colour === 0) rgba = [rows[s], rows[s], rows[s], 255];
    else if (colour === 2) rgba = [rows[s], rows[s + 1], rows[s + 2], 255];
    else if (colour === 3) {
      const index = rows[s];
      rgba = [palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2], alpha && index < alpha.length ? alpha[index] : 255];
    } else if (colour === 4) rgba = [rows[s], rows[s], rows[s], rows[s + 1]];
    else rgba = [rows[s], rows[s + 1], rows[s + 2], rows[s + 3]];
    pixels.set(rgba, i * 4);
  }
  return { width, height, pixels };
}
