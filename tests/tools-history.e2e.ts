// Drawing tools and undo/redo through the pointer, checked on the canvas's pixels.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPagePerTest } from "./support/browser";
import { cellColors, clickCell, dragCells, overlayShows, paintedCells, picture, pointerAt } from "./support/canvas";

let page: Page;
openPagePerTest((p) => {
  page = p;
});

const chooseTool = (label: string) => page.getByRole("button", { name: label, exact: true }).click();
const undo = () => page.getByRole("button", { name: "Undo ⎌" }).click();
const redo = () => page.getByRole("button", { name: "Redo ↻" }).click();
const sorted = (cells: string[]) => [...cells].sort();
const cellsOf = (list: [number, number][]) => sorted(list.map(([x, y]) => `${x},${y}`));

describe("tools", () => {
  it("a pencil drag joins a jump with a straight run of cells", async () => {
    await chooseTool("Pencil 🖊️");
    await dragCells(page, [[0, 0], [3, 1]]);
    expect(sorted(await paintedCells(page))).toEqual(cellsOf([[0, 0], [1, 0], [2, 1], [3, 1]]));
  });

  it("the eraser clears what it passes", async () => {
    await chooseTool("Pencil 🖊️");
    await dragCells(page, [[0, 2], [6, 2]]);
    await chooseTool("Eraser 🧽");
    await dragCells(page, [[2, 2], [4, 2]]);
    expect(sorted(await paintedCells(page))).toEqual(cellsOf([[0, 2], [1, 2], [5, 2], [6, 2]]));
  });

  it.each([
    [false, [[2, 3], [3, 3], [4, 3], [5, 3], [2, 4], [5, 4], [2, 5], [3, 5], [4, 5], [5, 5]]],
    [true, [[2, 3], [3, 3], [4, 3], [5, 3], [2, 4], [3, 4], [4, 4], [5, 4], [2, 5], [3, 5], [4, 5], [5, 5]]],
  ] as const)("a rectangle dragged from (5, 5) to (2, 3) with fill %s", async (fill, expected) => {
    await chooseTool("Rect ▭");
    if (fill) await page.getByLabel("Fill rectangles").check();
    await dragCells(page, [[5, 5], [4, 4], [2, 3]], { release: false });
    await overlayShows(page, [2, 3]);
    expect(await paintedCells(page)).toEqual([]); // only previewed while dragging
    await page.mouse.up();
    expect(sorted(await paintedCells(page))).toEqual(cellsOf(expected as unknown as [number, number][]));
  });

  it("a circle near the edge paints only its cells inside the grid", async () => {
    await chooseTool("Circle ◯");
    await dragCells(page, [[1, 1], [3, 1]]);
    expect(sorted(await paintedCells(page))).toEqual(cellsOf([[3, 1], [1, 3], [2, 2], [0, 2], [0, 0], [2, 0]]));
  });

  it("a cancelled line paints nothing but leaves an undo step", async () => {
    await clickCell(page, 9, 9);
    await chooseTool("Line 📏");
    await dragCells(page, [[0, 0], [5, 5]], { release: false });
    await pointerAt(page, "pointercancel", [5, 5], { pointerId: 1, pointerType: "mouse" });
    await page.mouse.up();
    expect(await paintedCells(page)).toEqual(["9,9"]);
    await undo(); // the cancelled press's step: same picture
    expect(await paintedCells(page)).toEqual(["9,9"]);
    await undo();
    expect(await paintedCells(page)).toEqual([]);
  });

  it("a curve paints at the third click and costs three undo steps", async () => {
    await clickCell(page, 20, 20);
    await chooseTool("Curve ☾");
    await clickCell(page, 0, 0);
    await clickCell(page, 2, 4);
    expect(await paintedCells(page)).toEqual(["20,20"]);
    await clickCell(page, 4, 0);
    const curve = cellsOf([[0, 0], [0, 1], [1, 1], [1, 2], [2, 2], [3, 2], [3, 1], [4, 1], [4, 0], [20, 20]]);
    expect(sorted(await paintedCells(page))).toEqual(curve);
    await undo();
    expect(await paintedCells(page)).toEqual(["20,20"]);
    await undo();
    await undo();
    expect(await paintedCells(page)).toEqual(["20,20"]);
    await undo();
    expect(await paintedCells(page)).toEqual([]);
  });

  it("choosing a tool again abandons a curve in progress", async () => {
    await chooseTool("Curve ☾");
    await clickCell(page, 0, 0);
    await clickCell(page, 2, 4);
    await chooseTool("Curve ☾");
    await clickCell(page, 5, 5);
    await clickCell(page, 6, 6);
    await clickCell(page, 7, 5);
    // A new curve from (5, 5): nothing of the abandoned start at (0, 0).
    expect((await paintedCells(page)).includes("0,0")).toBe(false);
    expect(await paintedCells(page)).toContain("7,5");
  });

  it("an accent click adds a one-point stroke that draws nothing, as one undo step", async () => {
    await clickCell(page, 9, 9);
    const withCell = await picture(page);
    await chooseTool("Accent Pen ✨");
    await clickCell(page, 3, 3);
    expect(await picture(page)).toBe(withCell);
    await undo();
    expect(await picture(page)).toBe(withCell);
    await undo();
    expect(await paintedCells(page)).toEqual([]);
  });

  it("an accent drag strokes through the cell centres on the overlay", async () => {
    await chooseTool("Accent Pen ✨");
    await dragCells(page, [[2, 10], [6, 10], [12, 10]]);
    const [a, b, outside] = await cellColors(page, [[4, 10], [12, 10], [4, 14]], "overlay");
    expect(a[3]).toBeGreaterThan(0);
    expect(b[3]).toBeGreaterThan(0);
    expect(outside[3]).toBe(0);
    expect(await paintedCells(page)).toEqual([]);
  });
});

describe("undo and redo", () => {
  it("give back exactly the pictures before and after a mix of gestures", async () => {
    const pictures = [await picture(page)];
    await chooseTool("Pencil 🖊️");
    await dragCells(page, [[1, 1], [8, 3]]);
    pictures.push(await picture(page));
    await chooseTool("Accent Pen ✨");
    await dragCells(page, [[2, 8], [9, 8], [9, 14]]);
    pictures.push(await picture(page));
    await chooseTool("Rect ▭");
    await dragCells(page, [[10, 10], [15, 12]]);
    pictures.push(await picture(page));
    await chooseTool("Accent Pen ✨");
    await dragCells(page, [[20, 2], [25, 6]]);
    pictures.push(await picture(page));
    expect(new Set(pictures).size).toBe(pictures.length);

    for (let i = pictures.length - 2; i >= 0; i--) {
      await undo();
      expect(await picture(page)).toBe(pictures[i]);
    }
    await undo(); // nothing left: no change
    expect(await picture(page)).toBe(pictures[0]);
    for (let i = 1; i < pictures.length; i++) {
      await redo();
      expect(await picture(page)).toBe(pictures[i]);
    }
    await redo();
    expect(await picture(page)).toBe(pictures.at(-1));
  });

  it("an accent stroke added after an undo and redo leaves earlier steps intact", async () => {
    await chooseTool("Accent Pen ✨");
    await dragCells(page, [[2, 2], [8, 2]]);
    const first = await picture(page);
    await undo();
    await redo();
    await dragCells(page, [[2, 6], [8, 6]]);
    await undo();
    expect(await picture(page)).toBe(first);
    await undo();
    await redo();
    expect(await picture(page)).toBe(first);
  });
});
