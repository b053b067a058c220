// The drawing's document model: cell colours, the raster grid and accent strokes,
// with the small value functions the rest of the page uses on them.

export interface PixelColor {
  r: number;
  g: number;
  b: number;
  a: number;
}

/** One cell: a colour, or null for an empty, fully transparent cell. */
export type PixelCell = PixelColor | null;

/** `pixels[y][x]`: rows from top to bottom, cells from left to right. */
export type PixelGrid = PixelCell[][];

export interface OverlayPoint {
  x: number;
  y: number;
}

export interface OverlayPath {
  id: string;
  points: OverlayPoint[];
  color: PixelColor;
  width: number;
}

/** A cell as [column, row]; lists may hold cells outside the grid and repeats. */
export type Cell = [number, number];

/** The bounds of a grid side, in cells. */
export const MIN_SIDE = 4;
export const MAX_SIDE = 256;

const MAGENTA = { r: 255, g: 0, b: 255 };

export function hexToRgba(hex?: string | null, alpha: number = 1): PixelColor {
  if (!hex) return { ...MAGENTA, a: alpha };
  let digits = hex.replace("#", "");
  digits = digits.length === 3 ? [...digits].map((c) => c + c).join("") : digits.padStart(6, "0").slice(0, 6);
  const parsed = parseInt(digits, 16);
  const value = Number.isNaN(parsed) ? 0 : parsed | 0;
  return { r: (value >> 16) & 255, g: (value >> 8) & 255, b: value & 255, a: alpha };
}

function channelHex(value: unknown): string {
  const whole = typeof value === "number" ? value | 0 : 0;
  return clampValue(whole, 0, 255).toString(16).padStart(2, "0");
}

export function rgbToHex(color: { r: unknown; g: unknown; b: unknown }): string {
  return "#" + channelHex(color.r) + channelHex(color.g) + channelHex(color.b);
}

/** A colour as "rgba(r,g,b,a)", numbers as the script writes them: the stroke colour text. */
export function rgbaText(color: PixelColor): string {
  return `rgba(${color.r},${color.g},${color.b},${color.a})`;
}

export function clampValue(value: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(hi, value));
}

export function makeId(): string {
  return Math.random().toString(36).slice(2, 9);
}

/** The page's standard number conversion, rounded half up; null when not finite. */
export function toInt(value: unknown): number | null {
  let n: number;
  try {
    n = Number(value);
  } catch {
    return null; // symbols refuse conversion
  }
  return Number.isFinite(n) ? Math.round(n) + 0 : null; // + 0 turns -0 into 0
}

export function allFinite(...values: unknown[]): boolean {
  return values.every((v) => typeof v === "number" && Number.isFinite(v));
}

export function makeEmpty(width: unknown, height: unknown): PixelGrid {
  const w = toInt(width) ?? 16;
  const h = toInt(height) ?? 16;
  return Array.from({ length: Math.max(0, h) }, () => new Array<PixelCell>(Math.max(0, w)).fill(null));
}

/** A full copy of the strokes, their points and colours: the accent pen appends points in place. */
export function copyOverlay(overlay: OverlayPath[]): OverlayPath[] {
  return overlay.map((path) => ({
    ...path,
    points: path.points.map((p) => ({ ...p })),
    color: { ...path.color },
  }));
}

/** A full copy: new rows and a new record for every painted cell. */
export function clonePixels(grid: PixelGrid): PixelGrid {
  if (!Array.isArray(grid)) return [];
  return grid.map((row) => (Array.isArray(row) ? row.map((cell) => (cell ? { ...cell } : null)) : []));
}
