// Ending the program right after Ctrl+S, with a library of tens of megabytes whose save takes
// longer than a close used to wait for it, and the exit for it after that: by closing the window, or by SIGTERM, SIGINT or
// SIGHUP, which take the same way out. The program ends with status 0 only once the save is in
// the store file.
import { statSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import type { Editor } from "./support/editor";
import { paintedProject, storedNames, writeLibrary } from "./support/library";
import { APP_ID, STORE_FILE_NAME } from "./support/program";
import { useDesktop } from "./support/suite";

const desktop = useDesktop();

/**
 * How long each save of the store waits: longer than a close used to wait for the page (10 s),
 * then for the commands under way (8 s), then for the store at exit (5 s).
 */
const SAVE_DELAY_MS = 25_000;

const endings = [
  { how: "an immediate close", end: (editor: Editor) => editor.program.closeWindow(editor.window) },
  ...(["SIGTERM", "SIGINT", "SIGHUP"] as const).map((signal) => ({
    how: `${signal} at once`,
    end: async (editor: Editor) => void process.kill(editor.program.pid, signal),
  })),
];

test.each(endings)("Ctrl+S and $how keep a save that takes 25 s in a library of tens of megabytes", async ({ end }) => {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  const older = Array.from({ length: 17 }, (_, i) => paintedProject(`Meadow ${i + 1}`, 128));
  writeLibrary(storeFile, older);
  expect(statSync(storeFile).size).toBeGreaterThan(30_000_000);

  const editor = await desktop.openEditor({ dataHome, saveDelayMs: SAVE_DELAY_MS });
  await editor.nameProject("Last light");
  await editor.keys("ctrl+s");
  const pressed = Date.now();
  await end(editor);
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
  expect(storedNames(storeFile)).toEqual([...older.map((project) => project.name), "Last light"]);
  expect(editor.program.stderr).toBe("");
  expect(Date.now() - pressed).toBeGreaterThan(SAVE_DELAY_MS); // the save's delay was in force
});
