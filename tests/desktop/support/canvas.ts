// The editor's canvas as it appears on the screen, found from its grid lines: one-pixel
// lines at the left and top edge of every cell, lighter than what lies on either side.
import { colourDistance, pixel, type Rect, type Rgb, type Shot } from "./screen";

export interface GridOnScreen {
  /** Screen position of the left edge of column 0 and the top edge of row 0. */
  left: number;
  top: number;
  /** Screen pixels per cell side. */
  cell: number;
  columns: number;
  rows: number;
}

/** A one-pixel line through (x, y): it stands out from both neighbours, which look alike. */
function thinLineAt(shot: Shot, x: number, y: number, dx: number, dy: number): boolean {
  const here = pixel(shot, x, y);
  const before = pixel(shot, x - dx, y - dy);
  const after = pixel(shot, x + dx, y + dy);
  return colourDistance(here, before) > 20 && colourDistance(here, after) > 20 && colourDistance(before, after) < 12;
}

/** For each position along one axis of `within`, how many pixels across it lie on a thin line. */
function lineScores(shot: Shot, within: Rect, vertical: boolean): Map<number, number> {
  const scores = new Map<number, number>();
  const [from, to] = vertical ? [within.x + 1, within.x + within.width - 1] : [within.y + 1, within.y + within.height - 1];
  const [acrossFrom, acrossTo] = vertical ? [within.y, within.y + within.height] : [within.x, within.x + within.width];
  for (let along = from; along < to; along++) {
    let score = 0;
    for (let across = acrossFrom; across < acrossTo; across++) {
      if (vertical ? thinLineAt(shot, along, across, 1, 0) : thinLineAt(shot, across, along, 0, 1)) score++;
    }
    if (score > 0) scores.set(along, score);
  }
  return scores;
}

/** First line and spacing of `count` evenly spaced lines, each at least `length(spacing)` long. */
function evenLines(scores: Map<number, number>, count: number, length: (spacing: number) => number) {
  const found: { first: number; spacing: number }[] = [];
  for (const first of [...scores.keys()].sort((a, b) => a - b)) {
    for (let spacing = 2; spacing <= 64; spacing++) {
      const needed = length(spacing);
      let all = true;
      for (let k = 0; k < count && all; k++) all = (scores.get(first + k * spacing) ?? 0) >= needed;
      if (all) found.push({ first, spacing });
    }
  }
  return found;
}

/**
 * Whether the grid's pattern goes on beyond one side: its inner lines, followed for a cell
 * past that side, are still thin lines there. A part of a larger grid does; the whole grid
 * ends at its border, where the page's plain background begins.
 */
function continuesBeyond(shot: Shot, grid: GridOnScreen): boolean {
  const { left, top, cell, columns, rows } = grid;
  const right = left + columns * cell;
  const bottom = top + rows * cell;
  let onLine = 0;
  let samples = 0;
  const sample = (x: number, y: number, dx: number, dy: number) => {
    if (x < 1 || y < 1 || x >= shot.width - 1 || y >= shot.height - 1) return;
    samples++;
    if (thinLineAt(shot, x, y, dx, dy)) onLine++;
  };
  for (let step = 1; step < cell; step++) {
    for (let k = 1; k < rows; k++) {
      sample(left - step, top + k * cell, 0, 1);
      sample(right + step, top + k * cell, 0, 1);
    }
    for (let k = 1; k < columns; k++) {
      sample(left + k * cell, top - step, 1, 0);
      sample(left + k * cell, bottom + step, 1, 0);
    }
  }
  // Any one side carried on would be a quarter of the samples.
  return onLine * 8 > samples;
}

/**
 * The grid of `columns` by `rows` cells inside `within`, when its lines are shown, or null.
 * Rounded corners clip the ends of the outer lines, so a line needs half its length only.
 * A grid of another size that holds `columns` by `rows` cells is no answer: its lines go on.
 */
export function locateGrid(shot: Shot, within: Rect, columns: number, rows: number): GridOnScreen | null {
  const verticals = evenLines(lineScores(shot, within, true), columns, (s) => (rows * s) / 2);
  const horizontals = evenLines(lineScores(shot, within, false), rows, (s) => (columns * s) / 2);
  for (const v of verticals) {
    for (const h of horizontals.filter((candidate) => candidate.spacing === v.spacing)) {
      const grid = { left: v.first, top: h.first, cell: v.spacing, columns, rows };
      if (!continuesBeyond(shot, grid)) return grid;
    }
  }
  return null;
}

/** The screen point in the middle of a cell, clear of its grid lines. */
export function cellCentre(grid: GridOnScreen, column: number, row: number) {
  const half = Math.floor(grid.cell / 2);
  return { x: grid.left + column * grid.cell + half, y: grid.top + row * grid.cell + half };
}

export function cellPixel(shot: Shot, grid: GridOnScreen, column: number, row: number): Rgb {
  const { x, y } = cellCentre(grid, column, row);
  return pixel(shot, x, y);
}

/** The screen rectangle of the canvas. */
export function gridRect(grid: GridOnScreen): Rect {
  return { x: grid.left, y: grid.top, width: grid.columns * grid.cell, height: grid.rows * grid.cell };
}

/**
 * The share of grid-line pixels that stand out from the pixel beside them, sampled along
 * the vertical lines away from the clipped corners: near 1 when lines are shown (painted
 * cells are few), near 0 when they are not.
 */
export function lineContrast(shot: Shot, grid: GridOnScreen): number {
  let standing = 0;
  let samples = 0;
  for (let k = 1; k < grid.columns; k++) {
    for (let row = 1; row < grid.rows - 1; row++) {
      const x = grid.left + k * grid.cell;
      const y = grid.top + row * grid.cell + Math.floor(grid.cell / 2);
      samples++;
      if (colourDistance(pixel(shot, x, y), pixel(shot, x + 1, y)) > 20) standing++;
    }
  }
  return standing / samples;
}
