// The tool and colour panel in the built page: its controls, the colour wheel and undo/redo.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openPagePerTest } from "./support/browser";

let page: Page;
openPagePerTest((p) => {
  page = p;
});

const panel = () => page.locator("aside.tool-panel");
const toolButton = (label: string) => panel().getByRole("button", { name: label, exact: true });
const colourInput = () => panel().getByLabel("Color", { exact: true });
const accentCaption = () => panel().getByText(/^Accent width: \d+px$/);
const pixelLayer = () => page.locator(".app-canvas-area canvas").first();

/** Stamps the cell in the middle of the drawing. */
async function stampCentre() {
  const box = (await pixelLayer().boundingBox())!;
  await page.mouse.click(box.x + box.width / 2 + 2, box.y + box.height / 2 + 2);
}

/** The pixel layer's RGBA just inside the middle cell. */
const centrePixel = () =>
  pixelLayer().evaluate((c: HTMLCanvasElement) => [
    ...c.getContext("2d")!.getImageData(c.width / 2 + 2, c.height / 2 + 2, 1, 1).data,
  ]);

describe("tool panel", () => {
  it("starts with the stamp, zoom 40, grid on, fill off, #ff66cc at alpha 1 and no accent width", async () => {
    const buttons = panel().locator(".tool-grid button");
    expect(await buttons.allInnerTexts()).toEqual([
      "Pixel Stamp ⬛",
      "Pencil 🖊️",
      "Eraser 🧽",
      "Line 📏",
      "Rect ▭",
      "Circle ◯",
      "Curve ☾",
      "Accent Pen ✨",
    ]);
    expect(await panel().locator(".tool-button.is-current").allInnerTexts()).toEqual(["Pixel Stamp ⬛"]);
    expect(await panel().getByRole("heading", { level: 2 }).innerText()).toBe("🧁 Tools");
    expect(await panel().getByText(/^Zoom: /).innerText()).toBe("Zoom: 40x");
    expect(await panel().getByLabel("Zoom").inputValue()).toBe("40");
    expect(await panel().getByLabel("Show grid").isChecked()).toBe(true);
    expect(await panel().getByLabel("Fill rectangles").isChecked()).toBe(false);
    expect(await colourInput().inputValue()).toBe("#ff66cc");
    expect(await panel().getByText(/^Alpha: /).innerText()).toBe("Alpha: 1.00");
    expect(await accentCaption().count()).toBe(0);
    expect(await panel().getByLabel("Accent width").count()).toBe(0);
  });

  it("shows the accent width only for the accent pen and keeps the chosen width", async () => {
    await toolButton("Accent Pen ✨").click();
    expect(await accentCaption().innerText()).toBe("Accent width: 1px");
    await panel().getByLabel("Accent width").fill("4");
    expect(await accentCaption().innerText()).toBe("Accent width: 4px");

    await toolButton("Pencil 🖊️").click();
    expect(await accentCaption().count()).toBe(0);
    expect(await panel().locator(".tool-button.is-current").innerText()).toBe("Pencil 🖊️");

    await toolButton("Accent Pen ✨").click();
    expect(await accentCaption().innerText()).toBe("Accent width: 4px");
    expect(await panel().getByLabel("Accent width").inputValue()).toBe("4");
  });

  it.each([
    ["zoom", "Zoom", "12", /^Zoom: /, "Zoom: 12x"],
    ["alpha", "Alpha", "0", /^Alpha: /, "Alpha: 0.00"],
    ["alpha", "Alpha", "0.5", /^Alpha: /, "Alpha: 0.50"],
  ])("the %s slider sets its read-out", async (_name, label, value, caption, text) => {
    await panel().getByLabel(label, { exact: true }).fill(value);
    expect(await panel().getByText(caption).innerText()).toBe(text);
  });

  it("toggles the check boxes from their captions", async () => {
    await panel().getByText("Show grid").click();
    await panel().getByText("Fill rectangles").click();
    expect(await panel().getByLabel("Show grid").isChecked()).toBe(false);
    expect(await panel().getByLabel("Fill rectangles").isChecked()).toBe(true);
  });

  it("sets the colour from the colour field", async () => {
    await colourInput().fill("#12abef");
    await page.getByLabel("Show grid").uncheck();
    await stampCentre();
    await expect.poll(centrePixel).toEqual([0x12, 0xab, 0xef, 255]);
  });

  it("undoes and redoes a stamp", async () => {
    await page.getByLabel("Show grid").uncheck();
    await stampCentre();
    await expect.poll(async () => (await centrePixel())[3]).toBe(255);
    await panel().getByRole("button", { name: "Undo ⎌" }).click();
    await expect.poll(async () => (await centrePixel())[3]).toBe(0);
    await panel().getByRole("button", { name: "Redo ↻" }).click();
    await expect.poll(async () => (await centrePixel())[3]).toBe(255);
  });
});

describe("colour wheel", () => {
  it("draws a 160 px disc with red to the right, yellow-green below and white in the middle", async () => {
    const wheel = panel().locator("canvas");
    const probe = () =>
      wheel.evaluate((c: HTMLCanvasElement) => {
        const px = (x: number, y: number) => [...c.getContext("2d")!.getImageData(x, y, 1, 1).data];
        return { size: [c.width, c.height, c.clientWidth, c.clientHeight], centre: px(80, 80), right: px(159, 80), below: px(80, 159), corner: px(2, 2) };
      });
    // The wheel is drawn after the page's first render, in an effect of its own.
    await expect.poll(probe, { timeout: 15_000 }).toEqual({
      size: [160, 160, 160, 160],
      centre: [255, 255, 255, 255],
      right: [255, 0, 0, 255],
      below: [128, 255, 0, 255],
      corner: [0, 0, 0, 0],
    });
  });

  it.each([
    [0, 0, "#ffffff"],
    [79, 0, "#ff0000"],
    [0, 79, "#80ff00"],
    [-79, 0, "#00ffff"],
    [0, -79, "#8000ff"],
    [56, 56, "#123456"], // just outside the disc: nothing changes
    [-79, -79, "#123456"], // the canvas corner
  ])("a click %d,%d from the centre gives %s and leaves the alpha", async (dx, dy, expected) => {
    await colourInput().fill("#123456");
    await panel().getByLabel("Alpha", { exact: true }).fill("0.5");
    const box = (await panel().locator("canvas").boundingBox())!;
    // The drawing area starts inside the 1px border.
    await page.mouse.click(box.x + 1 + 80 + dx, box.y + 1 + 80 + dy);
    expect(await colourInput().inputValue()).toBe(expected);
    expect(await panel().getByText(/^Alpha: /).innerText()).toBe("Alpha: 0.50");
  });

  it("picks half saturation 39.5 px right of the centre", async () => {
    // Chromium reports click positions in whole CSS pixels, so this click is dispatched with
    // its exact position written onto the event.
    await panel()
      .locator("canvas")
      .evaluate((c: HTMLCanvasElement) => {
        const r = c.getBoundingClientRect();
        const click = new MouseEvent("click", { bubbles: true });
        Object.defineProperty(click, "clientX", { value: r.left + c.clientLeft + 80 + 39.5 });
        Object.defineProperty(click, "clientY", { value: r.top + c.clientTop + 80 });
        c.dispatchEvent(click);
      });
    expect(await colourInput().inputValue()).toBe("#ff8080");
  });
});
