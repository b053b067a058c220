// The exports as pure builders: SVG, JSON and HTML texts, and the PNG's RGBA buffer and bytes.
import { encode as encodePngImage } from "fast-png";
import { gridToRgba } from "../canvas/rasterImage";
import { rgbaText, rgbToHex, type OverlayPath, type PixelGrid } from "../model/pixels";

export interface Drawing {
  w: number;
  h: number;
  pixels: PixelGrid;
  overlayPaths: OverlayPath[];
}

/** A stroke's width in cells; 0 or missing draws 1. */
export function strokeWidth(path: OverlayPath): number {
  return path.width || 1;
}

function escapeAttr(value: string | number): string {
  return String(value).replace(/[&<>"]/g, (ch) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[ch]!);
}

function element(name: string, attrs: [string, string | number][]): string {
  return "<" + name + attrs.map(([k, v]) => ` ${k}="${escapeAttr(v)}"`).join("") + " />";
}

export function buildSVG({ w, h, pixels, overlayPaths }: Drawing): string {
  const cells: string[] = [];
  pixels.forEach((row, y) =>
    row.forEach((cell, x) => {
      if (!cell) return;
      cells.push(
        element("rect", [
          ["x", x],
          ["y", y],
          ["width", "1"],
          ["height", "1"],
          ["fill", rgbToHex(cell)],
          ["fill-opacity", cell.a],
        ]),
      );
    }),
  );
  const strokes = overlayPaths.map((path) =>
    element("path", [
      ["d", path.points.map((p, i) => `${i === 0 ? "M" : "L"} ${p.x + 0.5} ${p.y + 0.5}`).join(" ")],
      ["fill", "none"],
      ["stroke", rgbaText(path.color)],
      ["stroke-width", strokeWidth(path)],
      ["stroke-linecap", "round"],
      ["stroke-linejoin", "round"],
    ]),
  );
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${escapeAttr(w)} ${escapeAttr(h)}" shape-rendering="crispEdges">`,
    cells.join("\n"),
    strokes.join("\n"),
    "</svg>",
  ].join("\n");
}

/** The JSON export: the four fields of the drawing, in this order. */
export function buildExportJSON({ w, h, pixels, overlayPaths }: Drawing): string {
  return JSON.stringify({ w, h, pixels, overlayPaths });
}

const SNIPPET_STYLE =
  "body{background:#0b0b12;color:#eee;font-family:ui-sans-serif,system-ui;margin:0;display:grid;place-items:center;height:100svh}";

// Redraws the picture as the PNG export does: cells at one pixel each, then the strokes.
const SNIPPET_SCRIPT = [
  'const ctx=document.getElementById("c").getContext("2d");const img=ctx.createImageData(data.w,data.h);',
  "data.pixels.forEach((row,y)=>row.forEach((p,x)=>{const i=(y*data.w+x)*4;if(!p){img.data[i+3]=0;return;}img.data[i]=p.r;img.data[i+1]=p.g;img.data[i+2]=p.b;img.data[i+3]=Math.round(p.a*255);}));",
  "ctx.putImageData(img,0,0);",
  'if(Array.isArray(data.overlayPaths)&&data.overlayPaths.length){ctx.lineCap="round";ctx.lineJoin="round";data.overlayPaths.forEach(s=>{if(!s.points||!s.points.length)return;ctx.lineWidth=s.width||1;ctx.strokeStyle="rgba("+s.color.r+","+s.color.g+","+s.color.b+","+s.color.a+")";ctx.beginPath();s.points.forEach((pt,i)=>i?ctx.lineTo(pt.x+0.5,pt.y+0.5):ctx.moveTo(pt.x+0.5,pt.y+0.5));ctx.stroke();});}',
];

export function buildHTMLSnippet(drawing: Drawing): string {
  const head =
    "<html><head>" +
    '<meta charset="utf-8"/>' +
    "<title>Ziror Eze Snippet</title>" +
    `<style>${SNIPPET_STYLE}</style>` +
    "</head><body>" +
    `<canvas id="c" width="${escapeAttr(drawing.w)}" height="${escapeAttr(drawing.h)}" style="image-rendering:pixelated"></canvas>` +
    "<script>";
  return [
    "<!DOCTYPE html>",
    head,
    "const data=" + buildExportJSON(drawing).replace(/</g, "\\u003c") + ";",
    ...SNIPPET_SCRIPT,
    "</script></body></html>",
  ].join("\n");
}

/**
 * The cells as straight (not premultiplied) RGBA bytes, one pixel per cell. Empty cells are
 * transparent, or opaque black when `transparent` is false.
 */
export function buildRgbaBuffer({ w, h, pixels }: Drawing, transparent: boolean): Uint8ClampedArray {
  return gridToRgba(pixels, w, h, !transparent);
}

/**
 * Lays a stroke layer (straight RGBA, as a canvas reads back) over the cells, source-over.
 * Pixels the strokes leave transparent keep the cells' bytes exactly.
 */
export function compositeOver(cells: Uint8ClampedArray, strokes: Uint8ClampedArray): void {
  for (let i = 0; i < cells.length; i += 4) {
    const sa = strokes[i + 3]! / 255;
    if (sa === 0) continue;
    const da = cells[i + 3]! / 255;
    const outA = sa + da * (1 - sa);
    for (let c = 0; c < 3; c++) {
      cells[i + c] = Math.round((strokes[i + c]! * sa + cells[i + c]! * da * (1 - sa)) / outA);
    }
    cells[i + 3] = Math.round(outA * 255);
  }
}

/** The part of a 2-D canvas context that stroking the overlay uses. */
export interface StrokeTarget {
  lineWidth: number;
  lineCap: CanvasLineCap;
  lineJoin: CanvasLineJoin;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  stroke(): void;
}

/** Strokes the overlay in list order, one unit per cell, through cell centres. */
export function strokeOverlay(ctx: StrokeTarget, overlayPaths: OverlayPath[]): void {
  for (const path of overlayPaths) {
    ctx.lineWidth = strokeWidth(path);
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.strokeStyle = rgbaText(path.color);
    ctx.beginPath();
    path.points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x + 0.5, p.y + 0.5) : ctx.lineTo(p.x + 0.5, p.y + 0.5)));
    ctx.stroke();
  }
}

/** 8-bit RGBA PNG of the buffer, with no colour-profile or gamma chunk. */
export function encodePng(w: number, h: number, rgba: Uint8ClampedArray): Uint8Array {
  return encodePngImage({ width: w, height: h, data: rgba, depth: 8, channels: 4 });
}
