// Drives the built page (dist/) in Debian's Chromium, served from a loopback port.
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach } from "vitest";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { drawnCanvas } from "./canvas";
// @ts-expect-error plain JavaScript module shared with `make run`
import { startServer } from "../../scripts/serve-dist.mjs";

const DIST = process.env.TINDREL_DIST ?? fileURLToPath(new URL("../../dist", import.meta.url));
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

export interface OpenOptions {
  width?: number;
  height?: number;
  /** Runs in the page before any of its own scripts. */
  initScript?: string;
}

export interface PageSession {
  browser: Browser;
  url: string;
  /** A fresh page once its first drawing is on the canvas, fitted and drawn. */
  open(options?: OpenOptions): Promise<Page>;
  /** A fresh page once it has loaded, whatever it shows. */
  load(options?: OpenOptions): Promise<Page>;
  close(): Promise<void>;
}

export async function startSession(): Promise<PageSession> {
  const { server, url } = await startServer(DIST);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
  const load = async ({ width = 1500, height = 950, initScript }: OpenOptions = {}) => {
    const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
    // The web font service is unreachable here; fail its requests at once instead of waiting.
    await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
    if (initScript) await context.addInitScript(initScript);
    const page = await context.newPage();
    page.on("pageerror", (err) => console.error("page error:", err));
    await page.goto(url);
    return page;
  };
  return {
    browser,
    url,
    load,
    async open(options: OpenOptions = {}) {
      const page = await load(options);
      await drawnCanvas(page);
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

/**
 * One browser for the file and a fresh page (its own context and storage) for every test;
 * `onOpen` receives each new page.
 */
export function openPagePerTest(onOpen: (page: Page, session: PageSession) => void, options: OpenOptions = {}) {
  let session: PageSession | undefined;
  let page: Page | undefined;
  beforeAll(async () => {
    session = await startSession();
  });
  afterAll(async () => {
    await session?.close();
  });
  beforeEach(async () => {
    await page?.context().close();
    page = await session!.open(options);
    onOpen(page, session!);
  });
}
