// The web view offers no menu of its own on the drawing: its Back, Forward, Stop and
// Reload would throw the drawing away. A right-click on the canvas is the page's alone.
import { expect, test } from "vitest";
import { cellCentre, cellPixel } from "./support/canvas";
import { click, sameColour, visibleWindows } from "./support/screen";
import { runTool } from "./support/processes";
import { useDesktop } from "./support/suite";

const desktop = useDesktop();

test("a right-click on the canvas opens no menu of the web view", async () => {
  const editor = await desktop.openEditor();
  const before = await visibleWindows(desktop.x);
  const { x, y } = cellCentre(editor.grid, 20, 20);
  await runTool("xdotool", ["mousemove", String(Math.round(x)), String(Math.round(y)), "click", "3"], desktop.x.toolEnv);
  // The web view takes the first click after a right-click for itself: it ends the
  // right-click, or closes the menu it opened. With a menu open, that click closes it and
  // the next one ends the right-click, so only a third would paint.
  for (const cell of [3, 6]) {
    const at = cellCentre(editor.grid, cell, cell);
    await click(desktop.x, at.x, at.y);
  }
  await editor.parkPointer();
  await editor.waitForScreen(
    "the second cell clicked after the right-click painted",
    (shot) => !sameColour(cellPixel(shot, editor.grid, 6, 6), cellPixel(editor.fresh, editor.grid, 6, 6)),
    { timeoutMs: 20_000 },
  );
  expect(await visibleWindows(desktop.x)).toEqual(before);
});
