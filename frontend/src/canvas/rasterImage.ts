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
  for (let y = 0; y < h; y++) {
    const row = Array.isArray(grid) ? grid[y] : undefined;
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      const cell = row ? row[x] : null;
      if (cell) {
        bytes[i] = cell.r;
        bytes[i + 1] = cell.g;
        bytes[i + 2] = cell.b;
        bytes[i + 3] = Math.round(cell.a * 255);
      } else if (opaqueEmpty) {
        bytes[i + 3] = 255;
      }
    }
  }
  return bytes;
}
