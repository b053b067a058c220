// Writing cells into a grid without changing it: the result shares every row that no
// cell of the list touched, and copies the rows it writes.
import type { PixelColor, PixelGrid } from "./pixels";

function cellIn(entry: unknown, gridW: number, gridH: number): [number, number] | null {
  if (!Array.isArray(entry) || entry.length < 2) return null;
  const x: unknown = entry[0];
  const y: unknown = entry[1];
  if (typeof x !== "number" || typeof y !== "number" || !Number.isFinite(x) || !Number.isFinite(y)) return null;
  if (x < 0 || y < 0 || x >= gridW || y >= gridH) return null;
  return [x, y];
}

/**
 * A new grid with every in-grid entry of `cells` set to a fresh copy of `color`, or to
 * null when `color` is null. Malformed entries and cells off the grid are skipped.
 * Returns the same grid when nothing was written.
 */
export function writeCells(grid: PixelGrid, cells: unknown, color: PixelColor | null, gridW: number, gridH: number): PixelGrid {
  if (!Array.isArray(cells) || cells.length === 0) return grid;
  let next: PixelGrid | null = null;
  const copied = new Set<number>();
  for (let k = 0; k < cells.length; k++) {
    const cell = cellIn(cells[k], gridW, gridH);
    if (!cell) continue;
    const [x, y] = cell;
    if (!next) next = grid.slice();
    if (!copied.has(y)) {
      next[y] = Array.isArray(grid[y]) ? grid[y].slice() : new Array(gridW).fill(null);
      copied.add(y);
    }
    next[y][x] = color ? { ...color } : null;
  }
  return next ?? grid;
}
