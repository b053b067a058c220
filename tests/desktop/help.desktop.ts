// The Help menu, handled by the program itself: the About box, shown while the page goes on
// drawing, and the two web links, handed to the desktop's handler of web addresses or, on a
// desktop where no program opens them, dropped without a word.
import { expect, test } from "vitest";
import { lineContrast, locateGrid } from "./support/canvas";
import { dismissMessage } from "./support/dialogs";
import { NEW_GRID, type Editor } from "./support/editor";
import { changedPixels, REPAINT_TOLERANCE, visibleWindows } from "./support/screen";
import { DOCS_URL, WEBSITE_URL } from "./support/program";
import { useDesktop } from "./support/suite";
import { runTool } from "./support/processes";
import { waitFor } from "./support/wait";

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

/** The page as it was when the editor opened, and the same windows on the screen. */
async function expectNothingVisible(editor: Editor, windows: string[]) {
  await roundTrip(editor);
  const after = await editor.settled();
  expect(changedPixels(editor.fresh, after, editor.pageRect(), REPAINT_TOLERANCE)).toBe(0);
  expect(await visibleWindows(desktop.x)).toEqual(windows);
  expect(editor.program.running).toBe(true);
  expect(editor.program.stderr).toBe("");
}

test.each([
  ["Documentation", "docs", DOCS_URL],
  ["Visit Website", "website", WEBSITE_URL],
] as const)("Help > %s hands %s to the desktop's handler of web addresses", async (_label, item, address) => {
  const editor = await desktop.openEditor({ recordLinks: true });
  const windows = await visibleWindows(desktop.x);
  await editor.chooseMenuItem(item);
  await waitFor("the handler to receive an address", () => editor.program.openedLinks().length > 0);
  expect(editor.program.openedLinks()).toEqual([address]);
  await expectNothingVisible(editor, windows);
});

test("Help > Documentation and Visit Website with no program for web addresses do nothing visible and say nothing", async () => {
  const editor = await desktop.openEditor();
  const windows = await visibleWindows(desktop.x);
  await editor.chooseMenuItem("docs");
  await editor.chooseMenuItem("website");
  await expectNothingVisible(editor, windows);
});
