// A save and a delete that fail because the disk is full (a tiny memory file system holds
// the data folder): each says so, and the list afterwards shows what the store file holds.
import { execFileSync } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, expect, test } from "vitest";
import { dismissMessage } from "./support/dialogs";
import { deleteButtons, storedEntries, writeLibrary } from "./support/library";
import { APP_ID, PRODUCT_TITLE, STORE_FILE_NAME } from "./support/program";
import { changedPixels, click, REPAINT_TOLERANCE } from "./support/screen";
import { useDesktop } from "./support/suite";

const desktop = useDesktop();
const mounted: string[] = [];

afterEach(() => {
  // Lazily: after a failure the program may still hold files there until it is ended.
  for (const folder of mounted.splice(0)) execFileSync("umount", ["-l", folder]);
});

/** A data folder on a file system of its own, `size` bytes large. */
function smallDataFolder(size: number): string {
  const folder = desktop.scratch.folder("small-disk");
  execFileSync("mount", ["-t", "tmpfs", "-o", `size=${size},mode=0700`, "tmpfs", folder]);
  mounted.push(folder);
  return folder;
}

/** Writes a file until the file system it is on has no room left. */
function fillUp(file: string) {
  const block = Buffer.alloc(4096, 0x2e);
  let written = Buffer.alloc(0);
  try {
    for (;;) {
      written = Buffer.concat([written, block]);
      writeFileSync(file, written);
    }
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== "ENOSPC") throw error;
  }
}

const pond = { id: "pond1", name: "Pond", updated: 1767225600000, gridW: 4, gridH: 4, pixels: Array.from({ length: 4 }, () => [null, null, null, null]), overlayPaths: [] };

// Mounting takes root; elsewhere there is no honest way to fill a disk for the program alone.
test.skipIf(process.getuid?.() !== 0)("with the disk full, a failed save and a failed delete leave the list as the file holds it", async () => {
  const dataHome = smallDataFolder(8 * 1024 * 1024);
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  writeLibrary(storeFile, [pond]);
  const editor = await desktop.openEditor({ dataHome });
  const listed = editor.fresh;
  expect(deleteButtons(listed, editor.belowNameField())).toHaveLength(1);

  const filler = join(dataHome, "filler");
  fillUp(filler);
  await editor.typeInto("name", "Lost");
  await editor.settled();
  await editor.keys("ctrl+s");
  await dismissMessage(desktop.x, editor.program, "Save Error");
  const afterSave = await editor.settled();
  expect(changedPixels(listed, afterSave, editor.belowNameField(), REPAINT_TOLERANCE)).toBe(0);
  expect(storedEntries(storeFile)).toEqual([pond]);

  const [row] = deleteButtons(afterSave, editor.belowNameField());
  await click(desktop.x, row!.x, row!.y);
  await dismissMessage(desktop.x, editor.program, "Delete Error");
  expect(changedPixels(listed, await editor.settled(), editor.belowNameField(), REPAINT_TOLERANCE)).toBe(0);
  expect(storedEntries(storeFile)).toEqual([pond]);

  // With room again, ending leaves the file as it was: nothing failed is written after all.
  rmSync(filler);
  await editor.program.closeWindow(await editor.program.window(PRODUCT_TITLE));
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
  expect(storedEntries(storeFile)).toEqual([pond]);
});
