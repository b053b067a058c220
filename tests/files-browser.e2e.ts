// Files and projects in a browser: downloads, the import input, the library in local storage
// and the project panel's fields.
import { beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { decode } from "fast-png";
import { openPagePerTest } from "./support/browser";
import { cellColors, clickCell, drawnCanvas, paintedCells, shownSample } from "./support/canvas";
import {
  cellBytes,
  chooseImport,
  clickButton,
  downloadFrom,
  sampleDrawing,
  until,
  watch,
  type Doc,
} from "./support/files";

/** The sample drawing as SVG: a square per cell with its colour and opacity, then the strokes. */
const SAMPLE_SVG = `<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6 5" shape-rendering="crispEdges">
<rect x="0" y="0" width="1" height="1" fill="#006600" fill-opacity="0.01" />
<rect x="1" y="0" width="1" height="1" fill="#006600" fill-opacity="0.5" />
<rect x="2" y="0" width="1" height="1" fill="#ff66cc" fill-opacity="1" />
<rect x="3" y="1" width="1" height="1" fill="#0a141e" fill-opacity="0.37" />
<rect x="1" y="2" width="1" height="1" fill="#006600" fill-opacity="0.5" />
<rect x="4" y="3" width="1" height="1" fill="#fac80a" fill-opacity="0.8" />
<rect x="0" y="4" width="1" height="1" fill="#c80000" fill-opacity="0.5" />
<rect x="5" y="4" width="1" height="1" fill="#ffffff" fill-opacity="1" />
<path d="M 0.5 2.5 L 5.5 2.5" fill="none" stroke="rgba(0,0,255,1)" stroke-width="1" stroke-linecap="round" stroke-linejoin="round" />
<path d="M 4.5 3.5" fill="none" stroke="rgba(255,0,0,1)" stroke-width="3" stroke-linecap="round" stroke-linejoin="round" />
</svg>`;

let page: Page;
let seen: ReturnType<typeof watch>;
openPagePerTest((p) => {
  page = p; seen = watch(p);
});

const panel = () => page.locator("aside.project-panel");
const field = (label: string) => page.getByLabel(label, { exact: true });
const rowNames = () => panel().locator(".pp-row button.pp-load").allTextContents();

async function importDoc(doc: unknown, name = "drawing.json") {
  await chooseImport(page, name, typeof doc === "string" ? doc : JSON.stringify(doc));
}

/** The drawing as the JSON export writes it. */
async function exported(): Promise<Doc> {
  return JSON.parse((await downloadFrom(page, "JSON")).text);
}


describe("exports", () => {
  beforeEach(async () => {
    await importDoc(sampleDrawing());
    expect(await shownSample(page)).toHaveLength(8);
  });

  it.each([
    ["SVG", "tindrel.svg", (text: string) => expect(text).toBe(SAMPLE_SVG)],
    ["JSON", "tindrel.json", (text: string) => expect(text).toBe(JSON.stringify(sampleDrawing()))],
    [
      "HTML snippet",
      "tindrel_snippet.html",
      (text: string) => {
        expect(text).toMatch(/^<!DOCTYPE html>\n<html><head><meta charset="utf-8"\/><title>Ziror Eze Snippet<\/title>/);
        expect(JSON.parse(/\nconst data=(.*);\n/.exec(text)![1]!)).toEqual(sampleDrawing());
      },
    ],
  ] as const)("%s downloads %s holding the drawing", async (button, name, check) => {
    const file = await downloadFrom(page, button);
    expect(file.name).toBe(name);
    check(file.text);
  });

  it("PNG keeps every cell no stroke covers exactly, alpha 0.5 as 128 and 0.01 as 3", async () => {
    const file = await downloadFrom(page, "PNG");
    expect(file.name).toBe("mytindrel.png");
    const png = decode(file.bytes);
    expect([png.width, png.height, png.depth, png.channels, png.iccEmbeddedProfile]).toEqual([6, 5, 8, 4, undefined]);
    const doc = sampleDrawing();
    const px = (x: number, y: number) => [...png.data.slice((y * 6 + x) * 4, (y * 6 + x) * 4 + 4)];
    expect(px(0, 0)).toEqual([0, 102, 0, 3]);
    expect(px(1, 0)).toEqual([0, 102, 0, 128]);
    for (let y = 0; y < 5; y++) {
      if (y === 2) continue; // the stroke's row
      for (let x = 0; x < 6; x++) expect(px(x, y), `cell ${x},${y}`).toEqual(cellBytes(doc, x, y));
    }
    // The opaque blue stroke covers its row, the half-green cell under it included; its round
    // caps cover most of the two end cells.
    for (let x = 1; x < 5; x++) expect(px(x, 2)).toEqual([0, 0, 255, 255]);
    for (const x of [0, 5]) expect(px(x, 2)).toEqual([0, 0, 255, expect.toSatisfy((a: number) => a > 200 && a < 255)]);
  });

  it("JPG shows empty cells as opaque black and draws opaque cells in their colour", async () => {
    const file = await downloadFrom(page, "JPG");
    expect(file.name).toBe("mytindrel.jpg");
    expect([...file.bytes.subarray(0, 3)]).toEqual([0xff, 0xd8, 0xff]);
    const pixels = await page.evaluate(async (bytes) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: "image/jpeg" }));
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = c.getContext("2d")!;
      ctx.drawImage(bitmap, 0, 0);
      return { w: bitmap.width, h: bitmap.height, data: [...ctx.getImageData(0, 0, bitmap.width, bitmap.height).data] };
    }, [...file.bytes]);
    expect([pixels.w, pixels.h]).toEqual([6, 5]);
    const at = (x: number, y: number) => pixels.data.slice((y * 6 + x) * 4, (y * 6 + x) * 4 + 4);
    const near = (got: number[], want: number[]) => got.every((v, i) => Math.abs(v - want[i]!) <= 40);
    expect(near(at(5, 0), [0, 0, 0, 255]), `empty cell ${at(5, 0)}`).toBe(true);
    expect(near(at(5, 4), [255, 255, 255, 255]), `white cell ${at(5, 4)}`).toBe(true);
  });

  it("the HTML page redraws the picture: opaque cells exact, alpha bytes as in the PNG", async () => {
    const html = (await downloadFrom(page, "HTML snippet")).text;
    const view = await page.context().newPage();
    await view.setContent(html);
    const data = await view.evaluate(() => {
      const c = document.getElementById("c") as HTMLCanvasElement;
      return [...c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data];
    });
    await view.close();
    const doc = sampleDrawing();
    const px = (x: number, y: number) => data.slice((y * 6 + x) * 4, (y * 6 + x) * 4 + 4);
    expect(px(2, 0)).toEqual(cellBytes(doc, 2, 0));
    expect(px(5, 4)).toEqual(cellBytes(doc, 5, 4));
    expect([px(0, 0)[3], px(1, 0)[3], px(5, 0)[3]]).toEqual([3, 128, 0]);
    expect(px(3, 2)).toEqual([0, 0, 255, 255]);
  });
});

describe("import", () => {
  it("a JSON export of a drawing made with the pointer imports again as the same drawing", async () => {
    for (const [x, y] of [[1, 1], [5, 9], [39, 39]] as const) await clickCell(page, x, y);
    const before = await exported();
    expect(before.pixels[9]![5]).toEqual({ r: 255, g: 102, b: 204, a: 1 });
    await clickButton(page, "New");
    expect(await paintedCells(page)).toEqual([]);

    await importDoc(JSON.stringify(before), "mine.json");
    await until(async () => (await paintedCells(page)).length === 3);
    expect(await panel().getByText("mine.json").isVisible()).toBe(true);
    expect(await exported()).toEqual(before);
    expect(await field("Name").inputValue()).toBe("My Ziror Eze");
  });

  it("a project record imports at its own size; the same file chosen again imports again", async () => {
    const doc = sampleDrawing();
    const record = { id: "p1", name: "Other", updated: 1, gridW: doc.w, gridH: doc.h, pixels: doc.pixels, overlayPaths: [] };
    await importDoc(record, "p.tindrel");
    expect(await shownSample(page)).toHaveLength(8);
    expect([await field("Width").inputValue(), await field("Height").inputValue()]).toEqual(["6", "5"]);
    await clickButton(page, "New");
    expect(await paintedCells(page, 6, 5)).toEqual([]);
    await importDoc(record, "p.tindrel");
    await until(async () => (await paintedCells(page, 6, 5)).length === 8);
    expect(await field("Name").inputValue()).toBe("My Ziror Eze");
  });

  it.each([
    ["not JSON", "{{"],
    ["null", "null"],
    ["a size of 300", JSON.stringify({ w: 300, h: 4, pixels: [] })],
    ["rows that do not match", JSON.stringify({ w: 4, h: 4, pixels: [[null]] })],
    ["a cell with a text channel", JSON.stringify({ w: 4, h: 4, pixels: Array.from({ length: 4 }, () => [{ r: "x", g: 0, b: 0, a: 1 }, null, null, null]) })],
    ["a stroke without points", JSON.stringify({ w: 4, h: 4, pixels: Array.from({ length: 4 }, () => Array(4).fill(null)), overlayPaths: [{ color: { r: 0, g: 0, b: 0, a: 1 }, width: 1 }] })],
  ])("a file with %s is refused and the drawing stays", async (_what, text) => {
    await clickCell(page, 2, 3);
    await importDoc(text, "bad.json");
    await until(() => seen.alerts.length > 0);
    expect(seen.alerts).toEqual(["Import Error\n\nInvalid project file format"]);
    expect(seen.errors.some((e) => e.startsWith("Error importing project:"))).toBe(true);
    expect(await paintedCells(page)).toEqual(["2,3"]);
    expect(await field("Width").inputValue()).toBe("40");
  });
});

describe("project library", () => {
  it("saves, survives a reload, loads and deletes", async () => {
    expect(await panel().getByText("No projects yet.").isVisible()).toBe(true);
    await clickCell(page, 4, 4);
    await field("Name").fill("Cat");
    await clickButton(page, "Save");
    await until(async () => (await rowNames()).length === 1);

    await page.reload();
    await drawnCanvas(page);
    await until(async () => (await rowNames()).join() === "Cat");
    expect(await paintedCells(page)).toEqual([]);
    await clickButton(page, "Cat");
    await until(async () => (await paintedCells(page)).join() === "4,4");
    expect(await field("Name").inputValue()).toBe("Cat");

    await clickButton(page, "Delete");
    await until(() => panel().getByText("No projects yet.").isVisible());
    expect(await paintedCells(page)).toEqual(["4,4"]); // the drawing stays
  });

  it("loses neither of two changes made at once", async () => {
    await field("Name").fill("First");
    await clickButton(page, "Save");
    await until(async () => (await rowNames()).length === 1);
    await field("Name").fill("Second");
    await page.evaluate(() => {
      const seen = window as unknown as { listWrites: number };
      seen.listWrites = 0;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key: string, value: string) {
        if (key === "tindrel:projects") seen.listWrites++;
        setItem.call(this, key, value);
      };
    });
    // Save and delete in the same moment: both read the library before either has written it.
    await page.evaluate(() => {
      const buttons = Array.from(document.querySelectorAll<HTMLButtonElement>("aside.project-panel button"));
      buttons.find((b) => b.textContent === "Save")!.click();
      buttons.find((b) => b.textContent === "Delete")!.click();
      buttons.find((b) => b.textContent === "Save")!.click();
    });
    // Each of the three changes writes the list once.
    await until(() => page.evaluate(() => (window as unknown as { listWrites: number }).listWrites >= 3));
    await page.reload();
    await drawnCanvas(page);
    await until(async () => (await rowNames()).length > 0);
    expect(await rowNames()).toEqual(["Second"]);
  });

  it("a save into a full storage shows the failure and keeps the list", async () => {
    await page.evaluate(() => {
      let i = 0;
      for (const size of [1 << 20, 1 << 14, 1 << 8, 1]) {
        const chunk = "x".repeat(size);
        try {
          for (;;) localStorage.setItem(`filler-${i++}`, chunk);
        } catch {
          // full at this size; go on with smaller pieces
        }
      }
    });
    await clickButton(page, "Save");
    await until(() => seen.alerts.length > 0);
    expect(seen.alerts[0]).toMatch(/^Save Error\n\nFailed to save project: .*quota/);
    expect(seen.errors.some((e) => e.startsWith("Error saving project:"))).toBe(true);
    expect(await panel().getByText("No projects yet.").isVisible()).toBe(true);
  });
});

describe("project panel", () => {
  it("shows its texts in order", async () => {
    const text = (await panel().innerText()).split("\n").map((s) => s.trim()).filter(Boolean);
    expect(text).toEqual([
      "📁 Project",
      "Name",
      "Width",
      "Height",
      "Save",
      "New",
      "Saved projects",
      "No projects yet.",
      "📤 Export",
      "PNG",
      "JPG",
      "SVG",
      "JSON",
      "HTML snippet",
      "📥 Import",
      "Load JSON",
      "Import a Tindrel Studio export file to restore a project.",
      "Choose file",
      "No file selected",
    ]);
    expect(await field("Name").inputValue()).toBe("My Ziror Eze");
    expect(await page.locator('aside.project-panel input[type="file"]').getAttribute("accept")).toBe("application/json");
  });

  it("New empties the drawing and the history but keeps name and size", async () => {
    await field("Width").fill("32");
    await field("Height").fill("20");
    await drawnCanvas(page, { gridW: 32, gridH: 20 });
    await clickCell(page, 3, 3, 32, 20);
    await page.getByRole("button", { name: "Undo ⎌" }).click();
    await clickCell(page, 5, 5, 32, 20);
    await clickButton(page, "New");
    expect(await paintedCells(page, 32, 20)).toEqual([]);
    await page.getByRole("button", { name: "Undo ⎌" }).click();
    await page.getByRole("button", { name: "Redo ↻" }).click();
    expect(await paintedCells(page, 32, 20)).toEqual([]);
    expect([await field("Width").inputValue(), await field("Height").inputValue()]).toEqual(["32", "20"]);
    expect(await field("Name").inputValue()).toBe("My Ziror Eze");
  });

  it("an empty or zero size field gives 16 at once and shows it", async () => {
    for (const text of ["", "0"]) {
      await field("Width").fill("40");
      await drawnCanvas(page);
      await field("Width").fill(text);
      expect(await field("Width").inputValue()).toBe("16");
      await drawnCanvas(page, { gridW: 16 });
    }
  });

  it("typing applies each keystroke from 4 to 256 and lets steps outside wait", async () => {
    const width = field("Width");
    await width.fill("40");
    await clickCell(page, 0, 0);
    await width.selectText();
    await page.keyboard.type("1");
    expect(await width.inputValue()).toBe("1");
    await drawnCanvas(page); // not applied, drawing kept
    expect(await paintedCells(page)).toEqual(["0,0"]);
    await page.keyboard.type("2");
    await drawnCanvas(page, { gridW: 12 });
    await page.keyboard.type("8");
    await drawnCanvas(page, { gridW: 128 });
    expect(await width.inputValue()).toBe("128");
  });

  it.each([
    ["300", "256"],
    ["2", "4"],
    ["-5", "4"],
  ])("a typed %s is brought to %s when the field is left", async (typed, settled) => {
    const width = field("Width");
    await width.fill(typed);
    expect(await width.inputValue()).toBe(typed);
    await field("Name").click();
    expect(await width.inputValue()).toBe(settled);
    expect((await exported()).w).toBe(Number(settled));
  });

  it("the step keys stop at 4 and 256", async () => {
    const height = field("Height");
    await height.fill("5");
    await height.press("ArrowDown");
    await height.press("ArrowDown");
    expect(await height.inputValue()).toBe("4");
    await height.fill("255");
    await height.press("ArrowUp");
    await height.press("ArrowUp");
    expect(await height.inputValue()).toBe("256");
    expect((await exported()).h).toBe(256);
  });

  it("a new drawing from the size field starts without strokes or history", async () => {
    await importDoc(sampleDrawing());
    expect(await shownSample(page)).toHaveLength(8);
    await field("Width").fill("8");
    await drawnCanvas(page, { gridW: 8, gridH: 5 });
    const doc = await exported();
    expect([doc.w, doc.h, doc.overlayPaths]).toEqual([8, 5, []]);
    expect(doc.pixels.flat().every((c) => c === null)).toBe(true);
    expect(await cellColors(page, [[0, 0]], "overlay", 8)).toEqual([[0, 0, 0, 0]]);
  });
});
