// Programs contending for one library: two that press Ctrl+S at the same moment both land,
// round after round; with the library's folder locked by another program the list still
// shows what the file holds, a save says the library is in use, a close that came meanwhile
// keeps the window open for the user to read it, and the next close ends the program.
import { dirname, join } from "node:path";
import { expect, onTestFinished, test } from "vitest";
import { messageText } from "./support/dialogs";
import { Editor } from "./support/editor";
import { deleteButtons, emptyProject, holdFolderLock, raiseWindow, storedEntries, storedNames, writeLibrary } from "./support/library";
import { APP_ID, PRODUCT_TITLE, STORE_FILE_NAME } from "./support/program";
import { centreOf, keysAtEach, moveWindow, windowsOf, type Shot } from "./support/screen";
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

/**
 * The editor on a library of three projects whose folder another program holds locked, once
 * the list shows them, with "Quay" typed as the project's name.
 */
async function editorOnLockedLibrary(readable: boolean) {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  writeLibrary(storeFile, library);
  const holder = await holdFolderLock(dirname(storeFile));
  onTestFinished(() => holder.release());
  const editor = await desktop.openEditor({ dataHome, readable });
  const listed = (shot: Shot) => deleteButtons(shot, editor.belowNameField()).length === 3;
  await editor.waitForScreen("the library's three projects listed", listed);
  await editor.nameProject("Quay");
  return { editor, storeFile, holder, listed };
}

/** Asks the window to close until the program has ended: a close that comes while the page still answers an earlier one waits along with it. */
async function closeUntilEnded(editor: Editor) {
  await waitFor(
    "the program to end",
    async () => {
      if (editor.program.running) await editor.program.closeWindow(editor.window).catch(() => undefined);
      return !editor.program.running;
    },
    { timeoutMs: 30_000, intervalMs: 1_000 },
  );
}

const closings = [
  { when: "once the save has failed", closeRightAfterSave: false },
  { when: "right after Ctrl+S", closeRightAfterSave: true },
];

test.each(closings)(
  "with the library's folder locked by another program, the list shows, a save says it is in use, and a close $when ends the program",
  async ({ closeRightAfterSave }) => {
    const { editor, storeFile, holder, listed } = await editorOnLockedLibrary(true);
    await editor.keys("ctrl+s");
    // The close waits for the save, which waits for the lock a while and then gives up: the
    // window stays for the user to read why, and the next close ends the program.
    if (closeRightAfterSave) await editor.program.closeWindow(editor.window);
    expect(await messageText(desktop.x, editor.program, "Save Error", 15_000)).toBe(
      "Failed to save project: the project library is in use by another program",
    );
    expect(editor.program.running).toBe(true);
    await editor.waitForScreen("the library's three projects still listed, and no fourth", listed);
    expect(storedEntries(storeFile)).toEqual(library);

    await closeUntilEnded(editor);
    expect(await editor.program.exited).toEqual({ code: 0, signal: null });
    // The failed save is not written at exit either, not even once the lock is free.
    await holder.release();
    expect(storedEntries(storeFile)).toEqual(library);
  },
);

test("with the library's folder locked, SIGTERM right after Ctrl+S ends the program with 0 and names the project not saved", async () => {
  const { editor, storeFile, holder } = await editorOnLockedLibrary(false);
  await editor.keys("ctrl+s");
  process.kill(editor.program.pid, "SIGTERM");
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
  expect(editor.program.stderr.trim()).toBe(`Tindrel Studio: the project "Quay" was not saved: the project library is in use by another program`);
  await holder.release();
  expect(storedEntries(storeFile)).toEqual(library);
});
