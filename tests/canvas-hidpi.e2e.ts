// On a screen with two device pixels per CSS pixel the canvas keeps its size on the page,
// and what the screen shows of it is sharp: every device pixel of a cell is the cell's
// colour and each grid line covers exactly its two device pixels, with no fading between.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { CDPSession, Page } from "playwright-core";
import { decode } from "fast-png";
import { startSession, type PageSession } from "./support/browser";
import { canvasBox, clickCell, drawnCanvas, paintedCells } from "./support/canvas";
import { until } from "./support/files";

const RATIO = 2;
const GRID = 40;
const PAINTED = 5;

let session: PageSession;
let page: Page;
/** The browser's own session for the page: it sets the device scale and takes screenshots at it. */
let devtools: CDPSession;
beforeAll(async () => {
  session = await startSession();
});
afterEach(async () => {
  await page?.context().close();
});
afterAll(async () => {
  await session?.close();
});

type Rgba = [number, number, number, number];

/** The box's CSS size and both layers' shown sizes, once both are drawn with backing stores at `ratio`. */
async function layersAt(ratio: number) {
  await drawnCanvas(page);
  return page.evaluate((ratio) => {
    const box = document.querySelector(".canvas-box")!.getBoundingClientRect();
    const layers = [...document.querySelectorAll<HTMLCanvasElement>("canvas.canvas-pixels, canvas.canvas-overlay")];
    const stores = layers.map((c) => [c.width / ratio, c.height / ratio]);
    const shown = layers.map((c) => c.getBoundingClientRect()).map((r) => [r.width, r.height]);
    return { ratio: window.devicePixelRatio, box: [box.width, box.height], stores, shown };
  }, ratio);
}

interface Seen {
  at: number;
  shows: Rgba;
  sharp: Rgba;
}

/**
 * Device pixels of the screen along the middle of the painted cell's row (or column), from
 * two cells before it to two after, each beside what a sharp picture shows there: the first
 * two device pixels of each cell are its grid line, the rest the cell's own colour. The
 * colours to expect are read off the screen in the middle of a stretch of each kind.
 */
async function screenAcrossPaintedCell(along: "row" | "column") {
  const box = await canvasBox(page);
  const { data } = await devtools.send("Page.captureScreenshot", { format: "png", clip: { ...box, scale: 1 } });
  const shot = decode(Buffer.from(data, "base64"));
  expect(shot.width).toBe(Math.round(box.width * RATIO));
  const cell = shot.width / GRID;
  const middle = Math.floor((PAINTED + 0.5) * cell);
  const at = (i: number): Rgba => {
    const [x, y] = along === "row" ? [i, middle] : [middle, i];
    const k = (y * shot.width + x) * shot.channels;
    return [shot.data[k]!, shot.data[k + 1]!, shot.data[k + 2]!, shot.channels === 4 ? shot.data[k + 3]! : 255];
  };
  const expected = {
    empty: at((PAINTED - 2) * cell + cell / 2),
    painted: at(PAINTED * cell + cell / 2),
    lineOverEmpty: at((PAINTED - 1) * cell),
    lineOverPainted: at(PAINTED * cell),
  };
  const seen: Seen[] = [];
  for (let i = (PAINTED - 2) * cell; i < (PAINTED + 3) * cell; i++) {
    const painted = Math.floor(i / cell) === PAINTED;
    const onLine = i % cell < RATIO;
    const sharp = onLine ? (painted ? expected.lineOverPainted : expected.lineOverEmpty) : painted ? expected.painted : expected.empty;
    seen.push({ at: i, shows: at(i), sharp });
  }
  return { expected, seen, cell };
}

async function expectSharpCanvas() {
  for (const along of ["row", "column"] as const) {
    const { expected, seen, cell } = await screenAcrossPaintedCell(along);
    expect(Number.isInteger(cell) && cell > 2 * RATIO).toBe(true);
    // The four kinds of pixel really differ, so a fade between them would show.
    expect(new Set(Object.values(expected).map(String)).size).toBe(4);
    const faded = seen.filter(({ shows, sharp }) => shows.some((v, c) => Math.abs(v - sharp[c]!) > 2));
    expect(faded).toEqual([]);
  }
}

function screenOfRatio2(heightChange: number) {
  const { width, height } = page.viewportSize()!;
  return devtools.send("Emulation.setDeviceMetricsOverride", { width, height: height + heightChange, deviceScaleFactor: RATIO, mobile: false });
}

describe("the canvas on a screen of ratio 2", () => {
  it.each<[string, () => Promise<void>]>([
    ["opened there", async () => {
      await screenOfRatio2(0);
      await page.reload();
    }],
    ["moved there from a screen of ratio 1", async () => {
      expect((await layersAt(1)).ratio).toBe(1);
      // Headless Chromium looks at its media queries again only when the viewport changes
      // size, so the window comes out a little shorter on the new screen.
      await screenOfRatio2(-10);
    }],
  ])("%s: sized in device pixels, sharp, and clicks land on their cells", async (_name, toRatio2) => {
    page = await session.open();
    devtools = await page.context().newCDPSession(page);
    await toRatio2();
    await until(() => page.evaluate((ratio) => window.devicePixelRatio === ratio, RATIO));
    const { box, stores, shown } = await layersAt(RATIO);
    // The page lays the canvas out as before; only the backing stores grow.
    for (const size of [...stores, ...shown]) expect(size).toEqual(box);

    await clickCell(page, PAINTED, PAINTED);
    const painted = await until(async () => {
      const cells = await paintedCells(page);
      return cells.length > 0 ? cells : null;
    });
    expect(painted).toEqual([`${PAINTED},${PAINTED}`]);
    await expectSharpCanvas();
  });
});
