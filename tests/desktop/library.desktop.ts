// The project library in its store file: Ctrl+S stores the drawing under the name typed
// into the Name field, the file is left as saved when the window closes and the program
// exits with status 0, and the next start lists the project and loads it. A project whose
// name is empty opens by a click on its row.
import { join } from "node:path";
import { expect, test } from "vitest";
import { cellPixel } from "./support/canvas";
import { deleteButtons, paintedProject, storedProjects, writeLibrary, type StoredProject } from "./support/library";
import { centreOf, changedPixels, click, colourDistance, firstChangedLine, pixel, REPAINT_TOLERANCE, sameColour } from "./support/screen";
import { APP_ID, PRODUCT_TITLE, STORE_FILE_NAME } from "./support/program";
import { useDesktop } from "./support/suite";
import { waitFor } from "./support/wait";

const desktop = useDesktop();

/** The cells of a stored drawing that hold a colour, as "column,row". */
function paintedCells(project: StoredProject): string[] {
  return project.pixels.flatMap((cells, row) => cells.flatMap((cell, column) => (cell ? [`${column},${row}`] : [])));
}

const PINK = { r: 255, g: 102, b: 204, a: 1 }; // the colour a new editor draws with
const DRAWN = [
  [4, 4],
  [5, 6],
  [30, 12],
] as const;

test("a project saved with Ctrl+S outlives the program and loads in the next start", async () => {
  const first = await desktop.openEditor();
  await first.typeInto("name", "Pond-7");
  for (const [column, row] of DRAWN) await first.clickCell(column, row);
  await first.waitForScreen("the clicked cells painted", (shot) =>
    DRAWN.every(([column, row]) => !sameColour(cellPixel(shot, first.grid, column, row), cellPixel(first.fresh, first.grid, column, row))),
  );
  const drawing = await first.settled();

  await first.keys("ctrl+s");
  const saved = await waitFor("the project in the store file", () => storedProjects(first.program.storeFile)?.[0]);
  expect(saved.name).toBe("Pond-7");
  expect([saved.gridW, saved.gridH]).toEqual([40, 40]);
  expect(paintedCells(saved).sort()).toEqual(DRAWN.map(([c, r]) => `${c},${r}`).sort());
  for (const [column, row] of DRAWN) expect(saved.pixels[row]![column]).toEqual(PINK);

  await first.waitForScreen("the saved project in the list", (shot) => changedPixels(drawing, shot, first.belowNameField()) > 0);
  const listed = await first.settled();
  // The list's first row is where the panel first changed: the rest moved down to make room.
  const firstChange = firstChangedLine(drawing, listed, first.belowNameField(), 20)!;
  // The "-" typed into the name did not zoom out: the tool panel, zoom label and slider included, is as it was.
  expect(changedPixels(first.fresh, listed, first.leftOfCanvas(), REPAINT_TOLERANCE)).toBe(0);

  await first.program.closeWindow(await first.program.window(PRODUCT_TITLE));
  expect(await first.program.exited).toEqual({ code: 0, signal: null });
  expect(storedProjects(first.program.storeFile)).toEqual([saved]);
  expect(first.program.stderr).toBe("");

  const second = await desktop.openEditor({ dataHome: first.program.dataHome });
  expect(second.grid).toEqual(first.grid);
  // Listed: the panel below the name field (sizes, the list, exports) shows what it showed after the save.
  expect(changedPixels(listed, second.fresh, second.belowNameField(), REPAINT_TOLERANCE)).toBe(0);

  await click(desktop.x, firstChange.x + 25, firstChange.y + 13);
  await second.waitForScreen("the project's drawing on the canvas", (shot) =>
    changedPixels(drawing, shot, second.canvasRect(), REPAINT_TOLERANCE) === 0,
  );
  // Saving again replaces the project in place, under the name that the load brought back.
  await second.keys("ctrl+s");
  await waitFor("the store file written again", () => storedProjects(second.program.storeFile)?.[0]?.updated !== saved.updated);
  const again = storedProjects(second.program.storeFile)!;
  expect(again.map((p) => p.name)).toEqual(["Pond-7"]);
  expect(again[0]!.pixels).toEqual(saved.pixels);
  expect(second.program.stderr).toBe("");
});

test("a project whose name is empty opens by a click on its row", async () => {
  const dataHome = desktop.scratch.folder("data");
  const project = { ...paintedProject("", 8), id: "blank" };
  const { r, g, b } = project.pixels[0]![0]!;
  writeLibrary(join(dataHome, APP_ID, STORE_FILE_NAME), [project]);
  const editor = await desktop.openEditor({ dataHome });
  const listed = await editor.waitForScreen("the project's row in the list", (shot) => deleteButtons(shot, editor.belowNameField()).length === 1);
  const [row] = deleteButtons(listed, editor.belowNameField());

  // Left of Delete, where a name would stand.
  await click(desktop.x, row!.x - 80, row!.y);
  // The canvas stays centred where it was; a point a little off its middle, clear of grid lines.
  const middle = centreOf(editor.canvasRect());
  await editor.waitForScreen("the project's painted cells on the canvas", (shot) => colourDistance(pixel(shot, middle.x + 5, middle.y + 5), [r, g, b]) < 8);
  expect(editor.program.stderr).toBe("");
});
