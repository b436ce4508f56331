// icons.mjs - turns the viewer's row icons (16 x 16 XPM pictures in
// viewer/icons.cpp) into PNG files for the page, one per icon slot, so
// the page shows the very pictures the desktop viewer draws.
//   node web/tools/icons.mjs viewer/icons.cpp OUTDIR
// Writes OUTDIR/slot-N.png for every slot of the kImages table.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

const [source, outDir] = process.argv.slice(2);
if (!source || !outDir) {
  console.error("usage: node icons.mjs viewer/icons.cpp OUTDIR");
  process.exit(2);
}
const text = readFileSync(source, "utf8");

function literals(block) {
  return [...block.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
}

function fail(what) {
  console.error(`icons.mjs: ${what} not found in ${source}`);
  process.exit(1);
}

const colourBlock = text.match(/#define VCAL_ICON_COLOURS([\s\S]*?)\n\s*\n/);
if (!colourBlock) fail("VCAL_ICON_COLOURS");
const colours = new Map();
for (const entry of literals(colourBlock[1])) {
  const m = entry.match(/^(.) c (none|#[0-9a-fA-F]{6})$/);
  if (!m) fail(`colour "${entry}"`);
  colours.set(m[1], m[2] === "none" ? null : m[2]);
}

const images = new Map();
for (const m of text.matchAll(/constexpr const char\* (k\w+Image)\[kXpmLines\] = \{([\s\S]*?)\};/g)) {
  images.set(m[1], literals(m[2]));
}
const table = text.match(/kImages\[VCAL_ICON_COUNT\] = \{([\s\S]*?)\};/);
if (!table) fail("kImages");
const slots = table[1].split(",").map((s) => s.trim()).filter(Boolean);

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
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(rows) {
  const height = rows.length;
  const width = rows[0].length;
  const raw = Buffer.alloc(height * (1 + width * 4));
  rows.forEach((row, y) => {
    const base = y * (1 + width * 4);
    raw[base] = 0; // no filter
    [...row].forEach((key, x) => {
      if (!colours.has(key)) fail(`colour key "${key}"`);
      const colour = colours.get(key);
      const at = base + 1 + x * 4;
      if (colour === null) return; // transparent: all zero
      raw[at] = parseInt(colour.slice(1, 3), 16);
      raw[at + 1] = parseInt(colour.slice(3, 5), 16);
      raw[at + 2] = parseInt(colour.slice(5, 7), 16);
      raw[at + 3] = 255;
    });
  });
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

mkdirSync(outDir, { recursive: true });
slots.forEach((name, slot) => {
  const rows = images.get(name);
  if (!rows || rows.length === 0) fail(`picture ${name}`);
  writeFileSync(join(outDir, `slot-${slot}.png`), png(rows));
});
console.log(`icons: ${slots.length} pictures written to ${outDir}`);
