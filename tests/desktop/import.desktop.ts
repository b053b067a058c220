// File > Open in the real program: a JSON export chosen in the real open chooser replaces
// the drawing; a hostile file shows "Import Error" in a message box and changes nothing.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { cellPixel, locateGrid } from "./support/canvas";
import { dismissMessage, openPath } from "./support/dialogs";
import { changedPixels, REPAINT_TOLERANCE, type Rgb } from "./support/screen";
import { useDesktop } from "./support/suite";

const desktop = useDesktop();

type Cell = { r: number; g: number; b: number; a: number } | null;

/** An 8 by 6 drawing of opaque cells in colours that the page itself never shows. */
function exportDocument() {
  const pixels: Cell[][] = Array.from({ length: 6 }, () => Array<Cell>(8).fill(null));
  const put = (x: number, y: number, [r, g, b]: Rgb) => (pixels[y]![x] = { r, g, b, a: 1 });
  put(1, 1, [250, 200, 10]);
  put(2, 1, [250, 200, 10]);
  put(6, 2, [10, 20, 230]);
  put(3, 4, [0, 102, 0]);
  put(7, 5, [255, 255, 255]);
  return { w: 8, h: 6, pixels, overlayPaths: [] };
}

const HOSTILE: [string, string][] = [
  ["text that is not JSON", '{"w": 8, "h": 6, "pixels": ['],
  ["a size far beyond any drawing", JSON.stringify({ w: 100_000, h: 6, pixels: [] })],
  ["fewer rows than its height", JSON.stringify({ ...exportDocument(), h: 7 })],
  [
    "markup where a colour belongs",
    JSON.stringify({ w: 4, h: 4, pixels: Array.from({ length: 4 }, () => Array(4).fill({ r: "<img src=x onerror=alert(1)>", g: 0, b: 0, a: 1 })) }),
  ],
];

test("a JSON export opened from the File menu replaces the drawing; hostile files change nothing", async () => {
  const editor = await desktop.openEditor();
  const folder = desktop.scratch.folder("open");
  const document = exportDocument();
  const exported = join(folder, "pond.json");
  writeFileSync(exported, JSON.stringify(document));

  await editor.chooseMenuItem("open");
  await openPath(desktop.x, editor.program, exported);
  await editor.waitForScreen("the 8 by 6 drawing on the canvas", (shot) => locateGrid(shot, editor.window, document.w, document.h) !== null);
  const imported = await editor.settled();
  const shown = locateGrid(imported, editor.window, document.w, document.h)!;
  expect(shown).not.toBeNull();
  for (const [row, cells] of document.pixels.entries()) {
    for (const [column, cell] of cells.entries()) {
      if (cell) expect(cellPixel(imported, shown, column, row), `cell ${column},${row}`).toEqual([cell.r, cell.g, cell.b]);
    }
  }

  for (const [i, [what, text]] of HOSTILE.entries()) {
    const file = join(folder, `hostile-${i}.json`);
    writeFileSync(file, text);
    await editor.chooseMenuItem("open");
    await openPath(desktop.x, editor.program, file);
    await dismissMessage(desktop.x, editor.program, "Import Error");
    const after = await editor.settled();
    expect(changedPixels(imported, after, editor.canvasRect(shown), REPAINT_TOLERANCE), what).toBe(0);
    expect(changedPixels(imported, after, editor.pageRect(), REPAINT_TOLERANCE), what).toBe(0);
  }
  expect(editor.program.stderr).toBe("");
});
