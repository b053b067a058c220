// A library edited by hand: a name that is an object, a record without an id and an entry
// that is no record at all. The editor shows with the records listed, nothing is lost by
// showing them, and deleting a row takes that row's record alone.
import { join } from "node:path";
import { expect, test } from "vitest";
import { deleteButtons, storedEntries, writeLibrary } from "./support/library";
import { APP_ID, PRODUCT_TITLE, STORE_FILE_NAME } from "./support/program";
import { click } from "./support/screen";
import { useDesktop } from "./support/suite";
import { waitFor } from "./support/wait";

const desktop = useDesktop();

const small = { updated: 1767225600000, gridW: 4, gridH: 4, pixels: Array.from({ length: 4 }, () => [null, null, null, null]), overlayPaths: [] };
const objectName = { id: "obj01", name: { toString: "x" }, ...small };
const withoutId = { name: "No id", ...small };
const plain = { id: "pln01", name: "Plain", ...small };
const notARecord = 42;

test("a hand-edited library shows its records, loses nothing, and a delete takes only its row", async () => {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  writeLibrary(storeFile, [objectName, withoutId, notARecord, plain]);

  const editor = await desktop.openEditor({ dataHome });
  const rows = deleteButtons(editor.fresh, editor.belowNameField());
  expect(rows).toHaveLength(3);
  expect(storedEntries(storeFile)).toEqual([objectName, withoutId, notARecord, plain]);

  await click(desktop.x, rows[1]!.x, rows[1]!.y);
  await waitFor("the record without an id gone from the store file", () => storedEntries(storeFile).length === 3);
  expect(storedEntries(storeFile)).toEqual([objectName, notARecord, plain]);
  await editor.waitForScreen("two rows left in the list", (shot) => deleteButtons(shot, editor.belowNameField()).length === 2);

  await editor.program.closeWindow(await editor.program.window(PRODUCT_TITLE));
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
  expect(storedEntries(storeFile)).toEqual([objectName, notARecord, plain]);
});
