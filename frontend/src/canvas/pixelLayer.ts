// The pixel layer between redraws. It keeps the one-pixel-per-cell image of the grid it
// last drew, so that a change of a few cells redraws only the squares of those cells (and
// the grid lines across them) instead of the whole layer. The picture is the same as a
// full redraw: each square is cleared and drawn again exactly as the full redraw draws it.
import type { PixelGrid } from "../model/pixels";
import { devicePixels, fitLayer } from "./deviceScale";
import { drawGridLines, newSurface, type Surface } from "./draw";
import { rowToRgba } from "./rasterImage";

export interface PixelLayerState {
  grid: PixelGrid;
  width: number;
  height: number;
  scale: number;
  showGrid: boolean;
  gridColor: string;
  /** Device pixels per CSS pixel. */
  ratio: number;
}

/** A rectangle of cells, both corners included. */
interface CellRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export class PixelLayer {
  private canvas: HTMLCanvasElement | null = null;
  private drawn: PixelLayerState | null = null;
  /** The rows last drawn; grids are never changed in place, so an unchanged row is the same array. */
  private rows: unknown[] = [];
  private bytes = new Uint8ClampedArray(0);
  private image: ImageData | null = null;
  private rowBytes = new Uint8ClampedArray(0);
  private surface: Surface | null = null;

  draw(canvas: HTMLCanvasElement, next: PixelLayerState) {
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    const last = this.drawn;
    const sameLayout =
      last !== null &&
      this.canvas === canvas &&
      last.width === next.width &&
      last.height === next.height &&
      last.scale === next.scale &&
      last.showGrid === next.showGrid &&
      last.gridColor === next.gridColor &&
      last.ratio === next.ratio &&
      canvas.width === devicePixels(next.width * next.scale, next.ratio) &&
      canvas.height === devicePixels(next.height * next.scale, next.ratio);
    if (!sameLayout || !Array.isArray(next.grid)) {
      this.redrawAll(canvas, ctx, next);
      return;
    }
    if (next.grid === last.grid) return;
    const dirty = this.takeChangedCells(next);
    this.drawn = next;
    if (dirty) this.redrawCells(ctx, next, dirty);
  }

  private redrawAll(canvas: HTMLCanvasElement, ctx: CanvasRenderingContext2D, next: PixelLayerState) {
    const { width, height, scale } = next;
    fitLayer(canvas, ctx, width * scale, height * scale, next.ratio);
    ctx.imageSmoothingEnabled = false;
    ctx.clearRect(0, 0, width * scale, height * scale);
    this.canvas = canvas;
    this.drawn = next;
    this.rows = [];
    this.image = null;
    if (!Array.isArray(next.grid) || width <= 0 || height <= 0) {
      // Nothing to show of the cells; the grid lines still stand.
      this.drawn = null;
      if (next.showGrid) drawGridLines(ctx, 0, 0, width, height, scale, next.gridColor);
      return;
    }
    const w = Math.max(0, width | 0);
    const h = Math.max(0, height | 0);
    this.bytes = new Uint8ClampedArray(w * h * 4);
    this.rowBytes = new Uint8ClampedArray(w * 4);
    for (let y = 0; y < h; y++) {
      const row = next.grid[y];
      rowToRgba(row, w, this.bytes, y * w * 4);
      this.rows[y] = row;
    }
    this.image = new ImageData(this.bytes as Uint8ClampedArray<ArrayBuffer>, w, h);
    if (!this.surface || this.surface.width !== w || this.surface.height !== h) this.surface = newSurface(w, h);
    this.redrawCells(ctx, next, { x0: 0, y0: 0, x1: w - 1, y1: h - 1 });
  }

  /** Brings the kept image up to `next` and answers the cells whose colour changed, if any. */
  private takeChangedCells(next: PixelLayerState): CellRect | null {
    const w = next.width;
    let dirty: CellRect | null = null;
    for (let y = 0; y < next.height; y++) {
      const row = next.grid[y];
      if (row === this.rows[y]) continue;
      this.rows[y] = row;
      rowToRgba(row, w, this.rowBytes, 0);
      const offset = y * w * 4;
      let first = -1;
      let lastX = -1;
      for (let x = 0; x < w; x++) {
        const i = x * 4;
        const o = offset + i;
        const b = this.bytes;
        const r = this.rowBytes;
        if (b[o] !== r[i] || b[o + 1] !== r[i + 1] || b[o + 2] !== r[i + 2] || b[o + 3] !== r[i + 3]) {
          if (first < 0) first = x;
          lastX = x;
        }
      }
      if (first < 0) continue;
      this.bytes.set(this.rowBytes.subarray(first * 4, (lastX + 1) * 4), offset + first * 4);
      if (!dirty) dirty = { x0: first, y0: y, x1: lastX, y1: y };
      else {
        dirty.x0 = Math.min(dirty.x0, first);
        dirty.x1 = Math.max(dirty.x1, lastX);
        dirty.y1 = y;
      }
    }
    return dirty;
  }

  /** Clears the squares of `rect` and draws them again from the kept image, grid lines on top. */
  private redrawCells(ctx: CanvasRenderingContext2D, state: PixelLayerState, rect: CellRect) {
    const surfaceCtx = this.surface?.getContext("2d") as OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
    if (!this.surface || !surfaceCtx || !this.image) return;
    const { scale } = state;
    const cw = rect.x1 - rect.x0 + 1;
    const ch = rect.y1 - rect.y0 + 1;
    surfaceCtx.putImageData(this.image, 0, 0, rect.x0, rect.y0, cw, ch);
    ctx.imageSmoothingEnabled = false;
    ctx.clearRect(rect.x0 * scale, rect.y0 * scale, cw * scale, ch * scale);
    ctx.drawImage(this.surface, rect.x0, rect.y0, cw, ch, rect.x0 * scale, rect.y0 * scale, cw * scale, ch * scale);
    if (state.showGrid) drawGridLines(ctx, rect.x0, rect.y0, rect.x1 + 1, rect.y1 + 1, scale, state.gridColor);
  }
}
