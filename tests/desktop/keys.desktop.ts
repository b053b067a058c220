// The menu bar's keys acting on the editor in the real window: undo and redo, the grid
// lines, the theme and the zoom, each seen on the screen.
import { expect, test } from "vitest";
import { cellPixel, lineContrast, locateGrid } from "./support/canvas";
import { NEW_GRID, type Editor } from "./support/editor";
import { changedPixels, pixel, REPAINT_TOLERANCE, sameColour, type Rect, type Shot } from "./support/screen";
import { useDesktop } from "./support/suite";

const desktop = useDesktop();

function painted(editor: Editor, shot: Shot, [column, row]: readonly [number, number]): boolean {
  return !sameColour(cellPixel(shot, editor.grid, column, row), cellPixel(editor.fresh, editor.grid, column, row));
}

/** The mean brightness of a rectangle, 0 to 255. */
function brightness(shot: Shot, rect: Rect): number {
  let sum = 0;
  for (let y = rect.y; y < rect.y + rect.height; y++) {
    for (let x = rect.x; x < rect.x + rect.width; x++) sum += pixel(shot, x, y).reduce((a, b) => a + b) / 3;
  }
  return sum / (rect.width * rect.height);
}

test("Ctrl+Z takes back one press at a time and Ctrl+Shift+Z puts it back", async () => {
  const editor = await desktop.openEditor();
  const presses = [
    [10, 10],
    [11, 10],
    [12, 11],
  ] as const;
  for (const [column, row] of presses) await editor.clickCell(column, row);
  await editor.waitForScreen("three cells painted", (shot) => presses.every((cell) => painted(editor, shot, cell)));
  const drawn = await editor.settled();

  // After each key, the cells that should show paint, in press order.
  const steps: [string, boolean[]][] = [
    ["ctrl+z", [true, true, false]],
    ["ctrl+z", [true, false, false]],
    ["ctrl+shift+z", [true, true, false]],
    ["ctrl+shift+z", [true, true, true]],
  ];
  for (const [key, expected] of steps) {
    await editor.keys(key);
    await editor.waitForScreen(`the drawing after ${key} to show ${expected}`, (shot) =>
      presses.every((cell, i) => painted(editor, shot, cell) === expected[i]),
    );
  }
  const redone = await editor.settled();
  expect(changedPixels(drawn, redone, editor.canvasRect(), REPAINT_TOLERANCE)).toBe(0);
  expect(editor.program.stderr).toBe("");
});

test("Ctrl+G takes the grid lines away and back; Ctrl+D switches to the light theme and back", async () => {
  const editor = await desktop.openEditor();
  const { grid, fresh } = editor;
  const canvas = editor.canvasRect();

  await editor.keys("ctrl+g");
  await editor.waitForScreen("the canvas without grid lines", (shot) => lineContrast(shot, grid) < 0.05);
  const settledBare = await editor.settled();
  // Only the lines went: every pixel of the canvas that changed lies on a cell's left or top edge.
  let offLine = 0;
  for (let y = canvas.y; y < canvas.y + canvas.height; y++) {
    for (let x = canvas.x; x < canvas.x + canvas.width; x++) {
      const onLine = (x - grid.left) % grid.cell === 0 || (y - grid.top) % grid.cell === 0;
      if (!onLine && changedPixels(fresh, settledBare, { x, y, width: 1, height: 1 }, REPAINT_TOLERANCE) > 0) offLine++;
    }
  }
  expect(offLine).toBe(0);
  expect(locateGrid(settledBare, editor.window, NEW_GRID.columns, NEW_GRID.rows)).toBeNull();

  await editor.keys("ctrl+g");
  await editor.waitForScreen("the grid lines back", (shot) => changedPixels(fresh, shot, editor.pageRect(), REPAINT_TOLERANCE) === 0);

  const page = editor.pageRect();
  const dark = brightness(fresh, page);
  await editor.keys("ctrl+d");
  const light = await editor.waitForScreen("the light theme", (shot) => brightness(shot, page) > dark + 60);
  expect(brightness(light, page)).toBeGreaterThan(128);
  await editor.keys("ctrl+d");
  await editor.waitForScreen("the dark theme back as it was", (shot) => changedPixels(fresh, shot, page, REPAINT_TOLERANCE) === 0);
  expect(editor.program.stderr).toBe("");
});

test('"-" zooms out in steps of 2 down to the least zoom, and View > Zoom In steps back in', async () => {
  const editor = await desktop.openEditor();
  const cellAt = (shot: Shot) => locateGrid(shot, editor.window, NEW_GRID.columns, NEW_GRID.rows)?.cell;
  expect(editor.grid.cell).toBeGreaterThan(10); // the fitted size, well above the least zoom

  // 40 down to 4 takes 18 presses; the last two find it there already.
  await editor.keys(...Array<string>(20).fill("minus"));
  await editor.waitForScreen("the canvas at 4 pixels a cell", (shot) => cellAt(shot) === 4);
  for (let i = 0; i < 3; i++) await editor.chooseMenuItem("zoom_in");
  const zoomed = await editor.waitForScreen("the canvas at 10 pixels a cell", (shot) => cellAt(shot) === 10);
  expect(cellAt(await editor.settled())).toBe(10);
  expect(changedPixels(editor.fresh, zoomed, editor.leftOfCanvas())).toBeGreaterThan(0); // the zoom label and slider moved
  expect(editor.program.stderr).toBe("");
});

test("after the grid size has changed three times, each menu command acts once, on the drawing of that size", async () => {
  const editor = await desktop.openEditor();
  await editor.typeInto("width", "24");
  await editor.typeInto("height", "30");
  await editor.typeInto("width", "32");
  const gridAt = (shot: Shot) => locateGrid(shot, editor.window, 32, 30);
  await editor.waitForScreen("a 32 by 30 canvas", (shot) => gridAt(shot) !== null);
  const sized = gridAt(await editor.settled())!;
  expect(sized).not.toBeNull();
  expect(sized.cell).toBeGreaterThan(16); // so that the zoom below shows

  // File > New empties the drawing and keeps its size.
  const empty = cellPixel(await editor.settled(), sized, 3, 3);
  await editor.clickCell(3, 3, sized);
  await editor.waitForScreen("the clicked cell painted", (shot) => !sameColour(cellPixel(shot, sized, 3, 3), empty));
  await editor.chooseMenuItem("new");
  await editor.waitForScreen("the cell empty again", (shot) => sameColour(cellPixel(shot, sized, 3, 3), empty));
  expect(gridAt(await editor.settled())).toEqual(sized);

  // One press, one step: 40 less 12 steps of 2 is 16 (twice each would stop at 4).
  await editor.clickPage(); // out of the size field, where "-" would be typed
  await editor.keys(...Array<string>(12).fill("minus"));
  const cellAt = (shot: Shot) => locateGrid(shot, editor.window, 32, 30)?.cell;
  await editor.waitForScreen("the canvas at 16 pixels a cell", (shot) => cellAt(shot) === 16);
  const zoomed = locateGrid(await editor.settled(), editor.window, 32, 30)!;
  expect(zoomed.cell).toBe(16);

  // One flip of the grid lines (twice would leave them shown).
  await editor.keys("ctrl+g");
  await editor.waitForScreen("the grid lines gone", (shot) => lineContrast(shot, zoomed) < 0.05);
  expect(lineContrast(await editor.settled(), zoomed)).toBeLessThan(0.05);
  expect(editor.program.stderr).toBe("");
});
