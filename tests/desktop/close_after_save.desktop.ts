// Closing the window right after Ctrl+S, with a library of tens of megabytes whose
// writing takes a while: the program ends only once the save is in the store file.
import { statSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { paintedProject, storedNames, writeLibrary } from "./support/library";
import { APP_ID, STORE_FILE_NAME } from "./support/program";
import { useDesktop } from "./support/suite";

const desktop = useDesktop();

test("Ctrl+S and an immediate close keep the save in a library of tens of megabytes", async () => {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  const older = Array.from({ length: 17 }, (_, i) => paintedProject(`Meadow ${i + 1}`, 128));
  writeLibrary(storeFile, older);
  expect(statSync(storeFile).size).toBeGreaterThan(30_000_000);

  const editor = await desktop.openEditor({ dataHome });
  await editor.typeInto("name", "Last light");
  // Ctrl+S reaches the page by the menu, which can overtake keys still on their way to the field.
  await editor.settled();
  await editor.keys("ctrl+s");
  await editor.program.closeWindow(editor.window);
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
  expect(storedNames(storeFile)).toEqual([...older.map((project) => project.name), "Last light"]);
  expect(editor.program.stderr).toBe("");
});
