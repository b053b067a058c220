// Documents whose numbers leave the ranges of a drawing are refused, from a file and from
// the project library alike, and the editor stays as it was.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPagePerTest } from "./support/browser";
import { clickCell, drawnCanvas, paintedCells, shownSample } from "./support/canvas";
import { chooseImport, clickButton, sampleDrawing, until, watch, type Doc } from "./support/files";
import { MAX_TOTAL_POINTS } from "../frontend/src/files/importer";

let page: Page;
let seen: ReturnType<typeof watch>;
openPagePerTest((p) => {
  page = p; seen = watch(p);
});

const width = () => page.getByLabel("Width", { exact: true });

/** The sample drawing with one change made to it. */
function altered(change: (doc: Doc) => void): Doc {
  const doc = sampleDrawing();
  change(doc);
  return doc;
}

/** Strokes along row 0 of the 6 by 5 sample holding `total` points in all. */
function withPoints(total: number): Doc {
  return altered((doc) => {
    doc.overlayPaths = [];
    for (let left = total; left > 0; left -= 1000) {
      const points = Array.from({ length: Math.min(1000, left) }, (_, k) => ({ x: k % 6, y: 0 }));
      doc.overlayPaths.push({ id: `s${left}`, points, color: { r: 0, g: 0, b: 255, a: 1 }, width: 1 });
    }
  });
}

const hostile: [string, Doc][] = [
  ["a stroke of width 0", altered((d) => (d.overlayPaths[0]!.width = 0))],
  ["a stroke of width 7", altered((d) => (d.overlayPaths[0]!.width = 7))],
  ["a stroke of width 2.5", altered((d) => (d.overlayPaths[0]!.width = 2.5))],
  ["a stroke of width 1e9", altered((d) => (d.overlayPaths[0]!.width = 1e9))],
  ["a point outside the grid", altered((d) => d.overlayPaths[0]!.points.push({ x: 6, y: 2 }))],
  ["a fractional point", altered((d) => d.overlayPaths[0]!.points.push({ x: 1.5, y: 2 }))],
  ["a channel of 256", altered((d) => (d.pixels[0]![2]!.r = 256))],
  ["a channel of -1", altered((d) => (d.overlayPaths[1]!.color.g = -1))],
  ["an alpha of 1.5", altered((d) => (d.pixels[4]![5]!.a = 1.5))],
  [`strokes of ${MAX_TOTAL_POINTS + 1} points in all`, withPoints(MAX_TOTAL_POINTS + 1)],
];

describe("importing a file", () => {
  it.each(hostile)("refuses %s with Import Error and keeps the drawing", async (_name, doc) => {
    await clickCell(page, 7, 9);
    await chooseImport(page, "hostile.json", JSON.stringify(doc));
    await until(() => seen.alerts.length > 0);
    expect(seen.alerts).toEqual(["Import Error\n\nInvalid project file format"]);
    expect(seen.errors.filter((e) => e.startsWith("Error importing project:"))).toHaveLength(1);
    expect(await width().inputValue()).toBe("40");
    expect(await paintedCells(page)).toEqual(["7,9"]);
  });

  it(`takes strokes of exactly ${MAX_TOTAL_POINTS} points`, async () => {
    await chooseImport(page, "full.json", JSON.stringify(withPoints(MAX_TOTAL_POINTS)));
    expect(await shownSample(page)).toHaveLength(8);
    expect(await width().inputValue()).toBe("6");
    expect(seen.alerts).toEqual([]);
  });
});

describe("loading from the project library", () => {
  it("reports a stored project out of range, loads nothing of it and keeps it stored", async () => {
    const good = { id: "g1", name: "Good", updated: 1, gridW: 6, gridH: 5, ...sampleDrawing() };
    const broken = { ...good, id: "b1", name: "Broken", overlayPaths: [{ ...good.overlayPaths[0]!, width: 1e9 }] };
    const stored = JSON.stringify([broken, good]);
    await page.evaluate((text) => localStorage.setItem("tindrel:projects", text), stored);
    await page.reload();
    await drawnCanvas(page);
    await clickCell(page, 7, 9);

    await clickButton(page, "Broken");
    await until(() => seen.alerts.length > 0);
    expect(seen.alerts).toEqual(["Open Error\n\nFailed to load project: Stroke 0 needs a width from 1 to 6"]);
    expect(await width().inputValue()).toBe("40");
    expect(await page.getByLabel("Name", { exact: true }).inputValue()).toBe("My Ziror Eze");
    expect(await paintedCells(page)).toEqual(["7,9"]);
    expect(await page.evaluate(() => localStorage.getItem("tindrel:projects"))).toBe(stored);

    await clickButton(page, "Good");
    expect(await shownSample(page)).toHaveLength(8);
  });
});
