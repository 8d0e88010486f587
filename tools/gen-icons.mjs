#!/usr/bin/env node
// Draws the application logo (a violet-to-indigo rounded square with a white "P") and writes
// the PNG icon set into config/icons/. The output is deterministic, so re-running it on an
// unchanged script leaves git clean.
//
//   node tools/gen-icons.mjs [output-folder]

import { writeFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const outDir = process.argv[2] ?? join(here, '..', 'config', 'icons');

const ICONS = [
  ['32x32.png', 32],
  ['128x128.png', 128],
  ['128x128@2x.png', 256],
  ['icon.png', 256],
];

const TOP_LEFT = [0x8b, 0x5c, 0xf6]; // violet
const BOTTOM_RIGHT = [0x4f, 0x46, 0xe5]; // indigo

// Signed distances in unit coordinates (0..1 across the icon); negative is inside.
function roundedSquare(x, y, half, radius) {
  const qx = Math.abs(x - 0.5) - half + radius;
  const qy = Math.abs(y - 0.5) - half + radius;
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - radius;
}

function segment(x, y, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - ax - t * dx, y - ay - t * dy);
}

// The "P": a round-capped stem and a bowl that is a stroked capsule cut off at the stem's axis.
function letterP(x, y) {
  const stroke = 0.13;
  const stemX = 0.37;
  const stem = segment(x, y, stemX, 0.29, stemX, 0.72) - stroke / 2;
  const ring = Math.abs(segment(x, y, stemX, 0.415, 0.54, 0.415) - 0.125) - stroke / 2;
  const bowl = Math.max(ring, stemX - x);
  return Math.min(stem, bowl);
}

// Coverage of a pixel by a shape whose distance at the pixel centre is d (in pixels).
const coverage = (d) => Math.min(1, Math.max(0, 0.5 - d));

function draw(size) {
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const x = (px + 0.5) / size;
      const y = (py + 0.5) / size;
      const tile = coverage(roundedSquare(x, y, 0.45, 0.21) * size);
      if (tile === 0) continue;
      const mark = coverage(letterP(x, y) * size);
      const t = Math.min(1, Math.max(0, (x + y) / 2));
      const i = (py * size + px) * 4;
      for (let c = 0; c < 3; c++) {
        const base = TOP_LEFT[c] + (BOTTOM_RIGHT[c] - TOP_LEFT[c]) * t;
        rgba[i + c] = Math.round(base + (255 - base) * mark);
      }
      rgba[i + 3] = Math.round(255 * tile);
    }
  }
  return rgba;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function png(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    // Each row starts with filter type 0 (none); deflate does the rest well enough.
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

mkdirSync(outDir, { recursive: true });
for (const [name, size] of ICONS) {
  writeFileSync(join(outDir, name), png(size, draw(size)));
  console.log(`${name} ${size}x${size}`);
}
