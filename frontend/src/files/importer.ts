// Reading a JSON export or a project file back into a drawing. Only the shapes the editor
// makes get through, rebuilt from their numbers, so nothing else in a file reaches the editor.
import { makeId, type OverlayPath, type PixelColor, type PixelGrid } from "../model/pixels";

export const MIN_SIDE = 4;
export const MAX_SIDE = 256;

export interface ImportedDrawing {
  w: number;
  h: number;
  pixels: PixelGrid;
  overlayPaths: OverlayPath[];
}

class InvalidDocument extends Error {}

/** Missing, null, false, zero and the empty text count as absent; an empty list is present. */
function present(value: unknown): boolean {
  return value !== undefined && value !== null && value !== false && value !== 0 && value !== "" && !Number.isNaN(value);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function side(value: unknown, name: string): number {
  if (!Number.isInteger(value) || (value as number) < MIN_SIDE || (value as number) > MAX_SIDE) {
    throw new InvalidDocument(`The ${name} must be a whole number from ${MIN_SIDE} to ${MAX_SIDE}`);
  }
  return value as number;
}

function color(value: unknown, where: string): PixelColor {
  if (!isRecord(value) || !isNumber(value.r) || !isNumber(value.g) || !isNumber(value.b) || !isNumber(value.a)) {
    throw new InvalidDocument(`${where} is not a colour with numeric channels`);
  }
  return { r: value.r, g: value.g, b: value.b, a: value.a };
}

function grid(value: unknown, w: number, h: number): PixelGrid {
  if (!Array.isArray(value) || value.length !== h) throw new InvalidDocument(`The pixels must be ${h} rows`);
  return value.map((row: unknown, y) => {
    if (!Array.isArray(row) || row.length !== w) throw new InvalidDocument(`Row ${y} must hold ${w} cells`);
    return row.map((cell: unknown, x) => (cell === null ? null : color(cell, `The cell at ${x}, ${y}`)));
  });
}

function strokes(value: unknown): OverlayPath[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new InvalidDocument("The overlay paths must be a list");
  return value.map((path: unknown, i) => {
    const where = `Stroke ${i}`;
    if (!isRecord(path) || !Array.isArray(path.points)) throw new InvalidDocument(`${where} has no list of points`);
    const points = path.points.map((p: unknown) => {
      if (!isRecord(p) || !isNumber(p.x) || !isNumber(p.y)) throw new InvalidDocument(`${where} has a point without numeric x and y`);
      return { x: p.x, y: p.y };
    });
    if (!isNumber(path.width) || path.width < 0) throw new InvalidDocument(`${where} has no width`);
    return {
      id: typeof path.id === "string" ? path.id : makeId(),
      points,
      color: color(path.color, `${where}'s colour`),
      width: path.width,
    };
  });
}

/**
 * Checks a parsed document (a JSON export, or a project record with `gridW`/`gridH`) and
 * answers a clean copy of its drawing; throws when it does not hold one.
 */
export function readDrawing(doc: unknown): ImportedDrawing {
  if (!isRecord(doc)) throw new InvalidDocument("Invalid project structure");
  const rawW = present(doc.w) ? doc.w : doc.gridW;
  const rawH = present(doc.h) ? doc.h : doc.gridH;
  if (!present(rawW) || !present(rawH) || !present(doc.pixels)) throw new InvalidDocument("Invalid project structure");
  const w = side(rawW, "width");
  const h = side(rawH, "height");
  return { w, h, pixels: grid(doc.pixels, w, h), overlayPaths: strokes(doc.overlayPaths) };
}

/** The drawing of a file's text, or null (after a console entry) when it holds none. */
export function parseProjectFile(text: string): ImportedDrawing | null {
  try {
    return readDrawing(JSON.parse(text));
  } catch (err) {
    console.error("Error importing project:", err);
    return null;
  }
}
