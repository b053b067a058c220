// Drawing routines of the canvas view: cells, grid lines and accent strokes.
import { hexToRgba, rgbaText, type OverlayPath, type PixelGrid } from "../model/pixels";
import { gridToRgba } from "./rasterImage";

type Surface = OffscreenCanvas | HTMLCanvasElement;
const surfaces = new Map<"cells" | "preview", Surface>();

/** A reusable one-pixel-per-cell surface per layer; resizing it also clears it. */
function cellSurface(use: "cells" | "preview", width: number, height: number): Surface {
  let surface = surfaces.get(use);
  if (!surface) {
    surface = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(width, height) : document.createElement("canvas");
    surfaces.set(use, surface);
  }
  surface.width = width;
  surface.height = height;
  return surface;
}

export function drawPixels(ctx: CanvasRenderingContext2D | null, grid: PixelGrid, width: number, height: number, scale: number) {
  if (!ctx || !Array.isArray(grid)) return;
  ctx.imageSmoothingEnabled = false;
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  if (width <= 0 || height <= 0) return;
  const image = new ImageData(gridToRgba(grid, width, height) as Uint8ClampedArray<ArrayBuffer>, width, height);
  const surface = cellSurface("cells", width, height);
  const surfaceCtx = surface.getContext("2d") as OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
  if (!surfaceCtx) return;
  surfaceCtx.putImageData(image, 0, 0);
  ctx.drawImage(surface, 0, 0, width, height, 0, 0, width * scale, height * scale);
}

export function drawGrid(ctx: CanvasRenderingContext2D, width: number, height: number, scale: number, color: string) {
  ctx.save();
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  for (let i = 0; i < width; i++) {
    const x = i * scale + 0.5;
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, height * scale);
    ctx.stroke();
  }
  for (let j = 0; j < height; j++) {
    const y = j * scale + 0.5;
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(width * scale, y);
    ctx.stroke();
  }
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
 * costs one draw instead of one fill per cell.
 */
export function drawPreview(
  ctx: CanvasRenderingContext2D,
  cells: unknown,
  gridW: number,
  gridH: number,
  scale: number,
  color: string,
) {
  if (!Array.isArray(cells) || cells.length === 0 || gridW <= 0 || gridH <= 0) return;
  const coverage = new Uint16Array(gridW * gridH);
  let any = false;
  // Indexed reads rather than destructuring: this loop may see 65,536 entries per move.
  for (let k = 0; k < cells.length; k++) {
    const entry: unknown = cells[k];
    if (!Array.isArray(entry) || entry.length < 2) continue;
    const x: unknown = entry[0];
    const y: unknown = entry[1];
    if (typeof x !== "number" || typeof y !== "number" || !Number.isFinite(x) || !Number.isFinite(y)) continue;
    // Squares off the grid fall outside the surface and show nothing.
    if (x < 0 || y < 0 || x >= gridW || y >= gridH || !Number.isInteger(x) || !Number.isInteger(y)) {
      if (!Number.isInteger(x) || !Number.isInteger(y)) fillSquare(ctx, x, y, scale, color);
      continue;
    }
    const i = y * gridW + x;
    if (coverage[i] < 0xffff) coverage[i]++;
    any = true;
  }
  if (!any) return;
  const { r, g, b } = hexToRgba(color);
  const bytes = new Uint8ClampedArray(gridW * gridH * 4);
  const pixels = new Uint32Array(bytes.buffer);
  const packed = PREVIEW_ALPHA.map((a) => packRgba(r, g, b, a));
  for (let i = 0; i < coverage.length; i++) {
    const n = coverage[i];
    if (n !== 0) pixels[i] = packed[Math.min(n, PREVIEW_ALPHA.length - 1)];
  }
  const surface = cellSurface("preview", gridW, gridH);
  const surfaceCtx = surface.getContext("2d") as OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
  if (!surfaceCtx) return;
  surfaceCtx.putImageData(new ImageData(bytes, gridW, gridH), 0, 0);
  ctx.save();
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(surface, 0, 0, gridW, gridH, 0, 0, gridW * scale, gridH * scale);
  ctx.restore();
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
