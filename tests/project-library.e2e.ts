// The project library in a browser when its stored list is odd or a Delete is double clicked,
// the desktop library's own message boxes, and a part of the page that fails to draw: the
// editor stays usable and the list shows what is stored.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPagePerTest, type PageSession } from "./support/browser";
import { drawnCanvas, paintedCells } from "./support/canvas";
import { FAKE_BRIDGE, fakeBridge } from "./support/bridge";
import { clickButton, until, watch } from "./support/files";
import { HAND_EDITED_LIBRARY, HAND_EDITED_ROWS, plainProject, without } from "./support/library";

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
  await drawnCanvas(page);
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
    await drawnCanvas(page, { gridW: 4, gridH: 4 });
    expect(await paintedCells(page, 4, 4)).toEqual(["1,1"]);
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

describe("the list of saved projects", () => {
  it("opens a project with an empty name by a click on its row, which shows the name empty", async () => {
    const empty = { ...plainProject(""), id: "empty", pixels: [[null, null, null, null], [null, null, { r: 0, g: 128, b: 255, a: 1 }, null], [null, null, null, null], [null, null, null, null]] };
    await startWithLibrary([empty, plainProject("Other")]);
    expect(await rowNames()).toEqual(["", "Other"]);
    const box = (await row(0).boundingBox())!;
    // Left of the middle of the row, where a name would stand: the row's own free width.
    await page.mouse.click(box.x + box.width / 4, box.y + box.height / 2);
    await until(async () => (await paintedCells(page, 4, 4)).join() === "2,1");
    expect(await page.getByLabel("Name", { exact: true }).inputValue()).toBe("");
  });

  it("says it is loading, not that there are no projects, until the first listing has answered", async () => {
    // The first reading of the library is answered only once the test lets it through.
    const holdFirstRead = `(() => {
      const ipc = window.__TINDREL_IPC__;
      const invoke = ipc.invoke.bind(ipc);
      let first = true;
      const held = new Promise((resolve) => (window.__answerFirstRead = resolve));
      ipc.invoke = (command, args, options) => {
        const answer = invoke(command, args, options);
        if (command !== "store_get" || !first) return answer;
        first = false;
        return held.then(() => answer);
      };
    })();`;
    const desk = await session.open({ initScript: FAKE_BRIDGE + holdFirstRead });
    try {
      const bridge = fakeBridge(() => desk);
      await desk.waitForSelector("canvas.canvas-pixels");
      await until(async () => (await bridge.calls()).some((c) => c.command === "store_get"));
      const list = desk.locator("aside.project-panel .pp-list");
      expect(await list.innerText()).toBe("Loading projects…");
      await desk.evaluate(() => (window as unknown as { __answerFirstRead: () => void }).__answerFirstRead());
      await until(async () => (await list.innerText()) === "No projects yet.");
    } finally {
      await desk.context().close();
    }
  });
});

describe("a double click on Delete", () => {
  it("deletes only the row first clicked, though the next row has closed up under the pointer", async () => {
    await startWithLibrary(["One", "Two", "Three"].map(plainProject));
    const button = (await row(0).getByRole("button", { name: "Delete" }).boundingBox())!;
    const [x, y] = [button.x + button.width / 2, button.y + button.height / 2];
    const rowUnderPointer = () =>
      page.evaluate(([x, y]) => document.elementFromPoint(x!, y!)?.closest(".pp-row")?.querySelector(".pp-load")?.textContent, [x, y]);

    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.up();
    await until(async () => (await rowNames()).join("|") === "Two|Three");
    expect(await rowUnderPointer()).toBe("Two");
    // The second press of the double click, on the Delete of the row now under the pointer.
    await page.mouse.down({ clickCount: 2 });
    await page.mouse.up({ clickCount: 2 });

    // A save runs after any delete that press began, so the list it writes shows it.
    await page.getByLabel("Name", { exact: true }).fill("Four");
    await clickButton(page, "Save");
    await until(async () => (await rowNames()).includes("Four"));
    expect(await rowNames()).toEqual(["Two", "Three", "Four"]);
    expect(((await stored()) as { name: string }[]).map((p) => p.name)).toEqual(["Two", "Three", "Four"]);
  });
});

describe("the desktop library's own message boxes", () => {
  const note = { unreadable: "/home/ann/.local/share/tindrel/tindrel-projects.json", reason: "syntax error at line 1, column 2" };

  /** A page on the stand-in bridge whose store file is unreadable from the start when `unreadable`. */
  async function openDesktop(unreadable: boolean) {
    const setup = unreadable ? `window.__fake.unreadable = ${JSON.stringify(note)};` : "";
    const desk = await session.open({ initScript: FAKE_BRIDGE + setup });
    return { desk, bridge: fakeBridge(() => desk) };
  }

  async function saveAs(desk: Page, name: string) {
    await desk.getByLabel("Name", { exact: true }).fill(name);
    await clickButton(desk, "Save");
  }

  it("an unreadable library is told at start, and where the first save kept it", async () => {
    const { desk, bridge } = await openDesktop(true);
    try {
      await until(async () => (await bridge.messageBoxes()).length === 1);
      expect(await desk.locator("aside.project-panel .pp-list").innerText()).toBe("No projects yet.");
      await saveAs(desk, "Fresh");
      await desk.getByRole("button", { name: "Fresh", exact: true }).waitFor();
      await until(async () => (await bridge.messageBoxes()).length === 2);
      expect(await bridge.messageBoxes()).toEqual([
        {
          title: "Project Library",
          kind: "info",
          message:
            `The project library "${note.unreadable}" could not be read (${note.reason}). ` +
            "It is left as it is: the next save keeps it under a new name and starts a new library.",
        },
        {
          title: "Project Library",
          kind: "info",
          message: `The project library that could not be read was kept as "${note.unreadable}.kept". A new library was started.`,
        },
      ]);
      expect(((await bridge.stored("tindrel:projects")) as { name: string }[]).map((p) => p.name)).toEqual(["Fresh"]);
    } finally {
      await desk.context().close();
    }
  });

  it("a library another program holds too long fails the save once, in plain words", async () => {
    const { desk, bridge } = await openDesktop(false);
    try {
      await bridge.answer("store_save", {
        reject: 'store-busy: Cannot save the store file "/home/ann/.local/share/tindrel/tindrel-projects.json": it is in use by another program',
      });
      await saveAs(desk, "Held");
      await until(async () => (await bridge.messageBoxes()).length === 1);
      expect(await bridge.messageBoxes()).toEqual([
        { title: "Save Error", kind: "info", message: "Failed to save project: the project library is in use by another program" },
      ]);
      expect((await bridge.calls()).filter((c) => c.command === "store_save")).toHaveLength(1);
      expect(await bridge.stored("tindrel:projects")).toBeUndefined();
    } finally {
      await desk.context().close();
    }
  });
});

describe("a part of the page that fails to draw", () => {
  it("shows its reason in place, and the rest of the page goes on working", async () => {
    // The drawing surface's overlay layer refuses its context as it is first drawn.
    const broken = await session.load({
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
