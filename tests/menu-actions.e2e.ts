// Menu commands through a stand-in for the shell's bridge: each acts on the editor as it
// stands when the event arrives, also right after another command in the same task.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPagePerTest } from "./support/browser";
import { cellPoint, clickCell, drawnCanvas, paintedCells, shownSample } from "./support/canvas";
import { FAKE_BRIDGE, fakeBridge } from "./support/bridge";
import { clickButton, sampleDrawing, until } from "./support/files";
import type { PixelGrid } from "../frontend/src/model/pixels";

let page: Page;
openPagePerTest((p) => {
  page = p;
}, { initScript: FAKE_BRIDGE });

const bridge = fakeBridge(() => page);
type Emission = [event: string, payload: unknown];

/** Emits the events one after another within one task of the page. */
const emitTogether = (events: Emission[]) =>
  page.evaluate((events) => {
    for (const [event, payload] of events) (window as any).__fake.emit(event, payload);
  }, events);

/** Emits each event in a task of its own, the next one queued right behind it. */
const emitInTurn = (events: Emission[]) =>
  page.evaluate(
    (events) =>
      new Promise<void>((done) => {
        const next = (i: number) => {
          if (i === events.length) return done();
          (window as any).__fake.emit(events[i]![0], events[i]![1]);
          setTimeout(() => next(i + 1), 0);
        };
        next(0);
      }),
    events,
  );

/** The cells of a grid that hold a colour, as "x,y". */
const cellsOf = (pixels: PixelGrid) =>
  pixels.flatMap((row, y) => row.flatMap((cell, x) => (cell ? [`${x},${y}`] : [])));

async function savedCells(): Promise<string[]> {
  const list = await until(() => bridge.stored("tindrel:projects"));
  return cellsOf((list as { pixels: PixelGrid }[])[0]!.pixels);
}

async function exportedCells(): Promise<string[]> {
  const write = await until(async () => (await bridge.calls()).find((c) => c.command === "file_write_bytes"));
  const text = Buffer.from((write!.args as { bytes: number[] }).bytes).toString("utf8");
  return cellsOf(JSON.parse(text).pixels);
}

/** Two stamped cells, two undo steps. */
async function drawTwoCells() {
  await bridge.menuReady();
  await clickCell(page, 2, 3);
  await clickCell(page, 5, 6);
  await until(async () => (await paintedCells(page)).length === 2);
}

describe("a menu command right after another", () => {
  it.each([
    { name: "undo then save, in one task", before: [], events: [["menu:undo", null], ["menu:save", null]], inTurn: false, read: savedCells, cells: ["2,3"] },
    { name: "redo then save, in the next task", before: ["Undo ⎌"], events: [["menu:redo", null], ["menu:save", null]], inTurn: true, read: savedCells, cells: ["2,3", "5,6"] },
    { name: "undo then export JSON, in one task", before: [], events: [["menu:undo", null], ["menu:export", "json"]], inTurn: false, read: exportedCells, cells: ["2,3"] },
    { name: "New then save, in one task", before: [], events: [["menu:new", null], ["menu:save", null]], inTurn: false, read: savedCells, cells: [] },
  ] as { name: string; before: string[]; events: Emission[]; inTurn: boolean; read: () => Promise<string[]>; cells: string[] }[])(
    "$name acts on the result of the first",
    async ({ before, events, inTurn, read, cells }) => {
      await drawTwoCells();
      for (const button of before) await clickButton(page, button);
      await until(async () => (await paintedCells(page)).length === 2 - before.length);
      await bridge.answer("dialog_save_file", { value: "/tmp/out.json" });
      await (inTurn ? emitInTurn(events) : emitTogether(events));
      expect(await read()).toEqual(cells);
      await until(async () => (await paintedCells(page)).join(" ") === cells.join(" "));
    },
  );

  it("a save keeps the stroke as it was when the save began, while the drag goes on", async () => {
    await bridge.menuReady();
    await clickButton(page, "Accent Pen ✨");
    const points = await Promise.all([1, 2, 3, 4, 5].map((x) => cellPoint(page, x, 1)));
    await page.evaluate((points) => {
      const canvas = document.querySelector("canvas.canvas-pixels")!;
      const send = (type: string, p: { x: number; y: number }) =>
        canvas.dispatchEvent(
          new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, pointerType: "mouse", button: 0, clientX: p.x, clientY: p.y }),
        );
      send("pointerdown", points[0]!);
      send("pointermove", points[1]!);
      send("pointermove", points[2]!);
      (window as any).__fake.emit("menu:save", null);
      send("pointermove", points[3]!);
      send("pointermove", points[4]!);
      send("pointerup", points[4]!);
    }, points);
    const list = (await until(() => bridge.stored("tindrel:projects"))) as { overlayPaths: { points: unknown[] }[] }[];
    expect(list[0]!.overlayPaths.map((s) => s.points)).toEqual([[{ x: 1, y: 1 }, { x: 2, y: 1 }, { x: 3, y: 1 }]]);
  });
});

describe("a menu command right after a size edit", () => {
  it.each([
    { field: "Width", side: "20", event: "menu:toggle_grid", done: () => page.getByLabel("Show grid").isChecked().then((on) => !on) },
    { field: "Height", side: "12", event: "menu:toggle_dark", done: () => page.locator(".app-root.theme-light").isVisible() },
  ])("$field then $event acts", async ({ field, side, event, done }) => {
    await bridge.menuReady();
    // The edit and the event in one task: the event arrives the moment the new size is in.
    await page.getByLabel(field, { exact: true }).evaluate(
      (input: HTMLInputElement, [side, event]) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, side);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        (window as any).__fake.emit(event, null);
      },
      [side, event],
    );
    expect(await page.getByLabel(field, { exact: true }).inputValue()).toBe(side);
    expect(await until(done)).toBe(true);
  });
});

describe("a size typed but not yet applied", () => {
  const width = () => page.getByLabel("Width", { exact: true });

  it("is dropped when an import replaces the drawing, so leaving the field keeps the import", async () => {
    await bridge.menuReady();
    await bridge.answer("dialog_open_file", { value: "/home/ann/sample.json" });
    await bridge.putFile("/home/ann/sample.json", JSON.stringify(sampleDrawing()));
    await width().fill("2");
    expect(await width().inputValue()).toBe("2");
    await emitTogether([["menu:open", null]]);
    expect(await shownSample(page)).toHaveLength(8);
    expect(await width().inputValue()).toBe("6");
    await page.keyboard.press("Tab");
    expect(await width().inputValue()).toBe("6");
    expect(await shownSample(page)).toHaveLength(8);
  });

  it("is dropped when New comes from the menu, so leaving the field keeps the size", async () => {
    await bridge.menuReady();
    await clickCell(page, 2, 3);
    await width().fill("2");
    await emitTogether([["menu:new", null]]);
    await until(async () => (await paintedCells(page)).length === 0);
    expect(await width().inputValue()).toBe("40");
    await page.keyboard.press("Tab");
    expect(await width().inputValue()).toBe("40");
    await drawnCanvas(page);
    expect(await paintedCells(page)).toEqual([]);
  });
});
