// Turns the mascot's pixel art (mascot.txt) into the page pictures and the application icons.
// Every size is an integer nearest-neighbour enlargement, centred on a transparent square
// when the size is not a multiple of the art's, so the pixels stay crisp.
//
//   node scripts/mascot/generate.mjs
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const ROOT = fileURLToPath(new URL("../../", import.meta.url));
export const SOURCE = fileURLToPath(new URL("./mascot.txt", import.meta.url));

/** Reads the art: returns { width, height, pixels } with straight RGBA bytes, rows top to bottom. */
export function parseArt(text) {
  const colours = new Map([[".", [0, 0, 0, 0]]]);
  const rows = [];
  let section = "";
  for (const line of text.split("\n")) {
    if (line.startsWith("#")) continue;
    const trimmed = line.trim();
    if (trimmed === "palette" || trimmed === "pixels") {
      section = trimmed;
      continue;
    }
    if (section === "palette" && trimmed) {
      const m = /^(\S)\s+([0-9a-fA-F]{6})\b/.exec(trimmed);
      if (!m) throw new Error(`bad palette line: ${line}`);
      const hex = parseInt(m[2], 16);
      colours.set(m[1], [hex >> 16, (hex >> 8) & 255, hex & 255, 255]);
    } else if (section === "pixels" && trimmed) {
      rows.push(trimmed);
    }
  }
  const height = rows.length;
  const width = rows[0]?.length ?? 0;
  const pixels = new Uint8Array(width * height * 4);
  rows.forEach((row, y) => {
    if (row.length !== width) throw new Error(`row ${y} has ${row.length} pixels, not ${width}`);
    [...row].forEach((ch, x) => {
      const c = colours.get(ch);
      if (!c) throw new Error(`unknown colour "${ch}" at ${x},${y}`);
      pixels.set(c, (y * width + x) * 4);
    });
  });
  return { width, height, pixels };
}

/** Enlarges the art by the largest whole factor that fits a size-by-size square and centres it. */
export function scaleArt(art, size) {
  const factor = Math.floor(Math.min(size / art.width, size / art.height));
  if (factor < 1) throw new Error(`${size} is smaller than the art`);
  const offX = Math.floor((size - art.width * factor) / 2);
  const offY = Math.floor((size - art.height * factor) / 2);
  const out = new Uint8Array(size * size * 4);
  for (let y = 0; y < art.height * factor; y++) {
    for (let x = 0; x < art.width * factor; x++) {
      const src = (Math.floor(y / factor) * art.width + Math.floor(x / factor)) * 4;
      out.set(art.pixels.subarray(src, src + 4), ((y + offY) * size + x + offX) * 4);
    }
  }
  return out;
}

const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  Buffer.from(data).copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** A PNG of 8-bit RGBA (colour type 6), not interlaced, every row with filter 0. */
export function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  // bytes 10-12: deflate, adaptive filtering, no interlace
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    Buffer.from(rgba.buffer, rgba.byteOffset + y * stride, stride).copy(raw, y * (stride + 1) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(raw, { level: 9 })),
    pngChunk("IEND", new Uint8Array(0)),
  ]);
}

/** Apple icon container with PNG members: [type, png] pairs. */
export function encodeIcns(members) {
  const parts = members.map(([type, png]) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, "latin1");
    head.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([head, png]);
  });
  const head = Buffer.alloc(8);
  head.write("icns", 0, "latin1");
  head.writeUInt32BE(8 + parts.reduce((n, p) => n + p.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

/** Windows icon file with PNG members: [size, png] pairs. */
export function encodeIco(members) {
  const dir = Buffer.alloc(6 + 16 * members.length);
  dir.writeUInt16LE(0, 0);
  dir.writeUInt16LE(1, 2); // icon
  dir.writeUInt16LE(members.length, 4);
  let offset = dir.length;
  members.forEach(([size, png], i) => {
    const e = 6 + 16 * i;
    dir[e] = size >= 256 ? 0 : size; // 0 stands for 256
    dir[e + 1] = size >= 256 ? 0 : size;
    dir.writeUInt16LE(1, e + 4); // planes
    dir.writeUInt16LE(32, e + 6); // bits per pixel
    dir.writeUInt32LE(png.length, e + 8);
    dir.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([dir, ...members.map(([, png]) => png)]);
}

/** Every generated file: path relative to the repository, and its bytes. */
export function buildOutputs(art) {
  const png = (size) => encodePng(size, size, scaleArt(art, size));
  return [
    ["frontend/public/logo.png", png(1000)],
    ["frontend/public/favicon.png", png(500)],
    ["icons/32x32.png", png(32)],
    ["icons/128x128.png", png(128)],
    ["icons/128x128@2x.png", png(256)],
    [
      "icons/icon.icns",
      encodeIcns([
        ["ic11", png(32)],
        ["ic12", png(64)],
        ["ic07", png(128)],
        ["ic13", png(256)],
        ["ic08", png(256)],
        ["ic14", png(512)],
        ["ic09", png(512)],
        ["ic10", png(1024)],
      ]),
    ],
    ["icons/icon.ico", encodeIco([32, 64, 128, 256].map((s) => [s, png(s)]))],
    // The desktop window's default icon: 32 x 32 straight RGBA, rows top to bottom.
    ["icons/window-icon.rgba", Buffer.from(scaleArt(art, 32))],
  ];
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const art = parseArt(readFileSync(SOURCE, "utf8"));
  for (const [path, bytes] of buildOutputs(art)) {
    mkdirSync(dirname(ROOT + path), { recursive: true });
    writeFileSync(ROOT + path, bytes);
    console.log(`${path}  ${bytes.length} bytes`);
  }
}
