// Programs contending for one library: two that press Ctrl+S at the same moment both land,
// round after round; with the library's folder locked by another program the list still
// shows what the file holds, a save says the library is in use, and the window still closes.
import { dirname, join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { messageText } from "./support/dialogs";
import { Editor } from "./support/editor";
import { deleteButtons, emptyProject, holdFolderLock, raiseWindow, storedEntries, storedNames, writeLibrary } from "./support/library";
import { APP_ID, PRODUCT_TITLE, STORE_FILE_NAME } from "./support/program";
import { centreOf, keysAtEach, moveWindow, windowsOf } from "./support/screen";
import { useDesktop } from "./support/suite";
import { SCREEN } from "./support/xserver";
import { waitFor } from "./support/wait";

const desktop = useDesktop();

/** Types `name` into the editor's name field with its window on top. */
async function typeName(editor: Editor, name: string) {
  await raiseWindow(desktop.x, editor.window);
  await editor.settled();
  await editor.nameProject(name);
}

async function closeAndExpectStatus0(editor: Editor) {
  await editor.program.closeWindow(await editor.program.window(PRODUCT_TITLE));
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
}

test("two programs pressing Ctrl+S at the same moment both land, round after round", async () => {
  const first = await desktop.openEditor();
  const storeFile = first.program.storeFile;
  // The second window in the screen's bottom right corner: a strip of the first stays uncovered.
  const secondProgram = desktop.start({ dataHome: first.program.dataHome });
  const opened = await secondProgram.window(PRODUCT_TITLE);
  await moveWindow(desktop.x, opened, { x: SCREEN.width - opened.width, y: SCREEN.height - opened.height });
  const second = await Editor.open(desktop.x, secondProgram);
  const inFirst = { x: first.window.x + 40, y: first.window.y + first.window.height / 2 };
  expect(inFirst.x).toBeLessThan(second.window.x);
  const inSecond = centreOf(second.canvasRect());

  const saved: string[] = [];
  for (let round = 1; round <= 4; round++) {
    const names = [`Wren ${round}`, `Finch ${round}`];
    await typeName(first, names[0]!);
    await typeName(second, names[1]!); // on top, so its canvas is uncovered
    // Each round the other program gets the key first.
    await keysAtEach(desktop.x, round % 2 ? [inFirst, inSecond] : [inSecond, inFirst], "ctrl+s");
    saved.push(...names);
    await waitFor(`both names of round ${round} in the store file`, () => names.every((name) => storedNames(storeFile).includes(name)));
    expect(storedNames(storeFile).sort()).toEqual([...saved].sort());
  }
  for (const editor of [first, second]) expect(await windowsOf(desktop.x, editor.program.pid, "Save Error")).toEqual([]);

  for (const editor of [first, second]) await closeAndExpectStatus0(editor);
  expect(storedNames(storeFile).sort()).toEqual([...saved].sort());
  expect(first.program.stderr + second.program.stderr).toBe("");
});

const library = ["Moor", "Fen", "Tarn"].map(emptyProject);

test("with the library's folder locked by another program, the list shows, a save says it is in use, and the window closes", async () => {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  writeLibrary(storeFile, library);
  const holder = await holdFolderLock(dirname(storeFile));
  onTestFinished(() => holder.release());

  const editor = await desktop.openEditor({ dataHome, readable: true });
  await editor.waitForScreen("the library's three projects listed", (shot) => deleteButtons(shot, editor.belowNameField()).length === 3);
  await editor.nameProject("Quay");
  await editor.keys("ctrl+s");
  // The lock is waited for a while, then the save gives up.
  expect(await messageText(desktop.x, editor.program, "Save Error", 15_000)).toBe(
    "Failed to save project: the project library is in use by another program",
  );
  expect(storedEntries(storeFile)).toEqual(library);

  await editor.program.closeWindow(editor.window);
  await waitFor("the program to end", () => !editor.program.running, { timeoutMs: 15_000 });
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
  // The failed save is not written at exit either, not even once the lock is free.
  await holder.release();
  expect(storedEntries(storeFile)).toEqual(library);
});
