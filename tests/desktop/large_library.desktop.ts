// A library larger than the page may send in one ordinary command (64 MiB): a save adds
// its project and a delete takes one, each landing in the store file.
import { join } from "node:path";
import { expect, test } from "vitest";
import { deleteButtons, waitForStoredNames, writeLargeLibrary } from "./support/library";
import { APP_ID, PRODUCT_TITLE, STORE_FILE_NAME } from "./support/program";
import { click } from "./support/screen";
import { useDesktop } from "./support/suite";

const desktop = useDesktop();

const MiB = 1024 * 1024;
// Reading, sending and writing that much takes minutes on two busy cores.
const WRITTEN_WITHIN_MS = 300_000;

test("a library past 64 MiB takes a save and a delete", { timeout: 900_000 }, async () => {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  // Large enough that the list after the delete is still past the limit.
  const { names, bytes } = writeLargeLibrary(storeFile, 68 * MiB);
  expect(bytes).toBeGreaterThan(68 * MiB);

  const editor = await desktop.openEditor({ dataHome });
  await editor.nameProject("Harbour");
  await editor.keys("ctrl+s");
  const withSave = [...names, "Harbour"];
  const afterSave = await waitForStoredNames(storeFile, "the new project in the store file", (stored) => stored.includes("Harbour"), WRITTEN_WITHIN_MS);
  expect(afterSave).toEqual(withSave);

  const [firstRow] = await editor.waitForScreen("the library listed", (shot) => deleteButtons(shot, editor.belowNameField()).length > 0, {
    timeoutMs: WRITTEN_WITHIN_MS,
  }).then((shot) => deleteButtons(shot, editor.belowNameField()));
  await click(desktop.x, firstRow!.x, firstRow!.y);
  const afterDelete = await waitForStoredNames(storeFile, "the first project gone from the store file", (stored) => !stored.includes(names[0]!), WRITTEN_WITHIN_MS);
  expect(afterDelete).toEqual(withSave.slice(1));

  await editor.program.closeWindow(await editor.program.window(PRODUCT_TITLE));
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
  expect(editor.program.stderr).toBe("");
});
