// Pencil moves across a 256 by 256 drawing: time from a move to the drawn frame,
// then the JS heap after 2,000 presses on a fully painted grid.
// Run by hand after `npm run build`: node bench/paint-latency.mjs
import { fmt, installFrameProbe, openEditor, setGridSize, stats } from "./support.mjs";

const SIZE = 256;
const { page, close } = await openEditor();
try {
  await setGridSize(page, SIZE, SIZE);
  await page.evaluate((n) => (window.__gridW = n), SIZE);
  await installFrameProbe(page);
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

  // Paint every cell with one filled rectangle, then measure 2,000 presses.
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
  for (let i = 0; i < 2000; i += 100) {
    await page.evaluate(([from, n]) => {
      const events = [];
      for (let k = from; k < from + 100; k++) events.push(["pointerdown", k % n, (k * 7) % n], ["pointerup", k % n, (k * 7) % n]);
      return window.__frame(events);
    }, [i, SIZE]);
  }
  const after = await heap();
  console.log(`JS heap: ${before.toFixed(1)} MB before, ${after.toFixed(1)} MB after 2,000 presses (growth ${(after - before).toFixed(1)} MB)`);
} finally {
  await close();
}
