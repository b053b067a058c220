// File > Export > Export as PNG in the real program: cells drawn with the pointer, the item
// chosen from the menu bar, a path typed into the real save chooser, and the written file
// compared with the drawing on the screen, one image pixel per cell.
import { decode } from "fast-png";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { cellPixel } from "./support/canvas";
import { saveAs } from "./support/dialogs";
import { sameColour } from "./support/screen";
import { useDesktop } from "./support/suite";
import { waitFor } from "./support/wait";

const desktop = useDesktop();

test("the PNG written through the save chooser holds the drawing at one pixel per cell", async () => {
  const editor = await desktop.openEditor();
  const { grid, fresh } = editor;
  const drawn = [
    [3, 4],
    [4, 4],
    [5, 5],
    [20, 20],
    [37, 2],
    [2, 36],
  ] as const;
  for (const [column, row] of drawn) await editor.clickCell(column, row);
  const painted = (shot: Parameters<typeof cellPixel>[0], column: number, row: number) =>
    !sameColour(cellPixel(shot, grid, column, row), cellPixel(fresh, grid, column, row));
  await editor.waitForScreen("every clicked cell painted", (shot) => drawn.every(([column, row]) => painted(shot, column, row)));
  const drawing = await editor.settled();

  await editor.chooseMenuItem("export_png");
  const target = join(desktop.scratch.folder("export"), "drawing.png");
  await saveAs(desktop.x, editor.program, target);
  const image = await waitFor("the PNG to be written whole", () => decode(readFileSync(target)));

  expect([image.width, image.height, image.channels, image.depth]).toEqual([grid.columns, grid.rows, 4, 8]);
  const paintedCells: string[] = [];
  for (let row = 0; row < grid.rows; row++) {
    for (let column = 0; column < grid.columns; column++) {
      const i = (row * grid.columns + column) * 4;
      const written = [...image.data.slice(i, i + 4)];
      if (painted(drawing, column, row)) {
        paintedCells.push(`${column},${row}`);
        expect(written, `cell ${column},${row}`).toEqual([...cellPixel(drawing, grid, column, row), 255]);
      } else {
        expect(written, `cell ${column},${row}`).toEqual([0, 0, 0, 0]);
      }
    }
  }
  expect(paintedCells.sort()).toEqual(drawn.map(([column, row]) => `${column},${row}`).sort());
  expect(editor.program.stderr).toBe("");
});
