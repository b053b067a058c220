// Drawing routines of the canvas view: grid lines, accent strokes and the tool preview.
import { hexToRgba, rgbaText, type OverlayPath } from "../model/pixels";
import type { CellRuns } from "../tools/raster";

export type Surface = OffscreenCanvas | HTMLCanvasElement;

/** A one-pixel-per-cell surface: an offscreen canvas where the platform has one. */
export function newSurface(width: number, height: number): Surface {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/**
 * The grid lines over the cells from column x0 and row y0 up to (not including) column x1
 * and row y1: the left edge of each of those columns and the top edge of each row. Each
 * line covers exactly one pixel column or row, so the vertical lines never overlap one
 * another and go into one path, the horizontal ones into a second path stroked after it;
 * where lines cross, the pixel is covered twice, as with one stroke per line.
 */
export function drawGridLines(
  ctx: CanvasRenderingContext2D,
  x0: number,
  y0: number,
  x1: number,
  y1: number,
  scale: number,
  color: string,
) {
  ctx.save();
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let i = x0; i < x1; i++) {
    const x = i * scale + 0.5;
    ctx.moveTo(x, y0 * scale);
    ctx.lineTo(x, y1 * scale);
  }
  ctx.stroke();
  ctx.beginPath();
  for (let j = y0; j < y1; j++) {
    const y = j * scale + 0.5;
    ctx.moveTo(x0 * scale, y);
    ctx.lineTo(x1 * scale, y);
  }
  ctx.stroke();
  ctx.restore();
}

export function drawOverlayPath(ctx: CanvasRenderingContext2D, path: OverlayPath | null | undefined, scale: number) {
  if (!path || !Array.isArray(path.points) || path.points.length < 2) return;
  ctx.save();
  ctx.lineWidth = path.width || 1;
  ctx.lineJoin = "round";
  ctx.lineCap = "round";
  ctx.strokeStyle = path.color ? rgbaText(path.color) : "#ffffff";
  ctx.beginPath();
  path.points.forEach((p, i) => {
    const x = (p.x + 0.5) * scale;
    const y = (p.y + 0.5) * scale;
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  });
  ctx.stroke();
  ctx.restore();
}

/**
 * The translucent squares of the cells that the current gesture would paint, each at 60 %
 * in the colour text; a cell covered by n runs is covered n times, as n separate fills
 * would cover it. Runs go into one path as long as none of them overlaps another, and each
 * such path is filled once, so a shape costs a fill or two rather than one call a run.
 */
export class PreviewLayer {
  /** For each row, the path it was last added to and the columns that path covers there. */
  private rowPath = new Float64Array(0);
  private rowFrom = new Float64Array(0);
  private rowTo = new Float64Array(0);
  private paths = 0;

  draw(ctx: CanvasRenderingContext2D, runs: CellRuns | null, gridW: number, gridH: number, scale: number, color: string) {
    if (!runs || runs.length < 3 || gridW <= 0 || gridH <= 0) return;
    if (this.rowPath.length !== gridH) {
      this.rowPath = new Float64Array(gridH);
      this.rowFrom = new Float64Array(gridH);
      this.rowTo = new Float64Array(gridH);
    }
    ctx.save();
    // The 60 % goes into the colour rather than a global alpha, which WebKitGTK fills more slowly.
    ctx.fillStyle = rgbaText(hexToRgba(color, 0.6));
    let path = this.startPath(ctx);
    let empty = true;
    for (let k = 0; k + 2 < runs.length; k += 3) {
      const y = runs[k];
      // Cells off the grid fall outside the surface and show nothing.
      const from = Math.max(runs[k + 1], 0);
      const to = Math.min(runs[k + 2], gridW - 1);
      if (y < 0 || y >= gridH || from > to) continue;
      if (this.rowPath[y] === path && to >= this.rowFrom[y] && from <= this.rowTo[y]) {
        // Within the columns the path already spans on this row: it may cover a cell twice,
        // which one fill would show once.
        ctx.fill();
        path = this.startPath(ctx);
      }
      if (this.rowPath[y] !== path) {
        this.rowPath[y] = path;
        this.rowFrom[y] = from;
        this.rowTo[y] = to;
      } else {
        this.rowFrom[y] = Math.min(this.rowFrom[y], from);
        this.rowTo[y] = Math.max(this.rowTo[y], to);
      }
      ctx.rect(from * scale, y * scale, (to - from + 1) * scale, scale);
      empty = false;
    }
    if (!empty) ctx.fill();
    ctx.restore();
  }

  private startPath(ctx: CanvasRenderingContext2D): number {
    ctx.beginPath();
    this.paths += 1;
    return this.paths;
  }
}
