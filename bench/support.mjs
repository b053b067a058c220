// Shared set-up of the page benchmarks: the built page in headless Chromium.
import { chromium } from "playwright-core";
import { startServer } from "../scripts/serve-dist.mjs";

export async function openEditor({ width = 1500, height = 950 } = {}) {
  const { server, url } = await startServer(process.env.TINDREL_DIST ?? new URL("../dist", import.meta.url).pathname);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
  });
  const context = await browser.newContext({ viewport: { width, height } });
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector("canvas.canvas-pixels");
  return {
    page,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

/** Sets both size fields, which starts an empty drawing of that size. */
export async function setGridSize(page, w, h) {
  const fields = page.locator('input[type="number"]');
  await fields.nth(0).fill(String(w));
  await fields.nth(1).fill(String(h));
  await page.waitForFunction(([w, h]) => {
    const c = document.querySelector("canvas.canvas-pixels");
    return c && c.width % w === 0 && c.height % h === 0 && c.width / w === c.height / h;
  }, [w, h]);
}

/**
 * Installs a probe in the page: `window.__frame(type, cells)` sends synthetic pointer events
 * at the given cells and resolves with the milliseconds from the first event until the
 * canvas layers have been drawn for it.
 */
export async function installFrameProbe(page) {
  await page.evaluate(() => {
    let lastDraw = 0;
    const proto = CanvasRenderingContext2D.prototype;
    for (const name of ["drawImage", "stroke", "putImageData"]) {
      const original = proto[name];
      proto[name] = function (...args) {
        const result = original.apply(this, args);
        lastDraw = performance.now();
        return result;
      };
    }
    const canvas = document.querySelector("canvas.canvas-pixels");
    const macrotask = () => new Promise((r) => { const ch = new MessageChannel(); ch.port1.onmessage = r; ch.port2.postMessage(0); });
    window.__frame = async (events) => {
      const rect = canvas.getBoundingClientRect();
      const gridW = Number(canvas.dataset.gridW ?? 0) || window.__gridW;
      const cell = rect.width / gridW;
      const t0 = performance.now();
      for (const [type, x, y] of events) {
        canvas.dispatchEvent(new PointerEvent(type, {
          bubbles: true, cancelable: true, pointerId: 1, pointerType: "mouse", button: 0, buttons: type === "pointerup" ? 0 : 1,
          clientX: rect.left + (x + 0.5) * cell, clientY: rect.top + (y + 0.5) * cell,
        }));
      }
      // Wait until the layers have been drawn for these events and then stopped changing.
      for (let i = 0; i < 500 && lastDraw <= t0; i++) await macrotask();
      let seen = -1;
      for (let i = 0; i < 50 && seen !== lastDraw; i++) {
        seen = lastDraw;
        await macrotask();
      }
      return lastDraw > t0 ? lastDraw - t0 : NaN;
    };
  });
}

export function stats(samples) {
  const sorted = samples.filter(Number.isFinite).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { count: sorted.length, median: at(0.5), p95: at(0.95), max: sorted.at(-1) };
}

export const fmt = (s) => `n=${s.count} median ${s.median.toFixed(2)} ms, p95 ${s.p95.toFixed(2)} ms, max ${s.max.toFixed(2)} ms`;
