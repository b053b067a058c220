// Preview cost on a 256 by 256 drawing: 500 moves of a filled rectangle over the whole
// grid (65,536-cell previews) and 500 moves of a curve's third click.
// Run by hand after `npm run build`: node bench/preview-cost.mjs
import { fmt, installFrameProbe, openEditor, setGridSize, stats } from "./support.mjs";

const SIZE = 256;
const { page, close } = await openEditor();
const moves = async (count, at) => {
  const samples = [];
  for (let i = 0; i < count; i++) {
    const [x, y] = at(i);
    samples.push(await page.evaluate(([x, y]) => window.__frame([["pointermove", x, y]]), [x, y]));
  }
  return samples;
};
try {
  await setGridSize(page, SIZE, SIZE);
  await page.evaluate((n) => (window.__gridW = n), SIZE);
  await installFrameProbe(page);

  await page.getByRole("button", { name: "Rect ▭", exact: true }).click();
  await page.getByLabel("Fill rectangles").check();
  await page.evaluate(() => window.__frame([["pointerdown", 0, 0]]));
  // Alternate between the two far corners' neighbours so every move changes the preview.
  const rect = await moves(500, (i) => [SIZE - 1 - (i % 2), SIZE - 1]);
  await page.evaluate(() => window.__frame([["pointercancel", 0, 0]]));
  console.log(`filled rectangle preview, whole grid: ${fmt(stats(rect))}`);

  await page.getByRole("button", { name: "Curve ☾", exact: true }).click();
  await page.evaluate(() => window.__frame([["pointerdown", 0, 0], ["pointerup", 0, 0], ["pointerdown", 128, 255], ["pointerup", 128, 255], ["pointerdown", 200, 0]]));
  const curve = await moves(500, (i) => [255 - (i % 200), (i * 3) % 256]);
  await page.evaluate(() => window.__frame([["pointercancel", 0, 0]]));
  console.log(`curve preview: ${fmt(stats(curve))}`);
} finally {
  await close();
}
