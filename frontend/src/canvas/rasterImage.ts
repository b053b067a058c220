// Turns the raster layer into RGBA bytes, one image pixel per cell.
import type { PixelGrid } from "../model/pixels";

/**
 * Straight (not premultiplied) RGBA of every cell, rows from the top. Empty or missing
 * cells stay (0, 0, 0, 0); `opaqueEmpty` makes them opaque black instead.
 */
export function gridToRgba(grid: PixelGrid, width: number, height: number, opaqueEmpty = false): Uint8ClampedArray {
  const w = Math.max(0, width | 0);
  const h = Math.max(0, height | 0);
  const bytes = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) rowToRgba(Array.isArray(grid) ? grid[y] : undefined, w, bytes, y * w * 4, opaqueEmpty);
  return bytes;
}

/** One row's RGBA written into `bytes` from `offset` on; every byte of the row is set. */
export function rowToRgba(row: PixelGrid[number] | undefined, width: number, bytes: Uint8ClampedArray, offset: number, opaqueEmpty = false) {
  for (let x = 0; x < width; x++) {
    const i = offset + x * 4;
    const cell = row ? row[x] : null;
    if (cell) {
      bytes[i] = cell.r;
      bytes[i + 1] = cell.g;
      bytes[i + 2] = cell.b;
      bytes[i + 3] = Math.round(cell.a * 255);
    } else {
      bytes[i] = 0;
      bytes[i + 1] = 0;
      bytes[i + 2] = 0;
      bytes[i + 3] = opaqueEmpty ? 255 : 0;
    }
  }
}
