// Pencil moves across a 256 by 256 drawing: time from a move to the drawn frame,
// then 2,000 presses on a fully painted grid, each changing its cell (their time to the
// drawn frame and the JS heap after them), then presses on a drawing
// whose strokes hold as many points as an import allows.
// Run by hand after `npm run build`: node bench/paint-latency.mjs [bound]
// ("bound" runs the presses at the import bound alone).
import { readFileSync } from "node:fs";
import { fmt, installFrameProbe, openEditor, setGridSize, stats } from "./support.mjs";

/** The importer's bound on the points of all strokes together, read from its source. */
function importPointBound() {
  const source = readFileSync(new URL("../frontend/src/files/importer.ts", import.meta.url), "utf8");
  const match = /MAX_TOTAL_POINTS = ([\d_]+)/.exec(source);
  if (!match) throw new Error("no MAX_TOTAL_POINTS in importer.ts");
  return Number(match[1].replaceAll("_", ""));
}

/**
 * A full 256 by 256 grid with strokes of the widest kind holding `total` points: strokes of
 * 1,000 points that jump across the grid (the worst a file can hold) or walk cell by cell
 * (what the accent pen makes).
 */
function documentAtBound(total, walk) {
  let seed = 12345;
  const random = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
  const cell = { r: 90, g: 160, b: 220, a: 1 };
  const pixels = Array.from({ length: SIZE }, () => Array.from({ length: SIZE }, () => cell));
  const overlayPaths = [];
  for (let made = 0; made < total; ) {
    const points = [];
    let x = random(SIZE), y = random(SIZE);
    for (let k = 0; k < 1000 && made < total; k++, made++) {
      if (walk) {
        x = Math.min(SIZE - 1, Math.max(0, x + random(3) - 1));
        y = Math.min(SIZE - 1, Math.max(0, y + random(3) - 1));
      } else {
        x = random(SIZE);
        y = random(SIZE);
      }
      points.push({ x, y });
    }
    overlayPaths.push({ id: `s${overlayPaths.length}`, points, color: { r: 255, g: 102, b: 204, a: 0.8 }, width: 6 });
  }
  return JSON.stringify({ w: SIZE, h: SIZE, pixels, overlayPaths });
}

async function pressesAtBound(page, walk) {
  const total = importPointBound();
  await page.locator('input[type="file"]').setInputFiles({
    name: "bound.json", mimeType: "application/json", buffer: Buffer.from(documentAtBound(total, walk)),
  });
  await page.waitForFunction((n) => {
    const c = document.querySelector("canvas.canvas-pixels");
    return c && c.width % n === 0 && c.width >= n;
  }, SIZE);
  await page.getByRole("button", { name: "Pixel Stamp ⬛", exact: true }).click();
  const samples = [];
  for (let i = 0; i < 200; i++) {
    const [x, y] = [(i * 37) % SIZE, (i * 91) % SIZE];
    samples.push(await page.evaluate(([x, y]) => window.__frame([["pointerdown", x, y]]), [x, y]));
    await page.evaluate(([x, y]) => window.__frame([["pointerup", x, y]]), [x, y]);
  }
  const shape = walk ? "walking cell by cell" : "jumping across the grid";
  console.log(`press to drawn frame, ${total} stroke points ${shape} (width 6, full 256x256): ${fmt(stats(samples))}`);
}

const SIZE = 256;
const boundOnly = process.argv[2] === "bound";
const { page, close } = await openEditor();
try {
  await setGridSize(page, SIZE, SIZE);
  await page.evaluate((n) => (window.__gridW = n), SIZE);
  await installFrameProbe(page);
  if (!boundOnly) await pencilAndHeap(page);
  await pressesAtBound(page, true);
  await pressesAtBound(page, false);
} finally {
  await close();
}

async function pencilAndHeap(page) {
  await page.getByRole("button", { name: "Pencil 🖊️", exact: true }).click();

  // 2,000 moves of one pencil stroke, sweeping back and forth over the grid.
  await page.evaluate(() => window.__frame([["pointerdown", 0, 0]]));
  const samples = [];
  for (let i = 1; i <= 2000; i++) {
    const y = Math.floor(i / SIZE) * 2 % SIZE;
    const x = (Math.floor(i / SIZE) % 2 === 0 ? i % SIZE : SIZE - 1 - (i % SIZE));
    samples.push(await page.evaluate(([x, y]) => window.__frame([["pointermove", x, y]]), [x, y]));
  }
  await page.evaluate(() => window.__frame([["pointerup", 0, 0]]));
  console.log(`pencil move to drawn frame (256x256): ${fmt(stats(samples))}`);

  // Paint every cell with one filled rectangle, then measure 2,000 presses. A press in the
  // colour its cell already holds changes nothing and draws nothing, so the presses come in
  // pairs of batches over the same cells: the first turns them blue, the second back to the
  // fill colour, and every press changes its cell.
  const fill = "#ff66cc";
  const other = "#3366ff";
  const colorField = page.getByLabel("Color", { exact: true });
  await colorField.fill(fill);
  await page.getByRole("button", { name: "Rect ▭", exact: true }).click();
  await page.getByLabel("Fill rectangles").check();
  await page.evaluate((n) => window.__frame([["pointerdown", 0, 0], ["pointermove", n - 1, n - 1], ["pointerup", n - 1, n - 1]]), SIZE);
  await page.getByRole("button", { name: "Pixel Stamp ⬛", exact: true }).click();

  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize / 1e6;
  };
  const before = await heap();
  const presses = [];
  const BATCH = 100;
  for (let batch = 0; batch < 2000 / BATCH; batch++) {
    await colorField.fill(batch % 2 === 0 ? other : fill);
    const first = Math.floor(batch / 2) * BATCH;
    for (let k = first; k < first + BATCH; k++) {
      const [x, y] = [k % SIZE, (k * 7) % SIZE];
      presses.push(await page.evaluate(([x, y]) => window.__frame([["pointerdown", x, y], ["pointerup", x, y]]), [x, y]));
    }
  }
  console.log(`press to drawn frame, each press changing its cell (full 256x256): ${fmt(stats(presses))}`);
  const after = await heap();
  console.log(`JS heap: ${before.toFixed(1)} MB before, ${after.toFixed(1)} MB after 2,000 presses (growth ${(after - before).toFixed(1)} MB)`);
}
