// The project library's store file as the tests read and prepare it, another program
// holding the lock on its folder, and the stacking of two programs' windows, which open at
// the same place on the suite's screen.
import { spawn } from "node:child_process";
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, statSync, writeFileSync, writeSync } from "node:fs";
import { dirname } from "node:path";
import { endProcess, exitOf, runTool } from "./processes";
import { pixel, type Rect, type Rgb, type Shot, type WindowOnScreen } from "./screen";
import { waitFor } from "./wait";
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

/** A project of 4 by 4 cells, none of them painted, with its name in small letters as its id. */
export function emptyProject(name: string): StoredProject {
  return { id: name.toLowerCase(), name, updated: 1767225600000, gridW: 4, gridH: 4, pixels: Array.from({ length: 4 }, () => [null, null, null, null]), overlayPaths: [] };
}

/** A project of `size` by `size` cells, every one of them painted. */
export function paintedProject(name: string, size: number): StoredProject {
  const cell = { r: 12, g: 200, b: 90, a: 1 };
  const pixels = Array.from({ length: size }, () => Array.from({ length: size }, () => ({ ...cell })));
  return { id: name.toLowerCase().replace(/[^a-z0-9]/g, "").slice(0, 7), name, updated: 1767225600000, gridW: size, gridH: size, pixels, overlayPaths: [] };
}

/**
 * Writes a library of painted `size` by `size` projects, named "Field 1", "Field 2", ...,
 * until the list as the page sends it (JSON without spaces) passes `atLeast` bytes. The file
 * is written without spaces too, one project at a time, so that no text of the whole is
 * ever held. Answers the names and the list's size.
 */
export function writeLargeLibrary(storeFile: string, atLeast: number, size = 256): { names: string[]; bytes: number } {
  mkdirSync(dirname(storeFile), { recursive: true });
  const file = openSync(storeFile, "w");
  const names: string[] = [];
  let bytes = 2; // the list's brackets
  try {
    writeSync(file, `{"${PROJECTS_KEY}":[`);
    while (bytes <= atLeast) {
      const name = `Field ${names.length + 1}`;
      const text = (names.length > 0 ? "," : "") + JSON.stringify(paintedProject(name, size));
      writeSync(file, text);
      bytes += Buffer.byteLength(text);
      names.push(name);
    }
    writeSync(file, "]}");
  } finally {
    closeSync(file);
  }
  return { names, bytes };
}

/**
 * Waits until the names in the store file satisfy `holds`, and answers them. The file is read
 * again only when it was replaced: a large one takes a while to read.
 */
export async function waitForStoredNames(storeFile: string, what: string, holds: (names: string[]) => boolean, timeoutMs = 60_000): Promise<string[]> {
  let seen = "";
  let names: string[] = [];
  return waitFor(
    what,
    () => {
      const info = statSync(storeFile, { throwIfNoEntry: false });
      const stamp = info ? `${info.ino}:${info.size}:${info.mtimeMs}` : "";
      if (stamp !== seen) {
        names = storedNames(storeFile);
        seen = stamp;
      }
      return holds(names) && names;
    },
    { timeoutMs },
  );
}

/**
 * Another program holding the lock on the library's folder, as the programs on one library
 * take it, until `release` or the end of its life of `lifeSeconds`. flock runs its command in
 * its own place, so the lock goes with the one process.
 */
export async function holdFolderLock(folder: string, lifeSeconds = 240): Promise<{ release(): Promise<void> }> {
  const holder = spawn("flock", ["--exclusive", "--no-fork", folder, "sh", "-c", `echo held; exec sleep ${lifeSeconds}`], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  const exited = exitOf(holder);
  let said = "";
  holder.stdout!.on("data", (chunk: Buffer) => (said += chunk.toString()));
  holder.stderr!.on("data", (chunk: Buffer) => (said += chunk.toString()));
  const release = async () => void (await endProcess(holder, exited));
  try {
    await waitFor(`the lock on "${folder}" held`, () => {
      if (holder.exitCode !== null || holder.signalCode !== null) throw new Error(`flock has ended: ${said}`);
      return said.includes("held\n");
    });
  } catch (error) {
    await release();
    throw error;
  }
  return { release };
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
