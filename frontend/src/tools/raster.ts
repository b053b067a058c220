// Rasterisers: shapes in cell coordinates turned into ordered cell lists, and the packed
// runs that a preview is drawn from. They never clip to the grid and never fail; bad
// arguments give an empty list.
import { toInt, type Cell } from "../model/pixels";

/**
 * A shape packed as horizontal runs of cells, three numbers a run: the row, then the first
 * and the last column, both included. A cell that two runs cover counts twice, as a cell
 * listed twice does. A whole-grid shape is a few hundred numbers instead of thousands of
 * cell arrays.
 */
export type CellRuns = Float64Array;

/**
 * The runs of a cell list, in its order: a cell that continues the run before it on the
 * same row, to its left or its right, lengthens that run.
 */
export function runsOfCells(cells: readonly Cell[]): CellRuns {
  const runs = new Float64Array(cells.length * 3);
  let n = 0;
  for (const [x, y] of cells) {
    if (n > 0 && runs[n - 3] === y) {
      if (x === runs[n - 1] + 1) {
        runs[n - 1] = x;
        continue;
      }
      if (x === runs[n - 2] - 1) {
        runs[n - 2] = x;
        continue;
      }
    }
    runs[n] = y;
    runs[n + 1] = x;
    runs[n + 2] = x;
    n += 3;
  }
  return runs.slice(0, n);
}

/** The cells of `runs`, run by run, each from left to right. */
export function cellsOfRuns(runs: CellRuns): Cell[] {
  const cells: Cell[] = [];
  for (let k = 0; k + 2 < runs.length; k += 3) {
    for (let x = runs[k + 1]; x <= runs[k + 2]; x++) cells.push([x, runs[k]]);
  }
  return cells;
}

/** Every argument through toInt; null when any is not a finite number. */
function ints(values: unknown[]): number[] | null {
  const out: number[] = [];
  for (const v of values) {
    const n = toInt(v);
    if (n === null) return null;
    out.push(n);
  }
  return out;
}

/** Bresenham over all octants; both ends included, in order from the start. */
export function lineCells(x0: unknown, y0: unknown, x1: unknown, y1: unknown): Cell[] {
  const args = ints([x0, y0, x1, y1]);
  if (!args) return [];
  let [x, y] = args;
  const [, , ex, ey] = args;
  const dx = Math.abs(ex - x);
  const sx = x < ex ? 1 : -1;
  const dy = -Math.abs(ey - y);
  const sy = y < ey ? 1 : -1;
  let err = dx + dy;
  const cells: Cell[] = [];
  for (;;) {
    cells.push([x, y]);
    if (x === ex && y === ey) return cells;
    const e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

/** The midpoint circle's first octant, from (radius, 0) to the diagonal, as offsets from the centre. */
function circleOctant(radius: number, visit: (x: number, y: number) => void) {
  let x = radius;
  let y = 0;
  let err = 0;
  while (x >= y) {
    visit(x, y);
    y += 1;
    if (err <= 0) err += 2 * y + 1;
    if (err > 0) {
      x -= 1;
      err -= 2 * x + 1;
    }
  }
}

/** Midpoint circle outline, each cell once, in order of first appearance. */
export function circleCells(cx: unknown, cy: unknown, r: unknown): Cell[] {
  const args = ints([cx, cy, r]);
  if (!args) return [];
  const [ox, oy, radius] = args;
  if (radius < 0) return [];
  const seen = new Set<string>();
  const cells: Cell[] = [];
  const add = (px: number, py: number) => {
    const key = `${px},${py}`;
    if (seen.has(key)) return;
    seen.add(key);
    cells.push([px, py]);
  };
  circleOctant(radius, (x, y) => {
    add(ox + x, oy + y);
    add(ox + y, oy + x);
    add(ox - y, oy + x);
    add(ox - x, oy + y);
    add(ox - x, oy - y);
    add(ox - y, oy - x);
    add(ox + y, oy - x);
    add(ox + x, oy - y);
  });
  return cells;
}

/**
 * The cells of `circleCells` as runs, row by row from the top: on each row the cells right
 * of the centre column and their mirror image on the left, one run where the two meet.
 */
export function circleRuns(cx: unknown, cy: unknown, r: unknown): CellRuns {
  const args = ints([cx, cy, r]);
  if (!args) return new Float64Array(0);
  const [ox, oy, radius] = args;
  if (radius < 0) return new Float64Array(0);
  // For each row, the nearest and the farthest column offset of its cells right of the centre.
  const near = new Float64Array(2 * radius + 1).fill(Infinity);
  const far = new Float64Array(2 * radius + 1).fill(-1);
  const note = (dx: number, dy: number) => {
    near[dy + radius] = Math.min(near[dy + radius], dx);
    far[dy + radius] = Math.max(far[dy + radius], dx);
  };
  circleOctant(radius, (x, y) => {
    note(x, y);
    note(x, -y);
    note(y, x);
    note(y, -x);
  });
  const runs: number[] = [];
  for (let i = 0; i < near.length; i++) {
    const y = oy + i - radius;
    if (near[i] === 0) runs.push(y, ox - far[i], ox + far[i]);
    else runs.push(y, ox - far[i], ox - near[i], y, ox + near[i], ox + far[i]);
  }
  return Float64Array.from(runs);
}

function corners(x0: unknown, y0: unknown, x1: unknown, y1: unknown) {
  const args = ints([x0, y0, x1, y1]);
  if (!args) return null;
  const [a, b, c, d] = args;
  return { left: Math.min(a, c), right: Math.max(a, c), top: Math.min(b, d), bottom: Math.max(b, d) };
}

/** Border cells, top and bottom edges first, then left and right; repeats kept. */
export function rectOutlineCells(x0: unknown, y0: unknown, x1: unknown, y1: unknown): Cell[] {
  const box = corners(x0, y0, x1, y1);
  if (!box) return [];
  const cells: Cell[] = [];
  for (let x = box.left; x <= box.right; x++) cells.push([x, box.top], [x, box.bottom]);
  for (let y = box.top; y <= box.bottom; y++) cells.push([box.left, y], [box.right, y]);
  return cells;
}

/** The filled rectangle as one run a row, from the top. */
export function rectFillRuns(x0: unknown, y0: unknown, x1: unknown, y1: unknown): CellRuns {
  const box = corners(x0, y0, x1, y1);
  if (!box) return new Float64Array(0);
  const runs = new Float64Array((box.bottom - box.top + 1) * 3);
  for (let y = box.top, k = 0; y <= box.bottom; y++, k += 3) {
    runs[k] = y;
    runs[k + 1] = box.left;
    runs[k + 2] = box.right;
  }
  return runs;
}

/** Every cell of the rectangle, row by row from the top. */
export function rectFillCells(x0: unknown, y0: unknown, x1: unknown, y1: unknown): Cell[] {
  return cellsOfRuns(rectFillRuns(x0, y0, x1, y1));
}

const CURVE_STEPS = 200;

/** Quadratic Bezier sampled 201 times; consecutive duplicates dropped. */
export function curveCells(
  x0: unknown,
  y0: unknown,
  cx: unknown,
  cy: unknown,
  x1: unknown,
  y1: unknown,
): Cell[] {
  const args = ints([x0, y0, cx, cy, x1, y1]);
  if (!args) return [];
  const [ax, ay, bx, by, ex, ey] = args;
  const cells: Cell[] = [];
  for (let i = 0; i <= CURVE_STEPS; i++) {
    const t = i / CURVE_STEPS;
    // The grouping of these products decides the samples that land exactly on a half.
    const X = (1 - t) * (1 - t) * ax + 2 * (1 - t) * t * bx + t * t * ex;
    const Y = (1 - t) * (1 - t) * ay + 2 * (1 - t) * t * by + t * t * ey;
    const cell: Cell = [Math.round(X) + 0, Math.round(Y) + 0]; // + 0 turns -0 into 0
    const last = cells[cells.length - 1];
    if (!last || last[0] !== cell[0] || last[1] !== cell[1]) cells.push(cell);
  }
  return cells;
}
