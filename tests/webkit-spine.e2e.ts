// The editor's spine in WebKitGTK, the engine the desktop program shows the page in
// (Debian's MiniBrowser under an X server of its own): the first picture, the stamp, a pencil
// stroke and its undo, a shape's preview, each layer byte for byte the same as a plain
// redraw. The browser runs with the web view settings of the program: no compositing, and
// canvases drawn in software.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fileURLToPath } from "node:url";
// @ts-expect-error plain JavaScript module shared with the benchmark
import { displayEnv, openWebKit, startXvfb } from "../scripts/webkit-driver.mjs";
// @ts-expect-error plain JavaScript module shared with `make run`
import { startServer } from "../scripts/serve-dist.mjs";
import { layersInPage, waitForDrawn, type LayersState } from "./support/drawn";
import type { Doc } from "./support/files";
import { plainDifferenceInPage, type Plan } from "./support/plain";

interface WebKitSession {
  run(source: string, ...args: unknown[]): Promise<unknown>;
  open(url: string): Promise<void>;
  mouse(actions: object[]): Promise<void>;
  close(): Promise<void>;
}

const DIST = process.env.TINDREL_DIST ?? fileURLToPath(new URL("../dist", import.meta.url));
const N = 40;
const PINK = { r: 255, g: 102, b: 204, a: 1 };
const DARK_GRID = "rgba(255,255,255,0.22)";
/** The web view's size, as the browser is asked for it. */
const VIEWPORT = { width: 1500, height: 950 };

let server: { close(): void };
let url: string;
let xvfb: { stop(): Promise<void> };
let webkit: WebKitSession;

beforeAll(async () => {
  ({ server, url } = await startServer(DIST));
  xvfb = await startXvfb();
  webkit = await openWebKit(url, {
    ...VIEWPORT,
    env: { ...displayEnv((xvfb as unknown as { display: string }).display), WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
    args: ["--enable-2d-canvas-acceleration=false"],
  });
}, 120_000);

afterAll(async () => {
  await webkit?.close();
  await xvfb?.stop();
  server?.close();
});

const run = (fn: (...args: never[]) => unknown, ...args: unknown[]) => webkit.run(fn.toString(), ...args);

/**
 * A fresh page, once the window has its size and both layers show the empty drawing fitted
 * to its column and drawn at that size: the window may reach its size after the page loaded.
 */
async function freshPage() {
  await webkit.open(url);
  return waitForDrawn(() => run(layersInPage) as Promise<LayersState>, { viewport: VIEWPORT });
}

/** Viewport position of a cell's centre. */
async function cellPoint(x: number, y: number) {
  const box = (await run(() => {
    const r = document.querySelector("canvas.canvas-pixels")!.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  })) as { left: number; top: number; width: number; height: number };
  return { type: "pointerMove", origin: "viewport", x: Math.round(box.left + ((x + 0.5) * box.width) / N), y: Math.round(box.top + ((y + 0.5) * box.height) / N) };
}

async function press(cells: [number, number][], release = true) {
  const moves = [];
  for (const [x, y] of cells) moves.push(await cellPoint(x, y));
  const [first, ...rest] = moves;
  await webkit.mouse([first, { type: "pointerDown", button: 0 }, ...rest, ...(release ? [{ type: "pointerUp", button: 0 }] : [])]);
}

async function clickButton(label: string) {
  await run((label: string) => {
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === label);
    if (!button) throw new Error(`no button ${label}`);
    button.click();
  }, label);
}

/** Every cell whose square shows some colour on the pixel layer, as "x,y". */
async function paintedCells(): Promise<string[]> {
  return (await run((n: number) => {
    const canvas = document.querySelector<HTMLCanvasElement>("canvas.canvas-pixels")!;
    const scale = canvas.width / n;
    const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
    const found: string[] = [];
    for (let y = 0; y < n; y++)
      for (let x = 0; x < n; x++) {
        // Right of and below the centre: clear of the grid lines.
        const px = Math.floor((x + 0.5) * scale) + 1;
        const py = Math.floor((y + 0.5) * scale) + 1;
        if (data[(py * canvas.width + px) * 4 + 3]! > 0) found.push(`${x},${y}`);
      }
    return found;
  }, N)) as string[];
}

function drawing(cells: [number, number][]): Doc {
  const pixels: Doc["pixels"] = Array.from({ length: N }, () => Array(N).fill(null));
  for (const [x, y] of cells) pixels[y]![x] = { ...PINK };
  return { w: N, h: N, pixels, overlayPaths: [] };
}

/**
 * The probe's answer once it equals `expected`, or its last answer after a generous wait:
 * WebDriver's actions return when the events are sent, and the page may still be drawing.
 */
async function settled<T>(probe: () => Promise<T>, expected: T): Promise<T> {
  const end = Date.now() + 10_000;
  for (;;) {
    const answer = await probe();
    if (JSON.stringify(answer) === JSON.stringify(expected) || Date.now() > end) return answer;
    await new Promise((r) => setTimeout(r, 50));
  }
}

const plainDifference = async (plan: Plan, tolerance = 0) => (await run(plainDifferenceInPage, { plan, gridW: N, tolerance })) as number;
const pixelsMatch = (cells: [number, number][]) =>
  plainDifference({ layer: "pixels", doc: drawing(cells), showGrid: true, gridColor: DARK_GRID });

describe("the editor in WebKitGTK", () => {
  it("shows the empty drawing fitted to its column, one surface pixel per CSS pixel", async () => {
    const fitted = await freshPage();
    const surface = (await run(() => {
      const c = document.querySelector<HTMLCanvasElement>("canvas.canvas-pixels")!;
      return { width: c.width, height: c.height, css: c.getBoundingClientRect().width };
    })) as { width: number; height: number; css: number };
    expect(surface.width).toBe(surface.height);
    expect(surface.width).toBe(fitted.width);
    expect(fitted.scale).toBeLessThan(40);
    expect(surface.css).toBe(surface.width);
    expect(await paintedCells()).toEqual([]);
    expect(await pixelsMatch([])).toBe(0);
  });

  it("a click paints the clicked cell; a stamp drag paints only the release cell", async () => {
    await freshPage();
    await press([[3, 4]]);
    expect(await settled(paintedCells, ["3,4"])).toEqual(["3,4"]);
    await press([[10, 10], [12, 10], [15, 11]]);
    expect(await settled(paintedCells, ["3,4", "15,11"])).toEqual(["3,4", "15,11"]);
    expect(await pixelsMatch([[3, 4], [15, 11]])).toBe(0);
  });

  it("a pencil stroke paints every cell it crosses, and undo takes it back", async () => {
    await freshPage();
    await clickButton("Pencil 🖊️");
    await press([[0, 10], [3, 10], [6, 10]]);
    const row: [number, number][] = [0, 1, 2, 3, 4, 5, 6].map((x) => [x, 10]);
    const rowNames = row.map(([x, y]) => `${x},${y}`);
    expect(await settled(paintedCells, rowNames)).toEqual(rowNames);
    expect(await pixelsMatch(row)).toBe(0);
    await clickButton("Undo ⎌");
    expect(await settled(paintedCells, [])).toEqual([]);
    expect(await pixelsMatch([])).toBe(0);
  });

  it("a rectangle is previewed at 60 % on the overlay and painted at the release", async () => {
    await freshPage();
    await clickButton("Rect ▭");
    await press([[13, 8], [25, 20], [20, 13]], false);
    const border: [number, number][] = [];
    for (let x = 13; x <= 20; x++) border.push([x, 8], [x, 13]);
    for (let y = 8; y <= 13; y++) border.push([13, y], [20, y]);
    // The squares are drawn as one image; here its colours may round one step away from fills.
    const preview: Plan = { layer: "overlay", strokes: [], preview: border, color: "#ff66cc" };
    expect(await settled(() => plainDifference(preview, 1), 0)).toBe(0);
    expect(await plainDifference({ ...preview, preview: [] })).toBeGreaterThan(1000);
    expect(await paintedCells()).toEqual([]);
    await webkit.mouse([{ type: "pointerUp", button: 0 }]);
    const borderNames = border.sort(([ax, ay], [bx, by]) => ay - by || ax - bx).map(([x, y]) => `${x},${y}`);
    expect(await settled(paintedCells, [...new Set(borderNames)])).toEqual([...new Set(borderNames)]);
    expect(await pixelsMatch(border)).toBe(0);
    expect(await settled(() => plainDifference({ layer: "overlay", strokes: [], preview: [], color: "#ff66cc" }), 0)).toBe(0);
  });
});
