// The Help menu, handled by the program itself: the About box, shown while the page goes on
// drawing, and the two web links on a desktop where no program opens web addresses.
import { expect, test } from "vitest";
import { lineContrast, locateGrid } from "./support/canvas";
import { dismissMessage } from "./support/dialogs";
import { NEW_GRID, type Editor } from "./support/editor";
import { changedPixels, REPAINT_TOLERANCE, visibleWindows } from "./support/screen";
import { useDesktop } from "./support/suite";
import { runTool } from "./support/processes";

const desktop = useDesktop();

/** Grid lines off and on again: once the page shows both, every earlier event has been handled. */
async function roundTrip(editor: Editor) {
  await editor.keys("ctrl+g");
  await editor.waitForScreen("the grid lines to go", (shot) => lineContrast(shot, editor.grid) < 0.05);
  await editor.keys("ctrl+g");
  await editor.waitForScreen("the grid lines back", (shot) => lineContrast(shot, editor.grid) > 0.9);
}

test("Help > About shows its box, and the page goes on drawing while it is open", async () => {
  const editor = await desktop.openEditor();
  await editor.chooseMenuItem("about");
  const box = await editor.program.window("About Tindrel Studio");
  expect(box.width).toBeGreaterThan(0);

  // A larger window makes the page lay itself out again: the canvas moves and may grow.
  const larger = { x: 40, y: 30, width: 1800, height: 1120 };
  await runTool("xdotool", ["windowsize", editor.window.id, String(larger.width), String(larger.height)], desktop.x.toolEnv);
  await runTool("xdotool", ["windowmove", editor.window.id, String(larger.x), String(larger.y)], desktop.x.toolEnv);
  await editor.waitForScreen("the page laid out anew in the larger window", (shot) => {
    const grid = locateGrid(shot, larger, NEW_GRID.columns, NEW_GRID.rows);
    return grid !== null && grid.left !== editor.grid.left;
  });
  expect((await editor.program.window("About Tindrel Studio")).id).toBe(box.id);

  await dismissMessage(desktop.x, editor.program, "About Tindrel Studio");
  expect(editor.program.running).toBe(true);
  expect(editor.program.stderr).toBe("");
});

test.each([
  ["Documentation", "docs"],
  ["Visit Website", "website"],
] as const)("Help > %s with no program for web addresses does nothing visible and says nothing", async (_label, item) => {
  const editor = await desktop.openEditor();
  const windows = await visibleWindows(desktop.x);
  await editor.chooseMenuItem(item);
  await roundTrip(editor);
  const after = await editor.settled();
  expect(changedPixels(editor.fresh, after, editor.pageRect(), REPAINT_TOLERANCE)).toBe(0);
  expect(await visibleWindows(desktop.x)).toEqual(windows);
  expect(editor.program.running).toBe(true);
  expect(editor.program.stderr).toBe("");
});
