// The project library's store file as the tests read and prepare it, and the stacking
// of two programs' windows, which open at the same place on the suite's screen.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { runTool } from "./processes";
import { pixel, type Rect, type Rgb, type Shot, type WindowOnScreen } from "./screen";
import type { XServer } from "./xserver";

export const PROJECTS_KEY = "tindrel:projects";

export interface StoredProject {
  id: string;
  name: string;
  updated: number;
  gridW: number;
  gridH: number;
  pixels: ({ r: number; g: number; b: number; a: number } | null)[][];
  overlayPaths?: unknown[];
}

/** The library in the store file, or null when there is no file or no library in it. */
export function storedProjects(storeFile: string): StoredProject[] | null {
  if (!existsSync(storeFile)) return null;
  const store = JSON.parse(readFileSync(storeFile, "utf8")) as Record<string, unknown>;
  return (store[PROJECTS_KEY] as StoredProject[] | undefined) ?? null;
}

/** Every entry of the store file's library, records or not. */
export function storedEntries(storeFile: string): unknown[] {
  return (JSON.parse(readFileSync(storeFile, "utf8")) as Record<string, unknown[]>)[PROJECTS_KEY]!;
}

/** The names in the store file's library, in order; empty when there is none. */
export function storedNames(storeFile: string): string[] {
  return (storedProjects(storeFile) ?? []).map((project) => project.name);
}

/** Writes a store file whose library holds `entries`, as a program would have left it. */
export function writeLibrary(storeFile: string, entries: unknown[]) {
  mkdirSync(dirname(storeFile), { recursive: true });
  writeFileSync(storeFile, JSON.stringify({ [PROJECTS_KEY]: entries }, null, 2));
}

/** A project of `size` by `size` cells, every one of them painted. */
export function paintedProject(name: string, size: number): StoredProject {
  const cell = { r: 12, g: 200, b: 90, a: 1 };
  const pixels = Array.from({ length: size }, () => Array.from({ length: size }, () => ({ ...cell })));
  return { id: name.toLowerCase().replace(/[^a-z0-9]/g, "").slice(0, 7), name, updated: 1767225600000, gridW: size, gridH: size, pixels, overlayPaths: [] };
}

/** Puts a window above the others; with no window manager, the X server does it at once. */
export async function raiseWindow(x: XServer, window: WindowOnScreen) {
  await runTool("xdotool", ["windowraise", window.id], x.toolEnv);
}

/** Whether a pixel is of the rose text that the list's Delete buttons are written in. */
function isDeleteText([r, g, b]: Rgb): boolean {
  return r > 200 && r - g > 50 && Math.abs(g - b) < 25;
}

/**
 * The middle of each Delete button of the saved projects' list inside `panel`, top to bottom:
 * rose text at the panel's right end, a line of small type high.
 */
export function deleteButtons(shot: Shot, panel: Rect): { x: number; y: number }[] {
  const left = panel.x + Math.round(panel.width * 0.6);
  const rows: { top: number; bottom: number; xs: number[] }[] = [];
  for (let y = panel.y; y < panel.y + panel.height; y++) {
    const xs: number[] = [];
    for (let x = left; x < panel.x + panel.width; x++) if (isDeleteText(pixel(shot, x, y))) xs.push(x);
    if (xs.length === 0) continue;
    const last = rows.at(-1);
    if (last && y - last.bottom <= 3) {
      last.bottom = y;
      last.xs.push(...xs);
    } else {
      rows.push({ top: y, bottom: y, xs });
    }
  }
  return rows
    .filter(({ top, bottom }) => bottom - top >= 4 && bottom - top <= 16)
    .map(({ top, bottom, xs }) => ({ x: Math.round((Math.min(...xs) + Math.max(...xs)) / 2), y: Math.round((top + bottom) / 2) }));
}
