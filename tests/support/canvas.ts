// Reading what the canvas shows, and pointing at its cells.
import type { Page } from "playwright-core";
import { layersInPage, waitForDrawn, type Drawing } from "./drawn";
import { SAMPLE_GRID, until } from "./files";

export type Rgba = [number, number, number, number];

/** Waits until both layers show the drawing fitted to its column and drawn at that size. */
export function drawnCanvas(page: Page, drawing: Drawing = {}) {
  return waitForDrawn(() => page.evaluate(layersInPage), drawing);
}

export async function canvasBox(page: Page) {
  const box = await page.locator("canvas.canvas-pixels").boundingBox();
  if (!box) throw new Error("the pixel canvas is not on the page");
  return box;
}

/** Page coordinates of a cell's centre. */
export async function cellPoint(page: Page, x: number, y: number, gridW = 40, gridH = 40) {
  const box = await canvasBox(page);
  return { x: box.x + ((x + 0.5) * box.width) / gridW, y: box.y + ((y + 0.5) * box.height) / gridH };
}

/** The colour at the centre of each listed cell, on the pixel or the overlay layer. */
export async function cellColors(page: Page, cells: [number, number][], layer: "pixels" | "overlay" = "pixels", gridW = 40): Promise<Rgba[]> {
  return page.evaluate(
    ({ cells, layer, gridW }) => {
      const canvas = document.querySelector<HTMLCanvasElement>(`canvas.canvas-${layer}`)!;
      const scale = canvas.width / gridW;
      const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
      return cells.map(([x, y]) => {
        // On the cells, a point right of and below the centre keeps clear of grid lines;
        // on the overlay, the centre itself is where strokes pass.
        const offset = layer === "pixels" && scale > 2 ? 1 : 0;
        const px = Math.floor((x + 0.5) * scale + offset);
        const py = Math.floor((y + 0.5) * scale + offset);
        const i = (py * canvas.width + px) * 4;
        return [data[i], data[i + 1], data[i + 2], data[i + 3]] as [number, number, number, number];
      });
    },
    { cells, layer, gridW },
  );
}

/** Every cell whose centre shows some colour on the pixel layer, as "x,y". */
export async function paintedCells(page: Page, gridW = 40, gridH = 40): Promise<string[]> {
  const all: [number, number][] = [];
  for (let y = 0; y < gridH; y++) for (let x = 0; x < gridW; x++) all.push([x, y]);
  const colors = await cellColors(page, all, "pixels", gridW);
  return all.filter((_, i) => colors[i][3] > 0).map(([x, y]) => `${x},${y}`);
}

/**
 * The painted cells of a 6 by 5 drawing once the canvas shows it fitted and drawn: after
 * the sample replaced a drawing of another size.
 */
export async function shownSample(page: Page): Promise<string[]> {
  await drawnCanvas(page, SAMPLE_GRID);
  return paintedCells(page, SAMPLE_GRID.gridW, SAMPLE_GRID.gridH);
}

/**
 * Waits until the overlay shows something at a cell: the preview of a gesture still under
 * way, which the page draws after the pointer's moves, in a task of its own.
 */
export async function overlayShows(page: Page, [x, y]: [number, number], gridW = 40) {
  await until(async () => (await cellColors(page, [[x, y]], "overlay", gridW))[0]![3] > 0);
}

/** A snapshot of the whole pixel and overlay layers, to compare pictures. */
export async function picture(page: Page): Promise<string> {
  return page.evaluate(() => {
    const layers = [...document.querySelectorAll<HTMLCanvasElement>("canvas.canvas-pixels, canvas.canvas-overlay")];
    return layers.map((c) => c.toDataURL()).join("|");
  });
}

export async function clickCell(page: Page, x: number, y: number, gridW = 40, gridH = 40) {
  const p = await cellPoint(page, x, y, gridW, gridH);
  await page.mouse.click(p.x, p.y);
}

/** Press on one cell, move through the others, release on the last. */
export async function dragCells(page: Page, cells: [number, number][], options: { release?: boolean } = {}) {
  const [first, ...rest] = cells;
  const start = await cellPoint(page, first[0], first[1]);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (const [x, y] of rest) {
    const p = await cellPoint(page, x, y);
    await page.mouse.move(p.x, p.y);
  }
  if (options.release !== false) await page.mouse.up();
}

/** Sends a synthetic pointer event to the pixel canvas at a cell's centre. */
export interface PointerInit {
  pointerId: number;
  pointerType: string;
  isPrimary?: boolean;
}

export async function pointerAt(page: Page, type: string, cell: [number, number], init: PointerInit) {
  const p = await cellPoint(page, cell[0], cell[1]);
  const args: [string, number, number, PointerInit] = [type, p.x, p.y, init];
  await page.evaluate(([type, x, y, init]) => {
    const canvas = document.querySelector("canvas.canvas-pixels")!;
    canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, ...init }));
  }, args);
}
