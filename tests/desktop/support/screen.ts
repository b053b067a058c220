// What the user sees and does on an X server of the suite: screenshots of the whole screen
// (a screenshot of one window of a web view comes out black), the windows on it, and
// pointer and keyboard input through xdotool. Keyboard focus follows the pointer when no
// window manager runs, so input goes wherever the pointer was moved last.
import { decode } from "fast-png";
import { runTool } from "./processes";
import { waitFor } from "./wait";
import type { XServer } from "./xserver";

export type Rgb = [number, number, number];

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Shot {
  width: number;
  height: number;
  channels: number;
  data: Uint8Array | Uint16Array | Uint8ClampedArray;
}

export async function screenshot(x: XServer): Promise<Shot> {
  const png = await runTool("import", ["-window", "root", "png24:-"], x.toolEnv);
  const image = decode(png);
  if (image.depth !== 8) throw new Error(`a screenshot of depth ${image.depth}`);
  return { width: image.width, height: image.height, channels: image.channels, data: image.data };
}

/**
 * The screen once `rect` has settled: the first of two screenshots in a row that show it
 * alike (late fonts and images are in place, nothing moves).
 */
export async function settledScreen(x: XServer, rect: Rect): Promise<Shot> {
  let last = await screenshot(x);
  return waitFor("the screen to settle", async () => {
    const next = await screenshot(x);
    const same = changedPixels(last, next, rect, REPAINT_TOLERANCE) === 0;
    last = next;
    return same && next;
  });
}

export function pixel(shot: Shot, px: number, py: number): Rgb {
  const i = (py * shot.width + px) * shot.channels;
  return [shot.data[i]!, shot.data[i + 1]!, shot.data[i + 2]!];
}

/** The largest difference of two colours in any one channel. */
export function colourDistance(a: Rgb, b: Rgb): number {
  return Math.max(Math.abs(a[0] - b[0]), Math.abs(a[1] - b[1]), Math.abs(a[2] - b[2]));
}

export function sameColour(a: Rgb, b: Rgb): boolean {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

/**
 * For comparing the page's panels: their anti-aliased rounded corners can come out a few
 * levels apart when a part of the page is painted again, with nothing changed.
 */
export const REPAINT_TOLERANCE = 24;

/** How many pixels of `rect` differ between two screenshots by more than `tolerance` in a channel. */
export function changedPixels(a: Shot, b: Shot, rect: Rect, tolerance = 0): number {
  let changed = 0;
  for (let py = rect.y; py < rect.y + rect.height; py++) {
    for (let px = rect.x; px < rect.x + rect.width; px++) {
      if (colourDistance(pixel(a, px, py), pixel(b, px, py)) > tolerance) changed++;
    }
  }
  return changed;
}

/** The smallest rectangle around every pixel of `within` that differs, or null. */
export function changedBounds(a: Shot, b: Shot, within: Rect): Rect | null {
  let left = Infinity;
  let top = Infinity;
  let right = -1;
  let bottom = -1;
  for (let py = within.y; py < within.y + within.height; py++) {
    for (let px = within.x; px < within.x + within.width; px++) {
      if (sameColour(pixel(a, px, py), pixel(b, px, py))) continue;
      left = Math.min(left, px);
      right = Math.max(right, px);
      top = Math.min(top, py);
      bottom = Math.max(bottom, py);
    }
  }
  return right < 0 ? null : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

/**
 * The top line of `within` on which at least `atLeast` pixels differ, and where on it the
 * first differs, or null; lone pixels (a gradient redrawn over a taller box) do not count.
 */
export function firstChangedLine(a: Shot, b: Shot, within: Rect, atLeast: number): { x: number; y: number } | null {
  for (let py = within.y; py < within.y + within.height; py++) {
    const line = { ...within, y: py, height: 1 };
    if (changedPixels(a, b, line) >= atLeast) return { x: changedBounds(a, b, line)!.x, y: py };
  }
  return null;
}

export interface WindowOnScreen extends Rect {
  id: string;
}

async function xdotool(x: XServer, args: string[]): Promise<string> {
  return (await runTool("xdotool", args, x.toolEnv)).toString();
}

/** The visible windows of a process whose title matches `title` exactly, oldest first. */
export async function windowsOf(x: XServer, pid: number, title: string): Promise<WindowOnScreen[]> {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
  let ids: string[];
  try {
    ids = (await xdotool(x, ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", pattern])).split(/\s+/).filter(Boolean);
  } catch {
    return []; // xdotool answers a failure when nothing matches
  }
  const windows = await Promise.all(ids.map((id) => geometry(x, id)));
  return windows.sort((a, b) => Number(a.id) - Number(b.id));
}

/** Every visible window on the screen, whoever made it. */
export async function visibleWindows(x: XServer): Promise<string[]> {
  try {
    return (await xdotool(x, ["search", "--onlyvisible", "--name", ""])).split(/\s+/).filter(Boolean);
  } catch {
    return [];
  }
}

async function geometry(x: XServer, id: string): Promise<WindowOnScreen> {
  const fields = Object.fromEntries(
    (await xdotool(x, ["getwindowgeometry", "--shell", id]))
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => line.split("=") as [string, string]),
  );
  return { id, x: Number(fields.X), y: Number(fields.Y), width: Number(fields.WIDTH), height: Number(fields.HEIGHT) };
}

export function centreOf(rect: Rect) {
  return { x: Math.round(rect.x + rect.width / 2), y: Math.round(rect.y + rect.height / 2) };
}

export async function movePointer(x: XServer, px: number, py: number) {
  await xdotool(x, ["mousemove", String(Math.round(px)), String(Math.round(py))]);
}

export async function click(x: XServer, px: number, py: number) {
  await xdotool(x, ["mousemove", String(Math.round(px)), String(Math.round(py)), "click", "1"]);
}

/**
 * Two clicks at one place `delayMs` apart: a double click when the delay is within the
 * desktop's double-click time.
 */
export async function doubleClick(x: XServer, px: number, py: number, delayMs: number) {
  await xdotool(x, ["mousemove", String(Math.round(px)), String(Math.round(py)), "click", "--repeat", "2", "--delay", String(delayMs), "1"]);
}

/**
 * Presses `chord` at each point in turn, from one xdotool run: the keys follow the pointer,
 * so each goes to the window under its point, as close upon the one before as X allows.
 */
export async function keysAtEach(x: XServer, points: { x: number; y: number }[], chord: string) {
  await xdotool(x, points.flatMap((point) => ["mousemove", String(Math.round(point.x)), String(Math.round(point.y)), "key", chord]));
}

/** Moves a window to `to` (its top left corner) and answers it there. */
export async function moveWindow(x: XServer, window: WindowOnScreen, to: { x: number; y: number }): Promise<WindowOnScreen> {
  await xdotool(x, ["windowmove", window.id, String(to.x), String(to.y)]);
  return waitFor(`the window ${window.id} at ${to.x},${to.y}`, async () => {
    const moved = await geometry(x, window.id);
    return moved.x === to.x && moved.y === to.y && moved;
  });
}

/** Presses keys one after another, each a chord in xdotool's names ("ctrl+shift+z", "Return"). */
export async function keys(x: XServer, ...chords: string[]) {
  await xdotool(x, ["key", "--delay", "40", ...chords]);
}

export async function typeText(x: XServer, text: string) {
  await xdotool(x, ["type", "--delay", "40", text]);
}
