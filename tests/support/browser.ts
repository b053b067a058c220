// Drives the built page (dist/) in Debian's Chromium, served from a loopback port.
import { chromium, type Browser, type Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
// @ts-expect-error plain JavaScript module shared with `make run`
import { startServer } from "../../scripts/serve-dist.mjs";

const DIST = fileURLToPath(new URL("../../dist", import.meta.url));
export const OUTPUT_DIR = fileURLToPath(new URL("../../test-output", import.meta.url));

// Flags for headless Chromium as root on a machine with a closed network.
const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-dev-shm-usage",
];

export interface PageSession {
  browser: Browser;
  url: string;
  open(options?: { width?: number; height?: number; initScript?: string }): Promise<Page>;
  close(): Promise<void>;
}

export async function startSession(): Promise<PageSession> {
  const { server, url } = await startServer(DIST);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    browser,
    url,
    async open({ width = 1500, height = 950, initScript } = {}) {
      const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
      // The web font service is unreachable here; fail its requests at once instead of waiting.
      await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
      if (initScript) await context.addInitScript(initScript);
      const page = await context.newPage();
      page.on("pageerror", (err) => console.error("page error:", err));
      await page.goto(url);
      await page.waitForSelector("canvas");
      return page;
    },
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}

export function outputPath(name: string): string {
  mkdirSync(OUTPUT_DIR, { recursive: true });
  return `${OUTPUT_DIR}/${name}`;
}
