// The drawing tools: each tool's press, move and release in one place, keyed by its id.
import type { Cell } from "../model/pixels";
import { circleCells, circleRuns, curveCells, lineCells, rectFillCells, rectFillRuns, rectOutlineCells, runsOfCells, type CellRuns } from "./raster";

export interface ToolInfo {
  id: string;
  label: string;
}

export const tools: ToolInfo[] = [
  { id: "stamp", label: "Pixel Stamp ⬛" },
  { id: "pencil", label: "Pencil 🖊️" },
  { id: "eraser", label: "Eraser 🧽" },
  { id: "line", label: "Line 📏" },
  { id: "rect", label: "Rect ▭" },
  { id: "circle", label: "Circle ◯" },
  { id: "curve", label: "Curve ☾" },
  { id: "accent", label: "Accent Pen ✨" },
];

export interface Point {
  x: number;
  y: number;
}

/** What a tool may read and do while the pointer frame runs it. */
export interface ToolContext {
  /** The cell of the event. */
  cell: Point;
  /** The cell of the press; the pencil and eraser move it along. */
  start: Point;
  moveStart(to: Point): void;
  paint(cells: Cell[], erase?: boolean): void;
  /** Shows the cells the gesture would paint, packed as runs; null shows none. */
  preview(runs: CellRuns | null): void;
  fillShape: boolean;
  curveTemps: Point[];
  setCurveTemps(points: Point[]): void;
  startStroke(at: Point): void;
  extendStroke(at: Point): void;
}

interface ToolBehaviour {
  press?(ctx: ToolContext): void;
  move?(ctx: ToolContext): void;
  release?(ctx: ToolContext): void;
}

const same = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

function freehand(erase: boolean): ToolBehaviour {
  return {
    press: (ctx) => ctx.paint([[ctx.cell.x, ctx.cell.y]], erase),
    move(ctx) {
      if (same(ctx.cell, ctx.start)) return;
      ctx.paint(lineCells(ctx.start.x, ctx.start.y, ctx.cell.x, ctx.cell.y), erase);
      ctx.moveStart(ctx.cell);
    },
  };
}

/**
 * A shape from the start cell to the event's cell: previewed while moving, painted at
 * release. The preview takes the shape's runs, which a shape may pack without a cell list.
 */
function shape(
  cellsOf: (ctx: ToolContext) => Cell[],
  runsOf: (ctx: ToolContext) => CellRuns = (ctx) => runsOfCells(cellsOf(ctx)),
): ToolBehaviour {
  return {
    move: (ctx) => ctx.preview(runsOf(ctx)),
    release: (ctx) => ctx.paint(cellsOf(ctx)),
  };
}

const previewCell = (ctx: ToolContext) => ctx.preview(runsOfCells([[ctx.cell.x, ctx.cell.y]]));

/** Whole-cell distance from the centre; two cells are never exactly half-way between radii. */
export function circleRadius(from: Point, to: Point): number {
  return Math.round(Math.sqrt((to.x - from.x) ** 2 + (to.y - from.y) ** 2));
}

/** The curve's preview for the stored points and the pointer's cell. */
export function curvePreview(stored: Point[], at: Point): Cell[] | null {
  const [p0, p1] = stored;
  if (!p0) return null;
  if (!p1) return lineCells(p0.x, p0.y, at.x, at.y);
  return curveCells(p0.x, p0.y, p1.x, p1.y, at.x, at.y);
}

/** One release of the three-click curve: the next stored points, and the cells to paint on the third. */
export function curveRelease(stored: Point[], at: Point): { stored: Point[]; paint: Cell[] | null } {
  const [p0, p1] = stored;
  if (!p0) return { stored: [at], paint: null };
  if (!p1) return { stored: [p0, at], paint: null };
  return { stored: [], paint: curveCells(p0.x, p0.y, p1.x, p1.y, at.x, at.y) };
}

export const toolBehaviours: Record<string, ToolBehaviour> = {
  stamp: {
    press: previewCell,
    move: previewCell,
    release: (ctx) => ctx.paint([[ctx.cell.x, ctx.cell.y]]),
  },
  pencil: freehand(false),
  eraser: freehand(true),
  line: shape(({ start, cell }) => lineCells(start.x, start.y, cell.x, cell.y)),
  rect: shape(
    ({ start, cell, fillShape }) =>
      fillShape ? rectFillCells(start.x, start.y, cell.x, cell.y) : rectOutlineCells(start.x, start.y, cell.x, cell.y),
    ({ start, cell, fillShape }) =>
      fillShape ? rectFillRuns(start.x, start.y, cell.x, cell.y) : runsOfCells(rectOutlineCells(start.x, start.y, cell.x, cell.y)),
  ),
  circle: shape(
    ({ start, cell }) => circleCells(start.x, start.y, circleRadius(start, cell)),
    ({ start, cell }) => circleRuns(start.x, start.y, circleRadius(start, cell)),
  ),
  curve: {
    move(ctx) {
      const cells = curvePreview(ctx.curveTemps, ctx.cell);
      ctx.preview(cells && runsOfCells(cells));
    },
    release(ctx) {
      const next = curveRelease(ctx.curveTemps, ctx.cell);
      if (next.paint) ctx.paint(next.paint);
      ctx.setCurveTemps(next.stored);
    },
  },
  accent: {
    press: (ctx) => ctx.startStroke(ctx.cell),
    move: (ctx) => ctx.extendStroke(ctx.cell),
  },
};

