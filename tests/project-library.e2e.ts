// The project library in a browser when its stored list is odd, and a part of the page that
// fails to draw: the editor stays usable and the list shows what is stored.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPagePerTest, type PageSession } from "./support/browser";
import { paintedCells } from "./support/canvas";
import { clickButton, until, watch } from "./support/files";
import { HAND_EDITED_LIBRARY, HAND_EDITED_ROWS, without } from "./support/library";

let page: Page;
let session: PageSession;
let seen: ReturnType<typeof watch>;
openPagePerTest((p, s) => {
  page = p; session = s; seen = watch(p);
});

const panel = () => page.locator("aside.project-panel");
const rowNames = () => panel().locator(".pp-row button.pp-load").allTextContents();
const row = (index: number) => panel().locator(".pp-row").nth(index);
const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("tindrel:projects") ?? "null") as unknown);

async function startWithLibrary(entries: unknown[]) {
  await page.evaluate((text) => localStorage.setItem("tindrel:projects", text), JSON.stringify(entries));
  await page.reload();
  await page.waitForSelector("canvas.canvas-pixels");
  await until(async () => (await rowNames()).length > 0);
}

describe("a hand-edited library", () => {
  it("shows the editor and every record, and Delete takes only its own row", async () => {
    await startWithLibrary(HAND_EDITED_LIBRARY);
    expect(await rowNames()).toEqual(HAND_EDITED_ROWS);
    expect(await page.getByRole("alert").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Undo ⎌" }).isVisible()).toBe(true);
    expect(await page.locator("canvas.canvas-pixels").isVisible()).toBe(true);

    // Rows without an id, then one whose name is no text.
    const steps = [
      { row: 1, gone: [2], rows: ["(unnamed project)", "(unnamed project)", "Also no id", "(unnamed project)", "Bad pixels", "Fine"] },
      { row: 2, gone: [2, 5], rows: ["(unnamed project)", "(unnamed project)", "(unnamed project)", "Bad pixels", "Fine"] },
      { row: 0, gone: [2, 5, 1], rows: ["(unnamed project)", "(unnamed project)", "Bad pixels", "Fine"] },
    ];
    for (const step of steps) {
      await row(step.row).getByRole("button", { name: "Delete" }).click();
      await until(async () => (await rowNames()).join("|") === step.rows.join("|"));
      expect(await stored()).toEqual(HAND_EDITED_LIBRARY.filter((_, i) => !step.gone.includes(i)));
    }
    await page.reload();
    await until(async () => (await rowNames()).length > 0);
    expect(await rowNames()).toEqual(steps.at(-1)!.rows);
    expect(seen.alerts).toEqual([]);
  });

  it("a record whose name is no text loads under the placeholder; one with bad pixels is refused", async () => {
    await startWithLibrary(HAND_EDITED_LIBRARY);
    await row(0).getByRole("button", { name: "(unnamed project)" }).click();
    await until(async () => (await paintedCells(page, 4, 4)).join() === "1,1");
    expect(await page.getByLabel("Name", { exact: true }).inputValue()).toBe("(unnamed project)");

    await clickButton(page, "Bad pixels");
    await until(() => seen.alerts.length > 0);
    expect(seen.alerts[0]).toMatch(/^Open Error\n\nFailed to load project: /);
    expect(await paintedCells(page, 4, 4)).toEqual(["1,1"]);
    expect(await stored()).toEqual(HAND_EDITED_LIBRARY);
  });

  it("a save keeps the entries that are no records in their places", async () => {
    await startWithLibrary(without(9));
    await page.getByLabel("Name", { exact: true }).fill("Bad pixels");
    await clickButton(page, "Save");
    await until(async () => JSON.stringify(await stored()) !== JSON.stringify(without(9)));
    const after = (await stored()) as unknown[];
    expect(after.filter((_, i) => i !== 7)).toEqual(without(9).filter((_, i) => i !== 7));
    expect(after[7]).toMatchObject({ name: "Bad pixels", gridW: 40, gridH: 40 });
  });
});

describe("a part of the page that fails to draw", () => {
  it("shows its reason in place, and the rest of the page goes on working", async () => {
    // The drawing surface's overlay layer refuses its context as it is first drawn.
    const broken = await session.open({
      initScript: `(() => {
        const real = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (...args) {
          if (this.classList.contains("canvas-overlay")) throw new Error("no drawing surface");
          return real.apply(this, args);
        };
      })();`,
    });
    try {
      const alert = broken.getByRole("alert");
      await alert.waitFor();
      expect((await alert.innerText()).split("\n").filter(Boolean)).toEqual([
        "The canvas could not be shown.",
        "Reason: no drawing surface",
      ]);
      await broken.getByLabel("Name", { exact: true }).fill("Still here");
      await clickButton(broken, "Save");
      await broken.getByRole("button", { name: "Still here", exact: true }).waitFor();
      expect(await broken.getByRole("button", { name: "Undo ⎌" }).isVisible()).toBe(true);
    } finally {
      await broken.context().close();
    }
  });
});
