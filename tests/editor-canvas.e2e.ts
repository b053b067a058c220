// The canvas and the pointer frame, as a user meets them with the stamp tool.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startSession, type PageSession } from "./support/browser";
import { canvasBox, cellColors, cellPoint, clickCell, dragCells, overlayShows, paintedCells, picture, pointerAt } from "./support/canvas";

const PINK: [number, number, number, number] = [255, 102, 204, 255];

let session: PageSession;
let page: Page;

beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function freshPage(size?: { width: number; height: number }) {
  await page?.context().close();
  page = await session.open(size);
  return page;
}

describe("first render", () => {
  it("shows an empty 40 by 40 drawing with grid lines and the tip", async () => {
    await freshPage();
    const surface = await page.evaluate(() => {
      const c = document.querySelector<HTMLCanvasElement>("canvas.canvas-pixels")!;
      const data = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
      const scale = c.width / 40;
      const at = (x: number, y: number) => data[(y * c.width + x) * 4 + 3];
      return { width: c.width, height: c.height, scale, gridLine: at(0, 5), nextGridLine: at(scale, 5), inside: at(Math.floor(scale / 2), 5) };
    });
    expect(surface.width).toBe(surface.height);
    expect(surface.width % 40).toBe(0);
    expect(surface.gridLine).toBeGreaterThan(0);
    expect(surface.nextGridLine).toBeGreaterThan(0);
    expect(surface.inside).toBe(0);
    expect(await paintedCells(page)).toEqual([]);
    await expect(page.getByText("Tip: Curve tool = three clicks (start → control → end).", { exact: false }).count()).resolves.toBe(1);
  });

  it.each([
    [1500, 950],
    [1280, 800],
    [1100, 900],
    [1920, 1200],
  ])("fits the zoom to the canvas column at %sx%s", async (width, height) => {
    await freshPage({ width, height });
    const fit = await page.evaluate(() => {
      const canvas = document.querySelector<HTMLCanvasElement>("canvas.canvas-pixels")!;
      const column = canvas.closest(".canvas-box")!.parentElement!.parentElement!;
      return { surface: canvas.width, cssWidth: canvas.getBoundingClientRect().width, colW: column.clientWidth, colH: column.clientHeight };
    });
    const scale = fit.surface / 40;
    expect(Number.isInteger(scale)).toBe(true);
    expect(fit.cssWidth).toBe(fit.surface); // one surface pixel per CSS pixel
    expect(scale).toBeLessThanOrEqual(40);
    expect(scale * 40).toBeLessThanOrEqual(Math.max(40, Math.min(fit.colW, fit.colH)));
    // One step larger would not fit (unless the requested zoom caps it).
    if (scale < 40) expect((scale + 1) * 40).toBeGreaterThan(Math.min(fit.colW, fit.colH));
  });
});

describe("stamp", () => {
  it("a click paints the clicked cell in the current colour", async () => {
    await freshPage();
    await clickCell(page, 3, 4);
    expect(await paintedCells(page)).toEqual(["3,4"]);
    expect(await cellColors(page, [[3, 4]])).toEqual([PINK]);
  });

  it.each([
    ["0.5", 128],
    ["0.01", 3],
    ["0", 0],
  ])("alpha %s is drawn with image alpha %s, replacing the opaque cell beneath", async (alpha, expected) => {
    await freshPage();
    await clickCell(page, 6, 6);
    await page.getByLabel("Alpha").fill(alpha);
    await page.getByLabel("Color").fill("#336699");
    await clickCell(page, 6, 6);
    const [cell] = await cellColors(page, [[6, 6]]);
    expect(cell[3]).toBe(expected);
    // The canvas keeps premultiplied colour: faint cells read back with rounded channels.
    if (expected >= 128) [0x33, 0x66, 0x99].forEach((v, i) => expect(Math.abs(cell[i] - v)).toBeLessThanOrEqual(1));
  });

  it("a drag previews the cell under the pointer and paints only the release cell", async () => {
    await freshPage();
    await dragCells(page, [[3, 4], [6, 4], [10, 4]], { release: false });
    await overlayShows(page, [10, 4]);
    expect(await paintedCells(page)).toEqual([]);
    const [preview] = await cellColors(page, [[10, 4]], "overlay");
    // 60 % of the colour text; the canvas keeps premultiplied colour, so allow one step of rounding.
    [255, 102, 204, 153].forEach((v, i) => expect(Math.abs(preview[i] - v)).toBeLessThanOrEqual(1));
    expect((await cellColors(page, [[3, 4]], "overlay"))[0][3]).toBe(0);
    await page.mouse.up();
    expect(await paintedCells(page)).toEqual(["10,4"]);
    expect((await cellColors(page, [[10, 4]], "overlay"))[0][3]).toBe(0);
  });

  it("a release outside the canvas commits at the nearest edge cell", async () => {
    await freshPage();
    const box = await canvasBox(page);
    const start = await cellPoint(page, 5, 5);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width + 40, start.y);
    await page.mouse.up();
    expect(await paintedCells(page)).toEqual(["39,5"]);
  });

  it.each(["right", "middle"] as const)("ignores the %s mouse button", async (button) => {
    await freshPage();
    const p = await cellPoint(page, 2, 2);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down({ button });
    await page.mouse.up({ button });
    expect(await paintedCells(page)).toEqual([]);
  });

  it("ignores a second pointer while the first one draws", async () => {
    await freshPage();
    await pointerAt(page, "pointerdown", [1, 1], { pointerId: 11, pointerType: "touch", isPrimary: true });
    await pointerAt(page, "pointerdown", [20, 20], { pointerId: 12, pointerType: "touch" });
    await pointerAt(page, "pointermove", [21, 20], { pointerId: 12, pointerType: "touch" });
    await pointerAt(page, "pointerup", [21, 20], { pointerId: 12, pointerType: "touch" });
    expect(await paintedCells(page)).toEqual([]);
    await pointerAt(page, "pointermove", [2, 1], { pointerId: 11, pointerType: "touch", isPrimary: true });
    await pointerAt(page, "pointerup", [2, 1], { pointerId: 11, pointerType: "touch", isPrimary: true });
    expect(await paintedCells(page)).toEqual(["2,1"]);
  });

  it("a cancelled press paints nothing and clears the preview", async () => {
    await freshPage();
    const before = await picture(page);
    await pointerAt(page, "pointerdown", [7, 7], { pointerId: 5, pointerType: "pen" });
    await pointerAt(page, "pointercancel", [7, 7], { pointerId: 5, pointerType: "pen" });
    await pointerAt(page, "pointerup", [7, 7], { pointerId: 5, pointerType: "pen" });
    expect(await picture(page)).toBe(before);
  });
});
