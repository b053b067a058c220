// However the canvas layers got to their picture (a fresh drawing, many small edits, undo,
// a theme or zoom change), they show byte for byte what one plain redraw of the whole
// drawing shows: the cells as one stretched image, then one stroke per grid line; strokes,
// then one 60 % square per preview entry.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPagePerTest } from "./support/browser";
import { cellPoint, clickCell, drawnCanvas } from "./support/canvas";
import { chooseImport, clickButton, downloadFrom, until, type Doc } from "./support/files";
import { plainDifferenceInPage, type Plan } from "./support/plain";
import { circleCells } from "../frontend/src/tools/raster";

// Notes the canvas's width on screen at every animation frame from the first one that shows it.
const WATCH_FIRST_FRAMES = `
  window.__canvasWidths = [];
  const watch = () => {
    const canvas = document.querySelector("canvas.canvas-pixels");
    if (canvas) window.__canvasWidths.push(canvas.getBoundingClientRect().width);
    if (window.__canvasWidths.length < 20) requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
`;

let page: Page;
openPagePerTest((p) => {
  page = p;
}, { initScript: WATCH_FIRST_FRAMES });

describe("the first frame", () => {
  it("already shows the canvas at its fitted size", async () => {
    const widths = await until(() => page.evaluate(() => {
      const seen = (window as unknown as { __canvasWidths: number[] }).__canvasWidths;
      return seen.length >= 20 ? seen : null;
    }) as Promise<number[]>);
    const fitted = widths[widths.length - 1]!;
    expect(fitted).toBeLessThan(40 * 40);
    expect(widths.every((w) => w === fitted)).toBe(true);
  });
});

const W = 24;
const H = 16;

/** A 24 by 16 drawing with a band of translucent and opaque cells and one accent stroke. */
function startDrawing(): Doc {
  const pixels: Doc["pixels"] = Array.from({ length: H }, () => Array(W).fill(null));
  for (let x = 2; x < 20; x++) pixels[3]![x] = { r: 40 + x * 9, g: 200, b: 90, a: x % 3 === 0 ? 0.5 : 1 };
  for (let y = 5; y < 12; y++) pixels[y]![7] = { r: 250, g: 20, b: 20, a: 0.37 };
  return {
    w: W,
    h: H,
    pixels,
    overlayPaths: [{ id: "arc", points: [{ x: 1, y: 1 }, { x: 8, y: 6 }, { x: 15, y: 2 }], color: { r: 0, g: 0, b: 255, a: 0.8 }, width: 3 }],
  };
}

async function load(doc: Doc) {
  await chooseImport(page, "start.json", JSON.stringify(doc));
  await drawnCanvas(page, { gridW: W, gridH: H });
}

const click = (x: number, y: number) => clickCell(page, x, y, W, H);

async function drag(cells: [number, number][]) {
  const points = [];
  for (const [x, y] of cells) points.push(await cellPoint(page, x, y, W, H));
  await page.mouse.move(points[0]!.x, points[0]!.y);
  await page.mouse.down();
  for (const p of points.slice(1)) await page.mouse.move(p.x, p.y);
}

async function pickColor(hex: string, alpha: string) {
  await page.getByLabel("Color").fill(hex);
  await page.getByLabel("Alpha").fill(alpha);
}

async function pickTool(name: string) {
  await page.getByRole("button", { name, exact: true }).click();
}

/** Bytes that differ between a layer and the plain redraw that `plan` describes. */
function plainDifference(plan: Plan): Promise<number> {
  return page.evaluate(plainDifferenceInPage, { plan, gridW: W });
}

const DARK_GRID = "rgba(255,255,255,0.22)";
const LIGHT_GRID = "rgba(60,60,60,0.2)";

describe("the pixel layer after edits", () => {
  it.each<[string, () => Promise<void>, boolean, string]>([
    ["stamps in several colours and alphas, over painted and empty cells", async () => {
      await click(0, 0);
      await pickColor("#336699", "0.5");
      await click(5, 3);
      await click(23, 15);
      await pickColor("#ffee00", "1");
      await click(7, 8);
      await click(5, 3);
    }, true, DARK_GRID],
    ["a pencil stroke, an eraser stroke, then undo and redo", async () => {
      await pickTool("Pencil 🖊️");
      await drag([[0, 10], [6, 10], [12, 14], [23, 14]]);
      await page.mouse.up();
      await pickTool("Eraser 🧽");
      await drag([[4, 3], [9, 3], [9, 9]]);
      await page.mouse.up();
      await clickButton(page, "Undo ⎌");
      await clickButton(page, "Redo ↻");
      await clickButton(page, "Undo ⎌");
    }, true, DARK_GRID],
    ["edits after the light theme is chosen", async () => {
      await page.getByRole("button", { name: "Toggle dark mode" }).click();
      await click(2, 3);
      await pickColor("#00ff00", "0.01");
      await click(3, 3);
      await click(22, 1);
    }, true, LIGHT_GRID],
    ["edits with the grid lines off, then a filled rectangle", async () => {
      await page.getByLabel("Show grid").uncheck();
      await click(10, 10);
      await pickTool("Rect ▭");
      await page.getByLabel("Fill rectangles").check();
      await drag([[12, 4], [20, 12]]);
      await page.mouse.up();
    }, false, DARK_GRID],
    ["edits after a zoom change", async () => {
      await page.getByLabel("Zoom").fill("7");
      await drawnCanvas(page, { gridW: W, gridH: H, zoom: 7 });
      await click(1, 1);
      await click(23, 0);
      await pickTool("Line 📏");
      await drag([[0, 15], [23, 2]]);
      await page.mouse.up();
    }, true, DARK_GRID],
  ])("%s", async (_name, edit, showGrid, gridColor) => {
    await load(startDrawing());
    await edit();
    const doc: Doc = JSON.parse((await downloadFrom(page, "JSON")).text);
    expect(doc.pixels.flat().filter(Boolean).length).toBeGreaterThan(20);
    expect(await plainDifference({ layer: "pixels", doc, showGrid, gridColor })).toBe(0);
  });
});

/** The border of a rectangle, corners listed twice, as the rectangle tool lists it. */
function outline(x0: number, y0: number, x1: number, y1: number): [number, number][] {
  const cells: [number, number][] = [];
  for (let x = x0; x <= x1; x++) cells.push([x, y0], [x, y1]);
  for (let y = y0; y <= y1; y++) cells.push([x0, y], [x1, y]);
  return cells;
}

/** Every cell of a rectangle. */
function filled(x0: number, y0: number, x1: number, y1: number): [number, number][] {
  const cells: [number, number][] = [];
  for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) cells.push([x, y]);
  return cells;
}

describe("the overlay layer while a shape is previewed", () => {
  // The squares stay clear of the stroke, which lies above row 7 and left of column 9.
  it.each<[string, string, boolean, [number, number][], [number, number][]]>([
    ["an outline", "Rect ▭", false, [[13, 8], [23, 15], [14, 9], [16, 11], [20, 13]], outline(13, 8, 20, 13)],
    ["a filled rectangle", "Rect ▭", true, [[13, 8], [23, 15], [14, 9], [16, 11], [20, 13]], filled(13, 8, 20, 13)],
    // From (17, 11) to (20, 15): radius 5, one row past the grid's bottom edge.
    ["a circle", "Circle ◯", false, [[17, 11], [23, 15], [18, 12], [20, 15]], circleCells(17, 11, 5)],
  ])("%s: the strokes, and each listed cell as a 60-percent square, through moves that shrink and grow the shape", async (_name, tool, fill, path, cells) => {
    const doc = startDrawing();
    await load(doc);
    await pickColor("#118833", "0.3");
    await pickTool(tool);
    if (fill) await page.getByLabel("Fill rectangles").check();
    await drag(path);
    // The preview follows the pointer's moves in a task of its own: wait for its last shape.
    const previewed: Plan = { layer: "overlay", strokes: doc.overlayPaths, preview: cells, color: "#118833" };
    await until(async () => (await plainDifference(previewed)) === 0);
    expect(await plainDifference({ ...previewed, preview: [] })).toBeGreaterThan(0);
    await page.mouse.up();
    expect(await plainDifference({ layer: "overlay", strokes: doc.overlayPaths, preview: [], color: "#118833" })).toBe(0);
  });
});
