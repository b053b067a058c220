// Reading a JSON export or a project file back into a drawing. Only the shapes the editor
// makes get through, rebuilt from their numbers, so nothing else in a file reaches the editor.
import { makeId, MAX_SIDE, MIN_SIDE, type OverlayPath, type PixelColor, type PixelGrid } from "../model/pixels";

export const MIN_STROKE_WIDTH = 1;
export const MAX_STROKE_WIDTH = 6;
/**
 * The most stroke points a document may hold in all. The accent pen adds a point per pointer
 * move, so hours of drawing make some tens of thousands; past this a press on the canvas,
 * which copies and redraws every stroke, would no longer answer within a frame.
 */
export const MAX_TOTAL_POINTS = 50_000;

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

function isWhole(value: unknown, lo: number, hi: number): value is number {
  return Number.isInteger(value) && (value as number) >= lo && (value as number) <= hi;
}

function side(value: unknown, name: string): number {
  if (!isWhole(value, MIN_SIDE, MAX_SIDE)) {
    throw new InvalidDocument(`The ${name} must be a whole number from ${MIN_SIDE} to ${MAX_SIDE}`);
  }
  return value;
}

function color(value: unknown, where: string): PixelColor {
  if (!isRecord(value)) throw new InvalidDocument(`${where} is not a colour`);
  const { r, g, b, a } = value;
  if (!isWhole(r, 0, 255) || !isWhole(g, 0, 255) || !isWhole(b, 0, 255)) {
    throw new InvalidDocument(`${where} needs red, green and blue as whole numbers from 0 to 255`);
  }
  if (typeof a !== "number" || !(a >= 0 && a <= 1)) throw new InvalidDocument(`${where} needs an alpha from 0 to 1`);
  return { r, g, b, a };
}

function grid(value: unknown, w: number, h: number): PixelGrid {
  if (!Array.isArray(value) || value.length !== h) throw new InvalidDocument(`The pixels must be ${h} rows`);
  return value.map((row: unknown, y) => {
    if (!Array.isArray(row) || row.length !== w) throw new InvalidDocument(`Row ${y} must hold ${w} cells`);
    return row.map((cell: unknown, x) => (cell === null ? null : color(cell, `The cell at ${x}, ${y}`)));
  });
}

function strokes(value: unknown, w: number, h: number): OverlayPath[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new InvalidDocument("The overlay paths must be a list");
  // Counted before anything is built, so an oversized file is refused at once.
  let total = 0;
  for (const path of value) total += isRecord(path) && Array.isArray(path.points) ? path.points.length : 0;
  if (total > MAX_TOTAL_POINTS) {
    throw new InvalidDocument(`The strokes hold ${total} points; at most ${MAX_TOTAL_POINTS} are allowed`);
  }
  return value.map((path: unknown, i) => {
    const where = `Stroke ${i}`;
    if (!isRecord(path) || !Array.isArray(path.points)) throw new InvalidDocument(`${where} has no list of points`);
    const points = path.points.map((p: unknown) => {
      if (!isRecord(p) || !isWhole(p.x, 0, w - 1) || !isWhole(p.y, 0, h - 1)) {
        throw new InvalidDocument(`${where} has a point that is not a cell of the grid`);
      }
      return { x: p.x, y: p.y };
    });
    if (!isWhole(path.width, MIN_STROKE_WIDTH, MAX_STROKE_WIDTH)) {
      throw new InvalidDocument(`${where} needs a width from ${MIN_STROKE_WIDTH} to ${MAX_STROKE_WIDTH}`);
    }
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
  return { w, h, pixels: grid(doc.pixels, w, h), overlayPaths: strokes(doc.overlayPaths, w, h) };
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
