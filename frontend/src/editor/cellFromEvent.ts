// Which cell a pointer position falls in.
import { clampValue } from "../model/pixels";
import type { Point } from "../tools/tools";

export interface CellLookup {
  /** Position from the canvas's top-left corner, in CSS pixels. */
  x: number;
  y: number;
  /** The canvas's size on the page; 0 when not laid out. */
  width: number;
  height: number;
  gridW: number;
  gridH: number;
  displayScale: number;
}

/** The cell under a position; positions off the canvas give the nearest edge cell. */
export function cellAt({ x, y, width, height, gridW, gridH, displayScale }: CellLookup): Point {
  if (!gridW || !gridH) return { x: 0, y: 0 };
  const cellW = (width || gridW * displayScale || 1) / gridW;
  const cellH = (height || gridH * displayScale || 1) / gridH;
  return {
    x: clampValue(Math.floor(x / cellW), 0, gridW - 1),
    y: clampValue(Math.floor(y / cellH), 0, gridH - 1),
  };
}
