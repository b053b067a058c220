// Files and projects on the desktop road: a stand-in for the shell's IPC bridge, injected
// before the page loads, records every command and answers as each test sets it up.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { decode } from "fast-png";
import { openPagePerTest } from "./support/browser";
import { shownSample } from "./support/canvas";
import { FAKE_BRIDGE, fakeBridge } from "./support/bridge";
import { clickButton, sampleDrawing, until, watch } from "./support/files";

let page: Page;
let seen: ReturnType<typeof watch>;
openPagePerTest((p) => {
  page = p; seen = watch(p);
}, { initScript: FAKE_BRIDGE });

const { answer, putFile, calls, messageBoxes, stored, allAnswered } = fakeBridge(() => page);
const fileCalls = async () =>
  (await calls()).filter((c) => /^(dialog|file)_/.test(c.command)).map(({ command, args, headers }) => ({ command, args, headers }));

const chooseFileButton = () => clickButton(page, "Choose file");
const tindrelFilter = [{ name: "Tindrel Projects", extensions: ["tindrel", "json"] }];

async function openSample() {
  await answer("dialog_open_file", { value: "/home/ann/pictures/sample.json" });
  await putFile("/home/ann/pictures/sample.json", JSON.stringify(sampleDrawing()));
  await chooseFileButton();
  expect(await shownSample(page)).toHaveLength(8);
}

describe("saving a file", () => {
  it.each([
    ["PNG", "mytindrel.png", "PNG", "png"],
    ["JPG", "mytindrel.jpg", "JPG", "jpg"],
    ["SVG", "tindrel.svg", "SVG", "svg"],
    ["JSON", "tindrel.json", "JSON", "json"],
    ["HTML snippet", "tindrel_snippet.html", "HTML", "html"],
  ])("%s asks for a path with its name and filter, then writes the bytes there", async (button, name, filter, ext) => {
    await answer("dialog_save_file", { value: "/home/ann/my pictures/out #1." + ext });
    await clickButton(page, button);
    await until(async () => (await fileCalls()).length === 2);
    const [dialog, write] = await fileCalls();
    expect(dialog).toEqual({
      command: "dialog_save_file",
      args: { options: { defaultPath: name, filters: [{ name: filter, extensions: [ext] }] } },
    });
    expect(write!.command).toBe("file_write_bytes");
    expect(write!.headers).toEqual({ path: encodeURIComponent("/home/ann/my pictures/out #1." + ext), options: "{}" });
    expect((write!.args as { bytes: number[] }).bytes.length).toBeGreaterThan(0);
    expect(await messageBoxes()).toEqual([]);
  });

  it("writes the PNG's own bytes", async () => {
    await openSample();
    await answer("dialog_save_file", { value: "/tmp/a.png" });
    await clickButton(page, "PNG");
    const write = await until(async () => (await calls()).find((c) => c.command === "file_write_bytes"));
    const png = decode(new Uint8Array((write!.args as { bytes: number[] }).bytes));
    expect([png.width, png.height, ...png.data.slice(0, 8)]).toEqual([6, 5, 0, 102, 0, 3, 0, 102, 0, 128]);
  });

  it("a cancelled dialog writes nothing and shows nothing", async () => {
    await answer("dialog_save_file", { value: null });
    await clickButton(page, "SVG");
    await until(async () => (await fileCalls()).length === 1);
    await allAnswered();
    // A second export, given a path, takes the same steps: once it has written, the first would have.
    await answer("dialog_save_file", { value: "/tmp/b.svg" });
    await clickButton(page, "SVG");
    await until(async () => (await fileCalls()).some((c) => c.command === "file_write_bytes"));
    expect((await fileCalls()).map((c) => [c.command, c.headers?.path])).toEqual([
      ["dialog_save_file", undefined],
      ["dialog_save_file", undefined],
      ["file_write_bytes", encodeURIComponent("/tmp/b.svg")],
    ]);
    expect(await messageBoxes()).toEqual([]);
    expect(seen.errors).toEqual([]);
  });

  it.each([
    ["the write", "file_write_bytes", "could not write /root/x.svg: Permission denied"],
    ["the dialog", "dialog_save_file", "the command allow-list does not admit the command dialog_save_file"],
  ])("a failure of %s shows Save Error with the service's text", async (_what, command, text) => {
    await answer("dialog_save_file", { value: "/root/x.svg" });
    await answer(command, { reject: text });
    await clickButton(page, "SVG");
    await until(async () => (await messageBoxes()).length === 1);
    expect(await messageBoxes()).toEqual([{ message: "Failed to save file: " + text, title: "Save Error", kind: "info" }]);
    expect(seen.errors).toContain("Desktop save error: " + text);
  });

  it("when no message box can be shown, the alert carries title and text", async () => {
    await answer("dialog_save_file", { reject: "no dialog" });
    await answer("dialog_message_box", { reject: "no message box" });
    await clickButton(page, "JSON");
    await until(() => seen.alerts.length === 1);
    expect(seen.alerts).toEqual(["Save Error\n\nFailed to save file: no dialog"]);
    expect(seen.errors).toEqual(["Desktop save error: no dialog", "Desktop dialog error: no message box"]);
  });
});

describe("opening a file", () => {
  it("Choose file opens the dialog with the project filter and imports what it reads", async () => {
    await openSample();
    expect(await fileCalls()).toEqual([
      { command: "dialog_open_file", args: { options: { multiple: false, filters: tindrelFilter, directory: false } } },
      { command: "file_read_text", args: { path: "/home/ann/pictures/sample.json" } },
    ]);
    expect(await page.getByLabel("Width", { exact: true }).inputValue()).toBe("6");
  });

  it("a list of paths reads the first only", async () => {
    await answer("dialog_open_file", { value: ["/a.json", "/b.json"] });
    await putFile("/a.json", JSON.stringify(sampleDrawing()));
    await chooseFileButton();
    expect(await shownSample(page)).toHaveLength(8);
    expect((await fileCalls()).filter((c) => c.command === "file_read_text").map((c) => c.args)).toEqual([{ path: "/a.json" }]);
  });

  it("a cancelled dialog reads nothing and shows nothing", async () => {
    await answer("dialog_open_file", { value: null });
    await chooseFileButton();
    await until(async () => (await fileCalls()).length === 1);
    await allAnswered();
    // A second choice, given a file, takes the same steps: once it has read, the first would have.
    await answer("dialog_open_file", { value: "/b.json" });
    await putFile("/b.json", JSON.stringify(sampleDrawing()));
    await chooseFileButton();
    expect(await shownSample(page)).toHaveLength(8);
    expect((await fileCalls()).map((c) => c.command)).toEqual(["dialog_open_file", "dialog_open_file", "file_read_text"]);
    expect(await messageBoxes()).toEqual([]);
    expect(seen.errors).toEqual([]);
  });

  it.each([
    [
      "an unreadable file",
      "path not allowed on the configured scope: /x.json",
      "",
      { message: "Failed to open file: path not allowed on the configured scope: /x.json", title: "Open Error", kind: "info" },
    ],
    ["a file that is no drawing", null, "[1,2]", { message: "Invalid project file format", title: "Import Error", kind: "info" }],
  ])("%s is reported in a message box and the drawing stays", async (_what, failure, content, box) => {
    await answer("dialog_open_file", { value: "/x.json" });
    if (failure) await answer("file_read_text", { reject: failure });
    await putFile("/x.json", content);
    await chooseFileButton();
    await until(async () => (await messageBoxes()).length === 1);
    expect(await messageBoxes()).toEqual([box]);
    expect(await page.getByLabel("Width", { exact: true }).inputValue()).toBe("40");
  });
});

describe("project library in the store file", () => {
  it("reads the store at start, then writes and saves the whole list on Save", async () => {
    await until(async () => (await calls()).some((c) => c.command === "store_get"));
    await page.getByLabel("Name", { exact: true }).fill("Desk");
    await clickButton(page, "Save");
    await until(() => page.getByRole("button", { name: "Desk", exact: true }).isVisible());
    const store = (await calls()).filter((c) => c.command.startsWith("store_"));
    expect(store.filter((c) => c.command === "store_load").map((c) => c.args)).toEqual([{ path: "tindrel-projects.json" }]);
    const set = store.find((c) => c.command === "store_set")!.args as { rid: number; key: string; value: { name: string }[] };
    expect([set.rid, set.key, set.value.map((p) => p.name)]).toEqual([11, "tindrel:projects", ["Desk"]]);
    const after = store.slice(store.findIndex((c) => c.command === "store_set"));
    expect(after[1]).toEqual({ command: "store_save", args: { rid: 11 } });
    expect(await page.evaluate(() => localStorage.getItem("tindrel:projects"))).toBeNull();
  });

  it.each([
    { change: "Save", title: "Save Error", text: "Failed to save project: ", entry: "Error saving project:" },
    { change: "Delete", title: "Delete Error", text: "Failed to delete project: ", entry: "Error deleting project:" },
  ])("a store that cannot be written: $change shows $title and the list stays as stored", async ({ change, title, text, entry }) => {
    const rows = () => page.locator("aside.project-panel .pp-row button.pp-load").allTextContents();
    await page.getByLabel("Name", { exact: true }).fill("Kept");
    await clickButton(page, "Save");
    await until(async () => (await rows()).join() === "Kept");
    await answer("store_save", { reject: "could not write tindrel-projects.json: No space left on device" });
    await page.getByLabel("Name", { exact: true }).fill("Unsaved");
    await clickButton(page, change);
    await until(async () => (await messageBoxes()).length === 1);
    expect(await messageBoxes()).toEqual([
      { message: text + "could not write tindrel-projects.json: No space left on device", title, kind: "info" },
    ]);
    expect(seen.errors.some((e) => e.startsWith(entry))).toBe(true);
    expect(await rows()).toEqual(["Kept"]);
    expect(((await stored("tindrel:projects")) as { name: string }[]).map((p) => p.name)).toEqual(["Kept"]);
  });
});
