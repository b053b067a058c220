// Files in and out of the page: downloads, the import input, message boxes and a sample drawing.
import type { Download, Page } from "playwright-core";
import { readFile } from "node:fs/promises";
import type { OverlayPath, PixelGrid } from "../../frontend/src/model/pixels";

export interface Doc {
  w: number;
  h: number;
  pixels: PixelGrid;
  overlayPaths: OverlayPath[];
}

/** The sample drawing's size. */
export const SAMPLE_GRID = { gridW: 6, gridH: 5 };

/**
 * 6 by 5 cells: translucent greens (alpha 0.01 and 0.5), opaque and part-transparent colours,
 * a width-1 stroke along row 2 (over one cell) and a one-point stroke that draws nothing.
 */
export function sampleDrawing(): Doc {
  const pixels: PixelGrid = Array.from({ length: 5 }, () => Array(6).fill(null));
  const put = (x: number, y: number, r: number, g: number, b: number, a: number) => (pixels[y]![x] = { r, g, b, a });
  put(0, 0, 0, 102, 0, 0.01);
  put(1, 0, 0, 102, 0, 0.5);
  put(2, 0, 255, 102, 204, 1);
  put(3, 1, 10, 20, 30, 0.37);
  put(1, 2, 0, 102, 0, 0.5);
  put(4, 3, 250, 200, 10, 0.8);
  put(0, 4, 200, 0, 0, 0.5);
  put(5, 4, 255, 255, 255, 1);
  return {
    w: 6,
    h: 5,
    pixels,
    overlayPaths: [
      { id: "row2", points: [{ x: 0, y: 2 }, { x: 5, y: 2 }], color: { r: 0, g: 0, b: 255, a: 1 }, width: 1 },
      { id: "dot", points: [{ x: 4, y: 3 }], color: { r: 255, g: 0, b: 0, a: 1 }, width: 3 },
    ],
  };
}

export interface SavedFile {
  name: string;
  bytes: Buffer;
  text: string;
}

export async function saved(download: Download): Promise<SavedFile> {
  const bytes = await readFile((await download.path())!);
  return { name: download.suggestedFilename(), bytes, text: bytes.toString("utf8") };
}

/** Clicks a button and answers the file that it downloads. */
export async function downloadFrom(page: Page, button: string): Promise<SavedFile> {
  const [download] = await Promise.all([page.waitForEvent("download"), clickButton(page, button)]);
  return saved(download);
}

export function clickButton(page: Page, name: string) {
  return page.getByRole("button", { name, exact: true }).click();
}

/** Chooses a file in the panel's hidden file input. */
export async function chooseImport(page: Page, name: string, text: string) {
  await page.locator('input[type="file"]').setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(text) });
}

/** Collects alert texts (accepting each) and console error lines. */
export function watch(page: Page) {
  const alerts: string[] = [];
  const errors: string[] = [];
  page.on("dialog", (d) => {
    alerts.push(d.message());
    void d.accept();
  });
  // Failed resource loads (the web font service is unreachable here) are not the page's own entries.
  page.on("console", (m) => {
    if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) errors.push(m.text());
  });
  return { alerts, errors };
}

/** Waits until `probe` gives a truthy value. */
export async function until<T>(probe: () => T | Promise<T>, ms = 15000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting");
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** The straight RGBA that a cell should have in the PNG. */
export function cellBytes(doc: Doc, x: number, y: number): number[] {
  const c = doc.pixels[y]![x];
  return c ? [c.r, c.g, c.b, Math.round(c.a * 255)] : [0, 0, 0, 0];
}
