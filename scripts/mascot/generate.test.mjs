import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { SOURCE, buildOutputs, parseArt } from "./generate.mjs";

const ROOT = fileURLToPath(new URL("../../", import.meta.url));
const art = parseArt(readFileSync(SOURCE, "utf8"));

// Reads a PNG that the generator writes (RGBA, filter 0 on every row).
function decodePng(bytes) {
  const buf = Buffer.from(bytes);
  expect(buf.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  let pos = 8;
  let header = null;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString("latin1", pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") header = data;
    if (type === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  const raw = inflateSync(Buffer.concat(idat));
  const pixels = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    expect(raw[y * (width * 4 + 1)]).toBe(0);
    pixels.set(raw.subarray(y * (width * 4 + 1) + 1, (y + 1) * (width * 4 + 1)), y * width * 4);
  }
  return { width, height, depth: header[8], colourType: header[9], interlace: header[12], pixels };
}

const artPixel = (x, y) => [...art.pixels.subarray((y * 32 + x) * 4, (y * 32 + x) * 4 + 4)];

describe("mascot pictures", () => {
  const outputs = new Map(buildOutputs(art));

  it("committed files are what the generator makes from the art", () => {
    for (const [path, bytes] of outputs) {
      expect(Buffer.compare(readFileSync(ROOT + path), bytes), path).toBe(0);
    }
  });

  it.each([
    ["frontend/public/logo.png", 1000, 31, 4],
    ["frontend/public/favicon.png", 500, 15, 10],
    ["icons/32x32.png", 32, 1, 0],
    ["icons/128x128.png", 128, 4, 0],
    ["icons/128x128@2x.png", 256, 8, 0],
  ])("%s is %i square 8-bit RGBA, not interlaced, with crisp pixels", (path, size, factor, offset) => {
    const png = decodePng(outputs.get(path));
    expect([png.width, png.height, png.depth, png.colourType, png.interlace]).toEqual([size, size, 8, 6, 0]);
    const at = (x, y) => [...png.pixels.subarray((y * size + x) * 4, (y * size + x) * 4 + 4)];
    // Both corners of every art pixel carry exactly that pixel's colour.
    for (let y = 0; y < 32; y++) {
      for (let x = 0; x < 32; x++) {
        expect(at(offset + x * factor, offset + y * factor)).toEqual(artPixel(x, y));
        expect(at(offset + x * factor + factor - 1, offset + y * factor + factor - 1)).toEqual(artPixel(x, y));
      }
    }
    if (offset > 0) expect(at(0, 0)[3]).toBe(0);
  });

  it("window icon is the art's 32 x 32 straight RGBA bytes", () => {
    const rgba = outputs.get("icons/window-icon.rgba");
    expect(rgba.length).toBe(4096);
    expect([...rgba]).toEqual([...art.pixels]);
    expect(art.pixels.some((v, i) => i % 4 === 3 && v === 0)).toBe(true); // transparent background
  });

  it("icon containers hold PNG members of the stated sizes", () => {
    const icns = outputs.get("icons/icon.icns");
    expect(icns.toString("latin1", 0, 4)).toBe("icns");
    expect(icns.readUInt32BE(4)).toBe(icns.length);
    const sizes = [];
    for (let pos = 8; pos < icns.length; pos += icns.readUInt32BE(pos + 4)) {
      sizes.push([icns.toString("latin1", pos, pos + 4), decodePng(icns.subarray(pos + 8, pos + icns.readUInt32BE(pos + 4))).width]);
    }
    expect(sizes).toEqual([["ic11", 32], ["ic12", 64], ["ic07", 128], ["ic13", 256], ["ic08", 256], ["ic14", 512], ["ic09", 512], ["ic10", 1024]]);

    const ico = outputs.get("icons/icon.ico");
    expect([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)]).toEqual([0, 1, 4]);
    const entries = [0, 1, 2, 3].map((i) => {
      const e = 6 + 16 * i;
      const png = decodePng(ico.subarray(ico.readUInt32LE(e + 12), ico.readUInt32LE(e + 12) + ico.readUInt32LE(e + 8)));
      return [ico[e] || 256, png.width];
    });
    expect(entries).toEqual([[32, 32], [64, 64], [128, 128], [256, 256]]);
  });
});
