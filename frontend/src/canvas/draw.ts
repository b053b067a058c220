// Drawing routines of the canvas view: grid lines, accent strokes and the tool preview.
import { hexToRgba, rgbaText, type OverlayPath } from "../model/pixels";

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
 * in the colour text. A cell listed n times is covered n times, as n separate fills would
 * cover it; the squares are gathered into one cell-sized image so that a whole-grid preview
 * costs one draw instead of one fill per cell. The image's buffers and surface are kept from
 * one preview to the next, and only the rectangle that holds covered cells is drawn.
 */
export class PreviewLayer {
  private coverage = new Uint16Array(0);
  private bytes = new Uint8ClampedArray(0);
  private words = new Uint32Array(0);
  private image: ImageData | null = null;
  private surface: Surface | null = null;
  private gridW = 0;
  private gridH = 0;

  private fit(gridW: number, gridH: number) {
    if (gridW === this.gridW && gridH === this.gridH && this.image && this.surface) return;
    this.gridW = gridW;
    this.gridH = gridH;
    this.coverage = new Uint16Array(gridW * gridH);
    this.bytes = new Uint8ClampedArray(gridW * gridH * 4);
    this.words = new Uint32Array(this.bytes.buffer);
    this.image = new ImageData(this.bytes, gridW, gridH);
    this.surface = newSurface(gridW, gridH);
  }

  draw(ctx: CanvasRenderingContext2D, cells: unknown, gridW: number, gridH: number, scale: number, color: string) {
    if (!Array.isArray(cells) || cells.length === 0 || gridW <= 0 || gridH <= 0) return;
    this.fit(gridW, gridH);
    // All zero between draws: each draw clears what it counted, so no draw costs the whole grid.
    const coverage = this.coverage;
    let x0 = gridW;
    let y0 = gridH;
    let x1 = -1;
    let y1 = -1;
    // Indexed reads rather than destructuring: this loop may see 65,536 entries per move.
    for (let k = 0; k < cells.length; k++) {
      const entry: unknown = cells[k];
      if (!Array.isArray(entry) || entry.length < 2) continue;
      // Number.isInteger and Number.isFinite answer false for anything but a number.
      const x = entry[0] as number;
      const y = entry[1] as number;
      if (!Number.isInteger(x) || !Number.isInteger(y)) {
        // A square at a fractional position is filled on its own; other entries are skipped.
        if (Number.isFinite(x) && Number.isFinite(y)) fillSquare(ctx, x, y, scale, color);
        continue;
      }
      // Squares off the grid fall outside the surface and show nothing.
      if (x < 0 || y < 0 || x >= gridW || y >= gridH) continue;
      const i = y * gridW + x;
      if (coverage[i] < 0xffff) coverage[i]++;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    if (x1 < 0) return;
    const { r, g, b } = hexToRgba(color);
    const packed = PREVIEW_ALPHA.map((a) => packRgba(r, g, b, a));
    const words = this.words;
    for (let y = y0; y <= y1; y++) {
      for (let i = y * gridW + x0, end = y * gridW + x1; i <= end; i++) {
        const n = coverage[i];
        coverage[i] = 0;
        words[i] = n === 0 ? 0 : packed[Math.min(n, PREVIEW_ALPHA.length - 1)];
      }
    }
    const surfaceCtx = this.surface!.getContext("2d") as OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
    if (!surfaceCtx) return;
    const w = x1 - x0 + 1;
    const h = y1 - y0 + 1;
    surfaceCtx.putImageData(this.image!, 0, 0, x0, y0, w, h);
    // Outside this rectangle the image is transparent and would leave the layer as it is.
    ctx.save();
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(this.surface!, x0, y0, w, h, x0 * scale, y0 * scale, w * scale, h * scale);
    ctx.restore();
  }
}

/** Alpha of a cell covered n times by 60 % squares (index n); 255 from there on. */
const PREVIEW_ALPHA = Array.from({ length: 12 }, (_, n) => Math.round((1 - 0.4 ** n) * 255));

const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/** One RGBA pixel as a 32-bit word in the platform's byte order. */
function packRgba(r: number, g: number, b: number, a: number): number {
  return littleEndian ? ((a << 24) | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | a) >>> 0;
}

/** A square at a fractional cell position, which the cell image cannot hold. */
function fillSquare(ctx: CanvasRenderingContext2D, x: number, y: number, scale: number, color: string) {
  ctx.save();
  ctx.globalAlpha = 0.6;
  ctx.fillStyle = color;
  ctx.fillRect(x * scale, y * scale, scale, scale);
  ctx.restore();
}
